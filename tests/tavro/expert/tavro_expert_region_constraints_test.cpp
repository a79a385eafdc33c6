// Location constraints to the compiler-placed regions that a partitioner run recorded.
#include "db/db_cdb_atom_factory.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fmain/fitter_lregion.h"
#include "partitioner/tavro_partitioner_regions.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <bit>
#include <cfloat>
#include <optional>

namespace {

constexpr FMAIN_CONSTRAINT_SOURCE USER = FMAIN_CONSTRAINT_SOURCE_USER;

// The placement travels as raw float bits in one 64-bit parameter, x in the upper 32 bits and y in
// the lower 32, so a marker such as FLT_MAX arrives unchanged. Z has a parameter of its own and
// stays 0.
void set_eplace(CDB_ATOM_NODE* atom, float x, float y) {
    atom->set_parameter(CDB_EPLACE_XY_PARAMETER, uint64_t(std::bit_cast<uint32_t>(x)) << 32 | std::bit_cast<uint32_t>(y));
    atom->set_parameter(CDB_EPLACE_Z_PARAMETER, 0);
}

struct TavroRegionConstraints : testing::Test {
    TEST_CMP_FACADE facade;
    // After the leading 0 come x0, y0, x1, y1 and then the kind. The first two boxes overlap for x
    // from 3 to 4 and y from 0 to 4, which the corner case needs; the third stands apart at 20 to
    // 29.
    const std::vector<CDB_ATOM_REGION> regions = {{0, 0, 0, 4, 4, 2}, {0, 3, 0, 9, 4, 2}, {0, 20, 20, 29, 29, 2}};

    void SetUp() override {
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        // Region 5 starts at (22, 21), inside the third compiler-placed region. Region 6 meets the
        // first one only with its second box, (1, 1) to (2, 2). Region 8 holds no box, and 9 is
        // left unset for the unknown case.
        LREGION::MANAGER::get()->set_region(5, LREGION::REGION({{{22, 21}, {23, 23}}, {{40, 0}, {40, 0}}}));
        LREGION::MANAGER::get()->set_region(6, LREGION::REGION({{{6, 6}, {8, 8}}, {{1, 1}, {2, 2}}}));
        LREGION::MANAGER::get()->set_region(8, LREGION::REGION());
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    static FITCC_DESIGN* design() { return TAVRO_EXPERT::get()->get_design(); }
    CDB_ATOM_NODE* add_atom(CDB_ATOM_TYPE type, CDB_ATOM_NETLIST* netlist = nullptr) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        (netlist ? netlist : &facade.netlist)->add_node(atom);
        return atom;
    }
    // Builds the constraint expected for regions[index]. The source matters too, since the test
    // counts the expected additions by it.
    FMAIN_LOCATION_CONSTRAINT to_region(size_t index) const {
        const CDB_ATOM_REGION& r = regions[index];
        return FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(r.x0, r.y0, r.x1, r.y1),
                                         FMAIN_CONSTRAINT_SOURCE_COMPILER_PLACED_REGION);
    }
};

TEST_F(TavroRegionConstraints, UnplacedCoreAtomsInARegionAreConstrainedToIt) {
    struct CASE {
        const char* name;
        CDB_ATOM_TYPE type;
        std::optional<std::pair<float, float>> eplace;
        int32_t location_index;
        int32_t zorvel_region;          // -1: none
        std::optional<size_t> region;   // the region it is constrained to; none: left alone
    };
    // The Zorvel rows all have their early placement at (2, 3), in the first region. Region 5
    // still leads to the third region, so the Zorvel region outranks the early placement, and with
    // 8 or 9 the early placement is no fallback.
    const CASE cases[] = {
        {"inside", CDB_ATOM_TYPE_LCELL_COMB, {{2.5f, 3.0f}}, -1, -1, 0},
        {"on the corner of two regions: the first wins", CDB_ATOM_TYPE_LCELL_COMB, {{4.0f, 4.0f}}, -1, -1, 0},
        {"in the second region only", CDB_ATOM_TYPE_LCELL_COMB, {{7.0f, 1.0f}}, -1, -1, 1},
        {"upper-right corner", CDB_ATOM_TYPE_FF, {{29.0f, 29.0f}}, -1, -1, 2},
        {"outside every region", CDB_ATOM_TYPE_LCELL_COMB, {{12.0f, 12.0f}}, -1, -1, std::nullopt},
        {"already placed", CDB_ATOM_TYPE_LCELL_COMB, {{2.0f, 3.0f}}, 7, -1, std::nullopt},
        {"periphery atom", CDB_ATOM_TYPE_IO_IBUF, {{2.0f, 3.0f}}, -1, -1, std::nullopt},
        {"no early placement", CDB_ATOM_TYPE_LCELL_COMB, std::nullopt, -1, -1, std::nullopt},
        {"early placement unplaced", CDB_ATOM_TYPE_LCELL_COMB, {{FLT_MAX, FLT_MAX}}, -1, -1, std::nullopt},
        {"Zorvel region meets the region", CDB_ATOM_TYPE_LCELL_COMB, {{2.0f, 3.0f}}, -1, 6, 0},
        {"Zorvel region elsewhere: the region of its first corner", CDB_ATOM_TYPE_LCELL_COMB, {{2.0f, 3.0f}}, -1, 5, 2},
        {"Zorvel region without a box", CDB_ATOM_TYPE_LCELL_COMB, {{2.0f, 3.0f}}, -1, 8, std::nullopt},
        {"Zorvel region unknown", CDB_ATOM_TYPE_LCELL_COMB, {{2.0f, 3.0f}}, -1, 9, std::nullopt},
    };
    std::vector<std::pair<CDB_ATOM_NODE*, FMAIN_LOCATION_CONSTRAINT>> expected;
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* atom = add_atom(c.type);
        atom->set_instance_name(c.name);
        if (c.eplace) set_eplace(atom, c.eplace->first, c.eplace->second);
        atom->set_location_index(c.location_index);
        // Stays at the default, unconstrained, unless the row has a Zorvel region. A row that
        // names no expected region must end with exactly this value.
        FMAIN_LOCATION_CONSTRAINT before;
        if (c.zorvel_region != -1) {
            before = FMAIN_LOCATION_CONSTRAINT::in_zorvel_region(c.zorvel_region, USER);
            design()->add_atom_location_constraint(atom->get_id(), before, USER);
        }
        expected.emplace_back(atom, c.region ? to_region(*c.region) : before);
    }
    // This register and the atom in the unmodifiable netlist below both sit at (2, 3), inside the
    // first region, so their position alone would get them constrained.
    CDB_ATOM_NODE* zipi = add_atom(CDB_ATOM_TYPE_FF);
    zipi->add_setting(CDB_SETTING_REGISTER_ZIPI);
    set_eplace(zipi, 2.0f, 3.0f);
    expected.emplace_back(zipi, FMAIN_LOCATION_CONSTRAINT());
    CDB_ATOM_NETLIST* fixed = facade.netlist.create_owned_netlist("fixed");
    CDB_ATOM_NODE* inside_fixed = add_atom(CDB_ATOM_TYPE_LCELL_COMB, fixed);
    set_eplace(inside_fixed, 2.0f, 3.0f);
    cdb_create_blackbox(&facade.netlist, fixed, "fixed_box");
    fixed->set_modifiable(false);
    expected.emplace_back(inside_fixed, FMAIN_LOCATION_CONSTRAINT());
    for (const CDB_ATOM_REGION& region : regions) facade.netlist.add_compiler_placed_region(region);
    // Its box covers (12, 12), so the atom outside every region would be caught if this kind
    // counted.
    facade.netlist.add_compiler_placed_region({0, 0, 0, 50, 50, 1});  // another kind of region
    // Drops the entries left by the user constraints added above, which would otherwise be counted
    // as additions.
    journal_clear();

    EXPECT_TRUE(TAVRO_EXPERT::get()->constrain_to_compiler_placed_regions());
    size_t added = 0;
    for (const auto& [atom, constraint] : expected) {
        SCOPED_TRACE(atom->get_instance_name());
        EXPECT_EQ(design()->get_atom_location_constraint(atom->get_id()), constraint);
        // Six rows of the table name a region, so the sum comes to 6.
        added += constraint.get_source() == FMAIN_CONSTRAINT_SOURCE_COMPILER_PLACED_REGION;
    }
    const std::vector<JOURNAL_ENTRY> additions = journal_entries_starting_with("FITCC_DESIGN::add_atom_location_constraint");
    EXPECT_EQ(additions.size(), added);
    // The first addition must belong to the first atom created, so this checks the visiting order
    // as well as the box.
    EXPECT_EQ(additions.front().arguments, std::to_string(expected.front().first->get_id()) + ", (0, 0, 4, 4), 17");
    fixed->set_modifiable(true);
}

TEST_F(TavroRegionConstraints, WithoutCompilerPlacedRegionsNothingIsConstrained) {
    CDB_ATOM_NODE* atom = add_atom(CDB_ATOM_TYPE_LCELL_COMB);
    set_eplace(atom, 2.0f, 3.0f);
    // The box covers the atom at (2, 3), so only the kind of the region keeps the atom
    // unconstrained.
    facade.netlist.add_compiler_placed_region({0, 0, 0, 50, 50, 1});
    journal_clear();
    EXPECT_TRUE(TAVRO_EXPERT::get()->constrain_to_compiler_placed_regions());
    EXPECT_TRUE(journal_entries().empty());
    EXPECT_EQ(design()->get_atom_location_constraint(atom->get_id()), FMAIN_LOCATION_CONSTRAINT());
}

}  // namespace
