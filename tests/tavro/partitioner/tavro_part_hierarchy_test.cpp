// The result hierarchy: the solver's grid boxes as device boxes, the FIT nodes each bucket takes,
// the one-bucket hierarchy of a run without a solve, and the cluster estimate over LABs of atoms.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom_factory.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

namespace {

using HIERARCHY = PARTITIONER::SOLVE::HIERARCHY;
using PART_BBOX = HIERARCHY::BBOX;

// Fixture on a single row of 16 cells, so a sector width of 4 gives a grid of 4 parts. A test adds
// its nodes and sets its options, calls build(), and only then solved(), which sizes its hierarchy
// from the part nodes.
struct TavroPartHierarchy : PART_TEST {
    PART_STATE s{16, 1};
    std::unique_ptr<PART_PROBE> part;
    std::unique_ptr<PARTITIONER::PROBLEM> problem;
    PARTITIONER::NETLIST unused;

    // The base SetUp clears the INI store, so it has to run before the options are set.
    void SetUp() override {
        PART_TEST::SetUp();
        cfg_set_value("tavro_part_load_spine_regions", "0");
        cfg_set_value("tavro_part_use_timing", "0");
        s.fill_cells({LCELL, LOGIC_MODULE});
    }
    // Replaces the partitioner and the problem, so a loop can change an option and call it again.
    // A null problem ends build() before it would be dereferenced.
    void build() {
        part = std::make_unique<PART_PROBE>(s.state);
        problem = part->build_problem_initial({});
        ASSERT_NE(problem, nullptr);
        part->build_netlist_nodes(*problem);
    }
    // A root over the whole grid holding every part node, and one child with the box and nodes.
    HIERARCHY solved(const PART_BBOX& child_box, const std::vector<int32_t>& child_nodes) const {
        // Buckets get ids in the order they are added: root 0, child 1. Nodes here are positions
        // in m_nodes, not FIT node ids, and boxes are {x low, x high, y low, y high} with the high
        // ends exclusive.
        HIERARCHY h;
        h.init(int32_t(part->m_nodes.size()), 0);
        const int32_t root = h.add_bucket(-1);
        h.get_bucket(root).set_bbox({0, problem->get_max_x(), 0, problem->get_max_y()});
        for (size_t i = 0; i < part->m_nodes.size(); ++i) h.add_node(root, int32_t(i));
        const int32_t child = h.add_bucket(root);
        h.get_bucket(child).set_bbox(child_box);
        for (int32_t node : child_nodes) h.add_node(child, node);
        return h;
    }
};

// With a divisor of 4 each grid column covers four device columns, so grid columns 2 to 4 become 2
// * 4 = 8 to 4 * 4 = 16. A box reaching past the 4-part grid, such as 3 to 9, or one with no
// width, comes back unscaled.
TEST_F(TavroPartHierarchy, GridBoxesBecomeDeviceBoxes) {
    const struct {
        const char* name;
        const char* x_divisor;
        PART_BBOX grid, device;
    } cases[] = {
        {"one-cell parts", "1", {2, 4, 0, 1}, {2, 4, 0, 1}},
        {"four-column sectors", "4", {2, 4, 0, 1}, {8, 16, 0, 1}},
        {"box off the grid is kept", "4", {3, 9, 0, 1}, {3, 9, 0, 1}},
        {"empty box is kept", "4", {2, 2, 0, 1}, {2, 2, 0, 1}},
    };
    s.add_node(LCELL);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cfg_set_value("tavro_part_sector_x_divisor", c.x_divisor);
        build();
        const HIERARCHY h = solved(c.grid, {});
        const auto converted = part->convert_hierarchy(unused, *problem, &h);
        ASSERT_NE(converted, nullptr);
        // Bucket 1 is the child, which carries the box of the case.
        EXPECT_EQ(converted->get_bucket(1).get_bbox(), c.device);
    }
}

// A null pointer and a hierarchy without buckets both give null, each with its own message. The
// mark limits the search to text printed after build().
TEST_F(TavroPartHierarchy, NoSolverHierarchyGivesNone) {
    build();
    const size_t mark = debug_text().size();
    const HIERARCHY no_buckets;
    EXPECT_EQ(part->convert_hierarchy(unused, *problem, nullptr), nullptr);
    EXPECT_EQ(part->convert_hierarchy(unused, *problem, &no_buckets), nullptr);
    EXPECT_NE(debug_text().find("FIT Hierarchy tree conversion NOT performed: no existing hierarchy", mark), std::string::npos);
    EXPECT_NE(debug_text().find("FIT Hierarchy tree conversion NOT performed: no buckets in old hierarchy", mark),
              std::string::npos);
}

// A LUT and a logic module in one part node each; with the non-zero filter only the LUT enters.
TEST_F(TavroPartHierarchy, TheNodeFilterDecidesWhichNodesEnter) {
    const uint32_t lut = s.add_node(LCELL), module = s.add_node(LOGIC_MODULE);
    for (const auto& [filter, expected] :
         {std::pair{"1", std::vector<int32_t>{int32_t(lut)}}, std::pair{"0", std::vector<int32_t>{int32_t(lut), int32_t(module)}}}) {
        SCOPED_TRACE(filter);
        cfg_set_value("tavro_part_use_nzero_occ", filter);
        build();
        // m_node_map turns a FIT node id into its part node, which is what the solver's buckets
        // hold; the converted buckets hold FIT node ids again.
        const HIERARCHY h = solved({0, 1, 0, 1}, {part->m_node_map[lut], part->m_node_map[module]});
        const auto converted = part->convert_hierarchy(unused, *problem, &h);
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(converted->get_bucket(0).get_nodes(), expected);
        EXPECT_EQ(converted->get_bucket(1).get_nodes(), expected);
        // The one-bucket hierarchy has to apply the same filter as the conversion.
        EXPECT_EQ(part->create_empty_hierarchy()->get_bucket(0).get_nodes(), expected);
    }
}

// A node that a global-net part node also holds enters once, through its own part node.
TEST_F(TavroPartHierarchy, AGlobalNetMemberEntersOnce) {
    const uint32_t lut = s.add_node(LCELL);
    build();
    auto global = std::make_unique<TAVRO_PART::PART_NODE>();
    global->kind = TAVRO_PART::PART_NODE_GLOBAL_NET;
    global->nodes = {lut};
    // The id equals the position the node is about to take in m_nodes, here 1 after the LUT's part
    // node 0.
    global->id = int(part->m_nodes.size());
    part->m_nodes.push_back(std::move(global));
    // Built after the push so that it covers both part nodes. The child holds both, and each leads
    // to the same LUT, yet the result lists it once.
    const HIERARCHY h = solved({0, 1, 0, 1}, {0, 1});
    const auto converted = part->convert_hierarchy(unused, *problem, &h);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->get_bucket(1).get_nodes(), (std::vector<int32_t>{int32_t(lut)}));
}

// A child whose nodes are not its parent's fails the check: reported, and the hierarchy returned.
TEST_F(TavroPartHierarchy, AFailedCheckIsReportedAndTheHierarchyReturned) {
    const uint32_t lut = s.add_node(LCELL);
    build();
    // Made by hand because solved() would put every node in the root; here the root stays empty
    // while its child holds the LUT.
    HIERARCHY h;
    h.init(1, 0);
    h.get_bucket(h.add_bucket(-1)).set_bbox({0, 16, 0, 1});
    const int32_t child = h.add_bucket(0);
    h.get_bucket(child).set_bbox({0, 1, 0, 1});
    h.add_node(child, part->m_node_map[lut]);
    // Cleared before the call so that the one report counted below comes from it, and again at the
    // end so that it does not reach a later test.
    MSG_INTERNAL_ERROR::clear_reports();
    const auto converted = part->convert_hierarchy(unused, *problem, &h);
    ASSERT_NE(converted, nullptr);
    const auto reports = MSG_INTERNAL_ERROR::reports();
    ASSERT_EQ(reports.size(), 1u);
    // This is the text of the checked expression, so rewording that check in the partitioner
    // changes what is expected here.
    EXPECT_EQ(reports[0].condition, "fit_hier->sanity( fit_nodes )");
    MSG_INTERNAL_ERROR::clear_reports();
}

// RAM, MAC and logic module nodes add nothing to the estimate, and neither does a LUT when there
// is no atom netlist to look it up in.
TEST_F(TavroPartHierarchy, ClusterEstimateWithoutLogicCellsIsZero) {
    const uint32_t ram = s.add_node(RAM), mac = s.add_node(MAC), module = s.add_node(LOGIC_MODULE);
    const uint32_t lut = s.add_node(LCELL);
    build();
    part->m_atoms = nullptr;
    EXPECT_EQ(part->estimate_num_clusters(std::vector<uint32_t>{ram, mac, module}), 0);
    EXPECT_EQ(part->estimate_num_clusters(std::vector<uint32_t>{lut}), 0);  // no atom behind the LUT
}

// LUT atoms with the FIT nodes' ids whose inputs come from numbered outside sources; a LAB takes
// at most 20 outside nets.
struct TavroPartClusterEstimate : TavroPartHierarchy {
    CDB_ATOM_NETLIST atoms{"top"};
    std::vector<CDB_ATOM_OTERM*> sources;

    // Creates sources up to i on demand and reuses them afterwards, so two LUTs reading the same
    // number share one outside net. Ids start at 1000 to stay clear of the small FIT node ids that
    // the LUT atoms take.
    CDB_ATOM_OTERM* source(size_t i) {
        while (sources.size() <= i) {
            CDB_ATOM_NODE* driver = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
            driver->set_id(uint32_t(1000 + sources.size()));
            atoms.add_node(driver);
            sources.push_back(driver->get_output_term_by_type(DB_OPORT_COMBOUT));
        }
        return sources[i];
    }
    // A LUT node whose atom reads the sources first .. first + count - 1.
    uint32_t lut(size_t first, size_t count) {
        const uint32_t node = s.add_node(LCELL);
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
        // The shared id is what ties the atom to its FIT node.
        atom->set_id(node);
        atoms.add_node(atom);
        // Each input gets its own index on the same port type, so one atom can read as many
        // sources as a case needs.
        for (size_t i = 0; i < count; ++i) atoms.connect(atom->add_iterm(DB_PORT_DATAA, uint16_t(100 + i)), source(first + i));
        return node;
    }
};

TEST_F(TavroPartClusterEstimate, AtomsFillALabInListOrderAndTheRestOpenTheNext) {
    // Sources read: too_wide 0 to 20, a and c both 0 to 11, b 12 to 23, d 30 and 31. So too_wide
    // exceeds the limit of 20 by itself, a with b needs 24 and fails, a with c still needs 12, and
    // a with d needs 14.
    const uint32_t too_wide = lut(0, 21), a = lut(0, 12), b = lut(12, 12), c = lut(0, 12), d = lut(30, 2);
    build();
    part->m_atoms = &atoms;
    const struct {
        const char* name;
        std::vector<uint32_t> nodes;
        int expected;
    } cases[] = {
        {"an atom that fits no LAB costs one alone", {too_wide}, 1},
        {"... and the atoms after it start a new LAB", {too_wide, a, d}, 2},
        {"a failing atom does not stop a later one from joining the LAB", {a, b, c}, 2},
        {"the failing atom opens the next LAB", {a, b, c, d}, 2},
        {"three LABs when none share", {a, b, lut(40, 12)}, 3},
    };
    // For {a, b, c}, b fails beside a, c joins a at no extra cost, and b opens the second LAB,
    // giving 2. With sources 40 to 51 as the third atom, any two need 24, giving 3.
    for (const auto& c_ : cases) {
        SCOPED_TRACE(c_.name);
        EXPECT_EQ(part->estimate_num_clusters(c_.nodes), c_.expected);
    }
}

// A reason the module names prints its name; one it does not (a LUT node whose atom is a RAM,
// which no LAB takes) prints only the classification line.
TEST_F(TavroPartClusterEstimate, ReasonTextsAtLevelFourOnly) {
    // Together they need 24 outside nets, so b is refused for its line inputs.
    const uint32_t a = lut(0, 12), b = lut(12, 12);
    const uint32_t ram_behind_lut = s.add_node(LCELL);
    CDB_ATOM_NODE* ram = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_RAM, true);
    // Taking the LUT node's id puts a RAM atom behind a node that the state lists as LCELL.
    ram->set_id(ram_behind_lut);
    atoms.add_node(ram);
    build();
    part->m_atoms = &atoms;
    const struct {
        const char* name;
        uint32_t second;
        std::string texts;
    } cases[] = {
        {"named reason", b,
         "Got 1 illegality reasons\nFailure reason: too many LAB line inputs\n"
         "Failure is due to ... constraints? 0,   ale? 0,   lab? 1\n"},
        {"reason without a name", ram_behind_lut,
         "Got 1 illegality reasons\nFailure is due to ... constraints? 0,   ale? 0,   lab? 0\n"},
    };
    for (const auto& c : cases) {
        for (const int level : {3, 4}) {
            SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
            // Set directly on the built partitioner, so one build serves both levels.
            part->m_opts.debug = level;
            msg_clear_debug_lines();
            // The estimate is 2 at either level, since the debug level may change only what is
            // printed.
            EXPECT_EQ(part->estimate_num_clusters(std::vector<uint32_t>{a, c.second}), 2);
            // The texts are matched as one unbroken run, so for the RAM this also shows that no
            // reason line stands between the count and the classification.
            EXPECT_EQ(debug_text().find(c.texts) != std::string::npos, level == 4) << debug_text();
            EXPECT_EQ(debug_text().find("Failure reason:") != std::string::npos, level == 4 && c.second == b);
        }
    }
}

}  // namespace
