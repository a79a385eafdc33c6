// The retiming engine's register moves through its utility, before placement (early retiming):
// which registers move on a chain of logic cells, and the initial states the moved registers take.
#include "ccl/ccl_ksym.h"
#include "ccl/ccl_thr.h"
#include "db/db_a2c.h"
#include "db/db_amm.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_rtm.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdbg.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The environment handed to the engine's utility. It answers with just the netlist and the
// modification utility; it has no facade, reports each option as off and copies no location
// constraints. The netlist is borrowed and must outlive this object.
struct EDITING_ENV : RTM_ENV {
    explicit EDITING_ENV(CDB_ATOM_NETLIST* netlist) : netlist(netlist), amu(netlist, 7) {}
    CMP_FACADE* get_cmp() override { return nullptr; }
    CDB_ATOM_NETLIST* get_atom_netlist() override { return netlist; }
    AMM_ATOM_MOD_UTILITY* get_amu() override { return &amu; }
    bool is_option_set(int) override { return false; }
    bool copy_atom_location_constraints(const CDB_ATOM_NODE*, CDB_ATOM_NODE*, bool, bool) override { return false; }
    CDB_ATOM_NETLIST* netlist;
    AMM_ATOM_MOD_UTILITY amu;
};

// Delay in picoseconds of the cells that make a path long. Cells given 0 instead add connections
// without adding cell delay.
constexpr int32_t RETIME_CELL_PS = 100;
// Bit i of a mask is the output for input state i, with the first input as the lowest bit. AND2
// has just bit 3 set (both inputs 1), OR2 has bits 1 to 3, ONE2 has all four. The one-input mask
// 0x2 used below passes its input through.
constexpr uint64_t AND2 = 0x8, OR2 = 0xE, ONE2 = 0xF;
constexpr uint64_t UNKNOWN_POWER_UP = 3;

// One key for both writing in reg and reading in state, so the two cannot drift apart.
KSYM power_up_level_key() { return KSYM::use(KSYM_NAMESPACE_CGA_PARAM, "POWER_UP_LEVEL"); }

// A netlist of registers and LUTs on one clock, its timing netlist, and the engine's utility on it.
struct RETIME_BENCH {
    // Must be declared before env, which stores its address and builds its modification utility on
    // it during construction.
    CDB_ATOM_NETLIST netlist{"top"};
    EDITING_ENV env{&netlist};
    // Stays null when the library or its factory function cannot be loaded; early_retime then
    // fails the test with the loader's message.
    std::unique_ptr<RTM_UTILITY> utility;
    CDB_ATOM_NODE* clock = nullptr;
    // Filled by lut and applied in early_retime, because the timing arcs do not exist until then.
    // Registers and the clock cell have no entry, so their arcs keep the delays they were built
    // with.
    std::map<std::string, int32_t> delays;  // cell name -> delay of each of its arcs

    RETIME_BENCH() {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_OBDANA), 6, 6));
        THR_DRL_HANDLE library = thr_drl_load("tsm_rtm");
        // The function is found by name and cast by hand, so neither compiler nor linker checks
        // its type: the signature here must be kept equal to the exported one.
        auto factory = library ? reinterpret_cast<RTM_UTILITY* (*)(RTM_ENV*)>(thr_drl_find_function(library, "rtm_utility_factory"))
                               : nullptr;
        if (factory) utility.reset(factory(&env));
        clock = add(CDB_ATOM_TYPE_LCELL_COMB, "clock");
        // Done last, so that the entries a test counts come from its own actions and not from
        // setting up.
        journal_clear();
    }
    ~RETIME_BENCH() {
        // The order matters: the utility goes while env and the netlist still exist, and the
        // timing netlist goes before the atom netlist it was built from, which is destroyed as a
        // member after this body.
        utility.reset();
        TDB_MANAGER::get()->delete_tdb_netlist();
        DMGR_UTILITY::set_current_device(nullptr);
    }

    // Names should be unique within a bench: find returns the first match, and delays is keyed by
    // name.
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist.add_node(atom);
        return atom;
    }
    // A LUT of the inputs' sources (none: a source no register launches), with the arc delay.
    CDB_ATOM_NODE* lut(const std::string& name, std::vector<CDB_ATOM_NODE*> inputs, uint64_t mask, int32_t delay) {
        CDB_ATOM_NODE* cell = add(CDB_ATOM_TYPE_LCELL_COMB, name);
        const std::span<const DB_INPUT_PORT_TYPE> ports = cdb_lut_input_ports(cell);
        // Inputs are connected in port order, so inputs[i] is bit i of the index into the mask.
        // The list must not be longer than the cell's ports, as ports[i] is read without a check.
        for (size_t i = 0; i < inputs.size(); ++i)
            netlist.connect(cell->get_input_term_by_type(ports[i]), inputs[i]->get_preferred_oterm());
        CDB_LUTMASK lut_mask;
        // A cell without inputs still gets a mask of one input: size 0 becomes 1.
        lut_mask.set_value(uint32_t(std::max<size_t>(inputs.size(), 1)), mask);
        CDB_ATOM_DYNAMIC::set_lutmask(cell, lut_mask);
        delays[name] = delay;
        return cell;
    }
    CDB_ATOM_NODE* reg(const std::string& name, CDB_ATOM_NODE* data, std::optional<uint64_t> state = std::nullopt) {
        CDB_ATOM_NODE* ff = add(CDB_ATOM_TYPE_FF, name);
        netlist.connect(ff->get_input_term_by_type(DB_PORT_D), data->get_preferred_oterm());
        netlist.connect(ff->get_input_term_by_type(DB_PORT_CLK), clock->get_preferred_oterm());
        // Without a state the parameter is left unset, which is a different starting point from
        // writing UNKNOWN_POWER_UP; the backward test covers both.
        if (state) CDB_ATOM_DYNAMIC::set_uint_parameter_value(ff, power_up_level_key(), *state);
        return ff;
    }
    // A register that may not move: its enable is connected.
    CDB_ATOM_NODE* fixed_reg(const std::string& name, CDB_ATOM_NODE* data = nullptr) {
        // Without data the register gets a source of its own with no delay: fixed_reg("ra") also
        // adds a LUT named "ra_src".
        CDB_ATOM_NODE* ff = reg(name, data ? data : lut(name + "_src", {}, 0, 0));
        netlist.connect(ff->get_input_term_by_type(DB_PORT_ENA), clock->get_preferred_oterm());
        return ff;
    }

    // Builds the timing netlist with each cell's arcs at its delay, and runs early retiming.
    std::vector<CDB_ATOM_NODE*> early_retime() {
        // The timing netlist reflects the atoms as they stand now, so a test must finish building
        // its design before calling this.
        TDB_MANAGER::get()->set_tdb_netlist(tdbg_build_netlist(&netlist));
        TDB_NETLIST& timing = *TDB_MANAGER::get()->get_tdb_netlist();
        const std::vector<TDB_TIMING_MODEL> models = TDB_TIMING_MODEL::get_list_of_timing_models(0);
        for (const TDB_TIMING_MODEL& model : models) timing.get_corner_manager()->load_corner(model);
        if (!models.empty()) timing.get_corner_manager()->change_corner(models.front());
        for (const auto& [name, delay] : delays)
            for (const CDB_ATOM_ITERM* input : find(name)->iterms()) {
                const TDB_NODE* node = timing.get_tdb_node_from_iterm(input);
                if (!node) continue;
                const TDB_NETLIST::EDGE_LIST arcs = timing.fanout(node->get_id());
                // Of the arcs leaving an input, just the cell arcs get the delay, not connections.
                // All four values are equal, so a cell's latest and earliest delays agree.
                for (const int32_t* id = arcs.first; id != arcs.last; ++id)
                    if (timing.get_edge(*id)->get_flags() & TDB_EDGE_CELL) timing.set_4_delays(*id, {delay, delay, delay, delay}, nullptr);
            }
        std::vector<CDB_ATOM_NODE*> moved;
        // An ASSERT cannot be used in a function that returns a value, so the check continues and
        // the null case needs the guard below. The caller then gets an empty list.
        EXPECT_NE(utility, nullptr) << thr_drl_get_error();
        if (utility) {
            EXPECT_TRUE(utility->early_retime({}, {}, moved));
        }
        return moved;
    }

    // Gives null when no atom has the name, which the forward test uses to see that a register is
    // gone.
    CDB_ATOM_NODE* find(const std::string& name) {
        for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_THIS_NETLIST))
            if (atom->get_instance_name() == name) return atom;
        return nullptr;
    }
    // Gives an empty name when the port is missing or unconnected, so a lost connection shows as a
    // failed comparison. The atom itself must not be null.
    static std::string driver(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) {
        const CDB_ATOM_ITERM* input = atom->get_input_term_by_type(port);
        const CDB_ATOM_OTERM* source = input ? input->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr;
        return source ? source->get_my_node()->get_instance_name() : "";
    }
    static uint64_t state(const CDB_ATOM_NODE* reg) {
        // A value no case expects: if reading the parameter leaves it untouched, the comparison
        // fails instead of passing by chance.
        uint64_t value = 99;
        CDB_ATOM_DYNAMIC::get_uint_parameter_value(reg, power_up_level_key(), &value);
        return value;
    }
};

// Four cells between two registers and one on either side: one register moves forward and one
// backward, and each stage between registers holds two cells.
TEST(RtmRetime, RegistersMoveBothWaysUntilNoMoveShortensThePeriod) {
    // Cell delay per stage starts as 100, 400 and 100 ps. Six cells over three stages come to 200
    // ps each at best, which is reached when r0 moves forward across c2 and r1 backward across c5.
    RETIME_BENCH b;
    CDB_ATOM_NODE* c1 = b.lut("c1", {b.fixed_reg("rin")}, 0x2, RETIME_CELL_PS);
    CDB_ATOM_NODE* r0 = b.reg("r0", c1);
    CDB_ATOM_NODE* c2 = b.lut("c2", {r0}, 0x2, RETIME_CELL_PS);
    CDB_ATOM_NODE* c3 = b.lut("c3", {c2}, 0x2, RETIME_CELL_PS);
    CDB_ATOM_NODE* c4 = b.lut("c4", {c3}, 0x2, RETIME_CELL_PS);
    CDB_ATOM_NODE* c5 = b.lut("c5", {c4}, 0x2, RETIME_CELL_PS);
    CDB_ATOM_NODE* r1 = b.reg("r1", c5);
    CDB_ATOM_NODE* c6 = b.lut("c6", {r1}, 0x2, RETIME_CELL_PS);
    b.fixed_reg("rout", c6);
    const auto driver = RETIME_BENCH::driver;

    const std::vector<CDB_ATOM_NODE*> moved = b.early_retime();
    // The comparison covers order and identity: the same two atoms are still in use after their
    // moves, r0 listed first.
    EXPECT_EQ(moved, (std::vector<CDB_ATOM_NODE*>{r0, r1}));
    // rin -> c1 -> c2 -> r0 -> c3 -> c4 -> r1 -> c5 -> c6 -> rout
    EXPECT_EQ(driver(c2, DB_PORT_DATAA), "c1");
    EXPECT_EQ(driver(r0, DB_PORT_D), "c2");
    EXPECT_EQ(driver(c3, DB_PORT_DATAA), "r0");
    EXPECT_EQ(driver(r1, DB_PORT_D), "c4");
    EXPECT_EQ(driver(c5, DB_PORT_DATAA), "r1");
    EXPECT_EQ(driver(c6, DB_PORT_DATAA), "c5");
    for (CDB_ATOM_NODE* reg : {r0, r1}) EXPECT_EQ(driver(reg, DB_PORT_CLK), "clock");
    EXPECT_EQ(journal_entries_starting_with("RTM_UTILITY::early_retime").size(), 1u);
}

// A register held by a lock of the user's stays where it is: the move it would take is not made.
TEST(RtmRetime, ALockedRegisterDoesNotMove) {
    // The null entry is the control: the same design without a lock must move, which shows that it
    // is the lock that stops the other two.
    const char* const locks[] = {nullptr, "LOCATION_LOCK", "RETIMER_NO_TOUCH"};
    for (const char* lock : locks) {
        SCOPED_TRACE(lock ? lock : "no lock");
        RETIME_BENCH b;
        // The stage up to r holds 200 ps of cells (pa or pb, then gate) and the one after it none.
        // Taking r back across gate would leave 100 ps on each side.
        CDB_ATOM_NODE* pa = b.lut("pa", {b.fixed_reg("ra")}, 0x2, RETIME_CELL_PS);
        CDB_ATOM_NODE* pb = b.lut("pb", {b.fixed_reg("rb")}, 0x2, RETIME_CELL_PS);
        CDB_ATOM_NODE* r = b.reg("r", b.lut("gate", {pa, pb}, AND2, RETIME_CELL_PS));
        b.reg("z", b.lut("sink", {r}, 0x2, 0));
        if (lock)
            A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(
                r, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, lock), KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED"));

        const std::vector<CDB_ATOM_NODE*> moved = b.early_retime();
        EXPECT_EQ(moved.empty(), lock != nullptr);
        // After the move the name r belongs to the register on gate's first input, so it is fed by
        // pa.
        EXPECT_EQ(RETIME_BENCH::driver(r, DB_PORT_D), lock ? "gate" : "pa");
        // The metadata lives in a shared instance outside the bench, so it is removed before the
        // next round builds a new netlist.
        A2C_INTERFACE::destroy_instance();
    }
}

// A register moved backward across a two-input LUT: one register per input, in the first input
// state (in binary counting order) for which the LUT gives the register's state.
TEST(RtmRetime, BackwardMovesTakeInitialStatesTheLutMaps) {
    struct CASE {
        const char* what;
        uint64_t mask;
        std::optional<uint64_t> state;
        std::vector<uint64_t> input_states;  // empty: the move is refused
    };
    // Input states are tried as 00, 01, 10, 11 with the first input as the lowest bit. For OR to
    // 1, state 0 gives 0 and state 1 gives 1, hence first input 1 and second 0. ONE2 gives 0 for
    // no state, so that move has no answer.
    const CASE cases[] = {
        {"AND to 1", AND2, 1, {1, 1}},
        {"AND to 0", AND2, 0, {0, 0}},
        {"OR to 1", OR2, 1, {1, 0}},
        {"unknown state", AND2, UNKNOWN_POWER_UP, {UNKNOWN_POWER_UP, UNKNOWN_POWER_UP}},
        {"no state given", AND2, std::nullopt, {UNKNOWN_POWER_UP, UNKNOWN_POWER_UP}},
        {"a constant LUT cannot give 0", ONE2, 0, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        RETIME_BENCH b;
        CDB_ATOM_NODE* pa = b.lut("pa", {b.fixed_reg("ra")}, 0x2, RETIME_CELL_PS);
        CDB_ATOM_NODE* pb = b.lut("pb", {b.fixed_reg("rb")}, 0x2, RETIME_CELL_PS);
        CDB_ATOM_NODE* gate = b.lut("gate", {pa, pb}, c.mask, RETIME_CELL_PS);
        CDB_ATOM_NODE* r = b.reg("r", gate, c.state);
        b.reg("z", b.lut("sink", {r}, 0x2, 0));
        const auto driver = RETIME_BENCH::driver;

        const std::vector<CDB_ATOM_NODE*> moved = b.early_retime();
        if (c.input_states.empty()) {
            EXPECT_TRUE(moved.empty());
            EXPECT_EQ(driver(r, DB_PORT_D), "gate");
            continue;
        }
        // Stops the case here if the move was not made, since the lookups of "r~DUP1" below would
        // otherwise hand a null atom to driver.
        ASSERT_EQ(moved.size(), 2u);
        EXPECT_EQ(driver(gate, DB_PORT_DATAA), "r");
        EXPECT_EQ(driver(gate, DB_PORT_DATAB), "r~DUP1");
        EXPECT_EQ(driver(b.find("r"), DB_PORT_D), "pa");
        EXPECT_EQ(driver(b.find("r~DUP1"), DB_PORT_D), "pb");
        // The sink now reads the LUT directly: no register is left on its output.
        EXPECT_EQ(driver(b.find("sink"), DB_PORT_DATAA), "gate");
        EXPECT_EQ((std::vector<uint64_t>{RETIME_BENCH::state(b.find("r")), RETIME_BENCH::state(b.find("r~DUP1"))}),
                  c.input_states);
    }
}

// Registers moved forward across a two-input LUT become one register on its output, in the state
// the LUT gives for theirs; an unknown state stays unknown.
TEST(RtmRetime, ForwardMovesComputeTheInitialStateOfTheRegisterTheyMake) {
    struct CASE {
        const char* what;
        uint64_t mask, a, b, expected;
    };
    // The states form an index into the mask: 1 and 0 give index 1, which is clear in AND2, while
    // 0 and 1 give index 2, which is set in OR2. With one input at 1, the AND follows the unknown
    // one, so the result is unknown.
    const CASE cases[] = {
        {"AND of 1 and 1", AND2, 1, 1, 1},
        {"AND of 1 and 0", AND2, 1, 0, 0},
        {"OR of 0 and 1", OR2, 0, 1, 1},
        {"an unknown input", AND2, 1, UNKNOWN_POWER_UP, UNKNOWN_POWER_UP},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        RETIME_BENCH b;
        CDB_ATOM_NODE* a = b.reg("a", b.lut("a_src", {}, 0, 0), c.a);
        // Here b is the bench, so this register is fetched by name when gate is built.
        b.reg("b", b.lut("b_src", {}, 0, 0), c.b);
        CDB_ATOM_NODE* gate = b.lut("gate", {a, b.find("b")}, c.mask, RETIME_CELL_PS);
        CDB_ATOM_NODE* p = b.lut("p", {gate}, 0x2, 0);
        // Held in place by its enable, so the list of moved registers should contain nothing but
        // the merged one.
        b.fixed_reg("z", p);
        const auto driver = RETIME_BENCH::driver;

        const std::vector<CDB_ATOM_NODE*> moved = b.early_retime();
        // The register on the first input survives as the merged one, so the pointer a stays
        // usable below.
        ASSERT_EQ(moved, std::vector<CDB_ATOM_NODE*>{a});
        EXPECT_EQ(b.find("b"), nullptr) << "the second register is used up";
        EXPECT_EQ(driver(gate, DB_PORT_DATAA), "a_src");
        EXPECT_EQ(driver(gate, DB_PORT_DATAB), "b_src");
        EXPECT_EQ(driver(a, DB_PORT_D), "gate");
        EXPECT_EQ(driver(p, DB_PORT_DATAA), "a");
        EXPECT_EQ(RETIME_BENCH::state(a), c.expected);
    }
}

}  // namespace
