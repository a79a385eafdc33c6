// Records of earlier iterations: under the sink's own logical port, or derived through the forest
// that the iteration saved, for sinks on routing elements. The change manager's forests are the
// test's own.
#include "tavro_spar_fixture.h"

#include "project/project_netlist_builder.h"
#include "test_support.h"

#include <climits>
#include <initializer_list>
#include <string>

namespace {

// A forest of one chain: the first value is the root, each next one the only child of the one before.
template <class VALUE>
KGL::FOREST<int, VALUE> spar_chain(std::initializer_list<VALUE> values) {
    KGL::FOREST<int, VALUE> forest;
    // The value -1 stands for "no node yet", so the first value becomes the only root, entered as
    // both first and last root, and each later value hangs below the node before it. An empty list
    // gives back the forest as constructed.
    int parent = -1;
    for (const VALUE& value : values) {
        if (parent == -1) {
            parent = forest.first_root = forest.last_root = forest.allocate_node(value);
        } else {
            parent = forest.append_child(parent, value);
        }
    }
    return forest;
}

// Gives X no record of its own, so that its lookup has to go through L. L's record names node 1 of
// the saved chain, the present forest has X one level above L, and one step up from node 1 is node
// 0, which is Y's port, so X receives Y's record with budget 111.
class TavroSparHistory : public TAVRO_SCRIPTED_SPAR_FIXTURE {
protected:
    void SetUp() override {
        open_scripted(false);
        // The present forest: the sink X on a routing element, above the leaf L.
        x = sink("x", -5);
        leaf = sink("leaf", 3);
        y = sink("y", 4);
        spar->forest = [this](CDB_ATOM_ITERM*) { return spar_chain({x, leaf}); };
        // Iteration 0 saved Y above L; Y's record is what X derives.
        spar->m_iteration = 1;
        // Both tables are indexed by iteration. With m_iteration at 1, iteration 0 is the one
        // entry a lookup may ask for.
        spar->m_historical_arcs.resize(1);
        spar->m_historical_reroute_forests.resize(1);
        // The node numbers in the two records below follow the order of this chain: Y's port is
        // node 0 and L's port is node 1.
        spar->m_historical_reroute_forests[0] = spar_chain({port(y), port(leaf)});
        table()[port(y)] = record(0, 111);
        table()[port(leaf)] = record(1, 222);
    }

    CDB_ATOM_ITERM* sink(const std::string& name, int32_t location) {
        CDB_ATOM_OTERM* driver = out(b.lut(name + "_driver", std::span<CDB_ATOM_OTERM* const>(), 0x1));
        CDB_ATOM_NODE* atom = b.lut(name, std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2);
        atom->set_location_index(location);
        return atom->get_input_term_by_type(DB_PORT_DATAA);
    }
    static CDB_ATOM_LOGICAL_PORT port(const CDB_ATOM_ITERM* iterm) { return TAVRO_IR_UTILS::logical_port_of(iterm); }
    static ARC_INFO record(int node, int budget) {
        ARC_INFO a;
        a.node_id = node;
        a.min_delay_budget = budget;
        return a;
    }
    SPAR_HISTORY_TABLE& table() { return spar->m_historical_arcs[0]; }
    // A missing record reads as -1, so a failed lookup shows up as a wrong value and not as a null
    // access.
    static int budget_of(const ARC_INFO* record) { return record ? record->min_delay_budget : -1; }

    CDB_ATOM_NETLIST netlist{"history"};
    PROJECT_NETLIST_BUILDER b{&netlist};
    CDB_ATOM_ITERM *x = nullptr, *leaf = nullptr, *y = nullptr;
};

TEST_F(TavroSparHistory, LookupsByIterationAndPort) {
    EXPECT_EQ(spar->get_historical_arc_info(x, -1, true, nullptr), nullptr) << "iteration -1";
    EXPECT_INTERNAL_ERROR(spar->get_historical_arc_info(x, 1, false, nullptr), "iteration >= 0 && iteration < m_iteration");
    EXPECT_INTERNAL_ERROR(spar->derive_historical_arc_info(x, 1), "iteration >= 0 && iteration < m_iteration");

    EXPECT_EQ(budget_of(spar->get_historical_arc_info(leaf, 0, false, nullptr)), 222) << "own port, placed atom";
    // Y still has a record under its own port, so moving it to a routing element must not start a
    // derivation. The query count of zero below covers this lookup and the one for L.
    y->get_my_node()->set_location_index(-7);
    EXPECT_EQ(budget_of(spar->get_historical_arc_info(y, 0, false, nullptr)), 111) << "own port, on a routing element";
    EXPECT_EQ(spar->forest_queries, 0);

    x->get_my_node()->set_location_index(-1);
    EXPECT_EQ(spar->get_historical_arc_info(x, 0, true, nullptr), nullptr) << "unplaced: nothing derived";
    x->get_my_node()->set_location_index(-5);
    EXPECT_EQ(budget_of(spar->get_latest_historical_arc_info(x, false, nullptr)), 111) << "derived through the saved forest";

    spar->m_iteration = 0;
    EXPECT_EQ(spar->get_latest_historical_arc_info(leaf, true, nullptr), nullptr) << "no earlier iteration";
}

TEST_F(TavroSparHistory, ADerivedRecordIsStoredWhereTheCallerSays) {
    EXPECT_EQ(budget_of(spar->get_historical_arc_info(x, 0, false, nullptr)), 111);
    EXPECT_EQ(table().size(), 2u) << "without create and cache nothing is stored";

    SPAR_HISTORY_CACHE cache;
    EXPECT_EQ(budget_of(spar->get_historical_arc_info(x, 0, false, &cache)), 111);
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache[0].contains(port(x)));
    EXPECT_EQ(table().size(), 2u);

    // The derivations above queried the forest too, so the count restarts here. With create set,
    // the first call derives and stores the record and the second finds it in the table.
    spar->forest_queries = 0;
    const ARC_INFO* first = spar->get_historical_arc_info(x, 0, true, nullptr);
    const ARC_INFO* second = spar->get_historical_arc_info(x, 0, true, nullptr);
    EXPECT_EQ(spar->forest_queries, 1) << "derived once";
    EXPECT_EQ(budget_of(first), 111);
    EXPECT_EQ(budget_of(second), 111);
    EXPECT_EQ(second, &table().find(port(x))->value) << "the copy under the sink's own port";
    EXPECT_EQ(budget_of(spar->history_callback()(x, 0)), 111);
}

TEST_F(TavroSparHistory, LeavesThatCannotLeadToARecordGiveNothing) {
    struct CASE {
        const char* what;
        std::function<void()> change;
    };
    // Each change breaks one link between X and Y's record. With node_id 0, L's record names the
    // root, so the one step up has nowhere to go; node 9 lies outside a chain of nodes 0 and 1.
    const CASE cases[] = {
        {"the iterm is not on the leaf's path", [this] {
             spar->forest = [this](CDB_ATOM_ITERM*) { return spar_chain({y, leaf}); };
         }},
        {"the saved forest is shallower than the walk", [this] { table()[port(leaf)].node_id = 0; }},
        {"the leaf's record names no node of the saved forest", [this] { table()[port(leaf)].node_id = 9; }},
        {"the saved forest is gone", [this] { spar->m_historical_reroute_forests.clear(); }},
        {"the history is emptied", [this] { spar->m_historical_arcs.clear(); }},
    };
    for (const CASE& c : cases) {
        TearDown();
        SetUp();
        c.change();
        EXPECT_EQ(spar->get_historical_arc_info(x, 0, true, nullptr), nullptr) << c.what;
    }
}

}  // namespace
