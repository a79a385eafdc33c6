// The placer: legal placements of every built-in design, locks and location constraints kept,
// annealing that shortens the nets, and the legality rules its results are checked against.
#include "db/db_cdb_atom_factory.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr_layout.h"
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/fmain/fitter_placer_free_sites.h"
#include "fitter/fmain/fitter_placer_sites.h"
#include "fitter/fmain/fitter_placer_soft_regions.h"
#include "fitter/fmain/fitter_placer_spread.h"
#include "fitter/route/fitter_route_terminals.h"
#include "fitter_route_fixture.h"
#include "project/project_builtin_design.h"
#include "project/project_design_generator.h"

#include <tbb/global_control.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <tuple>

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::map<const CDB_ATOM_NODE*, int32_t> locations(CDB_ATOM_NETLIST& netlist) {
    std::map<const CDB_ATOM_NODE*, int32_t> result;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) result[atom] = atom->get_location_index();
    return result;
}

CDB_ATOM_NODE* find(CDB_ATOM_NETLIST& netlist, const std::string& name) {
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->get_instance_name() == name) return atom;
    ADD_FAILURE() << "no atom " << name;
    return nullptr;
}

// The summed half-perimeters (in tiles) of the boxes of the placed atoms on each net that does
// not run on the clock network, counted afresh from the netlist.
int64_t net_boxes_length(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist) {
    int64_t length = 0;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (atom->is_clkbuf() || atom->get_location_index() == -1) continue;
        for (CDB_ATOM_OTERM* oterm : atom->oterms()) {
            const DYGR_XY from = placement_tile(device, atom->get_location_index());
            int x0 = from.x, x1 = from.x, y0 = from.y, y1 = from.y;
            for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) {
                if (sink->get_my_node()->get_location_index() == -1) continue;
                const DYGR_XY to = placement_tile(device, sink->get_my_node()->get_location_index());
                x0 = std::min(x0, to.x), x1 = std::max(x1, to.x), y0 = std::min(y0, to.y), y1 = std::max(y1, to.y);
            }
            length += (x1 - x0) + (y1 - y0);
        }
    }
    return length;
}

class FitterPlacer : public ROUTE_DEVICE_FIXTURE {
protected:
    // A small flat design: 300 atoms of family 29's kinds without hierarchy; its 16 x 14 die is
    // made current.
    PROJECT_GENERATOR_OPTIONS small_flat_design() {
        make_current(16, 14);
        PROJECT_GENERATOR_OPTIONS options;
        options.atoms = 300;
        options.base_family = 29;
        options.hierarchy_levels = 0;
        return options;
    }
    // A generated design on the die the host would grow for it, placed; the die is the device.
    std::unique_ptr<PROJECT_DESIGN> place_generated_design(uint64_t atoms, PLACER_OPTIONS placer_options = {}) {
        PROJECT_GENERATOR_OPTIONS options;
        options.atoms = atoms;
        std::unique_ptr<PROJECT_DESIGN> design = project_generate_design(options);
        const DIE_SIZE die = die_size_for_design(*design->netlist, {12, 10});
        make_current(die.width, die.height);
        PLACER placer(device, *design->netlist, placer_options);
        EXPECT_TRUE(placer.place()) << placer.problem();
        return design;
    }
};

TEST_F(FitterPlacer, EveryBuiltInDesignIsPlacedLegally) {
    for (const int family : {15, 29, 50, 52}) {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_ENUM(family))));
        device = ROUTE_DEVICE::of_current_device();
        std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(family);
        PLACER placer(device, *design->netlist);
        ASSERT_TRUE(placer.place()) << "family " << family << ": " << placer.problem();
        EXPECT_EQ(joined(placement_violations(*device, *design->netlist, {})), "") << "family " << family;
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            const bool needs_place = placement_site_kind(atom) != DEV_ELEMENT_INVALID || placement_on_routing(atom);
            EXPECT_EQ(atom->get_location_index() != -1, needs_place) << atom->get_instance_name();
        }
    }
}

// A tile counts exactly its listed locations that are not taken; a forbidden site never counts.
TEST_F(FitterPlacer, FreeSiteCountsFollowTheListedLocationsTakenAndFreed) {
    const PLACER_SITES sites(*device);
    PLACER_FREE_SITES free_sites(sites);
    const DEV_ELEMENT_ENUM kind = DEV_ELEMENT_LCELL_COMB;
    DEV_GID forbidden = DEV_ILLEGAL_GLOBAL_ID;
    for (const DYGR_PLACE_BLOCK& block : device->place_info().get_place_blocks())
        if (block.get_element_enum() == kind && device->is_forbidden_site(block.get_gid())) forbidden = block.get_gid();
    ASSERT_NE(forbidden, DEV_ILLEGAL_GLOBAL_ID);
    const DYGR_PLACE_BLOCK* at = device->place_info().get_place_block(forbidden);
    const std::span<const int32_t> listed = sites.at(kind, at->get_x(), at->get_y());
    ASSERT_GT(listed.size(), size_t(1));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), int32_t(forbidden)), 0);
    const auto free_here = [&] { return free_sites.free_at(kind, at->get_x(), at->get_y()); };
    EXPECT_EQ(free_here(), int(listed.size()));

    for (size_t i = 1; i < listed.size(); ++i) free_sites.taken(listed[i]);
    free_sites.taken(int32_t(forbidden));
    EXPECT_EQ(free_here(), 1);
    free_sites.taken(listed.front());
    EXPECT_EQ(free_here(), 0);
    free_sites.freed(int32_t(forbidden));
    EXPECT_EQ(free_here(), 0);
    free_sites.freed(listed.back());
    EXPECT_EQ(free_here(), 1);

    struct CASE {
        DEV_ELEMENT_ENUM kind;
        int x, y;
    };
    for (const CASE& c : {CASE{kind, -1, 1}, CASE{kind, 1, sites.rows()}, CASE{DEV_ELEMENT_PMUX, 1, 1}})
        EXPECT_EQ(free_sites.free_at(c.kind, c.x, c.y), 0) << c.x << "," << c.y;
}

// Runs on one device share the kept sites; a run on another device gets that device's sites, not
// the kept ones, and so does a run after the keeper dropped them.
TEST_F(FitterPlacer, SitesKeeperHandsOutTheSitesOfTheDeviceAskedFor) {
    PLACER_SITES_KEEPER keeper;
    const PLACER_SITES* kept = &keeper.of(device);
    EXPECT_EQ(&keeper.of(device), kept);
    const int cols = kept->cols();
    make_current(cols + 3, kept->rows());
    EXPECT_EQ(keeper.of(device).cols(), cols + 3);
    keeper.clear();
    EXPECT_EQ(keeper.of(device).cols(), cols + 3);
}

// The nearest-site search visits exactly the tiles that hold a free location, ring by ring around
// the target (each ring row by row from the bottom, each row from the left), though it steps over
// empty squares of 8 and 64 tiles; it stops at the first tile that takes the macro.
TEST_F(FitterPlacer, TheNearestFreeSiteWalkVisitsFreeTilesRingByRing) {
    make_current(80, 70);
    const PLACER_SITES sites(*device);
    PLACER_FREE_SITES free_sites(sites);
    const DEV_ELEMENT_ENUM kind = DEV_ELEMENT_LCELL_COMB;
    // Empty the lower-left square of 64 tiles but for one tile, and a band of rows and columns
    // that crosses squares of 8.
    const auto empties = [](int x, int y) { return (x < 64 && y < 64 && !(x == 40 && y == 3)) || (y >= 66) || (x >= 70 && x < 75); };
    for (int y = 0; y < sites.rows(); ++y)
        for (int x = 0; x < sites.cols(); ++x)
            if (empties(x, y))
                for (const int32_t location : sites.at(kind, x, y)) free_sites.taken(location);

    using TILES = std::vector<std::pair<int, int>>;
    const auto expected_walk = [&](DYGR_XY target) {
        TILES tiles;
        const auto add = [&](int x, int y) {
            if (free_sites.free_at(kind, x, y) > 0) tiles.emplace_back(x, y);
        };
        const int farthest = std::max({target.x, sites.cols() - target.x, target.y, sites.rows() - target.y, 0}) + 1;
        for (int r = 0; r <= farthest; ++r)
            for (int y = target.y - r; y <= target.y + r; ++y) {
                if (y == target.y - r || y == target.y + r) {
                    for (int x = target.x - r; x <= target.x + r; ++x) add(x, y);
                } else {
                    add(target.x - r, y);
                    add(target.x + r, y);
                }
            }
        return tiles;
    };
    for (const DYGR_XY target : {DYGR_XY{0, 0}, DYGR_XY{40, 35}, DYGR_XY{79, 69}, DYGR_XY{63, 64}, DYGR_XY{-9, 20}, DYGR_XY{120, 90}}) {
        TILES walked;
        const bool taken = free_sites.nearest_first(kind, target, [&](int x, int y) {
            walked.emplace_back(x, y);
            return false;
        });
        EXPECT_FALSE(taken);
        const TILES expected = expected_walk(target);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(walked, expected) << "target " << target.x << "," << target.y;

        walked.clear();
        EXPECT_TRUE(free_sites.nearest_first(kind, target, [&](int x, int y) {
            walked.emplace_back(x, y);
            return walked.size() == 3;
        }));
        EXPECT_EQ(walked, TILES(expected.begin(), expected.begin() + 3)) << "target " << target.x << "," << target.y;
    }
}

// An atom whose constraint reaches far past the die (its box's centre off the die) still finds
// the sites of its box that the die has.
TEST_F(FitterPlacer, AConstraintReachingFarPastTheDieIsMetOnTheDie) {
    std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(29);
    CDB_ATOM_NETLIST& netlist = *design->netlist;
    CDB_ATOM_NODE* boxed = find(netlist, "din_reg[1]");
    const PLACEMENT_REGION region{{{9, 0, 9 + 10 * device->place_info().get_num_cols(), 9}}, -1};
    const PLACEMENT_REGION_OF region_of = [&](const CDB_ATOM_NODE* atom) -> std::optional<PLACEMENT_REGION> {
        return atom == boxed ? std::optional(region) : std::nullopt;
    };
    PLACER placer(device, netlist);
    placer.set_region_of(region_of);
    ASSERT_TRUE(placer.place()) << placer.problem();
    EXPECT_EQ(joined(placement_violations(*device, netlist, region_of)), "");
    EXPECT_GE(placement_tile(*device, boxed->get_location_index()).x, 9);
}

TEST_F(FitterPlacer, LockedAndConstrainedAtomsStayWhereTheyMustBe) {
    std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(29);
    CDB_ATOM_NETLIST& netlist = *design->netlist;
    CDB_ATOM_NODE* locked = find(netlist, "sum_reg[2]");
    const DEV_GID lock_site = device->place_info().get_location_gid(9, 8, 5);
    locked->set_location_index(int32_t(lock_site));
    CDB_ATOM_NODE* boxed = find(netlist, "sum[0]");  // the head of the carry chain
    CDB_ATOM_NODE* exact = find(netlist, "din_reg[1]");
    const std::map<const CDB_ATOM_NODE*, PLACEMENT_REGION> regions = {
        {boxed, {{{7, 6, 8, 8}}, -1}},
        {exact, {{{2, 5, 2, 5}}, 4}},
    };
    const PLACEMENT_REGION_OF region_of = [&](const CDB_ATOM_NODE* atom) -> std::optional<PLACEMENT_REGION> {
        auto found = regions.find(atom);
        return found == regions.end() ? std::nullopt : std::optional(found->second);
    };
    PLACER placer(device, netlist);
    placer.set_region_of(region_of);
    placer.set_locked([&](const CDB_ATOM_NODE* atom) { return atom == locked; });
    ASSERT_TRUE(placer.place()) << placer.problem();
    EXPECT_EQ(joined(placement_violations(*device, netlist, region_of)), "");
    EXPECT_EQ(locked->get_location_index(), int32_t(lock_site));
    EXPECT_EQ(exact->get_location_index(), int32_t(device->place_info().get_location_gid(2, 5, 4)));

    // A lock on a site of the wrong kind cannot be kept: nothing is placed.
    const auto before = locations(netlist);
    locked->set_location_index(int32_t(device->place_info().get_location_gid(9, 8, 0)));
    PLACER refused(device, netlist);
    refused.set_locked([&](const CDB_ATOM_NODE* atom) { return atom == locked; });
    EXPECT_FALSE(refused.place());
    EXPECT_NE(refused.problem().find("sum_reg[2]"), std::string::npos) << refused.problem();
    for (const auto& [atom, location] : before) {
        if (atom == locked) continue;
        EXPECT_EQ(atom->get_location_index(), location) << atom->get_instance_name();
    }
}

// Sites held by atoms the placer does not see: nobody takes them, and a lock on one is refused.
TEST_F(FitterPlacer, ReservedSitesStayFreeAndALockOnOneIsRefused) {
    std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(29);
    CDB_ATOM_NETLIST& netlist = *design->netlist;
    PLACER first(device, netlist);
    ASSERT_TRUE(first.place()) << first.problem();
    std::set<int32_t> reserved;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE_HIERARCHY))
        if ((atom->is_lcell() || atom->is_ff()) && atom->get_location_index() >= 0) reserved.insert(atom->get_location_index());
    PLACER second(device, netlist);
    second.set_reserved({reserved.begin(), reserved.end()});
    ASSERT_TRUE(second.place()) << second.problem();
    EXPECT_EQ(joined(placement_violations(*device, netlist, {})), "");
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE_HIERARCHY))
        EXPECT_EQ(reserved.count(atom->get_location_index()), 0u) << atom->get_instance_name();

    // Timing-driven, the refused run leaves its timing keeper fit for the next run.
    CDB_ATOM_NODE* locked = find(netlist, "sum_reg[2]");
    PLACER_TIMING_KEEPER timing;
    for (const bool timing_driven : {false, true}) {
        PLACER refused(device, netlist, {.timing_driven = timing_driven});
        refused.set_timing_keeper(&timing);
        refused.set_reserved({locked->get_location_index()});
        refused.set_locked([&](const CDB_ATOM_NODE* atom) { return atom == locked; });
        EXPECT_FALSE(refused.place()) << "timing-driven " << timing_driven;
        EXPECT_NE(refused.problem().find("sum_reg[2]"), std::string::npos) << refused.problem();
    }
    PLACER next(device, netlist, {.timing_driven = true});
    next.set_timing_keeper(&timing);
    EXPECT_TRUE(next.place()) << next.problem();
    EXPECT_EQ(joined(placement_violations(*device, netlist, {})), "");
}

// The wirelength the placer reports is that of the placement it wrote, however the moves went; a
// seed gives one placement, on any number of threads (timing-driven, the timing netlist is made
// beside the fill).
TEST_F(FitterPlacer, AnnealingShortensTheNetsAndRepeatsForASeed) {
    const PROJECT_GENERATOR_OPTIONS options = small_flat_design();
    const auto wirelength = [&](int moves, uint64_t seed, bool timing_driven = false) {
        std::unique_ptr<PROJECT_DESIGN> design = project_generate_design(options);
        PLACER placer(device, *design->netlist, {seed, moves, 1.0, timing_driven});
        EXPECT_TRUE(placer.place()) << placer.problem();
        EXPECT_EQ(joined(placement_violations(*device, *design->netlist, {})), "");
        EXPECT_EQ(placer.wirelength(), net_boxes_length(*device, *design->netlist)) << moves << " moves per atom";
        std::vector<int32_t> result;
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) result.push_back(atom->get_location_index());
        return std::pair(placer.wirelength(), result);
    };
    const auto greedy = wirelength(0, 1);
    const auto annealed = wirelength(20, 1);
    EXPECT_LT(annealed.first, greedy.first);
    EXPECT_EQ(wirelength(20, 1).second, annealed.second) << "the same seed gives the same placement";
    const auto timed = wirelength(20, 1, true);
    for (const size_t threads : {1, 2, 4}) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        EXPECT_EQ(wirelength(20, 1, true).second, timed.second) << "timing-driven on " << threads << " threads";
    }
}

// Atoms that a global placement put in two parts of the die start there and stay near: less than
// half the tiles outside their parts that a placement which does not know the parts leaves them. A run with
// other positions places again instead of keeping the last placement.
TEST_F(FitterPlacer, AGlobalPlacementsAtomsStayNearTheirPositions) {
    std::unique_ptr<PROJECT_DESIGN> design = project_generate_design(small_flat_design());
    CDB_ATOM_NETLIST& netlist = *design->netlist;
    std::map<const CDB_ATOM_NODE*, DYGR_XY> positions;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE_HIERARCHY))
        positions[atom] = positions.size() % 2 ? DYGR_XY{12, 10} : DYGR_XY{3, 3};
    const PLACER::POSITION_OF position_of = [&](const CDB_ATOM_NODE* atom) -> std::optional<DYGR_XY> { return positions.at(atom); };
    const PLACER_SOFT_REGIONS parts({DYGR_XY{12, 10}, DYGR_XY{3, 3}}, 16, 14);
    const auto tiles_outside = [&] {
        int tiles = 0;
        for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->get_location_index() != -1)
                tiles += parts.distance(positions.at(atom).x == 12 ? 0 : 1, placement_tile(*device, atom->get_location_index()));
        return tiles;
    };
    PLACER_RESULT_KEEPER keeper;
    const auto place = [&](const PLACER::POSITION_OF& with) {
        PLACER placer(device, netlist);
        placer.set_result_keeper(&keeper);
        placer.set_position_of(with);
        EXPECT_TRUE(placer.place()) << placer.problem();
        EXPECT_EQ(joined(placement_violations(*device, netlist, {})), "");
        return placer.reused();
    };
    place({});
    const int unaware = tiles_outside();
    EXPECT_FALSE(place(position_of));
    const int seeded = tiles_outside();
    EXPECT_LT(seeded * 2, unaware) << seeded << " tiles outside with positions, " << unaware << " without";
    EXPECT_TRUE(place(position_of));
}

// On the die grown for it, a generated design spreads over the LABs and the die: packed to the
// rules' limits, or one cell per LAB in part of the die, it left more nets there than the wires
// around could carry.
TEST_F(FitterPlacer, LabsAndBlocksOfAGeneratedDesignStayWithinTheSpreadCaps) {
    std::unique_ptr<PROJECT_DESIGN> design = place_generated_design(600);
    EXPECT_EQ(joined(placement_violations(*device, *design->netlist, {})), "");

    // A LAB may exceed the caps (up to the rules' limits) where a carry chain's cells bring more
    // nets than the caps, and by as much as one cell brings alone: such a cell starts a LAB.
    std::set<std::pair<int, int>> chain_labs;
    for (const PLACEMENT_MACRO& macro : find_placement_macros(*design->netlist))
        if (macro.kind == PLACEMENT_MACRO::CARRY_CHAIN)
            for (const CDB_ATOM_NODE* atom : macro.atoms) {
                const DYGR_XY tile = placement_tile(*device, atom->get_location_index());
                chain_labs.insert({tile.x, tile.y});
            }
    const PLACER_FILL_CAPS caps = placer_fill_caps(*device, *design->netlist);
    using LAB_SIDE = std::tuple<int, int, bool>;  // (x, y, entering)
    std::map<LAB_SIDE, std::set<const CDB_ATOM_OTERM*>> lab_nets;
    std::map<LAB_SIDE, size_t> most_of_one_cell;
    for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        std::map<LAB_SIDE, std::set<const CDB_ATOM_OTERM*>> own;
        for (CDB_ATOM_ITERM* sink : atom->iterms()) {
            const auto element = route_sink_node(*device, sink);
            if (element && placement_counts_against_lab(*device, *element, true))
                own[{device->x(*element), device->y(*element), true}].insert(sink->get_source(CDB_TRAVERSE_HIERARCHY));
        }
        for (CDB_ATOM_OTERM* driver : atom->oterms()) {
            const auto source = route_source_node(*device, driver);
            if (source && source->in_tree && driver->has_fanout() && placement_counts_against_lab(*device, source->node, false))
                own[{device->x(source->node), device->y(source->node), false}].insert(driver);
        }
        for (const auto& [side, nets] : own) {
            lab_nets[side].insert(nets.begin(), nets.end());
            most_of_one_cell[side] = std::max(most_of_one_cell[side], nets.size());
        }
    }
    ASSERT_FALSE(lab_nets.empty());
    for (const auto& [side, nets] : lab_nets) {
        const auto [x, y, entering] = side;
        if (chain_labs.count({x, y})) continue;
        const size_t cap = size_t(entering ? caps.inputs : caps.outputs);
        EXPECT_LE(nets.size(), std::max(cap, most_of_one_cell[side])) << "LAB at " << x << "," << y << (entering ? " entering" : " leaving");
    }

    // Blocks of tiles keep their logic cells' inputs near the density the die is sized for, so
    // the cells cover the die instead of a part of it.
    const PLACER_BLOCKS blocks(*device);
    std::vector<int> block_inputs(blocks.count(), 0), largest_cell(blocks.count(), 0);
    std::set<size_t> chain_blocks;
    for (const auto& [x, y] : chain_labs) chain_blocks.insert(blocks.of(x, y));
    for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (placement_on_routing(atom) || atom->get_location_index() < 0) continue;
        const DYGR_XY tile = placement_tile(*device, atom->get_location_index());
        const size_t block = blocks.of(tile.x, tile.y);
        block_inputs[block] += lab_cell_signal_inputs(atom);
        largest_cell[block] = std::max(largest_cell[block], lab_cell_signal_inputs(atom));
    }
    // A block may exceed its cap by the one cell that starts it.
    for (size_t b = 0; b < blocks.count(); ++b) {
        if (chain_blocks.count(b)) continue;
        EXPECT_LE(block_inputs[b], std::max(caps.block_inputs[b], largest_cell[b])) << "block " << b;
    }
}

// The greedy fill grows along the nets, so that a cell lands beside its neighbours. Filled outwards
// from the pins breadth first, one connection in six spanned more than a quarter of the die (one
// in twelve now; a tenth of the generated inputs come from farther away in the design). The clock
// buffers' connections run on the clock network and do not count.
TEST_F(FitterPlacer, TheGreedyFillKeepsAGeneratedDesignsConnectionsShort) {
    std::unique_ptr<PROJECT_DESIGN> design = place_generated_design(2000, {1, 0, 1.0});
    const int quarter = (device->place_info().get_num_cols() + device->place_info().get_num_rows()) / 4;
    size_t connections = 0, long_ones = 0;
    for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (atom->get_location_index() == -1 || atom->is_clkbuf()) continue;
        const DYGR_XY from = placement_tile(*device, atom->get_location_index());
        for (CDB_ATOM_OTERM* driver : atom->oterms())
            for (CDB_ATOM_ITERM* sink : driver->fanout(CDB_TRAVERSE_HIERARCHY)) {
                if (sink->get_my_node()->get_location_index() == -1) continue;
                const DYGR_XY to = placement_tile(*device, sink->get_my_node()->get_location_index());
                ++connections;
                if (std::abs(to.x - from.x) + std::abs(to.y - from.y) > quarter) ++long_ones;
            }
    }
    ASSERT_GT(connections, 0u);
    EXPECT_LT(long_ones * 8, connections) << long_ones << " of " << connections << " connections span more than " << quarter << " tiles";
}

TEST_F(FitterPlacer, RulesFindEveryKindOfIllegalPlacement) {
    CDB_ATOM_NETLIST netlist("top");
    const auto add = [&](CDB_ATOM_TYPE type, const char* name) { return add_named_atom(netlist, type, name); };
    CDB_ATOM_NODE* wide = add(CDB_ATOM_TYPE_LCELL_COMB, "wide");
    CDB_ATOM_NODE* other = add(CDB_ATOM_TYPE_LCELL_COMB, "other");
    CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "reg");
    CDB_ATOM_NODE* zipi = add(CDB_ATOM_TYPE_FF, "zipi");
    zipi->add_setting(CDB_SETTING_REGISTER_ZIPI);
    netlist.connect(wide->get_input_term_by_type(DB_PORT_DATAE), other->get_single_oterm());
    netlist.connect(reg->get_input_term_by_type(DB_PORT_D), wide->get_single_oterm());
    const auto site = [&](int z) { return int32_t(device->place_info().get_location_gid(3, 3, z)); };
    // The register whose output element is the output of the cell at z 3 (94 + 2), by the
    // family's register window.
    const int shared_output_register = DYGR_LAYOUT::register_of_output_position(
        DYGR_LAYOUT::LAB_OUTPUT_FIRST + 2 - DYGR_LAYOUT::register_output_first(device->route_info().get_base_family()));
    int32_t wire = -1;
    for (uint32_t node = 0; node < device->size() && wire == -1; ++node)
        if (device->element(node).get_element_enum() == DEV_ELEMENT_WIRE_SHORT) wire = int32_t(dygr_gid_of_node(node));
    struct CASE {
        const char* name;
        int32_t wide, other, reg, zipi;
        const char* expected;  // a text the problems contain; "" for a legal placement
    };
    const CASE cases[] = {
        {"legal", site(0), site(3), site(5), wire, ""},
        {"unplaced", site(0), -1, site(5), wire, "'other' is not placed"},
        {"shared site", site(0), site(0), site(5), wire, "share a site"},
        {"wrong kind", site(1), site(3), site(5), wire, "'wide' sits on a site of another kind"},
        {"fifth input on a used register pin", site(0), site(3), site(1), wire, "'reg' takes an input element"},
        {"a cell and a register both driving", site(0), site(3), site(shared_output_register), wire,
         "'reg' drives from an output element"},
        {"register off routing", site(0), site(3), site(5), site(6), "'zipi' is not on a zipi site"},
    };
    for (const CASE& c : cases) {
        wide->set_location_index(c.wide);
        other->set_location_index(c.other);
        reg->set_location_index(c.reg);
        zipi->set_location_index(c.zipi);
        const std::string problems = joined(placement_violations(*device, netlist, {}));
        if (*c.expected == 0) {
            EXPECT_EQ(problems, "") << c.name;
        } else {
            EXPECT_NE(problems.find(c.expected), std::string::npos) << c.name << ": " << problems;
        }
    }
}

// A LAB takes no more nets than its input lines allow and drives no more than its output wires
// allow: one net beyond either limit is reported, the limit itself is legal.
TEST_F(FitterPlacer, RulesKeepALabWithinItsInputAndOutputLines) {
    const int x = 3, y = 3;
    struct CASE {
        bool input;
        int over;  // nets beyond the limit
    };
    for (const CASE c : {CASE{true, 0}, CASE{true, 1}, CASE{false, 0}, CASE{false, 1}}) {
        CDB_ATOM_NETLIST netlist("top");
        int made = 0;
        const auto add = [&](CDB_ATOM_TYPE type) {
            CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
            atom->set_instance_name("a" + std::to_string(made++));
            netlist.add_node(atom);
            return atom;
        };
        const int limit = placement_lab_limit(*device, x, y, c.input);
        ASSERT_GT(limit, 0);
        const int nets = limit + c.over;
        ASSERT_LE(nets, DYGR_LAYOUT::LCELLS_PER_LAB);
        // One cell per net: fed by an outside driver, or driving an outside register.
        for (int n = 0; n < nets; ++n) {
            CDB_ATOM_NODE* cell = add(CDB_ATOM_TYPE_LCELL_COMB);
            cell->set_location_index(int32_t(device->place_info().get_location_gid(x, y, 3 * n)));
            if (c.input) {
                netlist.connect(cell->get_input_term_by_type(DB_PORT_DATAA), add(CDB_ATOM_TYPE_LCELL_COMB)->get_single_oterm());
            } else {
                netlist.connect(add(CDB_ATOM_TYPE_FF)->get_input_term_by_type(DB_PORT_D), cell->get_single_oterm());
            }
        }
        const std::string problems = joined(placement_violations(*device, netlist, {}));
        const std::string report = (c.input ? "takes " : "drives ") + std::to_string(nets) + " nets";
        EXPECT_EQ(problems.find(report) != std::string::npos, c.over > 0)
            << (c.input ? "input" : "output") << " side, " << nets << " nets: " << problems;
    }
}

// A zipi register takes a short wire unless its location constraint names a wire (by tile and
// the wire's index there): then it sits on that wire, long ones included.
// A constraint's sub-location picks the zipi site of that index: a wire, or a LEIM where no wire
// has the index. A LAB routing block's other elements (its outputs) are no zipi sites to place on.
TEST_F(FitterPlacer, AZipiRegisterSitsOnTheWireItsConstraintNames) {
    std::optional<uint32_t> long_wire, short_wire, leim;
    for (uint32_t node = 0; node < device->size() && !(long_wire && short_wire && leim); ++node) {
        if (!device->is_zipi_site(node) || device->is_forbidden(node) || device->x(node) != 3 || device->y(node) != 3) continue;
        const DYGR_ROUTE_ELEMENT& e = device->element(node);
        if (e.get_element_enum() == DEV_ELEMENT_WIRE_LONG && !long_wire) long_wire = node;
        if (e.get_element_enum() == DEV_ELEMENT_WIRE_SHORT && !short_wire) short_wire = node;
        if (e.get_element_enum() == DEV_ELEMENT_LAB_RE && e.get_index() == DYGR_LAYOUT::LEIMS / 2) leim = node;
    }
    ASSERT_TRUE(long_wire && short_wire && leim);
    const PLACER_SITES sites(*device);
    const std::span<const int32_t> lab_sites = sites.at(DEV_ELEMENT_LAB_RE, 3, 3);
    EXPECT_EQ(lab_sites.size(), size_t(DYGR_LAYOUT::LEIMS));
    for (int32_t location : lab_sites)
        EXPECT_LT(device->element(dygr_node_of_gid(DEV_GID(location))).get_index(), DYGR_LAYOUT::LEIMS) << "a LEIM";
    struct CASE {
        const char* what;
        std::optional<uint32_t> named;
        DEV_ELEMENT_ENUM kind;
    };
    for (const CASE& c : {CASE{"a long wire", long_wire, DEV_ELEMENT_WIRE_LONG}, CASE{"a short wire", short_wire, DEV_ELEMENT_WIRE_SHORT},
                          CASE{"a LEIM", leim, DEV_ELEMENT_LAB_RE}, CASE{"no constraint", std::nullopt, DEV_ELEMENT_WIRE_SHORT}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(29);
        CDB_ATOM_NODE* zipi = find(*design->netlist, "pipe_zipi[0]");
        const PLACEMENT_REGION_OF region_of = [&](const CDB_ATOM_NODE* atom) -> std::optional<PLACEMENT_REGION> {
            if (atom != zipi || !c.named) return std::nullopt;
            return PLACEMENT_REGION{{{3, 3, 3, 3}}, device->element(*c.named).get_index()};
        };
        PLACER placer(device, *design->netlist);
        placer.set_region_of(region_of);
        ASSERT_TRUE(placer.place()) << placer.problem();
        EXPECT_EQ(joined(placement_violations(*device, *design->netlist, region_of)), "");
        ASSERT_LT(zipi->get_location_index(), -1) << "on routing";
        const uint32_t site = dygr_node_of_gid(DEV_GID(zipi->get_location_index()));
        EXPECT_EQ(device->element(site).get_element_enum(), c.kind);
        EXPECT_EQ(zipi->get_location_element(), uint32_t(c.kind));
        if (c.named) {
            EXPECT_EQ(site, *c.named);
        }
    }
}

// A zipi register on a LUTRAM's data input ends on a LEIM that drives the LUTRAM's pin.
TEST_F(FitterPlacer, ALutramInputZipiRegisterSitsOnTheLeimInFrontOfIt) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_HALVIK)));
    device = ROUTE_DEVICE::of_current_device();
    std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(50);
    CDB_ATOM_NODE* reg = find(*design->netlist, "lutram_din_reg");
    reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
    PLACER placer(device, *design->netlist);
    ASSERT_TRUE(placer.place()) << placer.problem();
    const std::optional<uint32_t> pin =
        route_sink_node(*device, find(*design->netlist, "lutram")->get_input_term_by_type(DB_PORT_RAM_DATA_IN));
    ASSERT_TRUE(pin.has_value());
    ASSERT_LT(reg->get_location_index(), -1) << "on routing";
    const uint32_t site = dygr_node_of_gid(DEV_GID(reg->get_location_index()));
    EXPECT_EQ(device->element(site).get_element_enum(), DEV_ELEMENT_LAB_RE);
    EXPECT_EQ(reg->get_location_element(), uint32_t(DEV_ELEMENT_LAB_RE));
    std::vector<uint32_t> front = {site};
    std::set<uint32_t> seen = {site};
    for (int step = 0; step < 3 && !seen.count(*pin); ++step) {
        std::vector<uint32_t> next;
        for (uint32_t node : front)
            for (uint32_t fanout : device->fanouts(node))
                if (seen.insert(fanout).second) next.push_back(fanout);
        front = std::move(next);
    }
    EXPECT_TRUE(seen.count(*pin)) << "the LEIM drives the LUTRAM's data pin";
    EXPECT_EQ(joined(placement_violations(*device, *design->netlist, {})), "");
}

}  // namespace
