// The optimiser's run on the routed io_delay design, whose pins carry real timing edges: the
// order of the corner analyses and of the two passes, the suite calls it makes, the timing it
// leaves against the slacks it predicted, and a refused write.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_facade.h"
#include "db/db_acf.h"
#include "db/db_hdb_namespace.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "delay_chains/tavro_delay_chain_records.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "project/project_io_delay_design.h"
#include "pti/tsm_pti.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_delay_chain_fixture.h"
#include "tavro_route_fixture.h"
#include "test_support.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace {

// (edge id, "tsu" or "th", corner name) -> slack, from the edge lines of a timing-info dump.
using DUMPED_SLACKS = std::map<std::tuple<int, std::string, std::string>, int>;

DUMPED_SLACKS read_dumped_slacks(const std::string& path) {
    static const std::regex edge_line(R"(^\t\t\t(\d+) - slack: (.*)$)");
    static const std::regex entry(R"(slack\[(tsu|th)\]\[([^\]]+)\]\):(-?\d+) )");
    DUMPED_SLACKS slacks;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, edge_line)) continue;
        const int edge = std::stoi(match[1].str());
        const std::string entries = match[2].str();
        for (std::sregex_iterator it(entries.begin(), entries.end(), entry), end; it != end; ++it)
            slacks[{edge, (*it)[1].str(), (*it)[2].str()}] = std::stoi((*it)[3].str());
    }
    return slacks;
}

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
        std::filesystem::current_path(m_folder_before);
        TAVRO_ROUTE_FIXTURE::TearDown();
    }
    // The run's files go to the process's own temporary folder.
    void in_temp_folder() { std::filesystem::current_path(test_temp_folder()); }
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

private:
    const std::filesystem::path m_folder_before = std::filesystem::current_path();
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

// The records the search leaves (the last dump) are what the timing says after the run: a fresh
// setup and hold analysis gives every dumped edge, in every corner, the dumped slack.
TEST_F(TavroAutoDelayChainRoutedRun, AFreshAnalysisGivesEveryDumpedEdgeTheDumpedSlackInEveryCorner) {
    cfg_set_on("tavro_auto_dc_hold_time");
    cfg_set_on("tavro_auto_dc_verbose");
    // The run re-annotates the fast corner too.
    cfg_set_on("tavro_auto_dc_multi_corner");
    // Every corner of the part is loaded and annotated, as the compile leaves them after routing.
    ASSERT_NE(FITCC_ENV::get_env()->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5, false,
                                                                         false, true, false, nullptr, false, false),
              nullptr);
    ASSERT_TRUE(PTI_DELAY_ANNOTATOR(nullptr, true).build_multicorner(TDB_TIMING_MODEL::get_list_of_timing_models(0)));
    in_temp_folder();
    EXPECT_TRUE(tavro_auto_delay_chain_work(FITCC_ENV::get_env()));
    const DUMPED_SLACKS before = read_dumped_slacks("tavro_opt_elements_timing_info_before_core_to_pin_0.out");
    const DUMPED_SLACKS after = read_dumped_slacks("tavro_opt_elements_timing_info_after_pin_to_core.out");
    ASSERT_FALSE(after.empty());
    EXPECT_NE(before, after) << "the search should have moved some slack";

    const std::map<std::string, DEV_TIMING_MODEL_ENUM> corners = {{"Slow 900mV 100C", DEV_TIMING_MODEL_SLOW_900MV_100C},
                                                                 {"Slow 900mV 0C", DEV_TIMING_MODEL_SLOW_900MV_0C},
                                                                 {"Fast 900mV 0C", DEV_TIMING_MODEL_FAST_900MV_0C}};
    const TDB_NETLIST* netlist = tdc_get_accessories()->get_tdb_netlist();
    const auto fresh_slacks = [&](bool setup) {
        FITCC_TDC_UTILITY* utility = FITCC_ENV::get_env()->get_tdc_utility_ptr();
        setup ? utility->perform_quick_timing_analysis() : utility->perform_quick_min_timing_analysis();
        DUMPED_SLACKS slacks;
        for (const auto& [key, dumped] : after) {
            const auto& [edge, kind, corner_name] = key;
            if ((kind == "tsu") != setup) continue;
            const TDB_CORNER* corner =
                netlist->get_corner_manager()->get_internal_corner(TDB_TIMING_MODEL(*dev_timing_model_info(corners.at(corner_name))));
            const int slack = corner ? netlist->get_edge_slack(edge, corner) : TDB_NO_SLACK;
            slacks[key] = slack == TDB_NO_SLACK ? TAVRO_NO_REQUIREMENT : slack;
        }
        return slacks;
    };
    DUMPED_SLACKS fresh = fresh_slacks(true);
    fresh.merge(fresh_slacks(false));
    EXPECT_EQ(fresh, after);
    // Every corner holds slacks: hold in each, setup in the two slow ones.
    for (const auto& [corner_name, model] : corners) {
        for (const char* kind : {"tsu", "th"}) {
            if (model == DEV_TIMING_MODEL_FAST_900MV_0C && kind == std::string("tsu")) continue;
            const bool some = std::any_of(after.begin(), after.end(), [&](const auto& entry) {
                return std::get<1>(entry.first) == kind && std::get<2>(entry.first) == corner_name && entry.second != TAVRO_NO_REQUIREMENT;
            });
            EXPECT_TRUE(some) << corner_name << " " << kind;
        }
    }
}

// The setter refusing the optimiser's writes fails the export and the automatic step alike, and
// the post-route operations that run the optimiser.
TEST_F(TavroAutoDelayChainRoutedRun, ARefusedWriteFailsTheExportTheAutomaticStepAndThePostRouteOperations) {
    cfg_set_on("tavro_auto_dc_hold_time");
    journal_clear();
    const char* const setter = "FSAC_DELAY_CHAIN_UTIL_BODY::set_delay_chain_uint_value_on_atom";
    journal_script_failure(setter);
    EXPECT_FALSE(tavro_auto_delay_chain_work(FITCC_ENV::get_env()));
    const size_t refused = journal_entries_starting_with(setter).size();
    EXPECT_GT(refused, 0u);
    EXPECT_FALSE(TAVRO_DELAY_CHAIN_OP(FITCC_ENV::get_env()).work(TAVRO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN));
    EXPECT_EQ(journal_entries_starting_with(setter).size(), 2 * refused) << "nothing refused was written, so the step tries again";
    EXPECT_FALSE(TAVRO_EXPERT::get()->fitter_post_operations(true));
    EXPECT_EQ(journal_entries_starting_with(setter).size(), 3 * refused);
}

// The phase stopwatches are the module's: a run's texts add its time to that of the runs before.
TEST_F(TavroAutoDelayChainRoutedRun, PhaseTimesAddUpOverTheRunsOfTheProcess) {
    double now = 0;
    gen_set_clock([&now] { return now += 1; });  // every reading one second later
    const auto seconds_in_timing_analysis = [this] {
        msg_clear_debug_lines();
        EXPECT_TRUE(tavro_auto_delay_chain_work(FITCC_ENV::get_env()));
        const std::vector<std::string> lines = lines_starting_with("AUTO DELAY CHAIN: Seconds spent in timing analysis: ");
        EXPECT_EQ(lines.size(), 1u);
        int hours = 0, minutes = 0;
        double seconds = 0;
        if (lines.empty() || std::sscanf(lines[0].c_str() + lines[0].rfind(": ") + 2, "%d:%d:%lf", &hours, &minutes, &seconds) != 3) return 0.0;
        return hours * 3600.0 + minutes * 60.0 + seconds;
    };
    const double first = seconds_in_timing_analysis();
    ASSERT_GT(first, 0);
    EXPECT_GT(seconds_in_timing_analysis(), 1.5 * first);
    gen_set_clock({});
}

}  // namespace
