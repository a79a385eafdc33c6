// The routing of a reduced partition state cut down to the kept atoms and the routing to keep.
#include "tavro_rudi_dump_folder.h"
#include "tavro_rudi_routing_fixture.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cdb_routing_model.h"
#include "rudi/tavro_rudi_filter.h"

#include <functional>

namespace {

using D = RUDI_ROUTING_TEST_DESIGN;

// A state whose "routing" model holds trees on the top netlist, built by the test.
struct FILTER_STATE {
    KDB_STATE state;
    // Declared before modifier, which is built from it; members are initialised in this order.
    CDB_RE_ROUTING* routing = new CDB_RE_ROUTING;
    CDB_RE_ROUTING_MODIFIER modifier{routing, "test"};

    explicit FILTER_STATE(const D& d) {
        auto* model = new CDB_ROUTING_MODEL({new CDB_ROUTING_MODEL::FOREST, nullptr, nullptr});
        model->set_netlist(d.top->get_netlist());
        model->set_routing(routing);
        model->set_path(d.design->get_model_path(*d.top, KHD_PARTITION::DEFAULT, "routing"));
        state.add_model(model);
    }
    int32_t source(const D& d, const char* atom) { return modifier.insert_source(d[atom]->get_preferred_oterm()); }
    // append_child() is given the element id without the routing bit, so that bit is cleared from
    // the gid here.
    int32_t wire(int32_t parent, RUDI_TEST_ELEMENT element) {
        return modifier.append_child(parent, TAVRO_ROUTING_FIXTURE::gid(element) & ~DEV_GID_ROUTING_BIT);
    }
    void sink(const D& d, int32_t parent, const char* atom) {
        modifier.insert_sink(parent, d[atom]->get_input_term_by_type(DB_PORT_DATAA));
    }
};

RUDI_ROUTING_TO_KEEP keep_words(std::initializer_list<RUDI_TEST_ELEMENT> elements) {
    RUDI_ROUTING_TO_KEEP set;
    for (RUDI_TEST_ELEMENT element : elements) set.insert(D::word(element));
    return set;
}

// The numbers count tree nodes: sources, wires and sinks. Removed atom: b, W1 and a make 3, and
// all go because b is not kept, although W1 and a are. Wire not to keep: a, W1, W2 and k make 4;
// W2 goes and takes the sink below it, leaving 2. Empty tree: without W2 the source a stands alone
// and is removed too, 3 to 0. Childless root: s is a kept atom but has no child, so 4 become 3.
TEST(TavroRudiRoutingFilter, RemovesNetsOfRemovedAtomsWiresNotToKeepAndEmptyTrees) {
    const struct CASE {
        const char* name;
        std::function<void(const D&, FILTER_STATE&)> build;
        std::initializer_list<RUDI_TEST_ELEMENT> to_keep;
        const char* line;
    } cases[] = {
        {"net of a removed atom", [](const D& d, FILTER_STATE& s) { s.sink(d, s.wire(s.source(d, "b"), W1), "a"); }, {W1},
         "RUDI routing for partition top routing=0 (was 3)"},
        {"wire not to keep", [](const D& d, FILTER_STATE& s) { s.sink(d, s.wire(s.wire(s.source(d, "a"), W1), W2), "k"); },
         {W1}, "RUDI routing for partition top routing=2 (was 4)"},
        {"tree left empty", [](const D& d, FILTER_STATE& s) { s.sink(d, s.wire(s.source(d, "a"), W2), "k"); }, {},
         "RUDI routing for partition top routing=0 (was 3)"},
        {"everything kept but a childless root",
         [](const D& d, FILTER_STATE& s) {
             s.sink(d, s.wire(s.source(d, "a"), W1), "k");
             s.source(d, "s");
         },
         {W1}, "RUDI routing for partition top routing=3 (was 4)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        cfg_set_on("debug_msg");
        D d(false);
        // Declared after d, so it is destroyed first, before the destructor of d closes the run
        // and resets the state.
        FILTER_STATE s(d);
        c.build(d, s);
        RUDI_NODE_SET keep;
        for (const char* name : {"a", "k", "s"}) keep.insert(d[name]);
        msg_clear_debug_lines();
        rudi_filter_routing(d.top, s.state, d.top->get_netlist(), keep, keep_words(c.to_keep));
        EXPECT_NE(debug_text().find(std::string(c.line) + "\n"), std::string::npos) << debug_text();
        // The filter leaves the routing detached from the netlist and with no terms in its table.
        EXPECT_EQ(s.routing->m_atom_netlist, nullptr);
        EXPECT_TRUE(s.routing->term_table.empty());
        EXPECT_EQ(s.routing->consistency_problem(), "");
    }
}

TEST(TavroRudiRoutingFilter, AStateWithoutRoutingIsLeftAlone) {
    cfg_set_on("debug_msg");
    D d(false);
    KDB_STATE state;
    msg_clear_debug_lines();
    rudi_filter_routing(d.top, state, d.top->get_netlist(), RUDI_NODE_SET(), RUDI_ROUTING_TO_KEEP());
    EXPECT_EQ(debug_text().find("RUDI routing"), std::string::npos);
    // The opened bin shows that the function was entered and then returned without a report.
    EXPECT_TRUE(profile_bin_opened("rudi_filter_routing"));
}

TEST(TavroRudiRoutingFilter, AModelWithoutRoutingStops) {
    D d(false);
    FILTER_STATE s(d);
    // Here the state does have a "routing" model but the model holds no routing, which is an
    // internal error; a state without the model, as in the test above, is passed over.
    static_cast<CDB_ROUTING_MODEL*>(s.state.get_model("routing"))->set_routing(nullptr);
    s.routing = nullptr;
    EXPECT_INTERNAL_ERROR(rudi_filter_routing(d.top, s.state, d.top->get_netlist(), RUDI_NODE_SET(), RUDI_ROUTING_TO_KEEP()),
                          "re_routing");
}

// Own process: the dump counter starts at 0.
using TavroRudiRoutingFilterDumps = RUDI_DUMP_FOLDER_TEST;

TEST_F(TavroRudiRoutingFilterDumps, EachFilteredPartitionHasOneNumber) {
    cfg_set_on("rudi_filter_routing_debug");
    D d(false);
    // Each turn filters a new state, and the pre and post dumps of one call share a number. The
    // second call therefore writes number 1.
    for (int partition = 0; partition < 2; ++partition) {
        FILTER_STATE s(d);
        rudi_filter_routing(d.top, s.state, d.top->get_netlist(), RUDI_NODE_SET(), RUDI_ROUTING_TO_KEEP());
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"rudi_filter_routing-0-post.rt", "rudi_filter_routing-0-pre.rt",
                                                 "rudi_filter_routing-1-post.rt", "rudi_filter_routing-1-pre.rt"}));
}

}  // namespace
