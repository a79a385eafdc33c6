// Port translation on a die built by hand: the single-continuation walks, the terminal-to-port
// mapping, the place-block look-up, the routing trees the pass writes and the family rules of run.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "ddb/ddb_dbcm.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_u2b2_cdb.h"
#include "periphery/tavro_port_translation.h"
#include "periphery/tavro_port_translation_texts.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_translation_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <list>
#include <utility>
#include <string>
#include <vector>

namespace {

constexpr DEV_ELEMENT_ENUM PORT = DEV_ELEMENT_PERIPH_PORT;
constexpr DEV_ELEMENT_ENUM CHAIN = DEV_ELEMENT_PERIPH_CHAIN;
constexpr DEV_ELEMENT_ENUM TEST_PORT = DEV_ELEMENT_PERIPH_TEST_PORT;
constexpr DEV_ELEMENT_ENUM WIRE = DEV_ELEMENT_WIRE_SHORT;
constexpr DYGR_GRAPH_TYPE P = DYGR_GRAPH_TYPE_PERIPHERY;
constexpr DYGR_GRAPH_TYPE CRF = DYGR_GRAPH_TYPE_CRF;

// The tests write nodes as enum values while the translation works on routing gids, so every
// expected value passes through this conversion.
unsigned gid(uint32_t node) { return TAVRO_ROUTING_FIXTURE::gid(node); }

// ---- Walks ------------------------------------------------------------------------------------

// Node ids of the walk die, one chain (or shape) per case.
enum WALK_NODE : uint32_t {
    W,                        // the CRF wire
    A0,                       // CRF at the first hop
    B0, B1, B2, B3,           // three dedicated hops, then CRF
    C0, C1, C2,               // fork without CRF
    D0, D1, D2, D3,           // fork beside a CRF edge
    E0, E1,                   // dead end
    // Only the first hop has a name; the others are written as F0 + 1 to F0 + 12.
    F0,                       // F0 .. F0 + 12: twelve hops
    // The explicit value keeps the twelve ids after F0 free. With a longer chain and this offset
    // unchanged, the last hops would share ids with the G nodes.
    G0 = F0 + 13, G1, G2,     // second continuation without edges of its own
    H0, HP, H1,               // a port neighbour
    I0, IT,                   // a test-port neighbour
    J0, J1, J2,               // a neighbour in the stop set
    WALK_NODES
};

TAVRO_TEST_DIE walk_die() {
    TAVRO_TEST_DIE die;
    // Every node starts as a chain element, and only the wire and the two ports are then changed,
    // so a new node in the enum needs no entry here unless it is something else.
    die.elements.assign(WALK_NODES, CHAIN);
    die.elements[W] = WIRE;
    die.elements[HP] = PORT;
    die.elements[IT] = TEST_PORT;
    die.described = {CHAIN, WIRE, PORT, TEST_PORT};
    // The type of the edge counts, not the node it leads to. C1 and C2 reach the wire W through
    // periphery edges, so C0 has no CRF edge near it and is a plain fork. The edge from W to B0 is
    // there for the walk against the signal, which needs a CRF fan-in at B0 to end on.
    die.edges = {{A0, W, CRF},  {W, B0, CRF},  {B0, B1, P},   {B1, B2, P},   {B2, B3, P},  {B3, W, CRF},
                 {C0, C1, P},   {C0, C2, P},   {C1, W, P},    {C2, W, P},    {D0, D1, P},  {D1, D2, P},
                 {D1, D3, P},   {D1, W, CRF},  {E0, E1, P},   {G0, G1, P},   {G0, G2, P},  {G1, W, CRF},
                 {H0, HP, P},   {H0, H1, P},   {H1, W, CRF},  {I0, IT, P},   {IT, W, CRF}, {J0, J1, P},
                 {J0, J2, P},   {J1, W, CRF},  {J2, W, CRF}};
    // Twelve edges join F0 to F0 + 12, and the CRF edge comes only after the last of them, farther
    // than a walk may go.
    for (uint32_t hop = 0; hop < 12; ++hop) die.edges.push_back({F0 + hop, F0 + hop + 1, P});
    die.edges.push_back({F0 + 12, W, CRF});
    return die;
}

std::vector<unsigned> gids(std::initializer_list<uint32_t> nodes) {
    std::vector<unsigned> out;
    for (uint32_t node : nodes) out.push_back(gid(node));
    return out;
}

struct TavroPortTranslation : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

TEST(TavroPortTranslationTexts, AreTheSystemsOwn) {
    namespace T = PORT_TRANSLATION_TEXT;
    namespace D = DANGLING_CLOCK_CLEANUP_TEXT;
    // Other tests in this directory compare output with these same constants, so a changed text
    // could pass them unnoticed. The literals here are therefore spelled out, and option names and
    // message formats have to match them to the letter, tabs included.
    const std::pair<const char*, const char*> texts[] = {
        {T::OPTION_VERBOSE, "tavro_verbose_port_translation"},
        {T::OPTION_IGNORE_TE_TEST_ATOMS, "port_translation_ignore_te_test_atoms"},
        {T::OPTION_BEFORE_PLACEMENT, "tavro_port_translation_before_placement"},
        {T::OPTION_DANGLING_VIRTUALS, "tavro_port_translation_dangling_virtuals"},
        {T::MODIFIER, "port_translation"},
        {T::FCD_ROUTER_BIN, "tavro_simple_fcd_router"},
        {T::NO_CHIP_DB_ENTRY, "m_chip_db_entry"},
        {T::NO_BUNDLE, "DBCM chip must be loaded before running delay annotation!"},
        {T::NO_DEVICE, "dev_device"},
        {T::NO_DIE_INFO, "di"},
        {T::NO_DYGR_DIE_INFO, "dy"},
        {T::NO_ROUTE_INFO, "ri"},
        {T::NO_PORT_MAP_INTERFACE, "portmap_iface"},
        {T::NO_DBCM_UTIL, "cut_dev_dygr_dcbm_util"},
        {T::NO_GID_VECTOR, "vec"},
        {T::NO_GID_POINTER, "gid_ptr"},
        {T::NO_PLACE_BLOCKS, "place_block_gids.size() > 0"},
        {T::NO_PLACE_BLOCK, "place_block"},
        {T::SECOND_PLACE_BLOCK, "place_block_gid == DEV_ILLEGAL_GLOBAL_ID"},
        {T::NO_MATCHING_PLACE_BLOCK, "place_block_gid != DEV_ILLEGAL_GLOBAL_ID"},
        {T::INVALID_INSTANCE, "instance_id != DBCM_TREE::INVALID"},
        {T::NO_PORT_GID, "port_re_gid != DEV_ILLEGAL_GLOBAL_ID"},
        {T::BEGINS, "Port translation begins"},
        {T::ENDS, "Port translation ends"},
        {T::TERM_MAPPING, "TERM %s of atom %i (%s) of type = %s has a ICD name of %s with gid=%u (mapping %d)"},
        {T::WALK_START, "* Now SISO walking"},
        {T::GID_LINE, "\t- %s:%s (GID %u)"},
        {T::TOO_MANY_HOPS, "\t\t- Too many hops (%d > max=%d). Aborting"},
        {T::NO_FAN, "\t\t- Aborted: node has no fan"},
        {T::CRF_AT_START,
         "\t\t- Aborted: node has fan-in with 1 or more CRF edges right at the very beginning (Port translation not required)"},
        {T::CRF_ENDED, "\t\t- Ended: node has fan-in with 1 or more CRF edges"},
        {T::FORKING, "\t\t- Aborted: node has fan-in with more than 1 non-CRF edge"},
        {D::OPTION_VERBOSE, "tavro_verbose_dangling_routing_cleanupaf"},
        {D::MODIFIER, "tavro_pk_dangling_clock_cleanup"},
        {D::PROCESSING, "Processing LPCLK CLKBUF atom: %d"},
    };
    for (const auto& [text, expected] : texts) EXPECT_STREQ(text, expected);
}

TEST_F(TavroPortTranslation, WalksFollowSingleDedicatedContinuationsUpToTheCrf) {
    std::vector<unsigned> twelve_hops;
    // Eleven nodes, F0 to F0 + 10, remain of the thirteen in the chain. The walk gives up at its
    // hop limit but keeps what it has gathered, whereas a fork or a dead end leaves the path
    // empty.
    for (uint32_t hop = 0; hop <= 10; ++hop) twelve_hops.push_back(gid(F0 + hop));
    const struct {
        const char* name;
        uint32_t start;
        // The G shape is walked under two families. For OBDANA, G2 has no edges of its own and
        // does not count, so the path goes on to G1; for CORVANE the same two neighbours are a
        // fork and the path is empty.
        DEV_FAMILY_ENUM family;
        // Empty keeps the default, which skips test ports; "off" lets the walk enter them. From I0
        // the default path is I0 alone, since its one neighbour is skipped, and with "off" it is
        // I0 and IT.
        const char* ignore_test_ports;  // port_translation_ignore_te_test_atoms
        // Nodes that the walk must treat as absent. J0 has two dedicated neighbours and would be a
        // fork, but with J2 in this set only J1 is left to follow.
        std::vector<uint32_t> stop;
        // The expected path begins with the start node and follows the walk. At D1 the CRF edge
        // ends the walk, so the two dedicated edges beside it are no fork, yet the path still
        // takes in D2, the first of them in the edge list. An empty list means that the walk found
        // no usable chain.
        std::vector<unsigned> path;
    } cases[] = {
        {"CRF edge at the first hop", A0, DEV_FAMILY_CORVANE, "", {}, gids({A0})},
        {"CRF edge after three hops", B0, DEV_FAMILY_CORVANE, "", {}, gids({B0, B1, B2, B3})},
        {"fork without CRF edge", C0, DEV_FAMILY_CORVANE, "", {}, {}},
        {"fork beside a CRF edge", D0, DEV_FAMILY_CORVANE, "", {}, gids({D0, D1, D2})},
        {"dead end", E0, DEV_FAMILY_CORVANE, "", {}, {}},
        {"twelve hops", F0, DEV_FAMILY_CORVANE, "", {}, twelve_hops},
        {"family 29: leaf neighbour is no fork", G0, DEV_FAMILY_OBDANA, "", {}, gids({G0, G1})},
        {"other family: leaf neighbour forks", G0, DEV_FAMILY_CORVANE, "", {}, {}},
        {"port neighbour skipped", H0, DEV_FAMILY_CORVANE, "", {}, gids({H0, H1})},
        {"test port skipped", I0, DEV_FAMILY_CORVANE, "", {}, gids({I0})},
        {"test port walked", I0, DEV_FAMILY_CORVANE, "off", {}, gids({I0, IT})},
        {"stop set skipped", J0, DEV_FAMILY_CORVANE, "", {J2}, gids({J0, J1})},
    };
    for (const auto& c : cases) {
        // The option is set before the run is built, and again for every case, so an "off" from
        // one case does not reach the next.
        cfg_set_value(PORT_TRANSLATION_TEXT::OPTION_IGNORE_TE_TEST_ATOMS, c.ignore_test_ports);
        TAVRO_TRANSLATION_RUN run(walk_die(), c.family);
        TAVRO_PORT_TRANSLATION::GID_SET stop;
        for (uint32_t node : c.stop) stop.insert(gid(node));
        std::vector<unsigned> path;
        // The two member pointers give the walk its direction. This table passes the fanout pair
        // and so follows the signal.
        run.translation().siso_walk(path, gid(c.start), stop, &DYGR_ROUTE_INFO::begin_fanout_gids,
                                    &DYGR_ROUTE_INFO::end_fanout_gids);
        EXPECT_EQ(path, c.path) << c.name;
        // The state is reset before the next case builds a die for another family.
        tavro_close_run_and_reset_state();
    }
}

TEST_F(TavroPortTranslation, PathsAreReturnedFarEndFirstAndEmptyOnAFork) {
    TAVRO_TRANSLATION_RUN run(walk_die());
    const TAVRO_PORT_TRANSLATION translation = run.translation();
    // The walk from B0 goes to B3, and the list comes back reversed, with the start node last. The
    // fan-in path from B3 obeys the same rule and so reads B0 to B3, in the order of the signal.
    // Code that builds a tree from either list has to allow for this difference.
    EXPECT_EQ(translation.get_siso_fanout_path(gid(B0)), (std::list<unsigned>{gid(B3), gid(B2), gid(B1), gid(B0)}));
    EXPECT_EQ(translation.get_siso_fanin_path(gid(B3)), (std::list<unsigned>{gid(B0), gid(B1), gid(B2), gid(B3)}));
    // An empty list is the only sign of a fork; even the start node is left out.
    EXPECT_TRUE(translation.get_siso_fanout_path(gid(C0)).empty());
}

TEST_F(TavroPortTranslation, VerboseWalkPrintsEachStepAndWhyItEnds) {
    cfg_set_value("debug_msg", "on");
    cfg_set_value(PORT_TRANSLATION_TEXT::OPTION_VERBOSE, "on");
    msg_clear_debug_lines();
    TAVRO_TRANSLATION_RUN run(walk_die());
    std::vector<unsigned> path;
    // C0 forks at once, so one short walk prints the opening line, the line for its node and the
    // reason for stopping.
    run.translation().siso_walk(path, gid(C0), {}, &DYGR_ROUTE_INFO::begin_fanout_gids, &DYGR_ROUTE_INFO::end_fanout_gids);
    const std::string text = debug_text();
    EXPECT_NE(text.find("* Now SISO walking"), std::string::npos);
    EXPECT_NE(text.find("(GID " + std::to_string(gid(C0)) + ")"), std::string::npos);
    EXPECT_NE(text.find(PORT_TRANSLATION_TEXT::FORKING), std::string::npos);
}

// ---- Mapping and place blocks -----------------------------------------------------------------

enum MAP_NODE : uint32_t { OUT_A, OUT_B, BIDIR, MAP_NODES };

TAVRO_TEST_DIE mapping_die() {
    TAVRO_TEST_DIE die;
    // The nodes are ports without edges, since these tests look up blocks and ports and walk
    // nowhere.
    die.elements.assign(MAP_NODES, PORT);
    die.described = {PORT};
    // The position in this list is the place-block gid that the tests expect. The name dout0
    // occurs on two blocks, so a port is found only through the block of the right instance.
    die.blocks = {
        {DEV_ELEMENT_UIB, 0, {{"dout0", BLC_PORT_TYPE_OUTPUT, OUT_A}, {"dio", BLC_PORT_TYPE_BIDIR, BIDIR}}},
        {DEV_ELEMENT_ESRAM, 1, {{"dout0", BLC_PORT_TYPE_OUTPUT, OUT_B}}},
        {DEV_ELEMENT_ESRAM, 1, {}},  // a second block at z = 1
    };
    return die;
}

struct MAPPED_ATOM {
    CDB_ATOM_NODE* atom;
    CDB_ATOM_OTERM* out;
};

MAPPED_ATOM add_block_atom(CDB_ATOM_NETLIST& netlist) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_UIB, true);
    atom->set_instance_name("block");
    netlist.add_node(atom);
    // The terminal is returned with its atom because port maps are stored per terminal, and the
    // caller adds them after this.
    return {atom, atom->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, 0)};
}

U2B2_PORT_MAP_STORE store(int instance, const char* port) {
    // The first field is a bit mask, so the map type is shifted into place. The port name is
    // stored as the value of its interned symbol, and an invalid instance goes through the cast to
    // unsigned as well.
    return {1u << U2B2_PORT_MAP_TYPE_PHYSICAL, static_cast<uint32_t>(instance), KSYM::use(KSYM(), port).value(), 0};
}

TEST_F(TavroPortTranslation, TerminalsMapToTheIcdPortsOfTheirInstancesPlaceBlocks) {
    TAVRO_TRANSLATION_RUN run(mapping_die());
    const DBCM_DEVICE* dbcm = DBCM_BUNDLE_SINGLETON::get_bundle()->get_device();
    const int uib = dbcm->get_instance_of_place_block(0);
    const int esram = dbcm->get_instance_of_place_block(1);
    const struct {
        const char* name;
        // The order of the stores is the order of the gids found: dout0 before dio gives OUT_A
        // before BIDIR.
        std::vector<U2B2_PORT_MAP_STORE> stores;
        std::vector<unsigned> gids;
        // An invalid instance is reported and its mapping skipped, while the gid found for the
        // mapping before it is kept.
        size_t reports;  // internal errors reported, the run going on
    } cases[] = {
        {"unmapped", {}, {}, 0},
        {"one mapping", {store(uib, "dout0")}, gids({OUT_A}), 0},
        {"two mappings", {store(uib, "dout0"), store(uib, "dio")}, gids({OUT_A, BIDIR}), 0},
        {"found with type 3 only", {store(uib, "dio")}, gids({BIDIR}), 0},
        {"invalid instance on the second mapping", {store(uib, "dout0"), store(DBCM_TREE::INVALID, "dout0")}, gids({OUT_A}), 1},
    };
    for (const auto& c : cases) {
        // A new atom for each case, because the port maps of earlier cases stay in the run and are
        // told apart by their terminal.
        const MAPPED_ATOM block = add_block_atom(run.fixture.netlist());
        for (const U2B2_PORT_MAP_STORE& s : c.stores) run.port_maps.add(CDB_ATOM_LOGICAL_PORT(block.out), s);
        // Reports pile up over the cases, so the count below is right only after clearing.
        MSG_INTERNAL_ERROR::clear_reports();
        std::vector<unsigned> found;
        // The search asks for an output port in every case. The bidirectional dio is found all the
        // same, so a name that is no output on the block is looked up as bidirectional too.
        run.translation().map_oterm_port_gids(block.out, BLC_PORT_TYPE_OUTPUT, found);
        EXPECT_EQ(found, c.gids) << c.name;
        const std::vector<MSG_INTERNAL_ERROR_ABORT> reports = MSG_INTERNAL_ERROR::reports();
        // Has to stop the test on a mismatch, because the next check reads reports[0].
        ASSERT_EQ(reports.size(), c.reports) << c.name;
        if (c.reports) {
            EXPECT_EQ(reports[0].condition, PORT_TRANSLATION_TEXT::INVALID_INSTANCE);
        }
    }
    const MAPPED_ATOM unknown_port = add_block_atom(run.fixture.netlist());
    // dio exists on the die, but on the UIB block and not on the ESRAM block of this instance. The
    // name must not be taken from another block, and unlike an invalid instance this ends the call
    // with an internal error.
    run.port_maps.add(CDB_ATOM_LOGICAL_PORT(unknown_port.out), store(esram, "dio"));
    std::vector<unsigned> found;
    EXPECT_INTERNAL_ERROR(run.translation().map_oterm_port_gids(unknown_port.out, BLC_PORT_TYPE_OUTPUT, found),
                          PORT_TRANSLATION_TEXT::NO_PORT_GID);
}

TEST_F(TavroPortTranslation, PlaceBlockIsTheFirstAtTheInstancesLocation) {
    TAVRO_TRANSLATION_RUN run(mapping_die());
    const DBCM_DEVICE* dbcm = DBCM_BUNDLE_SINGLETON::get_bundle()->get_device();
    const TAVRO_PORT_TRANSLATION translation = run.translation();

    MSG_INTERNAL_ERROR::clear_reports();
    EXPECT_EQ(translation.get_place_block_gid(dbcm->get_instance_of_place_block(0)), 0u);
    EXPECT_TRUE(MSG_INTERNAL_ERROR::reports().empty());
    // Blocks 1 and 2 share z = 1, so asking with the instance of block 2 gives gid 1. The second
    // match is reported and does not replace the first.
    EXPECT_EQ(translation.get_place_block_gid(dbcm->get_instance_of_place_block(2)), 1u) << "the first of two at z = 1";
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].condition, PORT_TRANSLATION_TEXT::SECOND_PLACE_BLOCK);

    // Instances count from 0, so the number of instances is the first id past the end and has no
    // place blocks to offer. The top-level instance below gets past that check and fails the later
    // one, as none of its place blocks matches.
    EXPECT_INTERNAL_ERROR(translation.get_place_block_gid(dbcm->get_num_instances()), PORT_TRANSLATION_TEXT::NO_PLACE_BLOCKS);
    EXPECT_INTERNAL_ERROR(translation.get_place_block_gid(dbcm->get_top_level_instance_at(0, 0)),
                          PORT_TRANSLATION_TEXT::NO_MATCHING_PLACE_BLOCK);
}

TEST_F(TavroPortTranslation, ConstructionNeedsTheChipBundle) {
    // The routing fixture is built directly, without the translation run the other tests use, so
    // no chip bundle is there when the constructor asks for it.
    TAVRO_ROUTING_FIXTURE fixture("KO804-6", mapping_die());
    EXPECT_INTERNAL_ERROR(TAVRO_PORT_TRANSLATION translation(fixture.env.get()), PORT_TRANSLATION_TEXT::NO_BUNDLE);
}

TEST_F(TavroPortTranslation, AtomsOfTheCoreAreNotTranslatable) {
    const struct {
        CDB_ATOM_TYPE type;
        bool zipi;
        // A flip-flop needs both this and the zipi setting to count as periphery. The four FF rows
        // go through all combinations, and only the one with both is translatable.
        bool io_register;  // on an I/O register site by default
        bool translatable;
    } cases[] = {
        {CDB_ATOM_TYPE_LCELL_COMB, false, false, false}, {CDB_ATOM_TYPE_FF, false, false, false},
        {CDB_ATOM_TYPE_FF, false, true, false},          {CDB_ATOM_TYPE_FF, true, false, false},
        {CDB_ATOM_TYPE_FF, true, true, true},            {CDB_ATOM_TYPE_LUTRAM, false, false, false},
        {CDB_ATOM_TYPE_RAM, false, false, false},        {CDB_ATOM_TYPE_MAC, false, false, false},
        {CDB_ATOM_TYPE_UIB, false, false, true},         {CDB_ATOM_TYPE_ESRAM, false, false, true},
        {CDB_ATOM_TYPE_IO_IBUF, false, false, true},
    };
    for (const auto& c : cases) {
        // The atom joins no netlist, so the test owns it and frees it after each row. The check is
        // static and needs neither a die nor a run.
        std::unique_ptr<CDB_ATOM_NODE> atom(CDB_ATOM_FACTORY::create_node(c.type, false));
        if (c.zipi) atom->add_setting(CDB_SETTING_REGISTER_ZIPI);
        if (c.io_register) atom->set_default_dev_element(DEV_ELEMENT_IO_IREG);
        EXPECT_EQ(TAVRO_PORT_TRANSLATION::is_translatable_atom(atom.get()), c.translatable)
            << c.type << (c.zipi ? " zipi" : "") << (c.io_register ? " I/O register" : "");
    }
}

}  // namespace
