/*
 * Follows slack from its sources into the optimiser's records and checks how the timing netlists
 * are refreshed. Slack comes from the edges of the netlist or, for pin-to-core edges with the
 * switch on, from a text file, and collection keeps the smallest value per kind and corner. The
 * annotation tests read the call journal, because the order in which the fast and slow models are
 * handled is what they check. Tests that touch files run inside in_temp_folder, since the file
 * names are relative.
 */
#include "delay_chains/tavro_auto_delay_chain_slack_file.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_auto_delay_chain_fixture.h"
#include "test_support.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PROBE = TAVRO_AUTO_DELAY_CHAIN_OP_PROBE;
constexpr int32_t NO_SLACK_KNOWN = TAVRO_NO_REQUIREMENT;
constexpr auto PIN_TO_CORE_EDGES = TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN;
constexpr auto CORE_TO_PIN_EDGES = TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN;

class TavroAutoDelayChainSlack : public TAVRO_AUTO_DELAY_CHAIN_FIXTURE {
protected:
    // The edge into the core starts with slack 300 and the edge into the pin with none, so a test
    // has one edge of each sort. They are made before the optimiser.
    PROBE& open_slack() {
        open_auto(DEV_FAMILY_OBDANA);
        make_io_edges(300, TDB_NO_SLACK);
        make_optimiser();
        return probe();
    }
    // Runs the work in the process's own temporary folder.
    template <typename WORK>
    void in_temp_folder(WORK&& work) {
        // A fatal assertion inside the work returns from the work alone, so the old folder is
        // still restored afterwards.
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(test_temp_folder());
        work();
        std::filesystem::current_path(before);
    }
};

TEST_F(TavroAutoDelayChainSlack, CollectionKeepsTheWorstSlackOfItsKindCornerAndDirection) {
    PROBE& p = open_slack();
    TDB_EDGE_SLACK_INFO* input = p.add_record(into_core->get_id(), PIN_TO_CORE_EDGES);
    TDB_EDGE_SLACK_INFO* without_slack = p.add_record(into_pin->get_id(), CORE_TO_PIN_EDGES);
    // The second argument selects setup (0) or hold (1) and the third the corner, so this fills
    // slack[0][1].
    p.collect(PIN_TO_CORE_EDGES, 0, 1);
    EXPECT_EQ(input->slack[0][1], 300);
    into_core->set_slack(450);
    p.collect(PIN_TO_CORE_EDGES, 0, 1);
    EXPECT_EQ(input->slack[0][1], 300) << "a larger slack leaves the smaller";
    // The sequence 300, 450, -20 shows that a record keeps a running minimum: 450 is ignored and
    // -20 replaces 300.
    into_core->set_slack(-20);
    p.collect(PIN_TO_CORE_EDGES, 0, 1);
    EXPECT_EQ(input->slack[0][1], -20);
    p.collect(PIN_TO_CORE_EDGES, 1, 2);
    EXPECT_EQ(input->slack[1][2], -20);
    for (int kind = 0; kind < 2; ++kind) {
        for (int corner = 0; corner < 3; ++corner) {
            // Two of the six cells were collected. The rest must still hold the no-slack value,
            // which shows that a collection does not spill into another kind or corner.
            const bool collected = (kind == 0 && corner == 1) || (kind == 1 && corner == 2);
            if (!collected) {
                EXPECT_EQ(input->slack[kind][corner], NO_SLACK_KNOWN) << kind << corner;
            }
            EXPECT_EQ(without_slack->slack[kind][corner], NO_SLACK_KNOWN) << kind << corner;
        }
    }
    // The edge into the pin carries no slack, so collecting its own direction also leaves the
    // record as it was.
    p.collect(CORE_TO_PIN_EDGES, 0, 0);
    EXPECT_EQ(without_slack->slack[0][0], NO_SLACK_KNOWN);
    // Edge ids count from 0, so the edge count itself is the first id out of range and has to trip
    // the check before any edge is read.
    p.add_record(tdb()->get_edge_count(), PIN_TO_CORE_EDGES);
    EXPECT_INTERNAL_ERROR(p.collect(PIN_TO_CORE_EDGES, 0, 0), "num_edge > this->edge_id");
}

TEST_F(TavroAutoDelayChainSlack, SlackFileLines) {
    // The four numbers form a 2 by 2 table in which a picks the pair and b the number within it:
    // (1, 0) reads the third and (1, 1) the fourth. An empty result means that no usable line was
    // found, which differs from a matching line with "x", where the edge is known to have no
    // slack. A malformed line is passed over and the search goes on, whereas the first well-formed
    // match ends it.
    const struct {
        const char* label;
        std::string text;
        int a, b;
        std::optional<int32_t> slack;
    } cases[] = {
        {"tokens 3 to 6 by (a, b)", "src dst 1 2 3 4\n", 1, 0, 3},
        {"(0, 0)", "src dst 1 2 3 4\n", 0, 0, 1},
        {"(1, 1)", "src dst 1 2 3 4\n", 1, 1, 4},
        {"x is no slack", "src dst x 2 3 4\n", 0, 0, NO_SLACK_KNOWN},
        {"a comment line is ignored though its names match", "-src dst 1 2 3 4\nsrc dst 5 6 7 8\n", 0, 0, 5},
        {"'-' first even before the names", "- src dst 1 2 3 4\n", 0, 0, std::nullopt},
        {"only the first matching line counts", "src dst 1 2 3 4\nsrc dst 9 9 9 9\n", 0, 0, 1},
        {"other names do not match", "src other 1 2 3 4\nsrcx dst 1 2 3 4\n", 0, 0, std::nullopt},
        {"five tokens skipped, a later line read", "src dst 1 2 3\nsrc dst 7 7 7 7\n", 0, 0, 7},
        {"12abc skipped", "src dst 12abc 2 3 4\nsrc dst 8 0 0 0\n", 0, 0, 8},
        {"beyond int32 skipped", "src dst 2147483648 0 0 0\n", 0, 0, std::nullopt},
        {"negative", "src dst -2147483647 0 0 0\n", 0, 0, -2147483647},
        {"a 1000-character name skipped", std::string(1000, 's') + " dst 1 2 3 4\nsrc dst 6 0 0 0\n", 0, 0, 6},
        {"a 64-character slack token skipped", "src dst " + std::string(64, '1') + " 0 0 0\nsrc dst 2 0 0 0\n", 0, 0, 2},
        {"a line above 1023 characters skipped", "src dst 1 0 0 0 " + std::string(1020, 'z') + "\nsrc dst 3 0 0 0\n", 0, 0, 3},
        {"empty file", "", 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(tavro_read_edge_slack(in, "src", "dst", c.a, c.b), c.slack) << c.label;
    }
}

TEST_F(TavroAutoDelayChainSlack, SlackOfAnEdgeFromTheFileOrTheNetlist) {
    PROBE& p = open_slack();
    in_temp_folder([&] {
        // Starts without a file although the switch is on, so the first lookup has to fall back to
        // the slack of the netlist edge.
        std::filesystem::remove(TAVRO_AUTO_DC_SLACK_FILE);
        p.set_slack_file(true);
        EXPECT_EQ(p.slack_of_edge(into_core, 0, 1, 446, PIN_TO_CORE_EDGES), 300) << "no file";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next lookup opens it.
        std::ofstream(TAVRO_AUTO_DC_SLACK_FILE) << "x y 1 2 3 4\n";
        EXPECT_EQ(p.slack_of_edge(into_core, 0, 1, 446, PIN_TO_CORE_EDGES), 300) << "no matching line";
        EXPECT_EQ(p.slack_of_edge(into_pin, 0, 1, 430, CORE_TO_PIN_EDGES), TDB_NO_SLACK) << "core-to-pin edges read the netlist";
        p.set_slack_file(false);
        EXPECT_EQ(p.slack_of_edge(into_core, 0, 1, 446, PIN_TO_CORE_EDGES), 300) << "switch off";
        std::filesystem::remove(TAVRO_AUTO_DC_SLACK_FILE);
    });
}

TEST_F(TavroAutoDelayChainSlack, IncrementalUpdateAnnotatesTheFastThenTheSlowModel) {
    for (bool multi_corner : {true, false}) {
        SCOPED_TRACE(multi_corner);
        PROBE& p = open_slack();
        p.set_multi_corner(multi_corner);
        // One tainted atom is the reason for "1 atoms" in the expected arguments; without it there
        // would be nothing to annotate.
        tdc_get_atom_netlist_taint_manager()->taint_atom(ibuf->get_id());
        journal_clear();
        p.incrementally_update_tainted_atoms();
        std::vector<std::string> annotations;
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("TDC_ACCESSORIES::incremental_annotate"))
            annotations.push_back(entry.arguments);
        // Model 1 is the fast one and model 0 the slow one. The slow model comes last, so it is
        // the one left annotated after the update; with multi-corner off the fast pass is dropped
        // altogether.
        const std::vector<std::string> expected =
            multi_corner ? std::vector<std::string>{"1 atoms, model 1, 3, 0, true", "1 atoms, model 0, 3, 0, true"}
                         : std::vector<std::string>{"1 atoms, model 0, 3, 0, true"};
        EXPECT_EQ(annotations, expected);
        // The taint list has to be expanded before any annotation, otherwise atoms affected by the
        // change would be missed.
        EXPECT_EQ(journal_operations().front(), "FITCC_ENV::run_u2b2_and_expand_taint_list");
        EXPECT_TRUE(tdc_get_atom_netlist_taint_manager()->tdc_reflects_atom_netlist_exactly());
        // Empties the list before the next case taints an atom of its own. It has to follow the
        // check above, which looks at the state the update left.
        tdc_get_atom_netlist_taint_manager()->clear_tainted_atom_ids();
        close_optimiser();
    }
}

// The test mode compares fast netlists, so asking for it with multi-corner off is an internal
// error and not a silent skip.
TEST_F(TavroAutoDelayChainSlack, IncrementalAnnotationTestNeedsTheFastCorner) {
    PROBE& p = open_slack();
    p.set_test_incremental_a2t(true);
    p.set_multi_corner(false);
    EXPECT_INTERNAL_ERROR(p.test_incremental_a2t(), "Testing fitter ia2t requires fast corner optimization");
}

// The fast corner's timing netlist built anew, then the slow one switched to the fast model and
// updated incrementally: each dumped for comparison; the slow model is current again at the end.
TEST_F(TavroAutoDelayChainSlack, IncrementalAnnotationTestDumpsTheBuiltAndTheUpdatedFastNetlists) {
    open(DEV_FAMILY_OBDANA);
    // A timing utility has to exist beforehand, because the first steps of the tested routine
    // switch and delete the current one.
    ASSERT_NE(env()->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5, false, false, true,
                                                            false, nullptr, false, false),
              nullptr);
    make_optimiser();
    probe().set_multi_corner(true);
    probe().set_test_incremental_a2t(true);
    in_temp_folder([&] {
        // Removes dumps of earlier runs, so that finding the files below proves that this run
        // wrote them.
        for (const char* file : {"fast_build_fit", "fast_ia2t_fit"}) std::filesystem::remove(file);
        journal_clear();
        probe().test_incremental_a2t();
        for (const char* file : {"fast_build_fit", "fast_ia2t_fit"}) {
            EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
            EXPECT_GT(std::filesystem::file_size(file), 0u) << file;
            std::filesystem::remove(file);
        }
    });
    // Reduces the journal to the four operations that matter here and ignores the others. For a
    // creation the first four characters of the arguments, such as "0, 2", are kept.
    std::vector<std::string> steps;
    for (const JOURNAL_ENTRY& entry : journal_entries()) {
        if (entry.operation == "FITCC_ENV::get_tdc_utility_or_create_if_necessary") {
            steps.push_back("create " + entry.arguments.substr(0, 4));
        } else if (entry.operation == "FITCC_TDC_UTILITY::switch_annotated_timing_model") {
            steps.push_back("switch " + entry.arguments);
        } else if (entry.operation == "FITCC_ENV::delete_tdc_utility_completely") {
            steps.push_back("delete");
        } else if (entry.operation == "TDC_ACCESSORIES::update") {
            steps.push_back("update");
        }
    }
    // The first three steps build the fast netlist from scratch and the next three the slow one.
    // The slow netlist is then switched to model 1 and updated, which gives the incremental
    // counterpart of the first build, and the last two steps bring model 0 back. Deleting in
    // between matters, as the second fast netlist must not start from the first.
    EXPECT_EQ(steps, (std::vector<std::string>{"switch 1", "delete", "create 0, 2", "switch 0", "delete", "create 0, 2",
                                               "switch 1", "update", "switch 0", "update"}));
}

}  // namespace
