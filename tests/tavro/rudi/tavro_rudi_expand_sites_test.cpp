// The expansion by place on the device (LUTRAM slices, RAM sites, slices of bypassed registers)
// and around logic modules (their ALMs and the chains that link them).
#include "tavro_rudi_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "rudi/tavro_rudi_expand_passes.h"
#include "test_support.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using TavroRudiExpandSites = RUDI_PASS_TEST;

// Location indexes of the current device's place blocks: in one tile by coordinate 15, and one
// block of another tile.
constexpr int USED_Z[] = {5, 6, 7, 8, 11};

// Maps a coordinate 15 value of the chosen tile to a block index. The other field is one block at
// 11 in a different tile and stays -1 until one is found.
struct PLACES {
    std::map<int, int32_t> in_tile;
    int32_t elsewhere = -1;
};

// The first tile with blocks at every coordinate 15 the cases use.
PLACES places() {
    const DYGR_PLACE_INFO* info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    const auto blocks = info->get_place_blocks();
    // Grouped by the first two coordinates. A block's position in the list is its index, later
    // used as an atom's location, and emplace keeps the first block if two share all three
    // coordinates.
    std::map<std::pair<int, int>, std::map<int, int32_t>> tiles;
    for (size_t gid = 0; gid < blocks.size(); ++gid)
        tiles[{blocks[gid].get_x(), blocks[gid].get_y()}].emplace(blocks[gid].get_z(), static_cast<int32_t>(gid));
    PLACES found;
    for (const auto& [tile, by_z] : tiles) {
        const bool complete = std::all_of(std::begin(USED_Z), std::end(USED_Z), [&](int z) { return by_z.count(z) != 0; });
        // The first complete tile is taken whole and does not also serve as elsewhere. Another
        // tile with a block at 11, earlier or later, may do so, and the first one met wins.
        if (found.in_tile.empty() && complete) {
            found.in_tile = by_z;
        } else if (found.elsewhere < 0 && by_z.count(11) != 0) {
            found.elsewhere = by_z.at(11);
        }
    }
    return found;
}

// An atom of the type at coordinate 15 `z` of the tile (ELSEWHERE: in another tile; NOWHERE:
// without a location).
constexpr int ELSEWHERE = -1;
constexpr int NOWHERE = -2;

struct PLACED_ATOM {
    CDB_ATOM_TYPE type;
    const char* name;
    int z;
};

void add_placed(RUDI_MICRO_NETLIST& n, const PLACES& at, const PLACED_ATOM& atom) {
    CDB_ATOM_NODE* made = n.add(atom.type, atom.name);
    if (atom.z == NOWHERE) return;
    // at() throws for a coordinate the tile does not have. A case that uses a new one must also
    // add it to USED_Z, which is what the choice of tile goes by.
    made->set_location_index(atom.z == ELSEWHERE ? at.elsewhere : at.in_tile.at(atom.z));
}

TEST_F(TavroRudiExpandSites, AtomsSharingASliceOrSiteWithAKeptOneAreKept) {
    using PASS = void (*)(CDB_ATOM_NETLIST*, RUDI_NODE_SET&);
    // Coordinates 6, 8 and 11 share a slice here, 5 lies in another, and for RAMs 5 and 11 belong
    // to one site. An atom at 11 in another tile stays out, so the tile counts as well. So does an
    // atom of a type the pass does not group, such as l11 among the LUTRAMs. The printed count
    // leaves out the atom kept at the start.
    const struct {
        const char* name;
        const char* switch_on;  // an option turned on first, or null
        PASS pass;
        std::vector<PLACED_ATOM> atoms;  // the first one kept (a bypassed zipi register when it is one)
        const char* kept;
        const char* line;  // null: no line
    } cases[] = {
        {"LUTRAM at 6 and 11 share a slice, 5 does not",
         nullptr,
         expand_lutram_slices,
         {{CDB_ATOM_TYPE_LUTRAM, "m6", 6},
          {CDB_ATOM_TYPE_LUTRAM, "m11", 11},
          {CDB_ATOM_TYPE_LUTRAM, "m5", 5},
          {CDB_ATOM_TYPE_LUTRAM, "m_far", ELSEWHERE},
          {CDB_ATOM_TYPE_LUTRAM, "m_unplaced", NOWHERE},
          {CDB_ATOM_TYPE_LCELL_COMB, "l11", 11}},
         "m11 m6",
         "expand_lutram_slices added 1 nodes"},
        {"a kept RAM keeps every RAM of its site",
         "khd_rudi_expand_ram_slices",
         expand_ram_slices,
         {{CDB_ATOM_TYPE_RAM, "r5", 5}, {CDB_ATOM_TYPE_RAM, "r11", 11}, {CDB_ATOM_TYPE_RAM, "r_far", ELSEWHERE}, {CDB_ATOM_TYPE_LUTRAM, "m7", 7}},
         "r11 r5",
         "expand_ram_slices added 1 nodes"},
        {"RAM sites are off by default", nullptr, expand_ram_slices, {{CDB_ATOM_TYPE_RAM, "r5", 5}, {CDB_ATOM_TYPE_RAM, "r11", 11}}, "r5", nullptr},
        {"a kept bypassed register keeps the cells and registers of its slice",
         "khd_rudi_expand_bypassed_ffs",
         expand_bypassed_ffs,
         {{CDB_ATOM_TYPE_FF, "b", 6},
          {CDB_ATOM_TYPE_LCELL_COMB, "l11", 11},
          {CDB_ATOM_TYPE_FF, "f8", 8},
          {CDB_ATOM_TYPE_LCELL_COMB, "l5", 5},
          {CDB_ATOM_TYPE_LUTRAM, "m7", 7}},
         "b f8 l11",
         "expand_bypassed_ffs found 1 bypassed_ffs, added 2 nodes"},
        {"slices of bypassed registers print their line when nothing is found",
         "khd_rudi_expand_bypassed_ffs",
         expand_bypassed_ffs,
         {{CDB_ATOM_TYPE_LCELL_COMB, "l6", 6}, {CDB_ATOM_TYPE_LCELL_COMB, "l11", 11}},
         "l6",
         "expand_bypassed_ffs found 0 bypassed_ffs, added 0 nodes"},
        {"slices of bypassed registers are off by default",
         nullptr,
         expand_bypassed_ffs,
         {{CDB_ATOM_TYPE_FF, "b", 6}, {CDB_ATOM_TYPE_LCELL_COMB, "l11", 11}},
         "b",
         nullptr},
    };
    const PLACES at = places();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the switch of the case before, and debug_msg with it, which therefore has to be
        // turned on again.
        cfg_clear_values();
        cfg_set_on("debug_msg");
        if (c.switch_on) cfg_set_on(c.switch_on);
        msg_clear_debug_lines();
        RUDI_MICRO_NETLIST n;
        for (const PLACED_ATOM& atom : c.atoms) add_placed(n, at, atom);
        CDB_ATOM_NODE* first = n[c.atoms.front().name];
        if (first->is_ff()) {
            first->add_setting(CDB_SETTING_REGISTER_ZIPI);
            first->add_setting(CUT_SETTING_REGISTER_BYPASS);
        }
        RUDI_NODE_SET keep;
        keep.insert(first);
        c.pass(&n.netlist, keep);
        EXPECT_EQ(atom_names(keep), c.kept);
        EXPECT_EQ(debug_text(), c.line ? std::string(c.line) + "\n" : "");
    }
}

TEST_F(TavroRudiExpandSites, SiteGroupingNeedsTheCurrentDevice) {
    DMGR_UTILITY::set_current_device(nullptr);
    RUDI_MICRO_NETLIST n;
    RUDI_NODE_SET keep;
    // The netlist and the keep set are empty, so the error comes from the missing device alone and
    // not from an atom.
    EXPECT_INTERNAL_ERROR(expand_lutram_slices(&n.netlist, keep), "dev_device");
}

// ---- Logic modules -------------------------------------------------------------------------

// ALM locations by atom name; the atoms not named have none.
RUDI_ALM_LOCATION alms_by_name(std::map<std::string, ALM_LOC> locations) {
    // The map is moved into the returned function, which can therefore outlive this call. An
    // unnamed atom gets a default ALM_LOC, whose found field is false.
    return [locations = std::move(locations)](const CDB_ATOM_NODE* atom) {
        const auto found = locations.find(atom->get_instance_name());
        return found == locations.end() ? ALM_LOC{} : found->second;
    };
}

const ALM_LOC ALM_A{true, 1, 2, 0};
const ALM_LOC ALM_B{true, 1, 2, 1};

// ALM A: logic module m, cell c, register r (driven by d and clocked by k, both outside any ALM);
// ALM B: cell o and no logic module.
TEST_F(TavroRudiExpandSites, AKeptAtomInALogicModuleAlmKeepsTheWholeAlmAndItsRegisterDrivers) {
    RUDI_MICRO_NETLIST n;
    n.add(CDB_ATOM_TYPE_LOGIC_MODULE, "m");
    n.add(CDB_ATOM_TYPE_LCELL_COMB, "c");
    CDB_ATOM_NODE* reg = n.add(CDB_ATOM_TYPE_FF, "r");
    n.drive(n.add(CDB_ATOM_TYPE_LCELL_COMB, "d"), reg, DB_PORT_D);
    n.drive(n.add(CDB_ATOM_TYPE_LCELL_COMB, "k"), reg, DB_PORT_CLK);
    n.add(CDB_ATOM_TYPE_LCELL_COMB, "o");
    const RUDI_ALM_LOCATION locate = alms_by_name({{"m", ALM_A}, {"c", ALM_A}, {"r", ALM_A}, {"o", ALM_B}});
    RUDI_NODE_SET keep;
    keep_named(n, keep, {"c"});
    EXPECT_TRUE(expand_logic_module_alms(&n.netlist, keep, locate));
    // c brings in m and r, which share ALM A, and r brings in d and k through its data and clock
    // inputs although neither has an ALM. The second call finds nothing to add and returns false,
    // so the result can end a repeat loop.
    EXPECT_EQ(atom_names(keep), "c d k m r");
    EXPECT_FALSE(expand_logic_module_alms(&n.netlist, keep, locate));
}

TEST_F(TavroRudiExpandSites, TwoLogicModulesInOneAlmStopTheRun) {
    RUDI_MICRO_NETLIST n;
    n.add(CDB_ATOM_TYPE_LOGIC_MODULE, "m1");
    n.add(CDB_ATOM_TYPE_LOGIC_MODULE, "m2");
    RUDI_NODE_SET keep;
    // Nothing is kept, so the condition is checked while the ALMs are collected, not while atoms
    // are added.
    EXPECT_INTERNAL_ERROR(expand_logic_module_alms(&n.netlist, keep, alms_by_name({{"m1", ALM_A}, {"m2", ALM_A}})),
                          "atoms_in_logic_module_alms.count( alm_loc ) == 0");
}

// m1 in ALM A, m2 without an ALM, m3 in ALM B: only ALM A is grouped.
TEST_F(TavroRudiExpandSites, ALogicModuleWithoutAnAlmEndsTheMapWithAContinuingReport) {
    RUDI_MICRO_NETLIST n;
    for (const char* name : {"m1", "m2", "m3"}) n.add(CDB_ATOM_TYPE_LOGIC_MODULE, name);
    for (const char* name : {"c1", "c3"}) n.add(CDB_ATOM_TYPE_LCELL_COMB, name);
    MSG_INTERNAL_ERROR::clear_reports();
    RUDI_NODE_SET keep;
    keep_named(n, keep, {"c1", "c3"});
    // m1 is grouped, then m2 has no ALM and ends the collecting, so m3 is not reached and c3
    // brings in nothing. The call still returns true because c1 brings in m1.
    EXPECT_TRUE(expand_logic_module_alms(&n.netlist, keep, alms_by_name({{"m1", ALM_A}, {"m3", ALM_B}, {"c1", ALM_A}, {"c3", ALM_B}})));
    EXPECT_EQ(atom_names(keep), "c1 c3 m1");
    const std::vector<MSG_INTERNAL_ERROR_ABORT> reports = MSG_INTERNAL_ERROR::reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().condition, "std::get<ALM_LOC_FOUND>(alm_loc)");
    EXPECT_EQ(reports.front().module, "TAVRO");
}

// Logic modules m0 -> m1 -> m2 linked from output 0 to input 2.
void module_chain(RUDI_MICRO_NETLIST& n, int length) {
    CDB_ATOM_NODE* previous = nullptr;
    for (int i = 0; i < length; ++i) {
        CDB_ATOM_NODE* module = n.add(CDB_ATOM_TYPE_LOGIC_MODULE, "m" + std::to_string(i));
        // The first module has no driver; each later one is fed at DATAB, the input that
        // keep_driver_chain follows back.
        if (previous) n.drive(previous, module, DB_PORT_DATAB);
        previous = module;
    }
}

TEST_F(TavroRudiExpandSites, LogicModuleChainsFollowSingleConnections) {
    using CHAIN = bool (*)(CDB_ATOM_NODE*, RUDI_NODE_SET&);
    // With a second load x on m1, the forward walk keeps m1 and goes no further. In the register
    // case the backward walk reaches r over the input of m0 and keeps it, but r is fed at its D
    // input, so q stays out.
    const struct {
        const char* name;
        std::function<void(RUDI_MICRO_NETLIST&)> extra;
        const char* start;
        CHAIN follow;
        const char* kept;
    } cases[] = {
        {"the single-fanout chain runs to the end", nullptr, "m0", keep_single_fanout_chain, "m0 m1 m2"},
        {"it stops at an output with two loads",
         [](RUDI_MICRO_NETLIST& n) { n.drive(n["m1"], n.add(CDB_ATOM_TYPE_LCELL_COMB, "x")); }, "m0", keep_single_fanout_chain,
         "m0 m1"},
        {"the driver chain runs to the start", nullptr, "m2", keep_driver_chain, "m0 m1 m2"},
        {"it stops after an atom without an input of port type 2",
         [](RUDI_MICRO_NETLIST& n) {
             CDB_ATOM_NODE* reg = n.add(CDB_ATOM_TYPE_FF, "r");
             n.drive(reg, n["m0"], DB_PORT_DATAB);
             n.drive(n.add(CDB_ATOM_TYPE_LCELL_COMB, "q"), reg, DB_PORT_D);
         },
         "m2", keep_driver_chain, "m0 m1 m2 r"},
        {"nothing to follow from the end", nullptr, "m2", keep_single_fanout_chain, "m2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RUDI_MICRO_NETLIST n;
        module_chain(n, 3);
        // Runs after the chain exists, since the extra wiring looks its modules up by name.
        if (c.extra) c.extra(n);
        RUDI_NODE_SET keep;
        keep_named(n, keep, {c.start});
        const size_t before = keep.size();
        const bool added = c.follow(n[c.start], keep);
        // The return value has to agree with whether the set grew, which means false when starting
        // at the end.
        EXPECT_EQ(added, keep.size() > before);
        EXPECT_EQ(atom_names(keep), c.kept);
    }
    RUDI_MICRO_NETLIST n;
    module_chain(n, 5);
    RUDI_NODE_SET keep;
    // Starting in the middle, one call follows both directions: back to m0 and forward to m4. The
    // repeat adds nothing and returns false.
    keep_named(n, keep, {"m2"});
    EXPECT_TRUE(expand_logic_module_chains(&n.netlist, keep));
    EXPECT_EQ(atom_names(keep), "m0 m1 m2 m3 m4");
    EXPECT_FALSE(expand_logic_module_chains(&n.netlist, keep));
}

TEST_F(TavroRudiExpandSites, AVeryLongLogicModuleChainIsFollowedWithoutDeepRecursion) {
    // Long enough that one nested call per module would risk running out of stack.
    constexpr int LENGTH = 200000;
    RUDI_MICRO_NETLIST n;
    module_chain(n, LENGTH);
    const std::string last = "m" + std::to_string(LENGTH - 1);
    for (const bool backward : {true, false}) {
        SCOPED_TRACE(backward);
        // A new set for each direction, or the second walk would find the modules already kept.
        RUDI_NODE_SET keep;
        keep_named(n, keep, {backward ? last.c_str() : "m0"});
        EXPECT_TRUE(backward ? keep_driver_chain(n[last], keep) : keep_single_fanout_chain(n["m0"], keep));
        EXPECT_EQ(keep.size(), static_cast<size_t>(LENGTH));  // every module, as in the short chain
    }
}

}  // namespace
