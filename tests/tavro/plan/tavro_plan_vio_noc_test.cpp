// Two steps of the plan operations on small netlists: the LCELL_AS_VIO assignment and the
// request-clock frequency stamped on network-on-chip initiators.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"
#include "ddb/ddb_dev_element.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "plan/tavro_plan_ops.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"
#include "tsm/tsm_sta_constraints.h"

#include <cstdint>
#include <string>

namespace {

// Builds tiny atom netlists by hand, runs one plan step on them and reads the outcome back from
// the atoms, the instance names and the debug text. The tests share one order: design and netlist
// first, then tavro_initialize_fitter, then the step under test. Clock tests that need a timing
// netlist build it between the last two, because it is requested from the fitter environment. Both
// fixtures end with tavro_close_run_and_reset_state, since the design root and the fitter
// environment are reached through global accessors that outlive a single test.
CDB_ATOM_NODE* add(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type, const char* name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

struct TavroLcellAsVio : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};
    void SetUp() override { cfg_set_on("debug_msg"); }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    // The assignment on the cell's instance name.
    HDB_INSTANCE_NAME* assign(const char* cell) {
        HDB_INSTANCE_NAME* name = KHD_ROOT::get()->get_design("")->get_namespace().get_or_create_instance_name(nullptr, cell);
        name->set_option(1239, "on");
        return name;
    }
};

TEST_F(TavroLcellAsVio, ACellDanglingOnOneSideGetsTheVioBitAndItsSideFlag) {
    CDB_ATOM_NETLIST& netlist = facade.netlist;
    // assign() looks up the design named "", so the design has to exist before the first name is
    // made.
    KHD_ROOT::get()->create_design("");
    CDB_ATOM_NODE* pin = cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_IN, 0, "pin");
    // A side is wired through a single terminal: DATAA from the shared pin for fan-in, the D input
    // of a new flip-flop for fan-out. A side passed as false gets no connection at all, which is
    // what makes it dangle.
    const auto cell = [&](const char* name, bool fanin, bool fanout) {
        CDB_ATOM_NODE* lut = add(netlist, CDB_ATOM_TYPE_LCELL_COMB, name);
        if (fanin) netlist.connect(lut->get_input_term_by_type(DB_PORT_DATAA), pin->get_single_oterm());
        if (fanout) netlist.connect(add(netlist, CDB_ATOM_TYPE_FF, "sink")->get_input_term_by_type(DB_PORT_D),
                                    lut->get_output_term_by_type(DB_OPORT_COMBOUT));
        return lut;
    };
    // The bit needs both the assignment and exactly one open side. "output_dangles" and
    // "unassigned" have the same wiring and differ only in the assignment, so the latter shows
    // that a dangling side alone changes nothing.
    const struct {
        const char* name;
        bool fanin, fanout, assigned;
        bool vio;
        uint32_t flag;  // in the instance name's flag word
    } cases[] = {
        {"output_dangles", true, false, true, true, 8},
        {"input_dangles", false, true, true, true, 4},
        {"both_dangle", false, false, true, false, 0},
        {"connected", true, true, true, false, 0},
        {"unassigned", true, false, false, false, 0},
    };
    std::vector<std::pair<CDB_ATOM_NODE*, HDB_INSTANCE_NAME*>> made;
    // The order in which the two arguments are evaluated is unspecified, so neither cell() nor
    // assign() may rely on the other having run. An unassigned cell stores nullptr, which skips
    // its flag check below.
    for (const auto& c : cases) made.emplace_back(cell(c.name, c.fanin, c.fanout), c.assigned ? assign(c.name) : nullptr);
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    // The step still returns true although two of the assigned cells are turned down with a
    // message.
    EXPECT_TRUE(tavro_process_lcell_as_vio(FITCC_ENV::get_env()));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(made[i].first->get_bit(41), cases[i].vio) << cases[i].name;
        if (made[i].second) {
            // The mask 0xc keeps just the bits 8 (open output) and 4 (open input), so other flags
            // on the name do not matter. A rejected cell must have neither.
            EXPECT_EQ(made[i].second->flags() & 0xc, cases[i].flag) << cases[i].name;
        }
    }
    for (const char* line : {"LCELL both_dangle must have only one dangling side.",
                             "LCELL connected must have only one dangling side.", "Modified 2 LCELL(s) to have VIO flag"})
        EXPECT_NE(debug_text().find(line), std::string::npos) << line;
}

// clk_pin -> clk (clock buffer) -> the initiator's request-clock input.
struct TavroNocRequestClock : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};
    CDB_ATOM_NETLIST* netlist = nullptr;
    CDB_ATOM_NODE* clock = nullptr;

    // The facade is pointed at the netlist of the design's root partition, so the fitter started
    // from the facade sees the same atoms that the tests add through the design.
    void SetUp() override {
        make_small_device_current(DEV_FAMILY_OBDANA);
        KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
        netlist = design->create_partition("root", nullptr, nullptr, new CDB_ATOM_NETLIST("top"))->get_netlist();
        facade.set_atom_netlist(netlist);
        CDB_ATOM_NODE* pin = cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_IN, 0, "clk_pin");
        clock = add(*netlist, CDB_ATOM_TYPE_CLKBUF, "clk");
        netlist->connect(clock->get_single_iterm(), pin->get_single_oterm());
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    // An initiator is a RAM atom whose default device element is DEV_ELEMENT_NOC_INIU. Its
    // request-clock input is not there from the start but added on demand, so passing false leaves
    // an atom without that terminal, not one with an unconnected terminal.
    CDB_ATOM_NODE* initiator(bool with_request_clock) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_RAM, false);
        atom->set_instance_name("iniu");
        atom->set_default_dev_element(DEV_ELEMENT_NOC_INIU);
        netlist->add_node(atom);
        if (with_request_clock)
            netlist->connect(atom->add_iterm(DB_PORT_NOC_INIU_256B_REQUEST_CLK), clock->get_single_oterm());
        return atom;
    }
    static void build_timing_netlist() {
        FITCC_ENV::get_env()->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5,
                                                                      false, false, false, false, nullptr, false, false);
    }
    static KSYM parameter() {
        return KSYM::use(KSYM::use_namespace(ksym_get_debug_string(KSYM_NAMESPACE_CGA_PARAM)),
                         "NOC_INIU_TIMING_DERIVED_REQUEST_CLK_FREQ");
    }
    // Returns whether the parameter could be read from the atom, so a missing stamp can be told
    // from a stamped 0.
    static bool stamped(const CDB_ATOM_NODE* atom, uint64_t* value) {
        return CDB_ATOM_DYNAMIC::get_uint_parameter_value(atom, parameter(), value);
    }
};

TEST_F(TavroNocRequestClock, TheFastestClockAtTheRequestClockInputIsStampedInMegahertz) {
    // The stored value is 1000000 divided by the period in picoseconds: 1000 ps gives 1000 MHz,
    // and 3 ps gives 333333.3, kept as the whole number 333333.
    const struct {
        int32_t period_ps;
        uint64_t stored;
    } cases[] = {{1000, 1000}, {1, 1000000}, {3, 333333}};
    CDB_ATOM_NODE* iniu = initiator(true);
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    for (const auto& c : cases) {
        // Constraints come first, then the timing netlist, then the stamp. All cases reuse one
        // atom, and their results differ, so a value left from the previous round would fail the
        // check.
        sta_set_clock_constraints({{"clk", clock->get_id(), c.period_ps}});
        build_timing_netlist();
        tavro_set_noc_request_clock_frequencies();
        uint64_t value = 0;
        ASSERT_TRUE(stamped(iniu, &value)) << c.period_ps;
        EXPECT_EQ(value, c.stored) << c.period_ps;
    }
}

TEST_F(TavroNocRequestClock, WithoutATimingNetlistTheInitiatorGetsZeroAndAnUnmodifiableOneNothing) {
    CDB_ATOM_NODE* iniu = initiator(true);
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    tavro_set_noc_request_clock_frequencies();
    // Starts at 1 so that the 0 compared below must have come from the parameter.
    uint64_t value = 1;
    ASSERT_TRUE(stamped(iniu, &value));
    EXPECT_EQ(value, 0u);

    // The 7 is written while the netlist can still be modified. It differs from the 0 this step
    // stored above, so a second write would show.
    CDB_ATOM_DYNAMIC::set_uint_parameter_value(iniu, parameter(), 7);
    netlist->set_modifiable(false);
    tavro_set_noc_request_clock_frequencies();
    ASSERT_TRUE(stamped(iniu, &value));
    EXPECT_EQ(value, 7u);  // left as it was
}

TEST_F(TavroNocRequestClock, AnInitiatorWithoutARequestClockInputIsAnInternalError) {
    // The missing terminal is reported by an internal error, in contrast to the missing timing
    // netlist above, which ends in a stamped 0.
    initiator(false);
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    build_timing_netlist();
    EXPECT_INTERNAL_ERROR(tavro_set_noc_request_clock_frequencies(), "request_clk_iterm != nullptr");
}

}  // namespace
