// The timing tamer's choice of connections on the routed built-in design: by criticality on any
// number of threads, the threshold, by worst setup slack, the external slack files of this design,
// and the manual rip-up.
#include "cdb_re_routing_sys.h"
#include "db/db_cdb_re.h"
#include "setup_repair/tavro_irtt.h"
#include "tavro_irtt_fixture.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <tuple>

namespace {

using PORT_KEY = std::tuple<uint32_t, uint32_t, uint16_t>;
// A terminal is keyed by atom id, port and literal instead of by its address, so keys sort and
// compare the same way in each selection, whatever order a pointer-keyed table walks them in.
PORT_KEY key_of(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_LOGICAL_PORT port = TAVRO_IR_UTILS::logical_port_of(iterm);
    return {port.atom_id, port.port, port.literal};
}

// What one selection leaves behind, in orders that do not depend on table slots.
struct SELECTION_RESULT {
    // The maps order the domains, but each vector keeps the order the selection gave it, so two
    // results with the same slacks in a different order compare as different.
    std::map<CLOCK_DOMAIN, std::vector<int>> slack_lists;
    std::map<CLOCK_DOMAIN, std::vector<PORT_KEY>> chosen;
    std::map<PORT_KEY, std::tuple<int, int, int, int, int>> arc_info;  // slacks, clocks, selected
    // Compared as exact floats through the defaulted equality, without a tolerance: a sum taken in
    // another order that moves the last bit makes two results differ.
    std::map<PORT_KEY, float> criticality;
    bool operator==(const SELECTION_RESULT&) const = default;
};

// Copies out what the selection left in the object together with the lists it returned, so the
// selection must already have run on this same object. Terminals are turned into port keys on the
// way and the selected flag into an int.
SELECTION_RESULT result_of(const TAVRO_IRTT& irtt, const IRTT_SLACK_LISTS& slack_lists) {
    SELECTION_RESULT result;
    for (const auto& entry : slack_lists) result.slack_lists[entry.key] = entry.value;
    for (const auto& entry : irtt.reroute_arcs_per_domain())
        for (const IRTT_ARC_ENTRY& arc : entry.value) result.chosen[entry.key].push_back(key_of(arc.iterm));
    for (const auto& entry : irtt.arc_info())
        result.arc_info[key_of(entry.key)] = {entry.value.setup_slack, entry.value.hold_slack, entry.value.src_clock_id,
                                              entry.value.dst_clock_id, entry.value.selected};
    for (const auto& entry : irtt.iterm_criticality_cache()) result.criticality[key_of(entry.key)] = entry.value;
    return result;
}

class TavroIrttSelect : public TAVRO_IRTT_FIXTURE {
protected:
    // Slack ratios spread over [0, 1] by edge id, in place of an FTI run.
    static void spread_slack_ratios() {
        // The ratios are written to the netlist that the manager holds, so they must be set before
        // a selection runs; objects constructed later see them too.
        TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
        // 37 and 101 have no common factor, so 101 consecutive ids take each value from 0.00 to
        // 1.00 once: id 3 gives 111 % 101 = 10 and so 0.10, id 30 gives 1110 % 101 = 100 and so
        // 1.00. Ids without an edge are skipped.
        for (int32_t id = 0; id < netlist->get_edge_count(); ++id)
            if (TDB_EDGE* edge = netlist->get_edge(id)) edge->set_slack_ratio(float((id * 37) % 101) / 100.0f);
    }
    // The chosen iterms of every domain.
    static std::set<CDB_ATOM_ITERM*> chosen_iterms(const TAVRO_IRTT& irtt) {
        // Being a set, it shows an iterm once even when it is listed twice or under two domains; a
        // test that needs the number of listings has to count in the lists themselves.
        std::set<CDB_ATOM_ITERM*> chosen;
        for (const auto& entry : irtt.reroute_arcs_per_domain())
            for (const IRTT_ARC_ENTRY& arc : entry.value) chosen.insert(arc.iterm);
        return chosen;
    }
    // The input terminals at the leaves of the subtree, left to right (post-order), walked from
    // the records.
    void input_leaves(int32_t node, std::vector<const CDB_ATOM_ITERM*>& leaves) const {
        const CDB_RE_ROUTING& r = routing();
        // Only a childless node has its value read as a port index. Negative values and ports of
        // another kind than INPUT add nothing. Leaves are appended without clearing the vector, so
        // a caller can gather several subtrees into one list.
        if (r.first_child_node(node) == CDB_RE_NONE) {
            const int32_t port = r.nodes[node].value;
            if (port >= 0 && r.port_info[size_t(port)].kind == CDB_RE_PORT_KIND::INPUT)
                leaves.push_back(static_cast<const CDB_ATOM_ITERM*>(r.port_info[size_t(port)].terminal));
            return;
        }
        for (int32_t child = r.first_child_node(node); child != CDB_RE_NONE; child = r.next_sibling_node(child))
            input_leaves(child, leaves);
    }
    // A wire node with at least `count` input leaves below it whose leaves pass the test.
    template <class TEST>
    int32_t wire_node_with_leaves(size_t count, const TEST& test) const {
        // Takes the first match in live-node order. The count applies to all input leaves below
        // the node, while a single leaf passing the test is enough, so the other leaves may be of
        // any sort and callers must allow for them.
        for (const int32_t node : cdb_re_routing_live_node_range(routing())) {
            if (!cdb_re_is_wire_element(routing().nodes[node].value)) continue;
            std::vector<const CDB_ATOM_ITERM*> leaves;
            input_leaves(node, leaves);
            if (leaves.size() >= count && std::any_of(leaves.begin(), leaves.end(), test)) return node;
        }
        return CDB_RE_NONE;
    }
};

// Run under the thread sanitizer too.
using TavroIrttSelectConcurrency = TavroIrttSelect;

TEST_F(TavroIrttSelectConcurrency, CriticalitySelectionIsTheSameOnAnyNumberOfThreads) {
    spread_slack_ratios();
    std::optional<SELECTION_RESULT> first;
    // The single-threaded selection comes first and is the reference for the others. Each thread
    // count gets an object of its own, so no cache is carried over from the previous selection.
    for (const size_t threads : {1, 2, 4, 8}) {
        SCOPED_TRACE(threads);
        // The limit ends with the loop body. When several such limits are alive the smallest
        // applies, so one kept from the first pass would hold the later passes to a single thread.
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        TAVRO_IRTT irtt;
        // The order in which the two arguments are evaluated does not matter: the object is passed
        // by reference and is read only inside result_of, after the selection has returned.
        const SELECTION_RESULT result = result_of(irtt, irtt.find_reroute_arcs_and_cache_criticality());
        if (!first) {
            first = result;
            // Without these checks, selections that find nothing would agree on every thread count
            // and the comparison below would prove nothing.
            ASSERT_FALSE(result.chosen.empty());
            ASSERT_GT(result.criticality.size(), 1u);
        }
        EXPECT_TRUE(result == *first);
    }
}

TEST_F(TavroIrttSelect, ChosenAreThoseAtOrAboveTheThreshold) {
    spread_slack_ratios();
    for (const bool find_limit : {true, false}) {
        SCOPED_TRACE(find_limit);
        cfg_set_value("tavro_irtt_find_criticality_limit", find_limit ? "on" : "off");
        TAVRO_IRTT irtt;
        const IRTT_SLACK_LISTS slack_lists = irtt.find_reroute_arcs_and_cache_criticality();
        std::vector<float> criticalities;
        for (const auto& entry : irtt.iterm_criticality_cache()) criticalities.push_back(entry.value);
        // With the option on, the limit is worked out again from the cached criticalities, by the
        // method under test's own class; with it off, the fixed 0.8 is expected.
        const float threshold = find_limit ? irtt.find_criticality_lower_limit(criticalities) : 0.8f;
        std::set<CDB_ATOM_ITERM*> at_or_above;
        bool one_equal = false;
        for (const auto& entry : irtt.iterm_criticality_cache()) {
            // A criticality equal to the threshold counts as chosen. At a threshold of 0.8, a
            // candidate at exactly 0.8f belongs to the expected set and one just below it does
            // not.
            if (entry.value >= threshold) at_or_above.insert(entry.key);
            one_equal |= entry.value == threshold;
        }
        // Equality of the sets checks both directions: no candidate at or above the threshold is
        // left out, and none below it is taken.
        EXPECT_EQ(chosen_iterms(irtt), at_or_above);
        EXPECT_TRUE(one_equal || !find_limit) << "the threshold is a candidate's criticality here";
        // Every candidate is in the slack lists, chosen or not.
        size_t listed = 0;
        for (const auto& entry : slack_lists) listed += entry.value.size();
        EXPECT_EQ(listed, irtt.iterm_criticality_cache().size());
    }
}

TEST_F(TavroIrttSelect, CriticalityLinesFollowTheDebugOptions) {
    spread_slack_ratios();
    cfg_set_value("tavro_irtt_find_criticality_limit", "off");  // some chosen, some not
    struct CASE {
        int level;
        bool print_all;
        bool threshold_line, chosen_lines, left_lines;
    };
    // The table separates the two options: printing all connections brings the lines of those left
    // alone even at level 0, level 1 brings the threshold line, and level 2 adds the chosen ones.
    const CASE cases[] = {
        {0, false, false, false, false},
        {0, true, false, false, true},
        {1, false, true, false, false},
        {2, false, true, true, false},
    };
    for (const CASE& c : cases) {
        // Level and flag are packed into one number for the trace: level 2 without the flag shows
        // as 20, level 0 with it as 1.
        SCOPED_TRACE(c.level * 10 + c.print_all);
        cfg_set_int_value("tavro_irtt_debug_level", c.level);
        cfg_set_value("tavro_irtt_print_all_conn_crit", c.print_all ? "on" : "off");
        TAVRO_IRTT irtt;
        // Cleared for each case, since lines printed for an earlier one would otherwise satisfy
        // the checks below.
        msg_clear_debug_lines();
        irtt.find_reroute_arcs_and_cache_criticality();
        EXPECT_EQ(printed("Criticality above which all connections will be rerouted : "), c.threshold_line);
        EXPECT_EQ(printed("IRTT [To be rerouted] Source: "), c.chosen_lines);
        EXPECT_EQ(printed("IRTT [Not to be rerouted] Source: "), c.left_lines);
    }
}

TEST_F(TavroIrttSelect, WorstSlackSelectionTakesEachDomainWorstFirst) {
    // A minimum of two connections and a range of 0 ps keep the choice small: slacks of -30, -10
    // and 5 give the first two, while three slacks of -30 may all be taken because they tie with
    // the worst.
    cfg_set_int_value("irtt_rerouting_min_number_connections", 2);
    cfg_set_int_value("irtt_reroute_edges_slack_range", 0);
    TAVRO_IRTT irtt;
    const IRTT_SLACK_LISTS by_criticality = irtt.find_reroute_arcs_and_cache_criticality();  // refreshes the timing
    const IRTT_SLACK_LISTS slack_lists = irtt.find_arcs_with_worst_setup_slacks();
    ASSERT_FALSE(slack_lists.empty());
    EXPECT_TRUE(irtt.iterm_criticality_cache().size() > 0) << "left as the criticality selection made it";
    for (const auto& entry : slack_lists) {
        SCOPED_TRACE(testing::PrintToString(entry.key));
        std::vector<int> all = entry.value;
        std::sort(all.begin(), all.end());
        // This list is not sorted before it is compared with the sorted one, so the check also
        // requires the criticality selection to return each domain's slacks in ascending order.
        std::vector<int> expected_all = by_criticality.find(entry.key)->value;
        EXPECT_EQ(all, expected_all) << "every candidate's slack";
        std::vector<int> chosen;
        for (const IRTT_ARC_ENTRY& arc : irtt.reroute_arcs_per_domain().find(entry.key)->value) {
            chosen.push_back(arc.arc.setup_slack);
            EXPECT_TRUE(irtt.arc_info().find(arc.iterm)->value.is_selected());
        }
        // The two worst at least (more only within 0 ps of the domain's worst slack), worst first.
        EXPECT_GE(chosen.size(), std::min<size_t>(all.size(), 2));
        // The chosen slacks must be the leading part of the ascending list, which covers both
        // which arcs are taken and their order. The minimum above allows for a domain with a
        // single candidate.
        EXPECT_TRUE(std::equal(chosen.begin(), chosen.end(), all.begin()));
    }
}

TEST_F(TavroIrttSelect, SlacksByTlpDumpReadsBackUnderItsIds) {
    cfg_set_on("tavro_dump_tlp_slacks");
    TAVRO_IRTT().run();
    // The reader looks for a fixed file name, so the dump of the first run is copied to that name
    // to become the input of the second object.
    std::filesystem::copy_file("irtt_preroute_noracad_slacks_by_tlp.csv", "psyracad_tlp_slacks.csv");
    std::map<uint32_t, int> written;  // the CSV's slack per tlp_gid
    std::ifstream csv("psyracad_tlp_slacks.csv");
    std::string line;
    std::getline(csv, line);
    ASSERT_EQ(line.rfind("tlp_gid,", 0), 0u);
    int rows = 0;
    while (std::getline(csv, line)) {
        ++rows;
        std::istringstream fields(line);
        std::string gid, launch, latch, slack;
        std::getline(fields, gid, ',');
        std::getline(fields, launch, ',');
        std::getline(fields, latch, ',');
        std::getline(fields, slack, ',');
        // Ids are parsed as unsigned because those from 0x80000000 (2147483648) upwards do not fit
        // a signed 32-bit int. If an id occurs on several rows, the last one stays in the map.
        written[uint32_t(std::stoull(gid))] = std::stoi(slack);
    }
    ASSERT_GT(rows, 0);
    // Makes sure the dump holds an id with the top bit set, so that reading such ids back is
    // really exercised.
    ASSERT_TRUE(std::any_of(written.begin(), written.end(), [](const auto& w) { return w.first >= 0x80000000u; }));

    TAVRO_IRTT irtt;
    msg_clear_debug_lines();
    irtt.read_psyracad_tlp_slacks();
    EXPECT_TRUE(printed("Loaded " + std::to_string(rows) + " rows from psyracad_tlp_slacks.csv."));
    // The message above counts rows, the table counts distinct ids; the two numbers differ when an
    // id is repeated.
    EXPECT_EQ(irtt.psyracad_tlp_slacks().size(), written.size());
    for (const auto& [gid, slack] : written) {
        const auto row = irtt.psyracad_tlp_slacks().find(gid);
        ASSERT_NE(row, irtt.psyracad_tlp_slacks().end()) << gid;
        EXPECT_EQ(row->value.slack, slack);
    }
}

TEST_F(TavroIrttSelect, ClockDomainRowsTakeTheDesignsClockIdsByName) {
    std::map<std::string, int> ids;
    for (const TDC_CLOCK_RECORD& clock : tdc_get_clock_util()->get_clock_records())
        ids[tdc_get_clock_util()->get_clock_name(clock.clock_id)] = clock.clock_id;
    // The names must be present before the map is indexed below, because operator[] would quietly
    // add a missing name with id 0.
    ASSERT_TRUE(ids.count("clk_a") && ids.count("clk_b"));
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // it is read. The ids in the rows (0, 5 and 1) are not to be relied on: the names decide.
    std::ofstream("psyracad_clock_domain_data.csv")
        << "launch_clock_id,latch_clock_id,launch_clock_name,latch_clock_name,wns\n"
        << "0,0,clk_a,clk_b,-30\n5,5,clk_b,clk_a,-40\n1,1,clk_a,clk_unknown,-1\n";
    TAVRO_IRTT irtt;
    msg_clear_debug_lines();
    irtt.read_psyracad_clock_domain_data();
    EXPECT_TRUE(printed("old_clk_name_to_clk_id_map[clk_a] = " + std::to_string(ids["clk_a"])));
    EXPECT_TRUE(printed("Loaded 2 rows from psyracad_clock_domain_data.csv."));
    EXPECT_TRUE(printed("psyracad_clock_domain_data.csv line 4 skipped: no clock of this design is named \"clk_unknown\""));
    const IRTT_CLOCK_DOMAIN_TABLE& rows = irtt.psyracad_clock_domain_data();
    ASSERT_EQ(rows.size(), 2u);
    const CLOCK_DOMAIN a_to_b(ids["clk_a"], ids["clk_b"]), b_to_a(ids["clk_b"], ids["clk_a"]);
    EXPECT_EQ(rows.find(a_to_b)->value.wns, -30);
    EXPECT_EQ(rows.find(b_to_a)->value.launch_clock_id, ids["clk_b"]);
    EXPECT_EQ(irtt.psyracad_wns_per_domain().find(b_to_a)->value, -40);
}

TEST_F(TavroIrttSelect, ManualRipupCollectsNothingForIdsThatNameNoWire) {
    TAVRO_IRTT irtt;
    for (const int gid : {-1, 0, 5}) {
        irtt.collect_manual_ripup_iterms(gid);
        EXPECT_TRUE(irtt.manual_ripup_iterms().empty()) << gid;
    }
}

TEST_F(TavroIrttSelect, ManualRipupCollectsTheInputLeavesBelowAWire) {
    // The order of the walk is checked through the printed iterm lines, which this test asks for
    // with level 2.
    cfg_set_int_value("tavro_irtt_debug_level", 2);
    const int32_t node = wire_node_with_leaves(2, [](const CDB_ATOM_ITERM*) { return true; });
    ASSERT_NE(node, CDB_RE_NONE);
    const int gid = routing().nodes[node].value;
    std::vector<const CDB_ATOM_ITERM*> expected;
    // Several nodes can carry the same wire id, so the leaves below each live node with that id
    // are expected, not just those of the node found above.
    for (const int32_t other : cdb_re_routing_live_node_range(routing()))
        if (routing().nodes[other].value == gid) input_leaves(other, expected);

    TAVRO_IRTT irtt;
    msg_clear_debug_lines();
    irtt.collect_manual_ripup_iterms(gid);
    std::string lines;
    for (const CDB_ATOM_ITERM* iterm : expected) lines += "iterm=" + TAVRO_IR_UTILS::iterm_to_string(iterm) + "\n";
    std::string printed_lines;
    std::istringstream text(debug_text());
    for (std::string line; std::getline(text, line);)
        if (line.rfind("iterm=", 0) == 0) printed_lines += line + "\n";
    // The printed text keeps order and repetitions, which the set compared afterwards cannot show.
    EXPECT_EQ(printed_lines, lines) << "post-order";
    std::set<CDB_ATOM_ITERM*, ITERM_PORT_ORDER> expected_set;
    for (const CDB_ATOM_ITERM* iterm : expected) expected_set.insert(const_cast<CDB_ATOM_ITERM*>(iterm));
    EXPECT_EQ(irtt.manual_ripup_iterms(), expected_set);
}

TEST_F(TavroIrttSelect, ManualRipupAddsItsIterms) {
    spread_slack_ratios();
    struct CASE {
        const char* name;
        bool chosen;  // a leaf below the wire was chosen by the selection, else met by none
    };
    for (const CASE& c : {CASE{"chosen by the selection: listed twice", true},
                          CASE{"met by no selection: domain (-1, -1), setup INT_MAX", false}}) {
        SCOPED_TRACE(c.name);
        TAVRO_IRTT irtt;
        irtt.find_reroute_arcs_and_cache_criticality();
        const std::set<CDB_ATOM_ITERM*> chosen = chosen_iterms(irtt);
        ASSERT_FALSE(chosen.empty());
        std::set<CDB_ATOM_ITERM*> met;
        // Both snapshots must be taken before the manual arcs are added: adding them puts the
        // iterms into the arc table and the lists, and none would count as unmet any more.
        for (const auto& entry : irtt.arc_info()) met.insert(entry.key);
        const int32_t node = wire_node_with_leaves(1, [&](const CDB_ATOM_ITERM* leaf) {
            auto* iterm = const_cast<CDB_ATOM_ITERM*>(leaf);
            return c.chosen ? chosen.count(iterm) > 0 : met.count(iterm) == 0;
        });
        ASSERT_NE(node, CDB_RE_NONE);
        irtt.collect_manual_ripup_iterms(routing().nodes[node].value);
        ASSERT_FALSE(irtt.manual_ripup_iterms().empty());
        irtt.add_manual_ripup_arcs();
        bool case_met = false;
        for (CDB_ATOM_ITERM* iterm : irtt.manual_ripup_iterms()) {
            const ARC_INFO& arc = irtt.arc_info().find(iterm)->value;
            const std::vector<IRTT_ARC_ENTRY>& list = irtt.reroute_arcs_per_domain().find(arc.clock_domain())->value;
            const auto listed = std::count_if(list.begin(), list.end(), [&](const IRTT_ARC_ENTRY& e) {
                return e.iterm == iterm;
            });
            // Adding does not look for an existing entry: a chosen iterm has the selection's entry
            // and the manual one, any other just the manual one.
            EXPECT_EQ(listed, chosen.count(iterm) ? 2 : 1);
            if (!met.count(iterm)) {
                EXPECT_EQ(arc.clock_domain(), CLOCK_DOMAIN(-1, -1));
                EXPECT_EQ(arc.setup_slack, INT_MAX);
            }
            case_met |= c.chosen ? chosen.count(iterm) > 0 : met.count(iterm) == 0;
        }
        // Confirms that at least one collected iterm was of the kind this case is about, since the
        // wire may have leaves of other kinds too.
        EXPECT_TRUE(case_met);
    }
}

}  // namespace
