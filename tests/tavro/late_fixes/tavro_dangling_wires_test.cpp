// Choosing and attaching dangling wires on a hand-built die: one net from a LUT through a path
// wire to another LUT, candidate wires below the path wire, and failures made by hand.
#include "late_fixes/tavro_dangling_wires.h"
#include "late_fixes/tavro_parasitics_search.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_thr.h"
#include "comp/comp_khd.h"
#include "ddb/ddb_dygr_blacklisting.h"
#include "fitter/fitcc/fitter_fitcc_khd_pr_utility.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cdb_re_incremental_db.h"
#include "db/db_cdb_routing_model.h"
#include "tavro_routing_fixture.h"
#include "tsm/tsm_tdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavro_dangling_wires_test {

// Node ids: 0 the path wire, 1 to 4 free wires below it, 5 a wire elsewhere.
enum : uint32_t { PATH = 0, FREE_1 = 1, FREE_2 = 2, FREE_3 = 3, FREE_4 = 4, ELSEWHERE = 5 };

// Builds six elements in node-id order, so an element's position in the list is its node id. The
// path wire can drive the four free wires; ELSEWHERE gets no edge here and stays unreachable
// unless a test adds one.
TAVRO_TEST_DIE die_with_path_of(DEV_ELEMENT_ENUM path_kind) {
    TAVRO_TEST_DIE die;
    die.elements = {path_kind, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_WIRE_LONG,
                    DEV_ELEMENT_WIRE_LONG};
    for (uint32_t child : {FREE_1, FREE_2, FREE_3, FREE_4}) die.edges.push_back({PATH, child});
    return die;
}

// Keeps the same small net in four places that must agree: the atom netlist, the routing, the
// timing netlist and the partition tree. Tests adjust `options`, `flags` or the edges, then call
// apply() or search() and read the results from the members. The timing netlist and the partition
// tree are process-wide, so two of these objects must not be alive at once.
struct HAND_ROUTED_NET {
    // With a netless top, the net's netlist is the partition below it.
    explicit HAND_ROUTED_NET(DEV_ELEMENT_ENUM path_kind = DEV_ELEMENT_WIRE_LONG, bool netless_top = false)
        : HAND_ROUTED_NET(die_with_path_of(path_kind), netless_top) {}
    // One sink per entry of `empty_slots`: that many deleted timing-node slots come before it.
    explicit HAND_ROUTED_NET(const TAVRO_TEST_DIE& die, bool netless_top = false, const std::vector<int>& empty_slots = {0, 0})
        : fixture("KO804-6", die) {
        CDB_ATOM_NETLIST& netlist = fixture.netlist();
        // Runs one past the number of entries because LUT 0 is the driver: the default two entries
        // make three LUTs, two sinks and two edges.
        for (size_t i = 0; i <= empty_slots.size(); ++i) {
            luts.push_back(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true));
            netlist.add_node(luts.back());
        }
        // The sinks on one net: LUT 1, LUT 2, ... fed by LUT 0 through the path wire.
        const int32_t root = fixture.modifier->insert_source(luts[0]->get_single_oterm());
        // Every sink hangs below this one wire, so by default it already has two children before
        // any candidate is attached. The fanout tests count on that.
        path_node = fixture.wire(root, PATH);
        const int32_t source = tdb.add_node(0, TDB_STA_OUTPUT, nullptr, luts[0]->get_single_oterm());
        for (size_t i = 1; i < luts.size(); ++i) {
            // Deleted slots take up positions in the node table without holding a node, so they
            // shift where a slice of the search begins and ends.
            for (int e = 0; e < empty_slots[i - 1]; ++e) tdb.add_deleted_node_slot();
            CDB_ATOM_ITERM* sink = luts[i]->get_input_term_by_type(DB_PORT_DATAA);
            // Each sink is entered in the netlist, in the routing below the path wire, and in the
            // timing netlist as a node with an edge from the driver. edges[i] therefore belongs to
            // LUT i + 1.
            netlist.connect(sink, luts[0]->get_single_oterm());
            fixture.modifier->insert_sink(path_node, sink);
            const int32_t node = tdb.add_node(TDB_NODE_ATOM_ITERM, TDB_STA_INPUT, sink, nullptr);
            edges.push_back(tdb.get_edge(tdb.add_edge(TDB_EDGE_KIND_DATA, source, node, sink)));
            // A violation of 100 ps by default. The candidate delays in the tests are chosen
            // against this number.
            edges.back()->set_slack(-100);
        }
        // Comes after the last node and edge, once the structure is complete.
        tdb.finish_structure();
        KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
        // The extra partition has no netlist and sits above "root", so an update that walks from
        // the top meets it first. "root" keeps its name and is found the same way in both layouts.
        KHD_PARTITION* top = netless_top ? design->create_partition("top", nullptr, nullptr, nullptr) : nullptr;
        design->create_partition("root", top, nullptr, &netlist);
    }
    ~HAND_ROUTED_NET() {
        // The timing netlist was built over the fixture's netlist, so it goes while that netlist
        // still exists; the members are destroyed after this body has run.
        TDB_MANAGER::get()->delete_tdb_netlist();
        // The partition's model borrows the fixture's netlist.
        static_cast<CDB_ATOM_KDB_MODEL*>(root()->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state().get_model("netlist"))
            ->set_netlist(nullptr);
        // Comes after the model has let go of the netlist, so that tearing down the partitions
        // cannot reach an object the fixture owns.
        KHD_ROOT::get()->reset();
    }

    // A candidate below the path wire or below an earlier candidate, adding the delay (ps) in
    // both corners.
    PTI_DANGLING_RE_DELAY candidate(uint32_t parent, uint32_t child, float delay_ps) {
        // Delays are stored in seconds: 150 ps becomes 1.5e-10, the same in both corners, so
        // neither corner can decide a case alone. The parent is given as a hop looked up by its
        // gid, the child as a plain gid.
        return {tdb.get_re_hop_manager()->get_hop(TAVRO_ROUTING_FIXTURE::gid(parent)), TAVRO_ROUTING_FIXTURE::gid(child),
                1, -1, 0, delay_ps * 1e-12f, delay_ps * 1e-12f};
    }
    static KHD_PARTITION* root() { return KHD_ROOT::get()->get_design("")->find_partition("root"); }
    static CDB_ROUTING_MODEL* root_routing_model() {
        // The cast yields null when the partition has no routing model of this type, so a caller
        // that is not sure of one must check first.
        return dynamic_cast<CDB_ROUTING_MODEL*>(root()->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state().get_model("routing"));
    }
    // Applies the failures, then updates the partitions' routing models (with the net's netlist
    // made unmodifiable in between when asked); returns the wires attached.
    int apply(std::vector<TAVRO_HOLD_FAILURE> failures, bool freeze_before_update = false) {
        CDB_RE_ROUTING_INCREMENTAL_DB changes(&fixture.routing());
        const TAVRO_DANGLING_WIRE_TOOLS tools{&fixture.routing(), fixture.modifier.get(), &changes,
                                              fixture.routing().get_dygr_route_info(), die_info(),
                                              FITCC_KHD_PR_UTILITY::get_existing_instance()};
        TAVRO_DANGLING_WIRES wires(tools, options, flags, KHD_ROOT::get()->get_design(""));
        const int attached = wires.apply(failures, tdb.get_re_hop_manager());
        // Counts the distinct drivers whose routing changed in this call, not the wires attached.
        changed_sources = wires.changed_sources().size();
        // The freeze falls between attaching and updating, so wires are already in the routing
        // when the model update finds that the netlist may not change.
        if (freeze_before_update) fixture.netlist().set_modifiable(false);
        models_updated = wires.update_partition_models();
        // Restored whether or not it was frozen, so a later call starts from a modifiable netlist.
        fixture.netlist().set_modifiable(true);
        return attached;
    }
    static DYGR_DIE_INFO* die_info() { return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(); }
    // A partition below the root without a netlist, so fixed, whose routing holds the wire.
    void add_fixed_partition_with(uint32_t node_id) {
        // Must run before apply(), which builds its view of the partitions from this design.
        KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
        KHD_PARTITION* fixed = design->create_partition("fixed", root(), nullptr, nullptr);
        ASSERT_NE(fixed, nullptr);
        auto* model = new CDB_ROUTING_MODEL(
            {new CDB_ROUTING_MODEL::FOREST, new CDB_ROUTING_MODEL::FOREST, new CDB_ROUTING_MODEL::FOREST});
        model->set_path(design->get_model_path(*fixed, KHD_PARTITION::DEFAULT, "routing"));
        auto* routing = new CDB_RE_ROUTING;
        // The route information is attached before the modifier adds nodes, and it is the same as
        // the main routing's, so a wire has the same identity in both.
        routing->attach_route_info(fixture.routing().get_dygr_route_info());
        CDB_RE_ROUTING_MODIFIER modifier(routing, "fixed");
        // The wire hangs below a virtual source because this partition has no netlist and so no
        // real driver to start a tree from.
        modifier.append_child(modifier.insert_virtual_source(), node_id);
        model->set_routing(routing);
        fixed->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state().add_model(model);
    }

    // The wires hanging below the node, by node id.
    std::vector<uint32_t> children_of(int32_t node) {
        // Sinks are children of the path wire too, but they are not wire elements and are left
        // out. The list follows sibling order, which the tests compare with the order of
        // attachment.
        std::vector<uint32_t> children;
        const CDB_RE_ROUTING& routing = fixture.routing();
        for (int32_t c = routing.first_child_node(node); c != CDB_RE_NONE; c = routing.next_sibling_node(c))
            if (cdb_re_is_wire_element(routing.nodes[static_cast<size_t>(c)].value))
                children.push_back(routing.node_wire_gid(c) & ~DEV_GID_ROUTING_BIT);
        return children;
    }

    // The process's timing netlist, which the local annotators read.
    static TDB_NETLIST& install_timing_netlist(CDB_ATOM_NETLIST& netlist) {
        // The manager owns the netlist and this returns a reference to it, which is valid until
        // the destructor deletes it.
        TDB_MANAGER::get()->set_tdb_netlist(std::make_unique<TDB_NETLIST>(&netlist));
        return *TDB_MANAGER::get()->get_tdb_netlist();
    }
    // Searches the timing netlist in the given number of slices.
    std::vector<TAVRO_HOLD_FAILURE> search(int slices) {
        CDB_RE_ROUTING_INCREMENTAL_DB changes(&fixture.routing());
        // The die and the placement utility are null here, unlike in apply(): the search works
        // from the gid index and the route information.
        const TAVRO_DANGLING_WIRE_TOOLS tools{&fixture.routing(), fixture.modifier.get(), &changes,
                                              fixture.routing().get_dygr_route_info(), nullptr, nullptr};
        const TAVRO_DANGLING_WIRES wires(tools, options, flags, KHD_ROOT::get()->get_design(""));
        // The slices share this index, so the search may read it but must not add to it. The size
        // is compared again afterwards to prove that.
        const uint32_t index_size = wires.gid_index().size();
        std::vector<TAVRO_SEARCH_TASK> tasks;
        // Every slice gets a task with an annotator of its own, so no annotator is shared between
        // slices.
        for (int t = 0; t < slices; ++t) tasks.emplace_back(t, PTI_LOCAL_ROUTING_ANNOTATOR(fixture.env->get_chip_db_entry(), nullptr, nullptr));
        thr_mutex* mutex = thr_mutex_create();
        std::vector<TAVRO_HOLD_FAILURE> failures;
        tavro_search_hold_failures(tasks, {&tdb, &fixture.routing(), fixture.routing().get_dygr_route_info(), wires.gid_index(),
                                           options, slices, mutex, flags, failures});
        thr_mutex_destroy(mutex);
        EXPECT_EQ(wires.gid_index().size(), index_size);
        return failures;
    }

    TAVRO_ROUTING_FIXTURE fixture;
    // Must be declared after `fixture`: members are initialised in declaration order and this one
    // needs the fixture's netlist.
    TDB_NETLIST& tdb = install_timing_netlist(fixture.netlist());
    std::vector<CDB_ATOM_NODE*> luts;
    std::vector<TDB_EDGE*> edges;
    int32_t path_node = CDB_RE_NONE;
    TAVRO_PARASITICS_OPTIONS options;
    TAVRO_PARASITICS_FLAGS flags;
    size_t changed_sources = 0;
    bool models_updated = false;
};

TEST(TavroDanglingWires, TheFirstSufficientCandidateEndsTheChain) {
    // The violation is 100 ps. 150 ends the chain at once, so the 300 after it is not used. 50 is
    // too little, so 120 is added. 10, 20 and 30 sum to 60: all three are attached and the failure
    // stays open. Exactly 100 is attached as well but does not count as fixed, because the slack
    // must be exceeded.
    const struct {
        const char* label;
        std::vector<std::pair<uint32_t, float>> candidates;  // child below the path wire, delay in ps
        std::vector<uint32_t> attached;
        bool all_fixed;
    } cases[] = {
        {"first sufficient", {{FREE_1, 150}, {FREE_2, 300}}, {FREE_1}, true},
        {"second sufficient", {{FREE_1, 50}, {FREE_2, 120}, {FREE_3, 300}}, {FREE_1, FREE_2}, true},
        {"none sufficient", {{FREE_1, 10}, {FREE_2, 20}, {FREE_3, 30}}, {FREE_1, FREE_2, FREE_3}, false},
        {"exactly the violation is not enough", {{FREE_1, 100}}, {FREE_1}, false},
    };
    for (const auto& c : cases) {
        HAND_ROUTED_NET net;
        TAVRO_HOLD_FAILURE failure{net.edges[0], {}};
        for (const auto& [child, delay] : c.candidates) failure.candidates.push_back(net.candidate(PATH, child, delay));
        EXPECT_EQ(net.apply({failure}), static_cast<int>(c.attached.size())) << c.label;
        EXPECT_EQ(net.children_of(net.path_node), c.attached) << c.label;
        EXPECT_EQ(net.flags.fixed(), c.all_fixed) << c.label;
        // One, even when three wires were attached, because they all belong to the tree of LUT 0.
        EXPECT_EQ(net.changed_sources, 1u) << c.label;
        EXPECT_TRUE(net.fixture.routing().is_consistent()) << c.label;
        // The partition's routing model lists the attached wires in ascending order.
        CDB_ROUTING_MODEL* model = HAND_ROUTED_NET::root_routing_model();
        ASSERT_NE(model, nullptr) << c.label;
        // The model holds node ids without the routing bit, the same form as the enum.
        EXPECT_EQ(model->get_dangling_wires(), c.attached) << c.label;
        EXPECT_EQ(model->get_path().get_component(KDB_PATH::MODEL), "routing") << c.label;
    }
}

TEST(TavroDanglingWires, RejectedCandidatesAreSkipped) {
    {
        // A parent outside the routing is rejected; the candidate after it still serves.
        HAND_ROUTED_NET net;
        TAVRO_HOLD_FAILURE failure{net.edges[0], {net.candidate(ELSEWHERE, FREE_1, 500), net.candidate(PATH, FREE_2, 500)}};
        EXPECT_EQ(net.apply({failure}), 1);
        // FREE_1 was big enough but its parent is not in the net's tree, so there is nowhere to
        // hang it.
        EXPECT_EQ(net.children_of(net.path_node), std::vector<uint32_t>{FREE_2});
        EXPECT_TRUE(net.flags.fixed());
    }
    {
        // A wire already under the same parent is never attached again.
        HAND_ROUTED_NET net;
        // Puts the wire into the routing directly, as if an earlier step had used it.
        net.fixture.wire(net.path_node, FREE_1);
        TAVRO_HOLD_FAILURE failure{net.edges[0], {net.candidate(PATH, FREE_1, 500), net.candidate(PATH, FREE_2, 500)}};
        // FREE_2 would cover the violation alone, yet nothing is attached: a wire that is already
        // there ends the chain, where an unusable parent hands on to the next candidate.
        EXPECT_EQ(net.apply({failure}), 0);
        EXPECT_EQ(net.children_of(net.path_node), std::vector<uint32_t>{FREE_1});
    }
}

// FREE_2 and ELSEWHERE lie in column 1, the rest in column 0; each column is a region of its
// own, and FREE_3 drives ELSEWHERE across the border.
TAVRO_TEST_DIE die_with_two_regions() {
    TAVRO_TEST_DIE die = die_with_path_of(DEV_ELEMENT_WIRE_LONG);
    // Columns are listed by node id: the entries at positions 2 and 5 are FREE_2 and ELSEWHERE.
    die.element_x = {0, 0, 1, 0, 0, 1};
    die.edges.push_back({FREE_3, ELSEWHERE});
    // Each region is given by two corners, and here both corners are the same, so a region is one
    // column wide.
    die.pr_regions = {{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}};
    return die;
}

TEST(TavroDanglingWires, CandidatesAreCheckedForRegionBlacklistAndFixedWires) {
    // The first child of a pair is the one under test and the second shows where the chain goes
    // after a rejection. FREE_3 starts in the path's column and drives a wire in the other, so it
    // passes while its own position counts and fails once the whole wire must lie in the region.
    // FREE_4 drives nothing and cannot cross a border.
    const struct {
        const char* label;
        std::vector<uint32_t> children;  // candidates below the path wire, each enough on its own
        bool whole_wire_in_region;
        std::vector<uint32_t> blacklisted;
        bool blacklist_loaded;
        std::vector<uint32_t> attached;
    } cases[] = {
        {"child in the other region", {FREE_2, FREE_1}, false, {}, false, {FREE_1}},
        {"child crossing the border", {FREE_3, FREE_1}, false, {}, false, {FREE_3}},
        {"child crossing the border, whole wire asked", {FREE_3, FREE_1}, true, {}, false, {FREE_1}},
        {"child without fanouts, whole wire asked", {FREE_4}, true, {}, false, {FREE_4}},
        {"blacklisted child", {FREE_1, FREE_4}, false, {FREE_1}, true, {FREE_4}},
        {"blacklist not loaded", {FREE_1, FREE_4}, false, {FREE_1}, false, {FREE_1}},
    };
    for (const auto& c : cases) {
        HAND_ROUTED_NET net(die_with_two_regions());
        net.options.entire_wire_in_region = c.whole_wire_in_region;
        for (uint32_t node : c.blacklisted) HAND_ROUTED_NET::die_info()->add_blacklisted_gid(TAVRO_ROUTING_FIXTURE::gid(node));
        // Adding a gid to the blacklist has no effect on the choice until this setup has run; the
        // last case leaves it out and FREE_1 is accepted. The gids must be added before it.
        if (c.blacklist_loaded) DYGR_BLACKLISTING_LOADER::setup_blacklisting(HAND_ROUTED_NET::die_info());
        TAVRO_HOLD_FAILURE failure{net.edges[0], {}};
        // 500 ps is well above the 100 needed, so the first accepted child ends the chain and
        // exactly one wire is expected.
        for (uint32_t child : c.children) failure.candidates.push_back(net.candidate(PATH, child, 500));
        EXPECT_EQ(net.apply({failure}), static_cast<int>(c.attached.size())) << c.label;
        EXPECT_EQ(net.children_of(net.path_node), c.attached) << c.label;
        EXPECT_TRUE(net.flags.fixed()) << c.label;
    }
}

TEST(TavroDanglingWires, AWireOfAFixedPartitionDropsTheFailure) {
    const struct {
        const char* label;
        uint32_t fixed_wire;
    } cases[] = {
        {"fixed child after an acceptable candidate", FREE_2},
        {"fixed parent", PATH},
    };
    for (const auto& c : cases) {
        HAND_ROUTED_NET net;
        net.add_fixed_partition_with(c.fixed_wire);
        // 50 ps is too little, so the chain has to go on to FREE_2. When that turns out to be
        // fixed, or the parent is, FREE_1 must not stay behind: a failure is served by its whole
        // chain or not at all.
        TAVRO_HOLD_FAILURE failure{net.edges[0], {net.candidate(PATH, FREE_1, 50), net.candidate(PATH, FREE_2, 500)}};
        EXPECT_EQ(net.apply({failure}), 0) << c.label;
        EXPECT_TRUE(net.children_of(net.path_node).empty()) << c.label;
        // A dropped failure is still a failure, so the overall flag has to go down.
        EXPECT_FALSE(net.flags.fixed()) << c.label;
    }
}

// The path wire drives two sinks already; four insufficient candidates are offered, so every
// one the limit admits is attached.
TEST(TavroDanglingWires, FanoutLimitsCapTheWiresBelowAParent) {
    // Where a descriptor counts, it limits all children, and the two sinks use up part of it: a
    // limit of 4 leaves room for 2 wires and a limit of 3 for 1. A LAB routing block takes 3 more
    // wires with or without a descriptor. A short wire takes none unless it can drive a LAB block.
    const struct {
        const char* label;
        DEV_ELEMENT_ENUM path_kind;
        bool lab_block_fanout;  // FREE_4 is a LAB routing block that the path wire drives
        std::vector<std::pair<DEV_ELEMENT_ENUM, int>> limits;  // element descriptors
        size_t attached;
    } cases[] = {
        {"LAB routing block at the root's child", DEV_ELEMENT_LAB_RE, false, {}, 3},
        {"LAB routing block, descriptor ignored", DEV_ELEMENT_LAB_RE, false, {{DEV_ELEMENT_LAB_RE, 3}}, 3},
        {"short wire without LAB-block fanouts", DEV_ELEMENT_WIRE_SHORT, false, {}, 0},
        {"short wire with a LAB-block fanout", DEV_ELEMENT_WIRE_SHORT, true, {}, 4},
        {"short wire with a LAB-block fanout, descriptor", DEV_ELEMENT_WIRE_SHORT, true, {{DEV_ELEMENT_WIRE_SHORT, 3}}, 1},
        {"long wire, descriptor", DEV_ELEMENT_WIRE_LONG, false, {{DEV_ELEMENT_WIRE_LONG, 4}}, 2},
        {"long wire, no limit", DEV_ELEMENT_WIRE_LONG, false, {}, 4},
    };
    for (const auto& c : cases) {
        TAVRO_TEST_DIE die = die_with_path_of(c.path_kind);
        // The die is changed before the net is built from it, since the constructor hands it to
        // the fixture.
        if (c.lab_block_fanout) die.elements[FREE_4] = DEV_ELEMENT_LAB_RE;
        die.fanout_limits = c.limits;
        HAND_ROUTED_NET net(die);
        TAVRO_HOLD_FAILURE failure{net.edges[0], {}};
        // Four times 10 ps is 40, still below 100, so the chain cannot end early and the limit
        // alone decides the count.
        for (uint32_t child : {FREE_1, FREE_2, FREE_3, FREE_4}) failure.candidates.push_back(net.candidate(PATH, child, 10));
        EXPECT_EQ(net.apply({failure}), static_cast<int>(c.attached)) << c.label;
        EXPECT_EQ(net.children_of(net.path_node).size(), c.attached) << c.label;
    }
}

TEST(TavroDanglingWires, TwoFailuresWantingOneWireGiveItToTheLowerEdge) {
    HAND_ROUTED_NET net;
    TAVRO_HOLD_FAILURE higher{net.edges[1], {net.candidate(PATH, FREE_1, 500)}};
    TAVRO_HOLD_FAILURE lower{net.edges[0], {net.candidate(PATH, FREE_1, 500)}};
    cfg_set_on("debug_parasitic_hold_fixup");
    // The failures are passed in reverse order, so the outcome must not depend on the order of the
    // list. The wire can hang in one place only, hence one attachment for two requests.
    EXPECT_EQ(net.apply({higher, lower}), 1);
    EXPECT_EQ(net.children_of(net.path_node), std::vector<uint32_t>{FREE_1});
    cfg_set_value("debug_parasitic_hold_fixup", "");
}

TEST(TavroDanglingWires, AShortWireWithoutLabFanoutsTakesOneChild) {
    // The path wire already drives its two sinks.
    HAND_ROUTED_NET net(DEV_ELEMENT_WIRE_SHORT);
    TAVRO_HOLD_FAILURE failure{net.edges[0], {net.candidate(PATH, FREE_1, 500)}};
    // The candidate is large enough, but the two sinks already exceed the single child such a wire
    // may have, so the wire is refused.
    EXPECT_EQ(net.apply({failure}), 0);
    EXPECT_TRUE(net.children_of(net.path_node).empty());
}

TEST(TavroDanglingWires, PartitionModelsGetTheWiresAfterTheirOwnEntries) {
    {
        // A partition without a netlist comes first: the ones after it still take wires.
        HAND_ROUTED_NET net(DEV_ELEMENT_WIRE_LONG, true);
        TAVRO_HOLD_FAILURE failure{net.edges[0], {net.candidate(PATH, FREE_3, 10), net.candidate(PATH, FREE_1, 20)}};
        EXPECT_EQ(net.apply({failure}), 2);
        // The wires were attached as FREE_3, then FREE_1, because 10 ps was not enough; the model
        // lists them in ascending order all the same.
        EXPECT_EQ(HAND_ROUTED_NET::root_routing_model()->get_dangling_wires(), (std::vector<uint32_t>{FREE_1, FREE_3}));
        // A second call appends after the entries there, and adds nothing when nothing was attached.
        TAVRO_HOLD_FAILURE again{net.edges[0], {net.candidate(PATH, FREE_2, 500)}};
        EXPECT_EQ(net.apply({again}), 1);
        EXPECT_EQ(net.apply({}), 0);
        // Sorting covers the wires of one call. FREE_2 comes last although its id is smaller than
        // FREE_3's, because the entries from the first call stay where they were.
        EXPECT_EQ(HAND_ROUTED_NET::root_routing_model()->get_dangling_wires(), (std::vector<uint32_t>{FREE_1, FREE_3, FREE_2}));
        EXPECT_TRUE(net.models_updated);
    }
    {
        // Wires for a partition that may no longer change: a continuing report, the update stops.
        MSG_INTERNAL_ERROR::clear_reports();
        HAND_ROUTED_NET net;
        TAVRO_HOLD_FAILURE failure{net.edges[0], {net.candidate(PATH, FREE_1, 500)}};
        // The wire is attached and counted before the netlist is frozen, so the result is 1 even
        // though the model update then fails.
        EXPECT_EQ(net.apply({failure}, true), 1);
        EXPECT_FALSE(net.models_updated);
        // Reports are kept in a process-wide list, which is why it is cleared before and after
        // this block. The assertion also guards the access to the first entry below.
        ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
        EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].condition, "dangling_wires.size() == 0");
        MSG_INTERNAL_ERROR::clear_reports();
    }
}

TEST(TavroHoldFailureSearch, RecordsOnlyFailuresThatMayBeFixed) {
    // all_fixed tells skipped edges apart. A passing or flagged edge needs no repair and leaves it
    // true. An edge that fails but cannot be repaired, because its slack is too negative or unset
    // or it hangs below a spine, is not recorded and turns it false. Forcing overrides both slack
    // limits, so 50 and -300 are then recorded.
    const struct {
        const char* label;
        DEV_ELEMENT_ENUM path_kind;
        int32_t slack;
        uint32_t flags;
        bool force;
        bool recorded;
        bool all_fixed;
    } cases[] = {
        {"failing", DEV_ELEMENT_WIRE_LONG, -100, 0, false, true, true},
        {"too negative", DEV_ELEMENT_WIRE_LONG, -300, 0, false, false, false},
        {"unset slack", DEV_ELEMENT_WIRE_LONG, -0x7FFFFFFF, 0, false, false, false},
        {"passing", DEV_ELEMENT_WIRE_LONG, 50, 0, false, false, true},
        {"passing, forced", DEV_ELEMENT_WIRE_LONG, 50, 0, true, true, true},
        {"too negative, forced", DEV_ELEMENT_WIRE_LONG, -300, 0, true, true, true},
        {"flagged 0x2", DEV_ELEMENT_WIRE_LONG, -100, TDB_EDGE_FLAGGED, false, false, true},
        {"flagged 0x10000", DEV_ELEMENT_WIRE_LONG, -100, TDB_EDGE_CELL, false, false, true},
        {"global clock routing above", DEV_ELEMENT_SPINE, -100, 0, false, false, false},
    };
    for (const auto& c : cases) {
        HAND_ROUTED_NET net(c.path_kind);
        net.options.force_fixing = c.force;
        // The second edge would otherwise add its own failure at -100 to every count.
        net.edges[1]->set_flag_bits(TDB_EDGE_FLAGGED, true);  // only the first edge counts
        net.edges[0]->set_slack(c.slack);
        net.edges[0]->set_flag_bits(c.flags, true);
        for (int slices : {1, 3}) {
            // The flag outlives a search and one slice count must not influence the next, so it is
            // raised again by hand.
            net.flags.all_fixed = true;
            const std::vector<TAVRO_HOLD_FAILURE> failures = net.search(slices);
            EXPECT_EQ(failures.size(), c.recorded ? 1u : 0u) << c.label << ", " << slices << " slices";
            if (c.recorded && !failures.empty()) {
                EXPECT_EQ(failures[0].edge, net.edges[0]) << c.label;
            }
            // The flag must come out the same for one slice and for three, whichever slice handles
            // the edge.
            EXPECT_EQ(net.flags.fixed(), c.all_fixed) << c.label << ", " << slices << " slices";
            EXPECT_FALSE(net.flags.stopped()) << c.label;
        }
    }
}

// Thirty failing sinks behind empty slots, one run of them a whole empty page: every slice count
// finds each failure exactly once, whatever the threads' timing.
TEST(TavroHoldFailureSearchConcurrency, EverySliceCountFindsEachFailureOnce) {
    std::vector<int> empty_slots(30, 0);
    for (size_t i = 0; i < empty_slots.size(); i += 4) empty_slots[i] = 3;
    // Replaces the 3 set by the loop. A run of 512 empty slots covers at least one complete page
    // of 256, wherever the run happens to begin.
    empty_slots[12] = 2 * 256;
    HAND_ROUTED_NET net(die_with_path_of(DEV_ELEMENT_WIRE_LONG), false, empty_slots);
    std::set<int32_t> failing;
    for (const TDB_EDGE* edge : net.edges) failing.insert(edge->get_id());
    // The last count exceeds the number of node slots, so some slices have nothing to search. With
    // the source, 30 sinks, 7 gaps of 3 and the run of 512, there are 564 slots and 569 slices.
    for (int slices : {1, 3, 8, static_cast<int>(net.tdb.m_nodes.count) + 5}) {
        net.flags.all_fixed = true;
        std::vector<int32_t> found;
        for (const TAVRO_HOLD_FAILURE& failure : net.search(slices)) {
            found.push_back(failure.edge->get_id());
            // A recorded failure must come with wires to try, since apply() has nothing else to
            // choose from.
            EXPECT_FALSE(failure.candidates.empty()) << slices << " slices";
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(std::set<int32_t>(found.begin(), found.end()), failing) << slices << " slices";
        // The set comparison shows that nothing is missing or foreign, but it hides repeats. The
        // plain count catches a failure reported by two slices.
        EXPECT_EQ(found.size(), failing.size()) << slices << " slices";
        EXPECT_TRUE(net.flags.fixed()) << slices << " slices";
    }
}

TEST(TavroHoldFailureSearch, PassingTheCapStopsTheSearch) {
    HAND_ROUTED_NET net;
    net.options.max_failures = 1;
    // The cap is checked by passing it, not by reaching it: the second failure is still recorded,
    // exceeds 1 and stops the search.
    EXPECT_EQ(net.search(1).size(), 2u);
    EXPECT_TRUE(net.flags.stopped());
    // A stopped search has not looked at everything, so it may not claim that all failures can be
    // fixed.
    EXPECT_FALSE(net.flags.fixed());
}

}  // namespace tavro_dangling_wires_test
