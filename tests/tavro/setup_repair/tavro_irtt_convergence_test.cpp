// The timing tamer's convergence iterations on the routed built-in design "setup_detour" with the
// platform's change manager: the choice of the best entry by scripted figures of merit and the
// restore of its routing, the stops of the loop, the order and merge of the clock domains'
// re-routes, and the tables the entries take their worst slack from.
#include "ccl/ccl_cfg_ini.h"
#include "project/project_setup_detour_design.h"
#include "setup_repair/tavro_irtt.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_irtt_fixture.h"
#include "test_support.h"

#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

namespace {

// Stands for a figure of merit that was not measured. NaN makes each ordered comparison false, so
// it is neither above 1.0 nor better than a best value, and it has to be checked with std::isnan
// because it does not even equal itself.
constexpr double kUnmeasured = std::numeric_limits<double>::quiet_NaN();

// The routing trees of a routing dump ("<indent><id> <kind> <element>" per node, two spaces a
// level), each written without node ids and with its children in order, the trees in order: two
// routings with the same trees give the same text, whatever their node records.
std::string routing_trees(const std::string& dump) {
    // Nodes name their children by index into the vector, not by pointer, because push_back may
    // move the nodes while the dump is still being read.
    struct NODE {
        std::string label;
        std::vector<size_t> children;
    };
    std::vector<NODE> nodes;
    std::vector<size_t> roots;
    // Holds the path from the root to the line read last: open[d] is the index of the node at
    // depth d.
    std::vector<size_t> open;  // the open node of each depth
    std::istringstream lines(dump);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        // Two spaces make one level, so four leading spaces give depth 2. Each line after the
        // header needs a character that is not a space, since npos / 2 would otherwise be taken as
        // a depth.
        const size_t depth = line.find_first_not_of(' ') / 2;
        // The search starts at the first character of the id and so finds the space behind it. For
        // "    17 wire X" the depth is 2, the search starts at 4 and stops at 6, and the label
        // becomes "wire X".
        const size_t label = line.find(' ', depth * 2);
        nodes.push_back(NODE{line.substr(label + 1), {}});
        // Cuts off the branches that are finished, which leaves the parent of this line at the
        // back. After a node of depth 3, a line of depth 1 keeps open[0] alone. This needs a dump
        // that lists parents before children and goes down one level at a time; a skipped level
        // would be filled with node 0.
        open.resize(depth);
        (depth == 0 ? roots : nodes[open.back()].children).push_back(nodes.size() - 1);
        open.push_back(nodes.size() - 1);
    }
    // Writes a node as its label and, in brackets, the text of each child with a comma behind it:
    // A with the leaves C and B gives "A(B(),C(),)". It is a std::function so that the lambda can
    // call itself by name.
    std::function<std::string(size_t)> tree = [&](size_t node) {
        std::vector<std::string> children;
        for (const size_t child : nodes[node].children) children.push_back(tree(child));
        // The children's texts are already in their final form here, so sorting them at each level
        // makes the result independent of the order in which the dump lists branches.
        std::sort(children.begin(), children.end());
        std::string text = nodes[node].label + "(";
        for (const std::string& child : children) text += child + ",";
        return text + ")";
    };
    std::vector<std::string> trees;
    for (const size_t root : roots) trees.push_back(tree(root));
    std::sort(trees.begin(), trees.end());
    std::string all;
    for (const std::string& t : trees) all += t + "\n";
    return all;
}

// The timing tamer with its tables open and two seams: the figure of merit of each entry comes
// from a script (the routing it measures is kept), and the re-route of a forest can be replaced.
class SCRIPTED_IRTT : public TAVRO_IRTT {
public:
    using TAVRO_IRTT::CONVERGENCE_OUTCOME;
    using TAVRO_IRTT::m_base_iteration;
    using TAVRO_IRTT::m_ir_utils;
    using TAVRO_IRTT::m_psyracad_wns_per_domain;
    using TAVRO_IRTT::m_reroute_arcs_per_domain;
    using TAVRO_IRTT::m_vcm;
    using TAVRO_IRTT::run_convergence_section;

    // One call of the replaced re-route. The forest is held by value, so a test can still compare
    // it after the iteration has ended.
    struct REROUTE_CALL {
        CLOCK_DOMAIN domain;
        uint64_t checkpoint_in;
        VCM_ITERM_FOREST forest;
    };

    std::optional<std::vector<double>> script;  // per entry; none: the real figure of merit
    // Runs in the middle of a measurement, after the routing was recorded and before the figure is
    // returned, so a test can change the state of a run that is under way.
    std::function<void(int entry)> on_measure;
    std::vector<IRTT_FOM_KIND> kinds;
    std::vector<std::string> routing_measured;  // per entry
    std::function<std::string()> routing_text;
    // When set, replaces the re-route: gets the call, returns the checkpoint.
    std::function<uint64_t(const REROUTE_CALL&)> reroute;
    // Filled only while a replacement is set; calls that go to the real re-route are not recorded.
    std::vector<REROUTE_CALL> reroutes;

    // With no replacement set this is the base class's re-route. Otherwise the call is recorded
    // first and the replacement runs second, so inside the replacement reroutes.size() already
    // counts the current call.
    uint64_t reroute_forest(const VCM_ITERM_FOREST& forest, CLOCK_DOMAIN domain, uint64_t checkpoint_id,
                            int iteration) override {
        if (!reroute) return TAVRO_IRTT::reroute_forest(forest, domain, checkpoint_id, iteration);
        reroutes.push_back(REROUTE_CALL{domain, checkpoint_id, forest});
        return reroute(reroutes.back());
    }

protected:
    // Records the kind and the routing before the hook runs, so what the hook changes does not
    // show in the record of this entry. The figure itself comes from the script, or from the base
    // class when there is none.
    double figure_of_merit(IRTT_FOM_KIND kind, int entry, const IRTT_SLACK_LISTS& slack_lists,
                           const IRTT_WNS_TABLE& domain_table) override {
        kinds.push_back(kind);
        if (routing_text) routing_measured.push_back(routing_text());
        if (on_measure) on_measure(entry);
        if (!script) return TAVRO_IRTT::figure_of_merit(kind, entry, slack_lists, domain_table);
        // at() throws when a run measures more entries than the script has figures, so the length
        // of a script is also an upper limit on the entries of the run.
        return script->at(size_t(entry));
    }
};

// open_run() names the design, SetUp() puts a SCRIPTED_IRTT on the opened run, and run_section()
// drives it. A test with several cases calls start_again() between them, which replaces the tamer
// and the options but not the routing, so a case starts from the routing the previous one left.
class TavroIrttConvergence : public TAVRO_IRTT_FIXTURE {
protected:
    // A design of locked registers whose first routing leaves the chosen connections a faster
    // route to take, on a family where it misses its clock by a little.
    void open_run() override { open_placed_run(DEV_FAMILY_CORVANE, project_build_setup_detour_design(DEV_FAMILY_CORVANE)); }
    void SetUp() override {
        TAVRO_IRTT_FIXTURE::SetUp();
        start_again();
    }
    // A new timing tamer with the default options, on the routing as it is.
    void start_again() {
        // Destroys the old tamer before the options are cleared. Assigning the new one directly
        // would construct it while the old one still exists.
        irtt.reset();
        cfg_clear_values();
        // Clearing the options dropped this one too, and the tests look for their texts in the
        // debug lines. Options a test needs must be set after start_again() for the same reason.
        cfg_set_on("debug_msg");
        irtt = std::make_unique<SCRIPTED_IRTT>();
        // Inside the lambda routing_text() is the fixture's method, not the member being set. Its
        // dump goes through routing_trees() so that entries can be compared without regard to node
        // ids.
        irtt->routing_text = [this] { return routing_trees(routing_text()); };
        msg_clear_debug_lines();
        journal_clear();
    }
    void TearDown() override {
        // The tamer goes first, while the run it was made on is still open.
        irtt.reset();
        TAVRO_IRTT_FIXTURE::TearDown();
    }
    // The first selection of a run, then the convergence section.
    SCRIPTED_IRTT::CONVERGENCE_OUTCOME run_section() {
        const IRTT_SLACK_LISTS lists = irtt->find_reroute_arcs_and_cache_criticality();
        // With no connection selected there would be nothing to re-route, and a test could pass
        // without exercising the loop.
        EXPECT_FALSE(lists.empty());
        return irtt->run_convergence_section(lists);
    }

    std::unique_ptr<SCRIPTED_IRTT> irtt;
};

// The scripts decide which entry is best, while the re-routes between the entries are real. The
// check is that the routing left at the end equals the one recorded when the chosen entry was
// measured.
TEST_F(TavroIrttConvergence, ChoosesTheBestEntryAndRestoresItsRouting) {
    using KIND = IRTT_FOM_KIND;
    struct CASE {
        const char* what;
        std::vector<std::pair<const char*, const char*>> options;
        std::vector<double> script;
        // Counts entry 0, the start, as well: two convergence numbers that both re-route give 3.
        size_t entries;
        int chosen;
        KIND kind;
        std::vector<const char*> texts;
    };
    const char* const kNoRerouting = "No rerouting in iteration 1. Hence no more iterations required.";
    const char* const kNoConvergence = "Timing Tamer could not converge at any convergence number!";
    const char* const kEarlyExit = "Early exiting due to fom being too high, not much to be gained by continuing";
    // Raw figures are better when lower and a tie keeps the earlier entry: in 1.0, 0.9, 0.9 entry
    // 1 replaces entry 0 and entry 2 does not replace entry 1. Statistical figures are better when
    // higher and a tie goes to the later entry: in 300, 290, 300 entry 1 loses and entry 2 equals
    // entry 0, so 2 is chosen. With always commit the last entry wins even at 1.5.
    const std::vector<CASE> cases = {
        {"raw, a tie keeps the earlier", {}, {1.0, 0.9, 0.9}, 3, 1, KIND::RAW, {}},
        {"raw, exactly 1.0 runs on", {}, {1.0, 1.0, 1.0}, 3, 0, KIND::RAW, {}},
        {"raw, above 1.0 exits early", {}, {1.0, 1.2}, 2, 0, KIND::RAW, {kEarlyExit}},
        {"raw, no early exit when off", {{"tavro_irtt_early_exit_on_fom", "off"}}, {1.0, 1.2, 1.1}, 3, 0, KIND::RAW, {}},
        {"raw, NaN never replaces", {{"irtt_number_of_iterations", "1"}}, {1.0, kUnmeasured}, 2, 0, KIND::RAW, {}},
        {"raw, always commit", {{"irtt_always_commit", "on"}}, {1.0, 0.7, 1.5}, 3, 2, KIND::RAW, {kEarlyExit}},
        {"statistical, frequencies run every number", {}, {300, 310, 310}, 3, 2, KIND::STATISTICAL, {}},
        {"statistical and FTI: statistical throughout",
         {{"tavro_irtt_use_stat_fom", "on"}, {"tavro_irtt_use_fti_fom", "on"}}, {300, 290, 300}, 3, 2,
         KIND::STATISTICAL, {}},
        {"FTI, higher is better", {{"tavro_irtt_use_fti_fom", "on"}, {"irtt_number_of_iterations", "1"}},
         {0.5, 0.6}, 2, 1, KIND::FTI, {}},
        {"no convergence number", {{"irtt_number_of_iterations", "0"}}, {1.0}, 1, 0, KIND::RAW, {kNoConvergence}},
        {"first number re-routes nothing", {{"irtt_mindr_delay_offset", "1000000"}}, {1.0}, 1, 0, KIND::RAW,
         {kNoRerouting, kNoConvergence}},
    };
    bool some_number_rerouted = false;  // so that the restores compare different routings
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        start_again();
        cfg_set_int_value("irtt_mindr_delay_offset", -1000000);  // every chosen connection is re-routed
        if (c.kind == KIND::STATISTICAL) cfg_set_on("tavro_irtt_use_stat_fom");
        // Applied last so that a case can override the settings above. The last case puts 1000000
        // in place of -1000000, and then no connection is re-routed.
        for (const auto& [name, value] : c.options) cfg_set_value(name, value);
        irtt->script = c.script;

        const SCRIPTED_IRTT::CONVERGENCE_OUTCOME outcome = run_section();
        ASSERT_EQ(outcome.entries.size(), c.entries);
        EXPECT_EQ(outcome.chosen_number, c.chosen);
        EXPECT_TRUE(printed("The best routing convergence occurred at convergence number " + std::to_string(c.chosen)));
        // Entry 0 and the later entries must use the same kind, one measurement each, or their
        // figures could not be compared.
        EXPECT_EQ(irtt->kinds, std::vector<KIND>(c.entries, c.kind));
        for (const char* text : c.texts) EXPECT_TRUE(printed(text)) << text;
        // Checks both directions: the early exit text has to appear in the cases that list it and
        // must be absent from the others.
        EXPECT_EQ(printed(kEarlyExit), std::find(c.texts.begin(), c.texts.end(), kEarlyExit) != c.texts.end());

        ASSERT_EQ(irtt->routing_measured.size(), c.entries);
        // One case in which the first re-route changed the trees is enough, so the result is
        // gathered over the whole loop.
        if (c.entries > 1) some_number_rerouted |= irtt->routing_measured[0] != irtt->routing_measured[1];
        EXPECT_EQ(routing_trees(routing_text()), irtt->routing_measured[size_t(c.chosen)]);
        // An entry is appended for a number that moved the checkpoint, so neighbours must never
        // share one.
        for (size_t k = 1; k < outcome.entries.size(); ++k)
            EXPECT_NE(outcome.entries[k].checkpoint_id, outcome.entries[k - 1].checkpoint_id);
    }
    EXPECT_TRUE(some_number_rerouted);
}

// The 0.5 of entry 1 is below the limit of 0.8, so entry 1 becomes the base. The 0.9 of entry 2 is
// then relative to that base and beats its 1.0, which is why entry 2 is chosen although 0.9 is
// more than 0.5.
TEST_F(TavroIrttConvergence, LargeImprovementMakesANewBase) {
    cfg_set_int_value("irtt_mindr_delay_offset", -1000000);
    cfg_set_value("irtt_update_base_fom_limit", "0.8");
    irtt->script = std::vector<double>{1.0, 0.5, 0.9};  // entry 2 measured against entry 1
    const SCRIPTED_IRTT::CONVERGENCE_OUTCOME outcome = run_section();
    ASSERT_EQ(outcome.entries.size(), 3u);
    // The scripted 0.5 was relative to entry 0. As the new base the entry is measured against
    // itself, so its stored figure becomes 1.0.
    EXPECT_EQ(outcome.entries[1].figure_of_merit, 1.0);
    EXPECT_EQ(irtt->m_base_iteration, 1);
    EXPECT_EQ(outcome.chosen_number, 2);
    EXPECT_EQ(routing_trees(routing_text()), irtt->routing_measured[2]);

    // A worse entry after the new base: the base itself stays, entry 0 cannot come back.
    start_again();
    cfg_set_int_value("irtt_mindr_delay_offset", -1000000);
    // The 1.0 of entry 2 only ties with the base, which is not enough to replace it. The limit of
    // 0.8 was cleared by start_again(), so this part runs with the default limit.
    irtt->script = std::vector<double>{1.0, 0.5, 1.0};
    EXPECT_EQ(run_section().chosen_number, 1);
    EXPECT_EQ(routing_trees(routing_text()), irtt->routing_measured[1]);
}

// The 2.0 of entry 1 loses to the 1.0 of entry 0, so the section has to go back to the checkpoint
// of entry 0. That checkpoint no longer exists by then, and the failed restore must stop the run
// instead of leaving the wrong routing in place.
TEST_F(TavroIrttConvergence, FailingFinalRestoreIsAnInternalError) {
    cfg_set_int_value("irtt_mindr_delay_offset", -1000000);
    cfg_set_int_value("irtt_number_of_iterations", 1);
    irtt->script = std::vector<double>{1.0, 2.0};
    // The journal made permanent under the run: entry 0's checkpoint is gone.
    irtt->on_measure = [this](int entry) {
        // At the measurement of entry 1 the re-route is done and the choice is still to come, so
        // only the final restore meets the missing checkpoint.
        if (entry == 1) irtt->m_vcm->clear_checkpoint_data();
    };
    EXPECT_INTERNAL_ERROR(run_section(), "VCM::restore_checkpoint failed");
}

// Number 1 re-routes the connections of the first selection, but its own analysis fails, so it
// selects nothing and its figure stays NaN. Number 2 then has nothing to re-route and ends the
// loop, although three numbers are allowed. NaN cannot beat entry 0, whose routing is restored.
TEST_F(TavroIrttConvergence, SkippedFtiRunSelectsNothingAndTheNextNumberEndsTheLoop) {
    cfg_set_int_value("irtt_mindr_delay_offset", -1000000);
    cfg_set_int_value("irtt_number_of_iterations", 3);
    // The first selection is made here and not through run_section(), so that the failure can be
    // scripted between it and the loop.
    const IRTT_SLACK_LISTS lists = irtt->find_reroute_arcs_and_cache_criticality();
    journal_clear();
    journal_script_failure("FTI_SYS::run_flow", 1);  // the FTI run of convergence number 1
    const SCRIPTED_IRTT::CONVERGENCE_OUTCOME outcome = irtt->run_convergence_section(lists);
    ASSERT_EQ(outcome.entries.size(), 2u);
    EXPECT_TRUE(std::isnan(outcome.entries[1].figure_of_merit));
    EXPECT_TRUE(printed("IRTT: FTI skipped its analysis; no connection is selected"));
    EXPECT_TRUE(printed("IRTT: no connection was selected after convergence number 1; its figure of merit is not measured"));
    EXPECT_TRUE(printed("No rerouting in iteration 2. Hence no more iterations required."));
    EXPECT_EQ(outcome.chosen_number, 0);
    EXPECT_EQ(routing_trees(routing_text()), irtt->routing_measured[0]);
}

// Iteration 0 is the start and is not a re-route. Iteration n needs the n entries before it: with
// one entry, iteration 1 would be allowed and iteration 2 is refused because 1 is not 2.
TEST_F(TavroIrttConvergence, IterationNeedsItsNumberAndEveryEarlierEntry) {
    std::vector<IRTT_ITERATION_INFO> entries(1);
    EXPECT_INTERNAL_ERROR(irtt->run_convergence_iteration(0, entries), "iteration > 0");
    EXPECT_INTERNAL_ERROR(irtt->run_convergence_iteration(2, entries), "iteration_info.size() == iteration");
}

// Lower slack is worse and comes first. The two domains at -120 are ordered by key, {1, 1} before
// {2, 2}, though they are inserted the other way round.
TEST(TavroIrttConvergenceRules, DomainOrderIsWorstFirstThenByKey) {
    IRTT_WNS_TABLE table;
    table[{3, 3}] = -50;
    table[{2, 2}] = -120;
    table[{0, 1}] = -300;
    table[{1, 1}] = -120;
    const std::vector<std::pair<CLOCK_DOMAIN, int>> expected = {
        {{0, 1}, -300}, {{1, 1}, -120}, {{2, 2}, -120}, {{3, 3}, -50}};
    EXPECT_EQ(irtt_domain_order(table), expected);
}

// Only a raw figure strictly above 1.0 ends the loop: 1.0001 does, 1.0 and NaN do not. For the
// other two kinds a higher figure is better, so 310 and 1.5 are no reason to stop.
TEST(TavroIrttConvergenceRules, EarlyExitIsForTheRawFigureOfMeritAlone) {
    struct CASE {
        IRTT_FOM_KIND kind;
        double fom;
        bool exits;
    };
    for (const CASE& c : {CASE{IRTT_FOM_KIND::RAW, 1.0, false}, CASE{IRTT_FOM_KIND::RAW, 1.0001, true},
                          CASE{IRTT_FOM_KIND::RAW, kUnmeasured, false}, CASE{IRTT_FOM_KIND::STATISTICAL, 310.0, false},
                          CASE{IRTT_FOM_KIND::FTI, 1.5, false}}) {
        SCOPED_TRACE(c.fom);
        EXPECT_EQ(irtt_exits_early(c.kind, c.fom), c.exits);
    }
    // With no entry there is nothing to choose, so at least entry 0 is a precondition.
    EXPECT_INTERNAL_ERROR(irtt_choose_entry({}, 0, IRTT_FOM_KIND::RAW, false), "!iteration_info.empty()");
}

// The slacks -300, -120 and -50 give the order {0, 1}, {0, 3}, {0, 2}. Each domain has to start
// from the checkpoint the previous one returned, so that its re-route builds on theirs.
TEST_F(TavroIrttConvergence, IndividualDomainsGoWorstFirstEachFromThePreviousCheckpoint) {
    cfg_set_on("tavro_irtt_individual_domains");
    cfg_set_on("tavro_irtt_use_psyracad_slacks");  // the domain table is the test's
    irtt->find_reroute_arcs_and_cache_criticality();
    irtt->m_psyracad_wns_per_domain[{0, 1}] = -300;
    irtt->m_psyracad_wns_per_domain[{0, 2}] = -50;
    irtt->m_psyracad_wns_per_domain[{0, 3}] = -120;
    irtt->script = std::vector<double>{1.0, 1.0};

    struct CASE {
        const char* what;
        std::vector<uint64_t> offsets;  // each domain's returned checkpoint, as first + offset
        bool appended;
    };
    // Only the last returned checkpoint counts, compared with the one the iteration began with.
    // Offsets 1, 1, 0 end where they began and add no entry, while 0, 0, 4 end at first + 4 and
    // add one.
    for (const CASE& c : {CASE{"every domain re-routes", {1, 2, 3}, true}, CASE{"the last domain's undo", {1, 1, 0}, false},
                          CASE{"only the last domain", {0, 0, 4}, true}, CASE{"nothing", {0, 0, 0}, false}}) {
        SCOPED_TRACE(c.what);
        const uint64_t first = irtt->m_vcm->get_checkpoint_id();
        irtt->reroutes.clear();
        // The current call is already in the list, so size() - 1 is its index.
        irtt->reroute = [&](const SCRIPTED_IRTT::REROUTE_CALL&) { return first + c.offsets[irtt->reroutes.size() - 1]; };
        // Made anew for each case, because iteration 1 needs exactly one earlier entry and a
        // previous case may have appended a second.
        std::vector<IRTT_ITERATION_INFO> entries{IRTT_ITERATION_INFO{0, 0, 1.0, first}};
        irtt->run_convergence_iteration(1, entries);
        ASSERT_EQ(irtt->reroutes.size(), 3u);
        const std::vector<CLOCK_DOMAIN> order = {irtt->reroutes[0].domain, irtt->reroutes[1].domain,
                                                 irtt->reroutes[2].domain};
        EXPECT_EQ(order, (std::vector<CLOCK_DOMAIN>{{0, 1}, {0, 3}, {0, 2}}));
        EXPECT_EQ(irtt->reroutes[0].checkpoint_in, first);
        EXPECT_EQ(irtt->reroutes[1].checkpoint_in, first + c.offsets[0]);
        EXPECT_EQ(irtt->reroutes[2].checkpoint_in, first + c.offsets[1]);
        EXPECT_EQ(entries.size(), c.appended ? 2u : 1u);
    }
}

// The iterms of a forest with their parent's iterm (null at a root).
std::map<CDB_ATOM_ITERM*, CDB_ATOM_ITERM*> forest_parents(const VCM_ITERM_FOREST& forest) {
    // Node numbers can differ between two forests with the same content, so the result is keyed by
    // the iterms themselves and can be compared across forests.
    std::map<CDB_ATOM_ITERM*, CDB_ATOM_ITERM*> parents;
    for (const int node : forest.live_nodes()) {
        const int parent = forest.nodes[node].parent;
        // emplace() reports false when the iterm is already a key, so a forest that holds an iterm
        // twice fails here instead of losing one of them silently.
        EXPECT_TRUE(parents.emplace(forest.nodes[node].value, parent == -1 ? nullptr : forest.nodes[parent].value).second)
            << "each iterm once";
    }
    return parents;
}

// Without the option for individual domains, the domains are re-routed together in one call. The
// forest of that call must equal the union of the forests built for each domain alone.
TEST_F(TavroIrttConvergence, MergedDomainsHoldASharedItermOnce) {
    cfg_set_on("tavro_irtt_use_psyracad_slacks");  // the domain table is the test's
    irtt->find_reroute_arcs_and_cache_criticality();
    std::vector<IRTT_ARC_ENTRY> arcs;
    for (const auto& entry : irtt->m_reroute_arcs_per_domain) arcs.insert(arcs.end(), entry.value.begin(), entry.value.end());
    ASSERT_GE(arcs.size(), 3u);
    // Two domains sharing the middle arc.
    const std::vector<IRTT_ARC_ENTRY> a = {arcs[0], arcs[1]};
    const std::vector<IRTT_ARC_ENTRY> b = {arcs[1], arcs[2]};
    irtt->m_reroute_arcs_per_domain = {};
    irtt->m_reroute_arcs_per_domain[{7, 7}] = a;
    irtt->m_reroute_arcs_per_domain[{8, 8}] = b;
    irtt->m_psyracad_wns_per_domain[{7, 7}] = -1;
    irtt->m_psyracad_wns_per_domain[{8, 8}] = -2;
    // Handing back the checkpoint it was given is how a re-route says that it changed nothing,
    // which leads to the "No rerouting" text checked at the end.
    irtt->reroute = [](const SCRIPTED_IRTT::REROUTE_CALL& call) { return call.checkpoint_in; };
    std::vector<IRTT_ITERATION_INFO> entries{IRTT_ITERATION_INFO{0, 0, 1.0, irtt->m_vcm->get_checkpoint_id()}};
    irtt->run_convergence_iteration(1, entries);

    ASSERT_EQ(irtt->reroutes.size(), 1u);
    // {-1, -1} is the domain passed when the forest covers several domains.
    EXPECT_EQ(irtt->reroutes[0].domain, (CLOCK_DOMAIN{-1, -1}));
    const std::map<CDB_ATOM_ITERM*, CDB_ATOM_ITERM*> combined = forest_parents(irtt->reroutes[0].forest);
    std::map<CDB_ATOM_ITERM*, CDB_ATOM_ITERM*> both = forest_parents(irtt->build_iterms_forest(a));
    // map::merge leaves out keys that are already present, so a shared iterm stays once, with the
    // parent it has in the first forest.
    both.merge(forest_parents(irtt->build_iterms_forest(b)));
    EXPECT_EQ(combined, both);
    // Makes sure that the shared connection really is in the forest; the comparison alone would
    // also hold if both sides had dropped it.
    EXPECT_TRUE(combined.count(arcs[1].iterm));
    EXPECT_TRUE(printed("No rerouting in iteration 1. Hence no more iterations required."));
}

TEST_F(TavroIrttConvergence, EntryZeroTakesTheUtilitiesWorstSlackLaterEntriesTheDomainTable) {
    cfg_set_int_value("irtt_mindr_delay_offset", -1000000);
    cfg_set_int_value("irtt_number_of_iterations", 1);
    cfg_set_on("tavro_irtt_use_psyracad_slacks");
    const IRTT_SLACK_LISTS lists = irtt->find_reroute_arcs_and_cache_criticality();
    // A value no real slack is expected to have marks the source. It is written after the
    // selection and before the section, so entry 0 showing it would mean that entry 0 read this
    // table.
    for (const auto& entry : lists) irtt->m_psyracad_wns_per_domain[entry.key] = -77777;
    const SCRIPTED_IRTT::CONVERGENCE_OUTCOME outcome = irtt->run_convergence_section(lists);
    ASSERT_EQ(outcome.entries.size(), 2u);
    EXPECT_NE(outcome.entries[0].worst_setup_slack, -77777);
    EXPECT_EQ(outcome.entries[1].worst_setup_slack, -77777);
}

// A domain whose connections none of the selections chose still counts for the worst slack.
TEST_F(TavroIrttConvergence, TheWorstSlackRangesOverEveryDomainOfTheEndpoints) {
    // With no convergence number the section makes entry 0 and nothing more, which isolates how
    // its worst slack is found.
    cfg_set_int_value("irtt_number_of_iterations", 0);
    irtt->find_reroute_arcs_and_cache_criticality();
    // With no chosen connections left, a minimum taken over their domains alone would have nothing
    // to range over.
    irtt->m_reroute_arcs_per_domain = {};
    int worst = std::numeric_limits<int>::max();
    for (const auto& entry : irtt->m_ir_utils->get_setup_ws_per_domain()) worst = std::min(worst, entry.value);
    ASSERT_LT(worst, std::numeric_limits<int>::max()) << "the endpoints have clock domains";
    const SCRIPTED_IRTT::CONVERGENCE_OUTCOME outcome = irtt->run_convergence_section({});
    ASSERT_EQ(outcome.entries.size(), 1u);
    EXPECT_EQ(outcome.entries[0].worst_setup_slack, worst);
}

TEST_F(TavroIrttConvergence, ClosingTextsNameEntryZeroAndTheChosenEntry) {
    cfg_set_int_value("irtt_mindr_delay_offset", -1000000);
    cfg_set_int_value("irtt_number_of_iterations", 1);
    cfg_set_int_value("tavro_irtt_debug_level", 1);
    // Entry 1 beats entry 0 because 0.85 is less than 1.0, so the closing text has to name number
    // 1.
    irtt->script = std::vector<double>{1.0, 0.85};  // above the limit of a new base
    irtt->run();
    const std::string text = debug_text();
    std::smatch summary;
    // The two groups capture the slacks printed for iteration 1, and the closing text must repeat
    // the same numbers. Case matters in these texts: this one says "Total worst", the closing ones
    // "Total Worst".
    ASSERT_TRUE(std::regex_search(text, summary,
                                  std::regex(R"(After re-routing iteration 1 : Worst setup slack : (-?\d+) ps, Total worst setup slack : (-?\d+) ps, Figure of merit : 0\.85)")))
        << text;
    EXPECT_TRUE(printed("After re-routing : Best convergence number 1, Worst setup slack : " + summary[1].str() +
                        " ps, Total Worst setup slack : " + summary[2].str() + " ps, Figure of merit : 0.85"));
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Before re-routing : Worst setup slack : -?\d+ ps, Total Worst setup slack : -?\d+ ps)")));
    EXPECT_LT(text.find("Before re-routing : "), text.find("After re-routing : Best"));
}

}  // namespace
