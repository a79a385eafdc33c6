// Publication of solution chains into the chip routing: golden trees for fresh and stitched P2C
// and C2P chains, and the hard marking of the chains' ends.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_mgr.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace p2c_publish_test {
namespace {

// P2C: the periphery output port P, its dedicated chain element C (the destination), core wires
// W1, W2 and X, the LEIM L. C2P: the LAB output LO, the wire V1, the chain element D (the
// destination) and the periphery input port I.
enum NODE : uint32_t { P, C, W1, W2, X, L, LO, V1, D, I, NODES };
// Indexed by NODE value when trees are printed, so the order must follow the enum.
const std::vector<const char*> NAMES = {"P", "C", "W1", "W2", "X", "L", "LO", "V1", "D", "I"};

TAVRO_TEST_DIE publish_die() {
    TAVRO_TEST_DIE die;
    die.elements = {DEV_ELEMENT_PERIPH_PORT, DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT,
                    DEV_ELEMENT_WIRE_SHORT,  DEV_ELEMENT_LAB_RE,       DEV_ELEMENT_LAB_RE,     DEV_ELEMENT_WIRE_SHORT,
                    DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_PERIPH_PORT};
    die.described = {DEV_ELEMENT_PERIPH_PORT, DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_LAB_RE};
    const DYGR_GRAPH_TYPE PERIPHERY = DYGR_GRAPH_TYPE_PERIPHERY;
    die.edges = {{P, C, PERIPHERY}, {C, W1}, {C, X}, {W1, W2}, {W2, X}, {X, L}, {W2, L}, {LO, V1}, {V1, D}, {D, I, PERIPHERY}};
    die.blocks = {{DEV_ELEMENT_UIB, 0, {{"dout0", BLC_PORT_TYPE_OUTPUT, P}, {"din0", BLC_PORT_TYPE_INPUT, I}}}};
    return die;
}

// A chain forest, root first.
TAVRO_P2C_FOREST chain(const std::vector<int>& values) {
    TAVRO_P2C_FOREST forest;
    // One tree, so first and last root coincide. The values must not be empty, since front() is
    // read unchecked.
    int32_t node = forest.first_root = forest.last_root = forest.allocate_node(values.front());
    for (size_t k = 1; k < values.size(); ++k) node = forest.append_child(node, values[k]);
    return forest;
}

struct TavroP2cPublish : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
        run = std::make_unique<TAVRO_P2C_RUN>(publish_die());
        uib = run->add_placed(CDB_ATOM_TYPE_UIB, "u0", 0);
        p2c_reg = run->add(CDB_ATOM_TYPE_FF, "r");
        c2p_reg = run->add(CDB_ATOM_TYPE_FF, "q");
        CDB_ATOM_OTERM* out = uib->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, 0);
        CDB_ATOM_ITERM* in = uib->get_input_term_by_type(DB_PORT_PERIPH_DIN, 0);
        // The block's output drives the data input of r, and the output of q drives the block's
        // input. The port mappings then tie the two block terminals to the elements P and I.
        run->fixture.netlist().connect(p2c_reg->get_input_term_by_type(DB_PORT_D), out);
        run->fixture.netlist().connect(in, c2p_reg->get_output_term_by_type(DB_OPORT_REGOUT));
        run->map(out, 0, "dout0");
        run->map(in, 0, "din0");
    }
    void TearDown() override {
        context.reset();
        run.reset();
        tavro_close_run_and_reset_state();
    }
    // The context over the routing built so far, with both transfers recorded as discovery does.
    void make_context() {
        context = run->context();
        context->port_to_core_ff().insert(int(C), p2c_reg);
        context->port_to_core_ff().insert(int(D), c2p_reg);
        context->build_stitched_port_map();
    }
    // Returns a reference into the run's environment, so it must be read before TearDown.
    const std::set<int32_t>& hard() { return run->fixture.env->get_chip_db_entry()->get_crf_routing_constraint_nodes_explicitly_marked_as_hard(); }

    std::unique_ptr<TAVRO_P2C_RUN> run;
    std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context;
    CDB_ATOM_NODE* uib = nullptr;
    CDB_ATOM_NODE* p2c_reg = nullptr;
    CDB_ATOM_NODE* c2p_reg = nullptr;
};

TEST_F(TavroP2cPublish, ChainsBecomeRoutingTrees) {
    const struct {
        const char* name;
        std::function<void(TavroP2cPublish&)> before;  // routing present before the run
        std::vector<std::vector<int>> chains;
        std::string trees;
    } cases[] = {
        {"a fresh P2C chain gets its source and the port path", [](TavroP2cPublish&) {}, {{C, W1, W2, L}},
         "u0.out(P(C(W1(W2(L(r.in))))))"},
        {"a stitched destination is the source", [](TavroP2cPublish& t) {
             // P and C already hang below a virtual source. Publishing extends that tree from C,
             // which is why the expected tree starts with v and not with u0.out.
             TAVRO_ROUTING_FIXTURE& f = t.run->fixture;
             f.wire(f.wire(f.virtual_source(), P), C);
         },
         {{C, W1, W2, L}}, "v(P(C(W1(W2(L(r.in))))))"},
        // The sink's parent L is the chain's own element: the walk moves up past it.
        {"a sink with a parent", [](TavroP2cPublish& t) {
             // Lays u0.out, P, C, X, L, r.in beforehand. The chain C, W1, W2, L then joins at X:
             // the direct step from C to X is gone, X hangs below W2, and L with its sink keeps X
             // as its parent.
             TAVRO_ROUTING_FIXTURE& f = t.run->fixture;
             const int32_t source = f.modifier->insert_source(t.uib->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, 0));
             f.modifier->insert_sink(f.wire(f.wire(f.wire(f.wire(source, P), C), X), L), t.p2c_reg->get_input_term_by_type(DB_PORT_D));
         },
         {{C, W1, W2, L}}, "u0.out(P(C(W1(W2(X(L(r.in)))))))"},
        {"a fresh C2P chain", [](TavroP2cPublish&) {}, {{LO, V1, D}}, "q.out(LO(V1(D(u0.in))))"},
        {"a C2P chain above a stitched input chain", [](TavroP2cPublish& t) {
             TAVRO_ROUTING_FIXTURE& f = t.run->fixture;
             f.wire(f.wire(f.virtual_source(), D), I);
         },
         {{LO, V1, D}}, "q.out(LO(V1(v(D(I)))))"},
        {"both directions", [](TavroP2cPublish&) {}, {{C, W1, W2, L}, {LO, V1, D}},
         "u0.out(P(C(W1(W2(L(r.in)))))) q.out(LO(V1(D(u0.in))))"},
        {"an empty forest", [](TavroP2cPublish&) {}, {}, ""},
    };
    for (const auto& c : cases) {
        // The framework calls SetUp once per test, not per case, so each case rebuilds the fixture
        // by hand. The last one is taken down by the framework.
        TearDown();
        SetUp();
        // Runs before make_context, as the stitched map would otherwise miss the routing laid
        // here.
        c.before(*this);
        make_context();
        TAVRO_P2C_FOREST forest;
        for (const auto& values : c.chains) {
            const TAVRO_P2C_FOREST one = chain(values);
            // The parent pair {-1, -1} adds the copy as a further root, so several chains share
            // one forest. With no chains the forest stays empty and nothing is published.
            forest.insert_subtree_copy({-1, -1}, one, one.first_root);
        }
        CDB_RE_ROUTING_MODIFIER modifier(&run->fixture.routing(), "p2c_c2p_register_placement");
        context->publish_routing(forest, modifier, true);
        EXPECT_EQ(run->trees(NAMES), c.trees) << c.name;
        EXPECT_TRUE(run->fixture.routing().is_consistent()) << c.name << ": " << run->fixture.routing().consistency_problem();
        // Marked hard is the last element of each chain: L for P2C and D for C2P. For both
        // directions together the set is {L, D}.
        std::set<int32_t> ends;
        for (const auto& values : c.chains) ends.insert(values.back());
        EXPECT_EQ(hard(), ends) << c.name;
    }
}

TEST_F(TavroP2cPublish, TheOptionLeavesTheRoutingSoft) {
    // The option wins over the caller's default in both directions; an empty value counts as unset
    // and lets the default decide. For example, "off" with default true marks nothing, while "on"
    // with default false marks L.
    const struct {
        const char* value;  // of tavro_p2c_mark_routing_hard; "" unset
        bool hard_default;
        std::set<int32_t> marked;
    } cases[] = {{"", true, {L}}, {"off", true, {}}, {"", false, {}}, {"on", false, {L}}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        cfg_set_value("tavro_p2c_mark_routing_hard", c.value);
        make_context();
        CDB_RE_ROUTING_MODIFIER modifier(&run->fixture.routing(), "p2c_c2p_register_placement");
        context->publish_routing(chain({C, W1, W2, L}), modifier, c.hard_default);
        // The tree is the same in all four cases; the option affects the marking alone.
        EXPECT_EQ(run->trees(NAMES), "u0.out(P(C(W1(W2(L(r.in))))))") << c.value;
        EXPECT_EQ(hard(), c.marked) << c.value;
    }
}

TEST_F(TavroP2cPublish, AForkedChainOrAMissingRegisterIsAnInternalError) {
    make_context();
    CDB_RE_ROUTING_MODIFIER modifier(&run->fixture.routing(), "p2c_c2p_register_placement");
    TAVRO_P2C_FOREST fork = chain({C, W1, L});
    // C now has the two children W1 and W2, so there is no single path to a leaf.
    fork.append_child(fork.first_root, W2);
    EXPECT_INTERNAL_ERROR(context->publish_routing(fork, modifier, true), "network.get_num_children(leaf_id) == 1");
    // Neither LO nor X is a key of the register table, which holds C and D, so no register is
    // found for this chain.
    EXPECT_INTERNAL_ERROR(context->publish_routing(chain({LO, V1, X}), modifier, true), "ff_atom");
}

}  // namespace
}  // namespace p2c_publish_test
