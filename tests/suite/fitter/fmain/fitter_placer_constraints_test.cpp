// Location constraints of the fitter design as the placer honours them: exact sites, locations
// with wildcards, boxes and Zorvel regions are met; a constraint that cannot be met stops the
// placement before anything moves, with a text naming the atom; the legality check reports an
// atom outside its constraint; the design drops soft-locked constraints and copies constraints.
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_vpr_facade.h"
#include "fitter/fmain/fitter_lregion.h"
#include "fitter/fmain/fitter_placement_constraints.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter_route_fixture.h"
#include "project/project_builtin_design.h"
#include "stand_in/stand_in_journal.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {

using LOCKED = FMAIN_LOCKED_CONSTRAINT;
// Drives location constraints from the fitter design through to the placer and the legality check.
// A test adds constraints to the design, turns them into placement regions with regions(), hands
// those to a placer and then compares the resulting locations with an independent list of
// violations. Zorvel regions are named by id and looked up in a shared manager, so they are set up
// before the regions are computed. Later tests go through the facade, which finds the design in
// the environment, and check the design's own keeping, dropping and copying of constraints.
constexpr int32_t ANY = FMAIN_ANY_COORDINATE;
constexpr FMAIN_CONSTRAINT_SOURCE USER = FMAIN_CONSTRAINT_SOURCE_USER;

// No lines give an empty string, so comparing with "" both tests for no violations and prints the
// ones found when the comparison fails.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

FMAIN_LOCATION_CONSTRAINT locked(const LOCKED& box) { return FMAIN_LOCATION_CONSTRAINT(box, USER); }
// The id need not name a region that exists; the tests use 77 for one that was never set.
FMAIN_LOCATION_CONSTRAINT in_region(int32_t id) { return FMAIN_LOCATION_CONSTRAINT::in_zorvel_region(id, USER); }

// Three atoms, b -> a -> r, on the small generated device; `cell` is a LAB cell site inside the die
// and `reg_z` the sub-location of a register site in its tile.
class FitterPlacerConstraints : public ROUTE_DEVICE_FIXTURE {
protected:
    void SetUp() override {
        // The base class goes first because the search below needs its device.
        ROUTE_DEVICE_FIXTURE::SetUp();
        a = add(CDB_ATOM_TYPE_LCELL_COMB, "a");
        b = add(CDB_ATOM_TYPE_LCELL_COMB, "b");
        r = add(CDB_ATOM_TYPE_FF, "r");
        netlist.connect(a->get_input_term_by_type(DB_PORT_DATAA), b->get_single_oterm());
        netlist.connect(r->get_input_term_by_type(DB_PORT_D), a->get_single_oterm());
        // Column and row of at least 2 leave room for the boxes the tests build at x - 2, x - 1
        // and y - 1 without running off the low edges of the grid.
        for (const DYGR_PLACE_BLOCK& block : device->place_info().get_place_blocks())
            if (block.get_element_enum() == DEV_ELEMENT_LCELL_COMB && block.get_x() >= 2 && block.get_y() >= 2 &&
                !device->is_forbidden_site(block.get_gid())) {
                cell = &block;
                break;
            }
        ASSERT_NE(cell, nullptr);
        // There is no break, so the last register site found in the tile gives the sub-location.
        // It shares the tile with the cell site, which lets a test name a site that exists but is
        // of another kind.
        for (DEV_GID gid : device->place_info().get_place_block_gids(cell->get_x(), cell->get_y()))
            if (device->place_info().get_place_block(gid)->get_element_enum() == DEV_ELEMENT_FF)
                reg_z = device->place_info().get_place_block(gid)->get_z();
        ASSERT_GE(reg_z, 0);
        journal_clear();
    }
    void TearDown() override {
        // The region manager is shared by the whole process, so regions left in it would be seen
        // by the next test.
        LREGION::MANAGER::get()->clear();
        ROUTE_DEVICE_FIXTURE::TearDown();
    }

    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const char* name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist.add_node(atom);
        return atom;
    }
    // Reads the design as it stands at the call. Call it after the constraints are added, and
    // again once the design has been replaced.
    PLACEMENT_REGION_OF regions() const { return placement_regions_of_design(*design, *device); }
    void constrain(CDB_ATOM_NODE* atom, const std::optional<FMAIN_LOCATION_CONSTRAINT>& constraint) {
        // An empty optional leaves the atom free, which lets the case tables list just the atoms
        // they constrain.
        if (constraint) design->add_atom_location_constraint(atom->get_id(), *constraint, constraint->get_source());
    }
    // A tile of the die without a LAB cell site.
    DYGR_XY tile_without_cells() const {
        // Scans row by row and returns the first tile that qualifies.
        for (int y = 0; y < device->place_info().get_num_rows(); ++y)
            for (int x = 0; x < device->place_info().get_num_cols(); ++x) {
                bool cells = false;
                for (DEV_GID gid : device->place_info().get_place_block_gids(x, y))
                    cells |= device->place_info().get_place_block(gid)->get_element_enum() == DEV_ELEMENT_LCELL_COMB;
                if (!cells) return {x, y};
            }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and a dummy tile returned.
        ADD_FAILURE() << "every tile has LAB cells";
        return {0, 0};
    }

    CDB_ATOM_NETLIST netlist{"top"};
    std::unique_ptr<FITCC_DESIGN> design = std::make_unique<FITCC_DESIGN>();
    CDB_ATOM_NODE* a = nullptr;
    CDB_ATOM_NODE* b = nullptr;
    CDB_ATOM_NODE* r = nullptr;
    const DYGR_PLACE_BLOCK* cell = nullptr;
    // Stays -1 when the tile has no register site, which SetUp then reports.
    int reg_z = -1;
};

TEST_F(FitterPlacerConstraints, EveryKindOfConstraintIsMetOrRefusedByName) {
    const int x = cell->get_x(), y = cell->get_y(), z = cell->get_z();
    const DYGR_XY bare = tile_without_cells();
    // Region 5 has two separate boxes: the tile of the cell, and rows y to y + 1 of column x + 2.
    // Region 8 exists but is empty, and must be refused with the same text as an id that was never
    // set.
    LREGION::MANAGER::get()->set_region(5, LREGION::REGION({{{x, y}, {x, y}}, {{x + 2, y}, {x + 2, y + 1}}}));
    LREGION::MANAGER::get()->set_region(8, LREGION::REGION());
    struct CASE {
        const char* name;
        std::optional<FMAIN_LOCATION_CONSTRAINT> on_a, on_b, on_r;
        bool lock_a_on_cell;  // a sits on `cell` and keeps its location
        std::string problem;  // empty when the placement must succeed and meet every constraint
    };
    // The refusals differ by how far the lookup gets: a region without boxes, a box off the
    // device, a tile without sites of the kind, a sub-location that does not exist, and one that
    // belongs to a register while the atom is a cell. The last case is different, as each
    // constraint can be met alone but the two cannot be met together.
    const CASE cases[] = {
        {"exact site", locked(LOCKED::at(x, y, z)), {}, {}, false, ""},
        {"any row", locked(LOCKED::at(x, ANY, z)), {}, {}, false, ""},
        {"any column and sub-location", locked(LOCKED::at(ANY, y, ANY)), {}, {}, false, ""},
        {"box", locked(LOCKED(x - 1, y - 1, x, y)), locked(LOCKED(x - 1, y - 1, x, y)), {}, false, ""},
        {"two-box Zorvel region", in_region(5), in_region(5), locked(LOCKED::at(x, y, reg_z)), false, ""},
        {"locked inside its box", locked(LOCKED(x, y, x + 1, y)), {}, {}, true, ""},
        {"locked outside its box", locked(LOCKED(x + 1, y, x + 1, y)), {}, {}, true,
         "locked atom 'a' sits outside its location constraint"},
        {"region id naming no region", in_region(77), {}, {}, false, "the location constraint of 'a' names a region without boxes"},
        {"region without boxes", {}, in_region(8), {}, false, "the location constraint of 'b' names a region without boxes"},
        {"no such site", locked(LOCKED::at(x, y, 250)), {}, {}, false, "the location constraint of 'a' names a site that does not exist"},
        {"site of another kind", locked(LOCKED::at(x, y, reg_z)), {}, {}, false,
         "the location constraint of 'a' names a site of another kind"},
        {"outside the device", {}, {}, locked(LOCKED(100, 100, 101, 101)), false, "the location constraint of 'r' lies outside the device"},
        {"no site of the kind in the box", locked(LOCKED::at(bare.x, bare.y, ANY)), {}, {}, false,
         "the location constraint of 'a' holds no site of its kind"},
        {"two atoms on one site", locked(LOCKED::at(x, y, z)), locked(LOCKED::at(x, y, z)), {}, false,
         "are among 2 atoms constrained to (" + std::to_string(x) + "," + std::to_string(y) + ")-(" + std::to_string(x) + "," +
             std::to_string(y) + ") sub-location " + std::to_string(z) + ", which has room for only 1 of them"},
    };
    for (const CASE& c : cases) {
        // A new design and cleared locations keep the constraints and results of one case out of
        // the next.
        design = std::make_unique<FITCC_DESIGN>();
        for (CDB_ATOM_NODE* atom : {a, b, r}) atom->set_location_index(-1);
        constrain(a, c.on_a);
        constrain(b, c.on_b);
        constrain(r, c.on_r);
        // The lock keeps an atom where it already is, so the location has to be set before
        // placing. With the box at x + 1 the atom cannot be moved to meet its constraint, and the
        // placement must be refused.
        if (c.lock_a_on_cell) a->set_location_index(int32_t(cell->get_gid()));
        PLACER placer(device, netlist);
        placer.set_region_of(regions());
        placer.set_locked([&](const CDB_ATOM_NODE* atom) { return c.lock_a_on_cell && atom == a; });
        const bool placed = placer.place();
        if (c.problem.empty()) {
            ASSERT_TRUE(placed) << c.name << ": " << placer.problem();
            // The placer's own success is not taken as proof: the legality check goes over the
            // finished locations separately.
            EXPECT_EQ(joined(placement_violations(*device, netlist, regions())), "") << c.name;
            if (c.lock_a_on_cell) {
                EXPECT_EQ(a->get_location_index(), int32_t(cell->get_gid())) << c.name;
            }
            continue;
        }
        EXPECT_FALSE(placed) << c.name;
        // The expected text is matched as a part of the message, so the cases can leave out words
        // around it, such as the names of the two atoms that compete for one site.
        EXPECT_NE(placer.problem().find(c.problem), std::string::npos) << c.name << ": " << placer.problem();
        // Atoms b and r start without a location in each case, so -1 shows that the refusal came
        // before any move. Atom a is left out because a locked case gives it a location first.
        EXPECT_EQ(b->get_location_index(), -1) << c.name << ": nothing moves";
        EXPECT_EQ(r->get_location_index(), -1) << c.name << ": nothing moves";
    }
}

// A zipi register's constraint names its site by the routing element's index in the tile: the
// placer puts it on that site, and an index without a zipi site in the tile is refused.
TEST_F(FitterPlacerConstraints, AZipiRegisterTakesTheSiteItsSubLocationNames) {
    r->add_setting(CDB_SETTING_REGISTER_ZIPI);
    std::vector<uint32_t> sites;  // the zipi sites of the first tile, past the die's edge, that has two
    // Collects zipi sites until two are in hand, and starts again when the next one lies in
    // another tile. If tile A offers one site and tile B two, A's site is dropped on reaching B,
    // and the loop ends with B's pair.
    for (uint32_t node = 0; node < device->size() && sites.size() < 2; ++node) {
        if (!device->is_zipi_site(node) || device->is_forbidden(node) || device->x(node) < 2 || device->y(node) < 2) continue;
        if (!sites.empty() && (device->x(node) != device->x(sites[0]) || device->y(node) != device->y(sites[0]))) sites.clear();
        sites.push_back(node);
    }
    ASSERT_EQ(sites.size(), 2u);
    const int x = device->x(sites[0]), y = device->y(sites[0]);
    // Gathers the element indexes of every routing node in the tile, whether or not it is a zipi
    // site.
    std::set<int> taken;
    for (uint32_t node = 0; node < device->size(); ++node)
        if (device->x(node) == x && device->y(node) == y) taken.insert(device->element(node).get_index());
    // One above the largest index in the tile cannot belong to any of its elements. With indexes
    // 0, 3 and 8 it would be 9.
    const int no_site = *taken.rbegin() + 1;
    const struct {
        const char* name;
        int index;
        std::optional<uint32_t> site;  // none: refused
    } cases[] = {
        {"the first site", device->element(sites[0]).get_index(), sites[0]},
        {"the second site", device->element(sites[1]).get_index(), sites[1]},
        {"an index without a site", no_site, std::nullopt},
    };
    for (const auto& c : cases) {
        design = std::make_unique<FITCC_DESIGN>();
        for (CDB_ATOM_NODE* atom : {a, b, r}) atom->set_location_index(-1);
        constrain(r, locked(LOCKED::at(x, y, c.index)));
        PLACER placer(device, netlist);
        placer.set_region_of(regions());
        const bool placed = placer.place();
        if (!c.site) {
            EXPECT_FALSE(placed) << c.name;
            EXPECT_NE(placer.problem().find("the location constraint of 'r'"), std::string::npos) << c.name << ": " << placer.problem();
            continue;
        }
        ASSERT_TRUE(placed) << c.name << ": " << placer.problem();
        // The register's location is the id made from the routing node, not that of a place block.
        EXPECT_EQ(r->get_location_index(), int32_t(dygr_gid_of_node(*c.site))) << c.name;
        EXPECT_EQ(joined(placement_violations(*device, netlist, regions())), "") << c.name;
    }
}

TEST_F(FitterPlacerConstraints, LegalityCheckReportsAnAtomOutsideItsConstraint) {
    const int x = cell->get_x(), y = cell->get_y();
    // Atom a sits in column x. Region 5 covers x in its second box, so looking at the first box
    // alone would report a false violation. Region 6 covers x - 2 to x - 1 and x + 1 to x + 2, so
    // a check against the bounding box of both would wrongly accept the atom.
    LREGION::MANAGER::get()->set_region(5, LREGION::REGION({{{x - 2, y}, {x - 2, y}}, {{x, y}, {x, y}}}));
    LREGION::MANAGER::get()->set_region(6, LREGION::REGION({{{x - 2, y}, {x - 1, y}}, {{x + 1, y}, {x + 2, y}}}));
    struct CASE {
        const char* name;
        FMAIN_LOCATION_CONSTRAINT on_a;
        bool violated;
    };
    const CASE cases[] = {
        {"exact site met", locked(LOCKED::at(x, y, cell->get_z())), false},
        {"other sub-location", locked(LOCKED::at(x, y, cell->get_z() + 3)), true},
        {"other row", locked(LOCKED::at(ANY, y + 1, ANY)), true},
        {"second box of a region", in_region(5), false},
        {"between the boxes of a region", in_region(6), true},
        {"region naming no boxes", in_region(77), true},
    };
    a->set_location_index(int32_t(cell->get_gid()));
    for (const CASE& c : cases) {
        // Each constraint has to replace the one before it on the same atom: the region case that
        // expects no violation comes right after the row case that expects one.
        design->add_atom_location_constraint(a->get_id(), c.on_a, USER);
        const std::string problems = joined(placement_violations(*device, netlist, regions()));
        // Atoms b and r have no location here, so the text is searched for atom a's violation and
        // not compared as a whole.
        EXPECT_EQ(problems.find("'a' is outside its location constraint") != std::string::npos, c.violated) << c.name << ": " << problems;
    }
}

// Every built-in design placed again with a quarter of its atoms constrained around where a first
// placement put them (exact sites, boxes, whole rows): legal, and every constraint met.
TEST_F(FitterPlacerConstraints, EveryBuiltInDesignMeetsConstraintsOnAQuarterOfItsAtoms) {
    for (const int family : {15, 29, 50, 52}) {
        SCOPED_TRACE("family " + std::to_string(family));
        // The fixture's device is rebuilt from the current device, so the current one must be set
        // first.
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_ENUM(family))));
        device = ROUTE_DEVICE::of_current_device();
        std::unique_ptr<PROJECT_DESIGN> built = project_build_builtin_design(family);
        CDB_ATOM_NETLIST& atoms = *built->netlist;
        // This first run has no constraints. It supplies locations known to be reachable, so the
        // constraints built from them can be met together.
        ASSERT_TRUE(PLACER(device, atoms).place());
        design = std::make_unique<FITCC_DESIGN>();
        int constrained = 0;
        for (CDB_ATOM_NODE* atom : atoms.nodes(CDB_TRAVERSE_HIERARCHY)) {
            const DYGR_PLACE_BLOCK* block =
                atom->get_location_index() >= 0 ? device->place_info().get_place_block(DEV_GID(atom->get_location_index())) : nullptr;
            // Atoms without a place block, such as those that have no location, get no constraint
            // and are not counted.
            if (block) {
                const int x = block->get_x(), y = block->get_y();
                // From tight to loose: the exact site, the 3 by 3 tiles around it, and the whole
                // row with any sub-location.
                const LOCKED kinds[] = {LOCKED::at(x, y, block->get_z()), LOCKED(x - 1, y - 1, x + 1, y + 1), LOCKED::at(ANY, y, ANY)};
                // The counter runs over the atoms that have a block, not just the constrained
                // ones. Counts 0, 4 and 8 take the exact site, the box and the row, and count 12
                // starts again with the exact site.
                if (constrained % 4 == 0) constrain(atom, locked(kinds[size_t(constrained / 4) % 3]));
                ++constrained;
            }
            // Cleared only after the block was read, so the second placement starts from nothing
            // and cannot pass by leaving atoms where they were.
            atom->set_location_index(-1);
        }
        // At least nine counted atoms means that count 8 was reached, so each of the three kinds
        // was used at least once.
        ASSERT_GT(constrained, 8);
        PLACER placer(device, atoms, {2, 20, 1.0});
        placer.set_region_of(regions());
        ASSERT_TRUE(placer.place()) << placer.problem();
        EXPECT_EQ(joined(placement_violations(*device, atoms, regions())), "");
    }
}

// The facade reads the constraints of the environment's design and posts why it cannot place.
TEST_F(FitterPlacerConstraints, FacadeHonoursTheDesignsConstraintsAndPostsWhyItCannotPlace) {
    struct TEST_FACADE : CMP_FACADE {} cmp;
    cmp.set_device_family(DEV_FAMILY_OBDANA);
    cmp.set_atom_netlist(&netlist);
    FITCC_ENV env(&cmp, 0, nullptr);
    // The facade is given neither the environment nor the design, so it has to find them itself.
    FMAIN_VPR20K_FACADE facade;
    const FMAIN_LOCATION_CONSTRAINT exact = locked(LOCKED::at(cell->get_x(), cell->get_y(), cell->get_z()));
    env.get_design()->add_atom_location_constraint(a->get_id(), exact, USER);
    ASSERT_TRUE(facade.run_vpr(true));
    EXPECT_EQ(a->get_location_index(), int32_t(cell->get_gid()));

    // Clears what the first run may have posted, so that the count of one below belongs to the
    // failing run.
    msg_get_default_report()->clear();
    // Atom a still has its constraint to the same site from above, so this one makes two atoms for
    // one place.
    env.get_design()->add_atom_location_constraint(b->get_id(), exact, USER);
    EXPECT_FALSE(facade.run_vpr(true));
    const std::vector<MSG_RECORD> posted = msg_get_default_report()->records();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].severity, MSG_SEVERITY::ERROR);
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // message begins.
    EXPECT_EQ(posted[0].text.rfind("Cannot place the design: 'b' and 'a' are among 2 atoms constrained to", 0), 0u) << posted[0].text;
}

TEST_F(FitterPlacerConstraints, DesignDropsSoftLockedConstraintsAsAsked) {
    const FMAIN_CONSTRAINT_SOURCE compiler = FMAIN_CONSTRAINT_SOURCE_COMPILER_PLACED_REGION;
    struct CASE {
        bool softlocked;
        FMAIN_CONSTRAINT_SOURCE source;
        bool keep_user;
        bool kept;
    };
    // A constraint that is not soft-locked stays whatever its source. A soft-locked one survives
    // only when it came from the user and the caller asks to keep those.
    const CASE cases[] = {
        {false, USER, false, true},      {false, compiler, false, true}, {true, compiler, false, false},
        {true, compiler, true, false},   {true, USER, false, false},     {true, USER, true, true},
    };
    for (const CASE& c : cases) {
        FITCC_DESIGN fresh;
        FMAIN_LOCATION_CONSTRAINT constraint(LOCKED(1, 1, 2, 2), c.source);
        // The flag is set before the constraint is handed over, so the design receives it already
        // marked.
        constraint.set_softlocked(c.softlocked);
        fresh.add_atom_location_constraint(a->get_id(), constraint, c.source);
        fresh.destroy_all_softlocked_constraints(c.keep_user);
        EXPECT_EQ(fresh.get_atom_location_constraint(a->get_id()).is_empty(), !c.kept)
            << "soft " << c.softlocked << ", source " << c.source << ", keep user " << c.keep_user;
    }
}

TEST_F(FitterPlacerConstraints, DesignCopiesAConstraintUnlessTheCopyFails) {
    const FMAIN_LOCATION_CONSTRAINT box = locked(LOCKED(1, 2, 3, 4));
    design->add_atom_location_constraint(a->get_id(), box, USER);
    EXPECT_TRUE(design->copy_atom_location_constraints(a, b, false, false));
    EXPECT_EQ(design->get_atom_location_constraint(b->get_id()), box);
    // A source without a constraint leaves the target's own.
    EXPECT_TRUE(design->copy_atom_location_constraints(r, b, false, false));
    EXPECT_EQ(design->get_atom_location_constraint(b->get_id()), box);
    // Atom a does have a constraint, so the false result comes from the scripted failure, and r
    // must be left without a partial copy.
    journal_script_failure("FITCC_DESIGN::copy_atom_location_constraints");
    EXPECT_FALSE(design->copy_atom_location_constraints(a, r, false, false));
    EXPECT_TRUE(design->get_atom_location_constraint(r->get_id()).is_empty());
}

// Locked locations are kept one per source; the first is the box the placer honours, and the
// design answers the pre- or post-fit query with the whole constraint.
TEST_F(FitterPlacerConstraints, ConstraintKeepsOneLockedLocationPerSource) {
    // The numbers just have to differ; the test gives them no other meaning.
    const auto source = [](int value) { return FMAIN_CONSTRAINT_SOURCE(value); };
    // Starts with a region and no locked location, so it is not empty yet has no box.
    FMAIN_LOCATION_CONSTRAINT constraint = in_region(3);
    EXPECT_FALSE(constraint.has_box());
    EXPECT_FALSE(constraint.has_locked_constraint(source(9)));
    EXPECT_FALSE(constraint.get_locked_constraint(source(9)).has_constraint()) << "a missing source is unconstrained";

    constraint.add_locked_constraint(source(7), LOCKED(1, 1, 4, 4));
    constraint.add_locked_constraint(source(9), LOCKED::at(2, 3, 5));
    // The replacement must keep source 7 in first place. Were it removed and added at the end, the
    // box would become source 9's exact site (2, 3, 5).
    constraint.add_locked_constraint(source(7), LOCKED(2, 2, 3, 3));  // replaces source 7's
    EXPECT_TRUE(constraint.has_box());
    EXPECT_EQ(constraint.get_locked(), LOCKED(2, 2, 3, 3)) << "the first source's location is the box";
    EXPECT_TRUE(constraint.get_locked_constraint(source(9)).is_specified_exactly());
    EXPECT_EQ(constraint.get_locked_constraint(source(7)), LOCKED(2, 2, 3, 3));
    // Adding locked locations leaves the region id in place, so one constraint can carry both.
    EXPECT_EQ(constraint.get_region_id(), 3);

    design->add_atom_location_constraint(a->get_id(), constraint, USER);
    EXPECT_EQ(design->get_pre_or_post_fit_location_constraint(a->get_id()), constraint);
    EXPECT_TRUE(design->get_pre_or_post_fit_location_constraint(b->get_id()).is_empty());
}

}  // namespace
