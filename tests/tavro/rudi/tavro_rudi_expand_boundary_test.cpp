// The expansion toward the periphery and across partition boundaries: pad partners and loads,
// periphery cones, drivers of global nets, kept ports and blackboxes.
#include "tavro_rudi_fixture.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_cdb_atom_factory.h"
#include "rudi/tavro_rudi_expand_passes.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using TavroRudiExpandBoundary = RUDI_PASS_TEST;

// Picks the wiring of the pad: INPUT_PAD is driven by a port, the other two by an output buffer.
// OUTPUT_PAD and BIDIR_PAD differ only in the bidirectional setting, so that setting alone decides
// whether the input buffer is kept.
enum PAD_KIND { INPUT_PAD, OUTPUT_PAD, BIDIR_PAD };

// Partner values that name the spare atom or the pad itself.
constexpr int64_t SPARE = -100;
// Atom ids are known once a case has built its netlist, so the table holds these markers and the
// loop swaps them for real ids. They stay clear of -1, which is itself a tested value.
constexpr int64_t SELF = -101;

// A kept pad (pin from a port, or from an output buffer) whose output feeds an input buffer and a
// logic cell made before it, and a spare atom that its partner parameter may name.
TEST_F(TavroRudiExpandBoundary, KeptPadsKeepTheirPartnerAndTheirPeripheralLoads) {
    // Expected names are in alphabetical order. The logic cell l is in none of the rows, since a
    // pad keeps its peripheral loads and not its logic ones. The low 32 bits of 1 << 40 are zero,
    // so cutting it to 32 bits would name id 0; such a value must be ignored, not shortened.
    const struct {
        const char* name;
        PAD_KIND pad;
        bool partner_set;
        int64_t partner;
        const char* kept;
    } cases[] = {
        {"an input pad with a partner", INPUT_PAD, true, SPARE, "ibuf pad pin spare"},
        {"no partner parameter", INPUT_PAD, false, 0, "ibuf pad pin"},
        {"a partner of -1", INPUT_PAD, true, -1, "ibuf pad pin"},
        {"a huge partner id", INPUT_PAD, true, int64_t(1) << 40, "ibuf pad pin"},
        {"the largest 32-bit id", INPUT_PAD, true, UINT32_MAX, "ibuf pad pin"},
        {"the pad as its own partner", INPUT_PAD, true, SELF, "ibuf pad pin"},
        {"an output-only pad keeps no peripheral load", OUTPUT_PAD, false, 0, "obuf pad"},
        {"a bidirectional pad keeps its peripheral loads", BIDIR_PAD, false, 0, "ibuf obuf pad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RUDI_MICRO_NETLIST n;
        CDB_ATOM_NODE* ibuf = n.add(CDB_ATOM_TYPE_IO_IBUF, "ibuf");
        CDB_ATOM_NODE* lut = n.add(CDB_ATOM_TYPE_LCELL_COMB, "l");
        CDB_ATOM_NODE* spare = n.add(CDB_ATOM_TYPE_LCELL_COMB, "spare");
        CDB_ATOM_NODE* pad = n.add(CDB_ATOM_TYPE_IO_PAD, "pad");
        if (c.pad == INPUT_PAD) {
            n.drive(n.port(CDB_ATOM_TYPE_PORT_IN, "pin"), pad, DB_PORT_PAD_IN);
        } else {
            n.drive(n.add(CDB_ATOM_TYPE_IO_OBUF, "obuf"), pad, DB_PORT_PAD_IN);
        }
        if (c.pad == BIDIR_PAD) pad->add_setting(CDB_SETTING_IO_BIDIR);
        n.drive(pad, ibuf);
        n.drive(pad, lut);
        const int64_t partner = c.partner == SPARE ? spare->get_id() : c.partner == SELF ? pad->get_id() : c.partner;
        // The partner is stored through the interface under the pad's id. Rows without a partner
        // skip the call, so their 0 is never used.
        if (c.partner_set) cga_current_interface()->set_value(pad->get_id(), CGA_UINT_PAD_PARTNER, partner);
        RUDI_NODE_SET keep;
        keep_named(n, keep, {"pad"});
        expand_peripheral(&n.netlist, keep);
        EXPECT_EQ(atom_names(keep), c.kept);
    }
}

// pin -> ibuf -> l_in -> r_in, and r_src -> l_a -> r_out -> obuf -> pad -> pout.
TEST_F(TavroRudiExpandBoundary, PeripheryAtomsKeepTheirConesUpToTheFirstRegisters) {
    // The walk goes through logic cells and ends with the first register it meets. From ibuf it
    // goes forward over l_in to r_in and back to pin; from obuf it goes back and ends at once at
    // r_out, without adding the pad that obuf drives. r_out is expanded because it feeds obuf,
    // r_in is not.
    const struct {
        const char* name;
        const char* kept_atom;
        bool switch_on;
        const char* kept;
    } cases[] = {
        {"an input buffer: its driver and its loads", "ibuf", true, "ibuf l_in pin r_in"},
        {"an output buffer: its drivers", "obuf", true, "obuf r_out"},
        {"a register feeding an output buffer: its drivers", "r_out", true, "l_a r_out r_src"},
        {"a register feeding no output buffer", "r_in", true, "r_in"},
        {"the switch off", "ibuf", false, "ibuf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.switch_on ? cfg_set_on("khd_rudi_expand_peripheral") : cfg_set_off("khd_rudi_expand_peripheral");
        RUDI_MICRO_NETLIST n;
        CDB_ATOM_NODE* ibuf = n.add(CDB_ATOM_TYPE_IO_IBUF, "ibuf");
        n.drive(n.port(CDB_ATOM_TYPE_PORT_IN, "pin"), ibuf);
        CDB_ATOM_NODE* l_in = n.add(CDB_ATOM_TYPE_LCELL_COMB, "l_in");
        n.drive(ibuf, l_in);
        n.drive(l_in, n.add(CDB_ATOM_TYPE_FF, "r_in"), DB_PORT_D);
        CDB_ATOM_NODE* l_a = n.add(CDB_ATOM_TYPE_LCELL_COMB, "l_a");
        n.drive(n.add(CDB_ATOM_TYPE_FF, "r_src"), l_a);
        CDB_ATOM_NODE* r_out = n.add(CDB_ATOM_TYPE_FF, "r_out");
        n.drive(l_a, r_out, DB_PORT_D);
        CDB_ATOM_NODE* obuf = n.add(CDB_ATOM_TYPE_IO_OBUF, "obuf");
        n.drive(r_out, obuf);
        CDB_ATOM_NODE* pad = n.add(CDB_ATOM_TYPE_IO_PAD, "pad");
        n.drive(obuf, pad, DB_PORT_PAD_IN);
        n.drive(pad, n.port(CDB_ATOM_TYPE_PORT_OUT, "pout"));
        RUDI_NODE_SET keep;
        keep_named(n, keep, {c.kept_atom});
        expand_peripheral(&n.netlist, keep);
        EXPECT_EQ(atom_names(keep), c.kept);
    }
}

// r0 -> l1 -> l2 -> ... -> clock buffer g -> routing wire LUT w -> clock of r9: w drives a global
// net; l<length> may be kept already, which does not stop the trace of w's cone.
struct GLOBAL_DRIVER {
    RUDI_MICRO_NETLIST n;
    // The length is the number of cells between r0 and the clock buffer, so 2 gives r0, l1, l2, g,
    // w and the load r9.
    explicit GLOBAL_DRIVER(int length) {
        CDB_ATOM_NODE* previous = n.add(CDB_ATOM_TYPE_FF, "r0");
        for (int i = 1; i <= length; ++i) {
            CDB_ATOM_NODE* cell = n.add(CDB_ATOM_TYPE_LCELL_COMB, "l" + std::to_string(i));
            n.drive(previous, cell);
            previous = cell;
        }
        CDB_ATOM_NODE* clock = n.add(CDB_ATOM_TYPE_CLKBUF, "g");
        n.drive(previous, clock);
        CDB_ATOM_NODE* wire = CUT_LCELL_UTIL::create_wire_lcell_atom("w", clock->get_preferred_oterm(), nullptr, &n.netlist);
        wire->add_setting(CUT_SETTING_WIRE_LUT_FOR_ROUTING);
        // The wire is not made by add, so it is entered by hand to be found by name like the
        // others.
        n.atoms["w"] = wire;
        n.drive(wire, n.add(CDB_ATOM_TYPE_FF, "r9"), DB_PORT_CLK);
    }
};

TEST_F(TavroRudiExpandBoundary, ACellDrivingAGlobalNetKeepsItsDrivingConeEvenWhenNotKept) {
    GLOBAL_DRIVER d(2);
    RUDI_NODE_SET keep;
    // Keeping l2 alone shows two things: w starts a trace although it is not kept, and the trace
    // passes the kept l2 to reach l1 and r0. The load r9 stays out.
    keep_named(d.n, keep, {"l2"});
    expand_peripheral(&d.n.netlist, keep);
    EXPECT_EQ(atom_names(keep), "g l1 l2 r0 w");
}

TEST_F(TavroRudiExpandBoundary, AHugeConeBehindAGlobalDriverIsTracedWithoutDeepRecursion) {
    // One stack frame per cell would be likely to exhaust the stack at this length.
    constexpr int LENGTH = 200000;
    GLOBAL_DRIVER d(LENGTH);
    RUDI_NODE_SET keep;
    keep_named(d.n, keep, {"l2"});
    expand_peripheral(&d.n.netlist, keep);
    EXPECT_EQ(keep.size(), static_cast<size_t>(LENGTH) + 3);  // the cells, r0, g and w, as in the short case
    for (const char* atom : {"r0", "l1", "g", "w"}) EXPECT_TRUE(keep.contains(d.n[atom])) << atom;
    EXPECT_FALSE(keep.contains(d.n["r9"]));
}

// top: t_in -> t_l -> t_r and t_l2 -> t_out, g -> box x, t_d -> box x -> t_ld, box x -> box y
// x:   x_in -> x_l -> x_l2 -> x_r, x_gin (global) -> clock of x_g; x_src -> x_out
struct TWO_PARTITIONS {
    RUDI_MICRO_NETLIST top, x;
    KHD_PARTITION* top_partition = nullptr;
    KHD_PARTITION* x_partition = nullptr;

    // The child's netlist is built first, because the blackbox in the top is made from it.
    TWO_PARTITIONS() {
        CDB_ATOM_NODE* x_in = x.port(CDB_ATOM_TYPE_PORT_IN, "x_in");
        CDB_ATOM_NODE* x_gin = x.port(CDB_ATOM_TYPE_PORT_IN, "x_gin");
        CDB_ATOM_NODE* x_l = x.add(CDB_ATOM_TYPE_LCELL_COMB, "x_l");
        x.drive(x_in, x_l);
        CDB_ATOM_NODE* x_l2 = x.add(CDB_ATOM_TYPE_LCELL_COMB, "x_l2");
        x.drive(x_l, x_l2);
        x.drive(x_l2, x.add(CDB_ATOM_TYPE_FF, "x_r"), DB_PORT_D);
        x.drive(x_gin, x.add(CDB_ATOM_TYPE_FF, "x_g"), DB_PORT_CLK);
        x.drive(x.add(CDB_ATOM_TYPE_LCELL_COMB, "x_src"), x.port(CDB_ATOM_TYPE_PORT_OUT, "x_out"));

        CDB_ATOM_NODE* t_in = top.port(CDB_ATOM_TYPE_PORT_IN, "t_in");
        CDB_ATOM_NODE* t_l = top.add(CDB_ATOM_TYPE_LCELL_COMB, "t_l");
        top.drive(t_in, t_l);
        top.drive(t_l, top.add(CDB_ATOM_TYPE_FF, "t_r"), DB_PORT_D);
        CDB_ATOM_NODE* t_l2 = top.add(CDB_ATOM_TYPE_LCELL_COMB, "t_l2");
        top.drive(top.add(CDB_ATOM_TYPE_FF, "t_r2"), t_l2);
        top.drive(t_l2, top.port(CDB_ATOM_TYPE_PORT_OUT, "t_out"));
        CDB_ATOM_NODE* box = top.atoms["x"] = cdb_create_blackbox(&top.netlist, &x.netlist, "x");
        // The box has its inputs from the child netlist on creation: slot 0 takes the data driver
        // t_d and slot 1 the clock buffer g, in the order in which x_in and x_gin were made.
        top.netlist.connect(box->iterm_slots()[0], top.add(CDB_ATOM_TYPE_LCELL_COMB, "t_d")->get_preferred_oterm());
        top.netlist.connect(box->iterm_slots()[1], top.add(CDB_ATOM_TYPE_CLKBUF, "g")->get_preferred_oterm());
        top.drive(box, top.add(CDB_ATOM_TYPE_LCELL_COMB, "t_ld"));
        // Made without a netlist, this box has no terminals taken from one, so its input is added
        // by hand.
        CDB_ATOM_NODE* other_box = top.atoms["y"] = cdb_create_blackbox(&top.netlist, nullptr, "y");
        top.netlist.connect(other_box->add_iterm(DB_PORT_BOUNDARY_IN, 0), box->get_preferred_oterm());

        top_partition = top.make_top_partition("top");
        KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
        x.netlist.set_namespace(&design->get_namespace());
        // The partition takes over the child netlist through release, while the tests go on using
        // it through x.netlist.
        x_partition = design->create_partition("x", top_partition, design->get_namespace().get_or_create_instance_name(nullptr, "x"),
                                               x.owned.release());
        // Comes last, since it needs both the partitions and the boxes to exist.
        KHD_UTILS::link_partitions_to_boxes(design, true);
    }
};

TEST_F(TavroRudiExpandBoundary, KeptPortsAndBlackboxesKeepTheirNeighbours) {
    // In the top, t_in leads forward over t_l to t_r, and t_out back over t_l2 to t_r2. A kept x
    // brings in t_d and t_ld but neither the clock buffer g nor the box y. In the child, x_in
    // brings in x_l and stops there, although x_l2 and x_r follow.
    const struct {
        const char* name;
        bool in_top;
        std::vector<const char*> kept_before;  // every top port is kept as well in the top cases
        bool partial_reconfiguration;
        const char* kept;
    } cases[] = {
        {"top: ports trace to the first registers, backward from outputs and forward from inputs", true, {}, false,
         "t_in t_l t_l2 t_out t_r t_r2"},
        {"top: a blackbox keeps its drivers and loads, but no global driver and no blackbox", true, {"x"}, false,
         "t_d t_in t_l t_l2 t_ld t_out t_r t_r2 x"},
        {"child: a port keeps only its direct neighbours", false, {"x_in"}, false, "x_in x_l"},
        {"child: a global port keeps its load in a partition that counts globals", false, {"x_gin"}, false, "x_g x_gin"},
        {"child: a global port keeps nothing in a partition that excludes globals", false, {"x_gin"}, true, "x_gin"},
        {"child: an output port keeps its driver", false, {"x_out"}, false, "x_out x_src"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWO_PARTITIONS h;
        // The flag makes the partition one that excludes globals, which turns the result for x_gin
        // from x_g and x_gin into x_gin alone. In the top cases it is false.
        h.x_partition->set_pr_partition(c.partial_reconfiguration);
        RUDI_MICRO_NETLIST& n = c.in_top ? h.top : h.x;
        RUDI_NODE_SET keep;
        for (const char* atom : c.kept_before) keep.insert(n[atom]);
        // Both top ports are kept beforehand because an unkept one stops the run when the top
        // grabs its ports, as a later test shows.
        if (c.in_top) keep_named(n, keep, {"t_in", "t_out"});
        msg_clear_debug_lines();
        // The printed count is of new nodes: the first top case goes from 2 to 6 and prints 4.
        const size_t before = keep.size();
        expand_hierarchical(c.in_top ? h.top_partition : h.x_partition, &n.netlist, keep);
        EXPECT_EQ(atom_names(keep), c.kept);
        EXPECT_TRUE(printed("RUDI: expand_hierarchical added " + std::to_string(keep.size() - before) + " nodes for partition " +
                            (c.in_top ? "top" : "x")));
        // The design is reached through a global root, so it has to be torn down and set up again
        // before the next case makes its own top and x partitions.
        tavro_close_run_and_reset_state();
        SetUp();
    }
}

TEST_F(TavroRudiExpandBoundary, AKeptBlackboxIsNamedInTheDebugOutput) {
    TWO_PARTITIONS h;
    RUDI_NODE_SET keep;
    keep_named(h.top, keep, {"t_in", "t_out", "x"});
    expand_hierarchical(h.top_partition, &h.top.netlist, keep);
    EXPECT_TRUE(printed("expand_hierarchical: box x for partition top"));
}

// Without the top partition's port grab no step keeps every top port, so an unkept one is fine.
TEST_F(TavroRudiExpandBoundary, AnUnkeptTopPortStopsTheRunOnlyWhenTheTopGrabsItsPorts) {
    for (const bool grab : {true, false}) {
        SCOPED_TRACE(grab);
        TWO_PARTITIONS h;
        grab ? cfg_set_on("tavro_rudi_top_grab_ports") : cfg_set_off("tavro_rudi_top_grab_ports");
        RUDI_NODE_SET keep;
        // t_out is left out on purpose. With the port grab on, it breaks the stated condition;
        // with it off, the run goes on and expands from t_in alone, so t_l2 and t_r2 stay out.
        keep_named(h.top, keep, {"t_in"});
        if (grab) {
            EXPECT_INTERNAL_ERROR(expand_hierarchical(h.top_partition, &h.top.netlist, keep),
                                  "!node->is_port() || !partition->is_top()");
        } else {
            expand_hierarchical(h.top_partition, &h.top.netlist, keep);
            EXPECT_EQ(atom_names(keep), "t_in t_l t_r");
        }
        tavro_close_run_and_reset_state();
        SetUp();
    }
}

TEST_F(TavroRudiExpandBoundary, DirectNeighboursIncludeADrivingBlackboxButNoLoadingOne) {
    RUDI_MICRO_NETLIST n;
    CDB_ATOM_NODE* driving = n.atoms["driving"] = cdb_create_blackbox(&n.netlist, nullptr, "driving");
    CDB_ATOM_NODE* loading = n.atoms["loading"] = cdb_create_blackbox(&n.netlist, nullptr, "loading");
    CDB_ATOM_NODE* lut = n.add(CDB_ATOM_TYPE_LCELL_COMB, "l");
    n.netlist.connect(lut->get_input_term_by_type(DB_PORT_DATAA), driving->add_oterm(DB_OPORT_BOUNDARY_OUT, 0));
    n.netlist.connect(loading->add_iterm(DB_PORT_BOUNDARY_IN, 0), lut->get_preferred_oterm());
    n.drive(lut, n.add(CDB_ATOM_TYPE_FF, "r"), DB_PORT_D);
    RUDI_NODE_SET keep;
    // The cell takes its input from one box and drives another box and a register. The driving box
    // and the register are kept, the loading box is not, and the cell itself is not added.
    keep_direct_neighbours(lut, keep, true);
    EXPECT_EQ(atom_names(keep), "driving r");
}

}  // namespace
