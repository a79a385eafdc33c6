// The optimiser's run on the routed io_delay design, whose pins carry real timing edges: the
// order of the corner analyses and of the two passes, and the suite calls it makes.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_facade.h"
#include "db/db_acf.h"
#include "db/db_hdb_namespace.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "project/project_io_delay_design.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_delay_chain_fixture.h"
#include "tavro_route_fixture.h"
#include "tsm/tsm_sta_constraints.h"

#include <string>
#include <vector>

namespace {

class TavroAutoDelayChainRoutedRun : public TAVRO_ROUTE_FIXTURE {
protected:
    void SetUp() override {
        std::unique_ptr<PROJECT_DESIGN> built = project_build_io_delay_design(DEV_FAMILY_OBDANA);
        create_design_at_snapshot("io_delay");
        ASSERT_NO_FATAL_FAILURE(enter_design_settings(*built));
        ASSERT_NO_FATAL_FAILURE(open_placed_run(DEV_FAMILY_OBDANA, std::move(built)));
        ASSERT_TRUE(FMAIN_ENV::get_vpr_facade()->run_vpr(false));
        ASSERT_EQ(routing_problem(routing(), *design->netlist), "");
        std::vector<STA_CLOCK_CONSTRAINT> clocks;
        for (const PROJECT_CLOCK& c : design->clocks) clocks.push_back({c.name, c.driver_id, c.period_ps});
        ASSERT_TRUE(sta_set_clock_constraints(clocks));
        for (const PROJECT_IO_DELAY& delay : design->io_delays) {
            const CDB_ATOM_NODE* port = port_named(delay.port);
            ASSERT_NE(port, nullptr) << delay.port;
            sta_set_io_delay({port->get_id(), delay.input, delay.clock, delay.max_ps, delay.min_ps});
        }
        HDB_SECTION* section = facade->get_hdb_namespace()->get_or_create_section(ACF_SECTION_TYPE_DEFAULT, "");
        ASSERT_TRUE(section->set_option(967, "on"));
        cfg_set_on("debug_msg");
        gen_set_clock([] { return 20.0; });
    }
    void TearDown() override {
        gen_set_clock({});
        TAVRO_ROUTE_FIXTURE::TearDown();
    }
    const CDB_ATOM_NODE* port_named(const std::string& name) const {
        for (const CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if ((atom->is_port_in() || atom->is_port_out()) && atom->get_instance_name() == name) return atom;
        return nullptr;
    }
    // The module's debug lines that begin with the prefix, in order.
    static std::vector<std::string> lines_starting_with(const std::string& prefix) {
        std::vector<std::string> lines;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.module == "TAVRO" && line.text.rfind(prefix, 0) == 0) lines.push_back(line.text);
        return lines;
    }
};

TEST_F(TavroAutoDelayChainRoutedRun, CornersAreAnalysedPerDirectionThenTheCoreToPinPassRunsBeforeThePinToCorePass) {
    cfg_set_on("tavro_auto_dc_hold_time");
    msg_clear_debug_lines();
    journal_clear();
    EXPECT_TRUE(tavro_auto_delay_chain_work(FITCC_ENV::get_env()));

    std::vector<std::string> expected;
    for (const char* corner : {"Slow 900mV 100C", "Slow 900mV 0C", "Fast 900mV 0C"}) {
        for (const char* direction : {"Pin-to-Core", "Core-to-Pin"}) {
            expected.push_back(std::string("AUTO DELAY CHAIN: Collect ") +
                               (direction[0] == 'P' ? "pin to core" : "core to pin") + " edges");
            for (const char* slack : {"TSU", "TH"})
                expected.push_back(std::string("AUTO DELAY CHAIN: call TAN for ") + direction + " edges, " + slack +
                                   " slack, " + corner + " Corner... 0 sec");
        }
    }
    expected.push_back("AUTO DELAY CHAIN: process core to pin edges (0)");
    expected.push_back("AUTO DELAY CHAIN: process pin to core edges");
    std::vector<std::string> steps;
    for (const std::string& line : lines_starting_with("AUTO DELAY CHAIN: ")) {
        for (const char* step : {"Collect", "call TAN", "process"})
            if (line.rfind(std::string("AUTO DELAY CHAIN: ") + step, 0) == 0) steps.push_back(line);
    }
    EXPECT_EQ(steps, expected);

    const std::vector<JOURNAL_ENTRY> requests = journal_entries_starting_with("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
    ASSERT_EQ(requests.size(), 1u);
    // Must reflect netlist changes, invoke mode 3, the utility's default models.
    EXPECT_EQ(requests[0].arguments, "0, 3, [], false, false, true, false, null, false, false");
    // The search writes din[0]'s input chain: the run expands the tainted atoms, and the fast and
    // then the slow model are annotated again before the accessories are updated once more.
    EXPECT_FALSE(journal_entries_starting_with("FITCC_ENV::run_u2b2_and_expand_taint_list").empty());
    // The accessories are closed after everything else the run asks of them.
    std::vector<std::string> accessories;
    for (const std::string& operation : journal_operations())
        if (operation.rfind("TDC_ACCESSORIES::", 0) == 0) accessories.push_back(operation);
    EXPECT_EQ(accessories, (std::vector<std::string>{"TDC_ACCESSORIES::update", "TDC_ACCESSORIES::incremental_annotate",
                                                     "TDC_ACCESSORIES::incremental_annotate", "TDC_ACCESSORIES::update",
                                                     "TDC_ACCESSORIES::close"}));
}

}  // namespace
