// The parts of the parasitic hold fix that stand alone: the corner selection, the analyser's
// parameter line, the slices of the timing netlist and the preserved-slack rounding.
#include "ddb/ddb_dev.h"
#include "late_fixes/tavro_parasitics_corners.h"
#include "late_fixes/tavro_parasitics_search.h"
#include "late_fixes/tavro_sensitive_slacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavro_parasitics_parts_test {

// The corners of a vid part: the three every part has and the vid ones at 850 mV.
std::vector<TDB_TIMING_MODEL> vid_part_models() {
    // Each caller gets the list afresh. The corner tests compare this order literally, so a change
    // in the part's model order shows up in several expectations at once.
    return TDB_TIMING_MODEL::get_list_of_timing_models(dev_find_part_by_name("KO804-12V"));
}

// Dereferences the info record at once, so the enumerator must be one the device tables know.
TDB_TIMING_MODEL model_of(DEV_TIMING_MODEL_ENUM model) { return TDB_TIMING_MODEL(*dev_timing_model_info(model)); }
// Built during static initialisation, before main and any fixture, so the model table must be
// readable without a device or run being set up. Together with FAST it forms the pair of default
// models handed to the rules below.
const TDB_TIMING_MODEL SLOW_HOT = model_of(DEV_TIMING_MODEL_SLOW_900MV_100C);
const TDB_TIMING_MODEL FAST = model_of(DEV_TIMING_MODEL_FAST_900MV_0C);

// Compares one joined string, so both the set of models and their order are pinned, down to the
// trailing space the loop leaves.
TEST(TavroParasiticsCorners, OnlyVidPartsOfferTheVidCorners) {
    std::string names;
    for (const TDB_TIMING_MODEL& model : vid_part_models()) names += model.get_debug_string() + " ";
    EXPECT_EQ(names, "2_slow_900mv_100c 2_slow_900mv_0c MIN_fast_900mv_0c 2_slow_vid2_100c 2_slow_vid2_0c MIN_fast_vid2_100c ");
    // Six is the three common models plus the three vid ones; the parts in the second loop stop at
    // three.
    for (const char* part : {"KH840-12V", "KP885-16V"})
        EXPECT_EQ(TDB_TIMING_MODEL::get_list_of_timing_models(dev_find_part_by_name(part)).size(), 6u) << part;
    for (const char* part : {"KO804-6", "KV741-6"})
        EXPECT_EQ(TDB_TIMING_MODEL::get_list_of_timing_models(dev_find_part_by_name(part)).size(), 3u) << part;
}

// Filters the vid part's models one at a time through the selection and writes the survivors as
// voltage/temperature/type, keeping list order. The separator goes in front of every name but the
// first, so an empty selection yields an empty string.
std::string selected_names(const TAVRO_CORNER_RULES& rules) {
    std::string names;
    for (const TDB_TIMING_MODEL& model : vid_part_models())
        if (tavro_corner_selected(model, rules))
            names += (names.empty() ? "" : " ") + std::to_string(model.get_voltage()) + "/" +
                     std::to_string(model.get_temperature()) + "/" + std::to_string(model.get_type());
    return names;
}

TEST(TavroParasiticsCorners, SelectionFollowsVoltageVidAndTemperatureRules) {
    // With vid off the selector alone decides: -1 keeps the 900 mV models, -2 keeps both voltages,
    // and a plain voltage keeps its own models, so 700 keeps none. With vid on, -2 adds nothing at
    // 850 mV by itself: a slow-cold value of 1 or 2 adds the two type 0 models there, and slow-hot
    // 1 adds the type 47 one. In the last row 900/0/0 goes while 900/0/47 stays, because the
    // latter is the FAST default.
    const struct {
        bool vid;
        int selector;
        int slow_cold;
        int slow_hot;
        const char* selected;  // voltage/temperature/type of each selected model
    } cases[] = {
        {false, -1, 0, 0, "900/100/0 900/0/0 900/0/47"},
        {false, -2, 0, 0, "900/100/0 900/0/0 900/0/47 850/100/0 850/0/0 850/100/47"},
        {false, 850, 0, 0, "850/100/0 850/0/0 850/100/47"},
        {false, 700, 0, 0, ""},
        {true, -1, 0, 0, "900/100/0 900/0/0 900/0/47"},
        {true, -2, 0, 0, "900/100/0 900/0/0 900/0/47"},
        {true, -2, 1, 0, "900/100/0 900/0/0 900/0/47 850/100/0 850/0/0"},
        {true, -2, 0, 1, "900/100/0 900/0/0 900/0/47 850/100/47"},
        {true, -2, 1, 1, "900/100/0 900/0/0 900/0/47 850/100/0 850/0/0 850/100/47"},
        // slow-cold 2 drops a default-voltage full corner that is neither default model.
        {true, -2, 2, 1, "900/100/0 900/0/47 850/100/0 850/0/0 850/100/47"},
        {true, 850, 2, 0, "850/100/0 850/0/0"},
        {true, 900, 2, 0, "900/100/0 900/0/47"},
    };
    for (const auto& c : cases) {
        TAVRO_CORNER_RULES rules{SLOW_HOT, FAST, c.vid, c.selector, c.slow_cold, c.slow_hot};
        // The message repeats the four rule inputs, since a bare string mismatch would not tell
        // which row failed.
        EXPECT_EQ(selected_names(rules), c.selected) << c.vid << " " << c.selector << " " << c.slow_cold << " " << c.slow_hot;
    }
}

// Selector -1 keeps three corners, so the list has six entries and entry i must equal entry i + 3:
// the whole sequence is repeated, not each corner doubled in place.
TEST(TavroParasiticsCorners, TheListHoldsTheSelectedCornersTwiceInOrder) {
    TAVRO_CORNER_RULES rules{SLOW_HOT, FAST, false, -1, 0, 0};
    const std::vector<TDB_TIMING_MODEL> list = tavro_doubled_corner_list(vid_part_models(), rules);
    ASSERT_EQ(list.size(), 6u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(list[i], list[i + 3]);
    // The part's own order survives the doubling, so the 100 degree slow corner comes first.
    EXPECT_EQ(list[0].get_temperature(), 100);
    // No model has a voltage of 1 mV, and a selection without a match must give an empty list
    // rather than fall back to the defaults.
    rules.voltage_selector = 1;
    EXPECT_TRUE(tavro_doubled_corner_list(vid_part_models(), rules).empty());
}

// Starts from an analyser's parameters with three flags set by hand, takes the hold fix's copy and
// prints that. The full line is compared, so a field that moves or changes its format breaks the
// test.
TEST(TavroParasiticsCorners, TheParameterLinePrintsTheSwitchedCopy) {
    TDC_TAN_PARAMETERS analyser;
    analyser.analyse_removal = true;
    analyser.clock_skew = false;
    analyser.ports_unconstrained = false;
    const TDC_TAN_PARAMETERS copy = tavro_hold_fix_tan_parameters(analyser);
    EXPECT_FALSE(copy.report_per_corner);
    EXPECT_EQ(tavro_tan_parameter_line(copy),
              "TAN Parameters: 1 1, 0 0, 8 0, 1 1, 1 1 1 1, 1 1 1 1, 1 1 1, 0, 0.1, 1, 1, 0, 0, 1, 1, 1, kormund_sta\n");
    analyser.name.clear();
    const std::string line = tavro_tan_parameter_line(tavro_hold_fix_tan_parameters(analyser));
    // The tail ", None\n" is seven characters long, hence the 7. It shows that a cleared name
    // prints as None instead of leaving the last field blank.
    EXPECT_EQ(line.substr(line.size() - 7), ", None\n");
}

// A timing netlist whose node storage holds used nodes at the given ids and empty slots between,
// up to the slot count.
std::unique_ptr<TDB_NETLIST> netlist_with_nodes(const std::set<int32_t>& used, int32_t slots) {
    // Every pass of the loop adds exactly one slot, used or empty, so the loop counter doubles as
    // the node id. Skipping the empty slots instead would shift all later ids.
    auto netlist = std::make_unique<TDB_NETLIST>(nullptr);
    for (int32_t id = 0; id < slots; ++id) {
        if (used.count(id)) netlist->add_node(0, TDB_STA_OUTPUT, nullptr, nullptr);
        else netlist->add_deleted_node_slot();
    }
    return netlist;
}

// The slice starts by a plain walk over every slot: slice t starts at the used node of rank
// t·(slots / slices), or at the end.
std::vector<uint32_t> slice_bounds_by_walk(const TDB_NETLIST& netlist, int slices) {
    // Collects the used ids in ascending order, so that an index into this vector is the node's
    // rank. It serves as a slow reference for tavro_slice_bounds and must not call it.
    std::vector<uint32_t> used;
    const auto live = tdb_live_range(netlist.m_nodes);
    for (auto it = live.begin(); it != live.end(); ++it) used.push_back(it.id());
    // The share is taken from all slots, not from the used nodes, and rounds down. The sparse
    // storage with 100 slices gives 600 / 100 = 6, so slices start at ranks 0, 6, 12 and 18, which
    // are ids 0, 6, 522 and 528; every later slice starts at 600. With more slices than slots the
    // share is 0 and every slice starts at the first used node.
    const size_t per_slice = netlist.m_nodes.count / static_cast<uint32_t>(slices);
    std::vector<uint32_t> bounds;
    for (size_t t = 0; t < static_cast<size_t>(slices); ++t)
        bounds.push_back(t * per_slice < used.size() ? used[t * per_slice] : netlist.m_nodes.count);
    // One closing bound more than there are slices, so that slice t can be read as the range from
    // bounds[t] up to bounds[t + 1].
    bounds.push_back(netlist.m_nodes.count);
    return bounds;
}

// The used nodes of each slice, slice by slice.
std::vector<std::vector<int32_t>> slice_contents(const TDB_NETLIST& netlist, int slices) {
    // Checks the bounds against the walk first, then reads the nodes through the same range type a
    // user of the slices would need. The range skips empty slots, so a slice may span many ids and
    // yield few nodes.
    const std::vector<uint32_t> bounds = tavro_slice_bounds(netlist, slices);
    EXPECT_EQ(bounds, slice_bounds_by_walk(netlist, slices)) << slices << " slices";
    std::vector<std::vector<int32_t>> contents(static_cast<size_t>(slices));
    for (int t = 0; t < slices; ++t)
        for (const TDB_NODE& node : paged_array_valid_range(netlist.m_nodes, bounds[t], bounds[t + 1]))
            contents[static_cast<size_t>(t)].push_back(node.get_id());
    return contents;
}

// Runs three storages through 1, 3, 8 and 100 slices and checks two things: how many nodes each
// slice gets, and that the slices together give back the used set.
TEST(TavroParasiticsSearch, SlicesCoverEveryUsedNodeOnceByTheCountRule) {
    // Sparse: nodes 0-9, empty slots, a whole empty page (256 to 511), then 520-529 of 600 slots.
    std::set<int32_t> sparse;
    for (int32_t id = 0; id < 10; ++id) sparse.insert(id);
    for (int32_t id = 520; id < 530; ++id) sparse.insert(id);
    // Dense: 40 slots with three empty ones.
    std::set<int32_t> dense;
    for (int32_t id = 0; id < 40; ++id)
        if (id != 5 && id != 17 && id != 18) dense.insert(id);
    // Deleted: 700 nodes added, then a whole page (256 to 511) and every third other one deleted.
    std::set<int32_t> kept;
    for (int32_t id = 0; id < 700; ++id)
        if ((id < 256 || id > 511) && id % 3 != 0) kept.insert(id);
    // Starts from an empty netlist and really deletes nodes, unlike the other two storages, whose
    // gaps were never used nodes. This covers slots emptied by delete_node as well as slots added
    // empty.
    auto deleted = netlist_with_nodes({}, 0);
    for (int32_t id = 0; id < 700; ++id) deleted->add_node(0, TDB_STA_OUTPUT, nullptr, nullptr);
    for (int32_t id = 0; id < 700; ++id)
        if (!kept.count(id)) deleted->delete_node(id);
    std::vector<std::pair<std::set<int32_t>, std::unique_ptr<TDB_NETLIST>>> storages;
    storages.emplace_back(sparse, netlist_with_nodes(sparse, 600));
    storages.emplace_back(dense, netlist_with_nodes(dense, 40));
    storages.emplace_back(kept, std::move(deleted));
    for (const auto& [used, netlist] : storages) {
        const int32_t slots = netlist->get_node_count();
        for (int slices : {1, 3, 8, 100}) {
            const auto contents = slice_contents(*netlist, slices);
            const size_t per_slice = static_cast<size_t>(slots / slices);
            std::vector<int32_t> seen;
            size_t before = 0;  // used nodes in the slices before
            for (size_t t = 0; t < contents.size(); ++t) {
                // The last slice is left out because it takes whatever remains. The dense storage
                // has 37 used nodes in 40 slots: three slices get 13, 13 and 11, while 100 slices
                // have a share of 0 and the last one gets all 37.
                if (t + 1 < contents.size()) {
                    EXPECT_EQ(contents[t].size(), std::min(per_slice, used.size() - std::min(before, used.size())))
                        << slots << " slots, " << slices << " slices, slice " << t;
                }
                before += contents[t].size();
                seen.insert(seen.end(), contents[t].begin(), contents[t].end());
            }
            // Equal sets mean that no node is missing and no foreign one appears. The size check
            // below is needed as well, since a set would hide a node that two slices both visit.
            EXPECT_EQ(std::set<int32_t>(seen.begin(), seen.end()), used) << slots << " slots, " << slices << " slices";
            EXPECT_EQ(seen.size(), used.size()) << slots << " slots, " << slices << " slices";
        }
    }
}

// With no used node there is no rank to start at, so every bound falls to the slot count of 300
// and each slice is an empty range.
TEST(TavroParasiticsSearch, AnEmptyStorageGivesEmptySlices) {
    const auto netlist = netlist_with_nodes({}, 300);
    const std::vector<uint32_t> bounds = tavro_slice_bounds(*netlist, 4);
    for (uint32_t bound : bounds) EXPECT_EQ(bound, 300u);
}

// Rounds to the nearest picosecond instead of cutting off: -12.4 gives -12 and -12.6 gives -13.
// The two huge values must be clamped before the conversion, because turning an out-of-range float
// into an integer is undefined in C++.
TEST(TavroParasiticsSlacks, PreservedSlacksAreRoundedPicosecondsWithinInt32) {
    const struct {
        float seconds;
        int32_t ps;
    } cases[] = {{-3e38f, INT32_MIN}, {3e38f, INT32_MAX}, {-12.4e-12f, -12}, {-12.6e-12f, -13}, {150e-12f, 150}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(tavro_seconds_to_saturated_ps(c.seconds), c.ps) << c.seconds;
}

}  // namespace tavro_parasitics_parts_test
