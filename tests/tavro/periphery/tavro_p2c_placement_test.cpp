// Core register placement from solution chains: the families' LAB-output and LEIM tables, the
// location check, what a placed register carries, and the block-connectivity port names.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "ddb/ddb_dygr.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace p2c_placement_test {
namespace {

// One LAB tile: routing elements 0 to 135 are the LAB routing block's sub-locations (LEIMs, then
// outputs), and sub-locations 0 to 59 of the tile hold registers.
constexpr uint32_t LAB_ELEMENTS = 136;
// Lies above the die's elements 0 to 135, so in a test chain this value cannot be mistaken for a
// LEIM or a LAB output.
constexpr int DESTINATION = 1000;  // the transfer's destination, a key of the register table

// Element type and block type have to be listed in described as well as used. The register blocks
// get an empty port list, since these tests reach a register by its sub-location and not through a
// block port.
TAVRO_TEST_DIE lab_die() {
    TAVRO_TEST_DIE die;
    die.elements.assign(LAB_ELEMENTS, DEV_ELEMENT_LAB_RE);
    die.described = {DEV_ELEMENT_LAB_RE, DEV_ELEMENT_FF};
    for (int z = 0; z < 60; ++z) die.blocks.push_back({DEV_ELEMENT_FF, z, {}});
    return die;
}

// A context on the LAB die of a family, with one unplaced register behind DESTINATION.
struct PLACEMENT {
    // The run comes first in the initializer list because the register and the context are both
    // made from it. Entering the register under DESTINATION is what lets the place methods find it
    // from a chain; a chain with another destination value ends in the atom_to_place error.
    explicit PLACEMENT(DEV_FAMILY_ENUM family) : run(lab_die(), family) {
        reg = run.add(CDB_ATOM_TYPE_FF, "r");
        context = run.context();
        context->port_to_core_ff().insert(DESTINATION, reg);
    }
    // The context is dropped while the run it was made from still exists. Declaring context after
    // run gives the same order, so keep both if members are moved.
    ~PLACEMENT() { context.reset(); }

    // One chain, root first.
    static TAVRO_P2C_FOREST chain(const std::vector<int>& values) {
        // With a single tree the first and the last root are the same node, so both are set by
        // hand from allocate_node. The list must not be empty, because front() is read unchecked.
        // For example, chain({94, 1000}) gives root 94 with the one child 1000.
        TAVRO_P2C_FOREST forest;
        int32_t node = forest.first_root = forest.last_root = forest.allocate_node(values.front());
        for (size_t k = 1; k < values.size(); ++k) node = forest.append_child(node, values[k]);
        return forest;
    }
    static DEV_GID site(int z) { return TAVRO_TRANSLATION_RUN::dygr_die()->get_place_info()->get_location_gid(0, 0, z); }
    // The register's sub-location, or nothing when unplaced.
    std::optional<int> placed_z() const {
        // A negative location index is how an unplaced register shows; it has to be tested before
        // the index is turned into a DEV_GID for the block lookup.
        if (reg->get_location_index() < 0) return std::nullopt;
        return TAVRO_TRANSLATION_RUN::dygr_die()->get_place_info()->get_place_block(DEV_GID(reg->get_location_index()))->get_z();
    }
    // A C2P chain runs from the LAB output at the root to the destination at the leaf. The forest
    // is local, so a test that must see whether the chain was erased has to build its own forest.
    // Returns the number of registers placed.
    int c2p(int lab_output, bool routed = true) {
        TAVRO_P2C_FOREST forest = chain({lab_output, DESTINATION});
        return context->place_c2p_core_registers(forest, unplaced, routed);
    }
    // A P2C chain is the other way round: the destination is the root and the LEIM the leaf, and
    // there is no list for refused registers.
    int p2c(int leim, bool routed = true) {
        TAVRO_P2C_FOREST forest = chain({DESTINATION, leim});
        return context->place_p2c_core_registers(forest, routed);
    }
    KSYM metadata(const char* key, KSYM_NAMESPACE_ENUM ns) const {
        return A2C_INTERFACE::get_instance()->get_atom_metadata(reg, KSYM::use(ns, key));
    }
    // Reads the data input for P2C and the register output for C2P, and joins several mapped names
    // with commas. A terminal without a mapping yields an empty string, which the expectations use
    // for "not mapped".
    std::string mapping(bool input) const {
        const std::vector<KSYM> names = input ? A2C_INTERFACE::get_instance()->get_atom_mapping(reg->get_input_term_by_type(DB_PORT_D))
                                              : A2C_INTERFACE::get_instance()->get_atom_mapping(reg->get_output_term_by_type(DB_OPORT_REGOUT));
        std::string text;
        for (KSYM name : names) text += (text.empty() ? "" : ",") + std::string(name.cname());
        return text;
    }
    unsigned status(bool p2c) const {
        // The tables are keyed by instance name, here the "r" given in the constructor. 99 stands
        // for a register without an entry; it differs from the statuses 1 (placed) and 2 (placed
        // and routed) expected below.
        const auto& table = p2c ? context->p2c_status() : context->c2p_status();
        return table.contains("r") ? table.at("r") : 99u;
    }

    TAVRO_P2C_RUN run;
    CDB_ATOM_NODE* reg = nullptr;
    std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context;
    // Filled by the C2P placement with registers whose location was refused; it stays empty when
    // the register is placed.
    std::vector<CDB_ATOM_NODE*> unplaced;
};

struct TavroP2cPlacement : testing::Test {
    void SetUp() override {
        // Option values and journal entries are global, so leftovers of an earlier test are
        // cleared before a run is built.
        cfg_clear_values();
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

TEST_F(TavroP2cPlacement, LabOutputsGiveTheRegisterSubLocationPerFamily) {
    // The cases sit on the edges of the windows: Pelkor takes 90 to 129 and refuses 89 and 130,
    // Obdana starts one lower at 89, Halvik at 94. The position in the window selects the
    // sub-location through a table with gaps, so Pelkor's 90, 91 and 92 give 1, 2 and 4, and the
    // last index gives 59.
    const struct {
        DEV_FAMILY_ENUM family;
        int index;
        int z;  // -1: outside the family's window
    } cases[] = {
        {DEV_FAMILY_PELKOR, 90, 1},  {DEV_FAMILY_PELKOR, 91, 2},  {DEV_FAMILY_PELKOR, 92, 4}, {DEV_FAMILY_PELKOR, 129, 59},
        {DEV_FAMILY_PELKOR, 89, -1}, {DEV_FAMILY_PELKOR, 130, -1}, {DEV_FAMILY_OBDANA, 89, 1}, {DEV_FAMILY_OBDANA, 128, 59},
        {DEV_FAMILY_HALVIK, 94, 1},  {DEV_FAMILY_HALVIK, 93, -1},
    };
    for (const auto& c : cases) {
        // A new run per case, because a register placed by one case would otherwise still be
        // placed in the next, and the family is fixed at construction.
        PLACEMENT p(c.family);
        const std::string label = std::to_string(c.family) + " index " + std::to_string(c.index);
        if (c.z == -1) {
            EXPECT_INTERNAL_ERROR(p.c2p(c.index), "index >= offset && index < (offset + NUM_SUBLOCS)");
            continue;
        }
        EXPECT_EQ(p.c2p(c.index), 1) << label;
        EXPECT_EQ(p.placed_z(), c.z) << label;
        EXPECT_EQ(p.reg->get_location_element(), uint32_t(DEV_ELEMENT_FF)) << label;
        // c2p() routes by default, hence status 2 and not 1.
        EXPECT_EQ(p.status(false), 2u) << label;
    }
    // Index 94 is valid for Halvik, so the error here comes from the family and not from the
    // window check.
    PLACEMENT corvane(DEV_FAMILY_CORVANE);
    EXPECT_INTERNAL_ERROR(corvane.c2p(94), "Unsupported family");
}

TEST_F(TavroP2cPlacement, LeimsGiveTheRegisterAndTheWireLutPerFamily) {
    // The same LEIM number means different things per family: 72 leads to sub-location 56 on
    // Halvik but 55 on Pelkor. Two LEIMs can differ in the wire LUT flag too, as Halvik's 75
    // (disabled) and 72 (left on).
    const struct {
        DEV_FAMILY_ENUM family;
        int leim;
        int z;  // -1: no register for this LEIM
        bool wire_lut_disabled;
    } cases[] = {
        {DEV_FAMILY_HALVIK, 75, 55, true},  {DEV_FAMILY_HALVIK, 76, 58, true},   {DEV_FAMILY_HALVIK, 72, 56, false},
        {DEV_FAMILY_HALVIK, 79, 59, false}, {DEV_FAMILY_OBDANA, 11, 7, true},    {DEV_FAMILY_PELKOR, 72, 55, false},
        {DEV_FAMILY_PELKOR, 73, 56, true},  {DEV_FAMILY_PELKOR, 78, 58, true},   {DEV_FAMILY_PELKOR, 79, 59, false},
        {DEV_FAMILY_HALVIK, 80, -1, false}, {DEV_FAMILY_HALVIK, 1, -1, false},   {DEV_FAMILY_PELKOR, 3, -1, false},
        {DEV_FAMILY_CORVANE, 0, -1, false},
    };
    for (const auto& c : cases) {
        PLACEMENT p(c.family);
        const std::string label = std::to_string(c.family) + " LEIM " + std::to_string(c.leim);
        if (c.z == -1) {
            // Unlike the C2P direction, an unsupported family has no error of its own here:
            // Corvane ends in the same missing sub-location check as an unusable LEIM.
            EXPECT_INTERNAL_ERROR(p.context->get_p2c_ff_location(c.leim), "subloc != -1");
            continue;
        }
        // The lookup returns the wire LUT flag together with the global id of the site, not its
        // sub-location, so the expected z is converted through site(). Nothing is placed by this
        // call.
        EXPECT_EQ(p.context->get_p2c_ff_location(c.leim), std::make_pair(c.wire_lut_disabled, unsigned(PLACEMENT::site(c.z)))) << label;
    }
}

TEST_F(TavroP2cPlacement, APlacedRegisterIsLockedBlockedAndMappedWhenRouted) {
    const KSYM locked = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED");
    // Separates what placement alone does from what routing adds. The lock, the blocked tile and a
    // status come in both modes; the port mapping and the wire LUT setting need routed to be true.
    // Pelkor's C2P register gets no output mapping even when routed.
    const struct {
        const char* name;
        DEV_FAMILY_ENUM family;
        bool p2c;
        int element;
        bool routed;
        std::string mapping;  // of the data input (P2C) or the output (C2P)
        const char* wire_lut;
        unsigned status;
    } cases[] = {
        // By the die's names LEIM 75 is LEIMA[9] and LEIM 72 LEIME[9]; LEIM 75's register takes the wire LUT off.
        {"P2C routed", DEV_FAMILY_HALVIK, true, 75, true, "leima", "WIRELUT_DISABLE", 2},
        {"P2C routed, wire LUT on", DEV_FAMILY_HALVIK, true, 72, true, "leime", "WIRELUT_ENABLE", 2},
        {"P2C placed only", DEV_FAMILY_HALVIK, true, 75, false, "", "", 1},
        {"C2P routed, family 50", DEV_FAMILY_HALVIK, false, 107, true, "b0leout[1]", "", 2},
        {"C2P routed, family 52", DEV_FAMILY_PELKOR, false, 107, true, "", "", 2},
        {"C2P placed only", DEV_FAMILY_HALVIK, false, 107, false, "", "", 1},
    };
    for (const auto& c : cases) {
        PLACEMENT p(c.family);
        EXPECT_EQ(c.p2c ? p.p2c(c.element, c.routed) : p.c2p(c.element, c.routed), 1) << c.name;
        // The lock value is compared as a symbol, so it must be made in the metadata namespace it
        // is read from. USE_WIRELUT below lives in the name namespace instead.
        EXPECT_EQ(p.metadata("LOCATION_LOCK", KSYM_NAMESPACE_ATOM_METADATA), locked) << c.name;
        EXPECT_EQ(p.mapping(c.p2c), c.mapping) << c.name;
        EXPECT_STREQ(p.metadata("USE_WIRELUT", KSYM_NAMESPACE_NAME).cname(), c.wire_lut) << c.name;
        EXPECT_EQ(p.status(c.p2c), c.status) << c.name;
        // The flag is expected when either the port mapping or the wire LUT setting was written;
        // *c.wire_lut is the first character, zero for an empty string. A routed Pelkor C2P case
        // writes neither, so the flag stays false there.
        EXPECT_EQ(p.context->a2c_mapping_changed(), !c.mapping.empty() || *c.wire_lut) << c.name;
        const auto& blocked = p.context->blocked_locations();
        // An assertion that stops the test, because at() on the next line needs the tile's entry
        // to exist.
        ASSERT_TRUE(blocked.contains({0, 0})) << c.name;
        EXPECT_EQ(blocked.at({0, 0}), std::vector<CDB_ATOM_NODE*>{p.reg}) << c.name;
    }
}

TEST_F(TavroP2cPlacement, ARefusedLocationErasesTheChainUnlessTheExactConstraintNamesIt) {
    // Four combinations are run. The sites follow the tables tested above: on Halvik LEIM 75 leads
    // to sub-location 55 and LAB output 94 to sub-location 1.
    for (const bool p2c : {true, false}) {
        for (const bool exact : {false, true}) {
            PLACEMENT p(DEV_FAMILY_HALVIK);
            // Another register holds the site, so the location constraints refuse it.
            const int z = p2c ? 55 : 1;
            // The occupant is placed by writing its element and index directly, without going
            // through the placement under test.
            CDB_ATOM_NODE* other = p.run.add(CDB_ATOM_TYPE_FF, "other");
            other->set_location_element(DEV_ELEMENT_FF);
            other->set_location_index(int32_t(PLACEMENT::site(z)));
            // A locked constraint on exactly this tile and sub-location overrides the refusal, so
            // the register is placed although the site is already held.
            if (exact)
                p.run.fixture.env->get_design()->add_atom_location_constraint(
                    p.reg->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(0, 0, 0, 0, z), FMAIN_CONSTRAINT_SOURCE_LOCKED),
                    FMAIN_CONSTRAINT_SOURCE_LOCKED);
            // Kept in a local variable, because the place methods change the forest they are given
            // and the checks below read it afterwards.
            TAVRO_P2C_FOREST forest = p2c ? PLACEMENT::chain({DESTINATION, 75}) : PLACEMENT::chain({94, DESTINATION});
            const int placed = p2c ? p.context->place_p2c_core_registers(forest, true)
                                   : p.context->place_c2p_core_registers(forest, p.unplaced, true);
            const std::string label = std::string(p2c ? "P2C" : "C2P") + (exact ? " exact" : "");
            EXPECT_EQ(placed, exact ? 1 : 0) << label;
            // A refused chain leaves the forest without a root and without live nodes; an accepted
            // one keeps its two nodes, destination and LAB element.
            EXPECT_EQ(forest.first_root == -1, !exact) << label;
            EXPECT_EQ(forest.live_node_count(), exact ? 2u : 0u) << label;
            EXPECT_EQ(p.placed_z(), exact ? std::optional<int>(z) : std::nullopt) << label;
            // Only a refused C2P register is handed back in the list. A refused P2C register shows
            // just by the count 0 and the missing status.
            EXPECT_EQ(p.unplaced, !p2c && !exact ? std::vector<CDB_ATOM_NODE*>{p.reg} : std::vector<CDB_ATOM_NODE*>{}) << label;
            EXPECT_EQ(p.status(p2c), exact ? 2u : 99u) << label;
        }
    }
}

TEST_F(TavroP2cPlacement, MalformedChainsAndMissingRegistersAreInternalErrors) {
    PLACEMENT p(DEV_FAMILY_HALVIK);
    TAVRO_P2C_FOREST fork = PLACEMENT::chain({DESTINATION, 75});
    // Gives the root a second child, so the forest is no longer a chain and the walk to the leaf
    // must stop.
    fork.append_child(fork.first_root, 72);
    EXPECT_INTERNAL_ERROR(p.context->place_p2c_core_registers(fork, true), "network.get_num_children(leaf_id) == 1");
    // 75 and, below, 94 are valid Halvik elements; the destination 7 has no entry in the register
    // table, so the lookup is what fails.
    TAVRO_P2C_FOREST stranger = PLACEMENT::chain({7, 75});
    EXPECT_INTERNAL_ERROR(p.context->place_p2c_core_registers(stranger, true), "atom_to_place");
    TAVRO_P2C_FOREST c2p_stranger = PLACEMENT::chain({94, 7});
    EXPECT_INTERNAL_ERROR(p.context->place_c2p_core_registers(c2p_stranger, p.unplaced, true), "atom_to_place");
}

TEST_F(TavroP2cPlacement, BlockConnectivityPortNames) {
    // The number in brackets picks the port, and a T or B before it is accepted. 19 is the last
    // valid number. A number that is too large, negative, absent or not numeric ends in the same
    // range error.
    const struct {
        const char* labout;
        const char* port;  // null: the internal error "num < 20"
    } labouts[] = {
        {"LABOUTT[0]", "b0leout[0]"}, {"LABOUT[13]", "b0leout[1]"}, {"LABOUTB[6]", "b1leout[0]"}, {"LABOUT[19]", "b1leout[1]"},
        {"LABOUT[20]", nullptr},      {"LABOUT[-3]", nullptr},      {"LABOUT", nullptr},          {"LABOUT[x]", nullptr},
    };
    for (const auto& c : labouts) {
        if (c.port) {
            EXPECT_EQ(get_c2p_bcm_port_name(c.labout), c.port) << c.labout;
        } else {
            EXPECT_INTERNAL_ERROR(get_c2p_bcm_port_name(c.labout), "num < 20");
        }
    }
    // The name is checked for LABOUT before its number counts: 2 would be in range.
    EXPECT_INTERNAL_ERROR(get_c2p_bcm_port_name("LEIMA[2]"), "labout.find(\"LABOUT\") != std::string::npos");

    const char* unsupported = "The given leim is not supported in P2C, only leim{a, b, e, f, e0, e1, f0, f1} are supported";
    // Pelkor tells E0 from E1 and F0 from F1 and its names end in an underscore; the other two
    // families use the plain letter. LEIMA is therefore valid on Obdana but refused on Pelkor.
    const struct {
        DEV_FAMILY_ENUM family;
        const char* leim;
        const char* port;  // null: unsupported
    } leims[] = {
        {DEV_FAMILY_PELKOR, "LEIME0[3]", "leime0_"}, {DEV_FAMILY_PELKOR, "LEIME1[3]", "leime1_"},
        {DEV_FAMILY_PELKOR, "LEIMF0[0]", "leimf0_"}, {DEV_FAMILY_PELKOR, "LEIMF1[9]", "leimf1_"},
        {DEV_FAMILY_PELKOR, "LEIMA[1]", nullptr},    {DEV_FAMILY_HALVIK, "LEIME[4]", "leime"},
        {DEV_FAMILY_HALVIK, "LEIMF[4]", "leimf"},    {DEV_FAMILY_OBDANA, "LEIMA[0]", "leima"},
        {DEV_FAMILY_OBDANA, "LEIMB[2]", "leimb"},    {DEV_FAMILY_HALVIK, "LEIMC[2]", nullptr},
    };
    for (const auto& c : leims) {
        PLACEMENT p(c.family);
        if (c.port) {
            EXPECT_EQ(p.context->get_p2c_bcm_port_name(c.leim), c.port) << c.leim;
        } else {
            EXPECT_INTERNAL_ERROR(p.context->get_p2c_bcm_port_name(c.leim), unsupported);
        }
    }
    PLACEMENT corvane(DEV_FAMILY_CORVANE);
    // LEIME is a supported name on Halvik, so the family alone causes this error.
    EXPECT_INTERNAL_ERROR(corvane.context->get_p2c_bcm_port_name("LEIME[0]"), "P2C/C2P Unsupported families");
}

}  // namespace
}  // namespace p2c_placement_test
