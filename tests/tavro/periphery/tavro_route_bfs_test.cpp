// The route search: its usable fan-out range, the expansion step with its predecessor map and
// queue, the graph modes, and the path it finds.
#include "ccl/ccl_cfg_ini.h"
#include "ddb/ddb_dygr.h"
#include "periphery/tavro_route_bfs.h"
#include "tavro_routing_fixture.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace route_bfs_test {
namespace {

// S -> A, B, T (taken), K (blacklisted); A -> C, S; B -> C; C -> E. L has no fan-out.
enum NODE : uint32_t { S, A, B, C, E, T, K, L, NODES };

TAVRO_TEST_DIE bfs_die() {
    TAVRO_TEST_DIE die;
    die.elements.assign(NODES, DEV_ELEMENT_WIRE_SHORT);
    die.edges = {{S, A}, {S, B}, {S, T}, {S, K}, {A, C}, {A, S}, {B, C}, {C, E}};
    return die;
}

struct TavroRouteBfs : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        fixture = std::make_unique<TAVRO_ROUTING_FIXTURE>("KO804-6", bfs_die());
        DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
        die->add_blacklisted_gid(TAVRO_ROUTING_FIXTURE::gid(K));
        DYGR_BLACKLISTING_LOADER::setup_blacklisting(die);
        taken = {TAVRO_ROUTING_FIXTURE::gid(T)};
        usable = {TAVRO_ROUTING_FIXTURE::route_info_of_device(), &taken, die->get_blacklisting()};
        bfs = std::make_unique<TAVRO_ROUTE_BFS>(graph(), usable);
    }
    void TearDown() override {
        DYGR_SINGLETON_MANAGER<DYGR_ROUTE_INFO>::set_mode(0);
        bfs.reset();
        fixture.reset();
        tavro_close_run_and_reset_state();
    }
    static const DYGR_ROUTE_GRAPH& graph() { return *TAVRO_ROUTING_FIXTURE::route_info_of_device()->get_route_graph(0); }
    std::vector<uint32_t> fanout(uint32_t element) const {
        std::vector<uint32_t> list;
        for (const uint32_t b : tavro_usable_fanout(graph(), element, usable)) list.push_back(b);
        return list;
    }

    std::unique_ptr<TAVRO_ROUTING_FIXTURE> fixture;
    std::unordered_set<unsigned> taken;
    TAVRO_ROUTE_USABILITY usable;
    std::unique_ptr<TAVRO_ROUTE_BFS> bfs;
};

TEST_F(TavroRouteBfs, FanoutRangeLeavesOutTakenAndBlacklistedElementsInBothGraphModes) {
    const struct {
        int mode;
        uint32_t element;
        std::vector<uint32_t> fanout;
    } cases[] = {
        {0, S, {A, B}}, {0, C, {E}}, {0, L, {}},
        {1, S, {A, B}}, {1, C, {E}},
        {1, L, {}},  // its only edge is the template's virtual one
    };
    for (const auto& c : cases) {
        DYGR_SINGLETON_MANAGER<DYGR_ROUTE_INFO>::set_mode(c.mode);
        EXPECT_EQ(fanout(c.element), c.fanout) << "mode " << c.mode << " element " << c.element;
    }
    DYGR_SINGLETON_MANAGER<DYGR_ROUTE_INFO>::set_mode(2);
    EXPECT_INTERNAL_ERROR(fanout(S), "Unhandled mode");
}

TEST_F(TavroRouteBfs, ExpansionKeepsTheFirstPredecessorAndQueuesEachElementOnce) {
    // Steps in order on one queue: S as a start, then A (reaches S again) and B (reaches C again).
    const struct {
        uint32_t expanded;
        std::vector<uint32_t> queue;
        std::vector<int> predecessors;  // of S, A, B, C, T, K
    } steps[] = {
        {S, {A, B}, {-1, S, S, -1, -1, -1}},
        {A, {A, B, C, S}, {A, S, S, A, -1, -1}},
        {B, {A, B, C, S}, {A, S, S, A, -1, -1}},
    };
    for (const auto& step : steps) {
        bfs->expand_fanout(int(step.expanded), bfs->queue());
        EXPECT_EQ(bfs->queue().values(), step.queue) << "after " << step.expanded;
        const std::vector<int> predecessors = {bfs->predecessor(S), bfs->predecessor(A), bfs->predecessor(B),
                                               bfs->predecessor(C), bfs->predecessor(T), bfs->predecessor(K)};
        EXPECT_EQ(predecessors, step.predecessors) << "after " << step.expanded;
    }
}

TEST_F(TavroRouteBfs, PathRunsFromTheTargetBackToAStartOrIsEmpty) {
    const struct {
        std::vector<uint32_t> starts;
        uint32_t target;
        std::vector<uint32_t> path;
    } cases[] = {
        {{S}, E, {E, C, A, S}},
        {{B, S}, E, {E, C, B}},  // the walk ends at the start B although S reached it later
        {{S}, T, {}},            // taken
        {{S}, K, {}},            // blacklisted
        {{C}, S, {}},            // no edge leads back
    };
    std::vector<uint32_t> path{99};
    for (const auto& c : cases) {
        bfs->find_path(c.starts, c.target, path);
        EXPECT_EQ(path, c.path) << "target " << c.target;
    }
}

}  // namespace
}  // namespace route_bfs_test
