// Timing-driven chain selection on the placed and routed io_delay design (family 29, several
// chains per path: an input register's edge takes the D1 chain): after the step, a fresh analysis
// moves the edge of each chain of either direction by the delay change its table predicts for the
// chosen setting (setup one way, hold the other), and the early input's capture register gains
// hold margin.
#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "db/db_hdb_namespace.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "project/project_io_delay_design.h"
#include "pti/tsm_pti.h"
#include "tavro_delay_chain_fixture.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_route_fixture.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdb_model.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <algorithm>

namespace {

using OP = TAVRO_DELAY_CHAIN_OP;

constexpr ACF_VARIABLE_TYPE_ENUM AUTO_DELAY_CHAIN_OPTION = 967;

// One chain an edge of the step's lists is delayed by, with the edge's slacks before the step.
struct CHAIN {
    TAVRO_OPT_ELEMENT_GROUP_TYPE group;
    TDB_EDGE* edge;
    CDB_ATOM_NODE* atom;
    CGA_UINT_DATA_ENUM type;
    unsigned before;
    int setup;
    int hold;
};

class TavroDelayChainRoutedStep : public TAVRO_ROUTE_FIXTURE {
protected:
    void SetUp() override { cga_current_interface()->clear(); }
    void TearDown() override {
        sta_reset_corners_for_analysis();
        TAVRO_ROUTE_FIXTURE::TearDown();
        cga_current_interface()->clear();
    }

    // The io_delay design placed and routed, with its clocks and I/O delays, option 967 on and
    // timing-driven compile on.
    void open_routed_io_delay_design() {
        std::unique_ptr<PROJECT_DESIGN> built = project_build_io_delay_design(DEV_FAMILY_OBDANA);
        create_design_at_snapshot("io_delay");
        ASSERT_NO_FATAL_FAILURE(enter_design_settings(*built));
        ASSERT_NO_FATAL_FAILURE(open_placed_run(DEV_FAMILY_OBDANA, std::move(built)));
        ASSERT_TRUE(FMAIN_ENV::get_vpr_facade()->run_vpr(false));
        std::vector<STA_CLOCK_CONSTRAINT> clocks;
        for (const PROJECT_CLOCK& c : design->clocks) clocks.push_back({c.name, c.driver_id, c.period_ps});
        ASSERT_TRUE(sta_set_clock_constraints(clocks));
        for (const PROJECT_IO_DELAY& d : design->io_delays)
            sta_set_io_delay({port_id(d.port), d.input, d.clock, d.max_ps, d.min_ps});
        HDB_SECTION* section = facade->get_hdb_namespace()->get_or_create_section(ACF_SECTION_TYPE_DEFAULT, "");
        ASSERT_TRUE(section->set_option(AUTO_DELAY_CHAIN_OPTION, "on"));
        env()->set_tdc_on();
    }

    uint32_t port_id(const std::string& name) const {
        for (const CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->is_port() && atom->get_instance_name() == name) return atom->get_id();
        ADD_FAILURE() << "no port " << name;
        return 0;
    }

    static FITCC_ENV* env() { return FITCC_ENV::get_env(); }

    // The chains with a table on the edges the step collects, with the slacks of a quick setup
    // and a quick hold analysis on the delays as they stand.
    std::vector<CHAIN> chains_before(OP& probe) {
        FITCC_TDC_UTILITY* utility = env()->get_tdc_utility_or_create_if_necessary(
            FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 2, 5, true, false, false, false, nullptr, false, false);
        EXPECT_NE(utility, nullptr);
        // The tables hold the loaded slow corner's delays: that corner alone (the first default
        // model) is analysed, so the prediction is exact.
        EXPECT_TRUE(sta_set_corners_for_analysis({sta_get_default_timing_models(false, facade.get()).front()},
                                                 {STA_LONG_AND_SHORT_PATH}));
        probe.build_auto_delay_chain_vec();
        probe.init_tdb_edges_for_processing(tdc_get_accessories(), false);
        std::vector<CHAIN> chains;
        const std::pair<TAVRO_OPT_ELEMENT_GROUP_TYPE, std::vector<TDB_EDGE*>*> lists[] = {
            {TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, probe.get_core_to_pin_edges()},
            {TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, probe.get_pin_to_core_edges()},
        };
        for (const auto& [group, edges] : lists) {
            for (TDB_EDGE* edge : *edges) {
                std::vector<CGA_UINT_DATA_ENUM> types;
                probe.get_delay_chain_type_vec(edge, types, group);
                for (CGA_UINT_DATA_ENUM type : types) {
                    CDB_ATOM_NODE* atom = probe.get_io_atom(edge, type);
                    if (atom && probe.get_delay_chain_info(type))
                        chains.push_back({group, edge, atom, type, probe.get_delay_chain_setting(atom, type), 0, 0});
                }
            }
        }
        utility->perform_quick_timing_analysis();
        for (CHAIN& c : chains) c.setup = c.edge->get_slack();
        utility->perform_quick_min_timing_analysis();
        for (CHAIN& c : chains) c.hold = c.edge->get_slack();
        return chains;
    }
};

TEST_F(TavroDelayChainRoutedStep, ChosenSettingsShiftTheAnalysedSlacksAsPredicted) {
    ASSERT_NO_FATAL_FAILURE(open_routed_io_delay_design());
    OP probe(env());
    std::vector<CHAIN> chains = chains_before(probe);
    ASSERT_FALSE(chains.empty());
    OP step(env());
    EXPECT_TRUE(step.work(OP::RESOLVE_USING_ESTIMATE_TIMING));

    // The caller re-annotates the delays the new settings give, then analyses.
    ASSERT_TRUE(PTI_DELAY_ANNOTATOR(nullptr, true).build_multicorner(TDB_TIMING_MODEL::get_list_of_timing_models(0)));
    FITCC_TDC_UTILITY* utility = env()->get_tdc_utility_ptr();
    std::vector<int> setup_after, hold_after;
    utility->perform_quick_timing_analysis();
    for (const CHAIN& c : chains) setup_after.push_back(c.edge->get_slack());
    utility->perform_quick_min_timing_analysis();
    for (const CHAIN& c : chains) hold_after.push_back(c.edge->get_slack());

    bool pin_to_core_changed = false;
    for (size_t i = 0; i < chains.size(); ++i) {
        const CHAIN& c = chains[i];
        SCOPED_TRACE(c.atom->get_string_hpath() + " chain " + std::to_string(c.type));
        const unsigned after = probe.get_delay_chain_setting(c.atom, c.type);
        const int shift = probe.get_dmf_value(c.type, after, c.atom) - probe.get_dmf_value(c.type, c.before, c.atom);
        pin_to_core_changed |= c.group == TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN && after != c.before;
        EXPECT_EQ(setup_after[i], c.setup - shift);
        EXPECT_EQ(hold_after[i], c.hold + shift);
        // The early input's capture register gains hold margin from its D1 chain.
        if (c.atom->get_string_hpath() == "din[0]~ibuf") {
            EXPECT_EQ(c.type, 144);
            EXPECT_GT(hold_after[i], std::max(c.hold, 0));
        }
    }
    EXPECT_TRUE(pin_to_core_changed);
}

// The variant after a full re-annotation prints the time of each of its four analyses and
// tells the compiler facade once that the timing netlist changed.
TEST_F(TavroDelayChainRoutedStep, TimingRequirementVariantReportsItsAnalysesAndNotifiesOnce) {
    ASSERT_NO_FATAL_FAILURE(open_routed_io_delay_design());
    cfg_set_on("debug_msg");
    gen_set_clock([] { return 5.0; });
    msg_clear_debug_lines();
    journal_clear();
    OP op(env());
    EXPECT_TRUE(op.resolve_using_timing_req());
    gen_set_clock({});
    std::vector<std::string> lines;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines()) lines.push_back(line.text);
    for (const char* line : {"**** Seconds spent in 1st call to tdc timing analysis for TSU slack: 0",
                             "**** Seconds spent in 2nd call to tdc timing analysis for TH slack: 0",
                             "**** Seconds spent in 3rd call to tdc timing analysis for TSU slack: 0",
                             "**** Seconds spent in 4th call to tdc timing analysis for TH slack: 0"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(line)), 1) << line;
    const std::vector<JOURNAL_ENTRY> notices = journal_entries_starting_with("CMP_FACADE::notify_timing_netlist_rebuilt");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].arguments, "true");
}

}  // namespace
