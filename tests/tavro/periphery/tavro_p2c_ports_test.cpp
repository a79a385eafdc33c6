// Port resolution: a terminal's single port mapping, and the stitched network of the chip
// routing from a block port to its outermost port.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <string>

namespace p2c_ports_test {
namespace {

// X is a core-fabric wire; the P nodes are dedicated periphery elements joined outside it.
enum NODE : uint32_t { X, P0, P1, P2, P3, P4, P5, P6, P7, Q0, Q1, NODES };
constexpr DEV_GID BLOCK = 0;

// The edge from X to P0 is of the core fabric type and the others are periphery edges; this
// difference is what ends the climb at P0. The edges merely make connections possible: the routing
// itself is laid in SetUp.
TAVRO_TEST_DIE stitch_die() {
    TAVRO_TEST_DIE die;
    die.elements.assign(NODES, DEV_ELEMENT_PERIPH_CHAIN);
    die.elements[X] = DEV_ELEMENT_WIRE_SHORT;
    die.described = {DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_WIRE_SHORT};
    const DYGR_GRAPH_TYPE P = DYGR_GRAPH_TYPE_PERIPHERY;
    die.edges = {{X, P0, DYGR_GRAPH_TYPE_CRF}, {P0, P1, P}, {P1, P2, P}, {P3, P4, P}, {P3, P5, P}, {P6, P7, P}, {Q0, Q1, P}};
    die.blocks = {{DEV_ELEMENT_UIB, 0, {{"dout0", BLC_PORT_TYPE_OUTPUT, P0}, {"bidir0", BLC_PORT_TYPE_BIDIR, P3}}}};
    return die;
}

// Converted to int because the port queries return a signed value, with -1 for "no port".
int gid_of(uint32_t node) { return static_cast<int>(TAVRO_ROUTING_FIXTURE::gid(node)); }

struct TavroP2cPorts : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
        // The die and its run must exist before wires can be laid, and the context is made last,
        // over the finished routing.
        run = std::make_unique<TAVRO_P2C_RUN>(stitch_die());
        TAVRO_ROUTING_FIXTURE& f = run->fixture;
        // X -> P0 -> P1 -> P2; P3 -> (P4, P5); P6 -> P7; Q0 -> Q1 twice.
        f.wire(f.wire(f.wire(f.wire(f.virtual_source(), X), P0), P1), P2);
        const int32_t p3 = f.wire(f.virtual_source(), P3);
        f.wire(p3, P4);
        f.wire(p3, P5);
        f.wire(f.wire(f.virtual_source(), P6), P7);
        f.wire(f.wire(f.virtual_source(), Q0), Q1);
        // A second routing node on the element Q0, under its own virtual source. Its id is kept so
        // a test can tell which of the two nodes the port map holds.
        later_q0 = f.wire(f.virtual_source(), Q0);
        f.wire(later_q0, Q1);
        context = run->context();
    }
    void TearDown() override {
        // The context goes before the run it was made from, and both go before the global state is
        // closed and reset.
        context.reset();
        run.reset();
        tavro_close_run_and_reset_state();
    }
    std::unique_ptr<TAVRO_P2C_RUN> run;
    std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context;
    int32_t later_q0 = -1;
};

TEST_F(TavroP2cPorts, ATerminalNeedsExactlyOnePortMapping) {
    // Without this option the two messages checked at the end would not be there to find.
    cfg_set_value("debug_msg", "on");
    CDB_ATOM_NODE* uib = run->add(CDB_ATOM_TYPE_UIB, "u0");
    // Output 0 stays unmapped, 1 and 3 get one port and 2 gets two, so the counts 0, 1 and 2 all
    // occur.
    const auto out = [&](uint16_t index) { return uib->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, index); };
    run->map(out(1), BLOCK, "dout0");
    run->map(out(2), BLOCK, "dout0");
    run->map(out(2), BLOCK, "bidir0");
    run->map(out(3), BLOCK, "bidir0");  // found as a port of type 3 only
    // Drops what the setup may have written, so the text searched below comes from the four
    // queries.
    msg_clear_debug_lines();
    EXPECT_EQ(context->get_single_oterm_port_gid(uib, out(0)), -1);
    EXPECT_EQ(context->get_single_oterm_port_gid(uib, out(1)), gid_of(P0));
    EXPECT_EQ(context->get_single_oterm_port_gid(uib, out(2)), -1);
    EXPECT_EQ(context->get_single_oterm_port_gid(uib, out(3)), gid_of(P3));
    const std::string text = debug_text();
    EXPECT_NE(text.find("it has 0 port mappings, but we only deal with TERM with exact 1 port mapping"), std::string::npos);
    EXPECT_NE(text.find("it has 2 port mappings, but we only deal with TERM with exact 1 port mapping"), std::string::npos);
}

TEST_F(TavroP2cPorts, TheStitchedNetworkLeadsToTheOutermostPort) {
    struct CASE {
        const char* name;
        uint32_t start;
        bool p2c;
        int expected;
    };
    // Going down (p2c true) follows single children: P0, P1, P2. A fork such as P3 has no unique
    // answer and gives -1. Going up stops at the last node still joined by a periphery edge, P0,
    // or below a virtual source, P6. A start that cannot move at all also gives -1, not itself.
    const CASE cases[] = {
        {"descend two stitches", P0, true, gid_of(P2)},
        {"descend from a leaf", P2, true, -1},
        {"descend at two stitch children", P3, true, -1},
        {"climb stops at the core fabric edge", P2, false, gid_of(P0)},
        {"climb stops below a parent without port element", P7, false, gid_of(P6)},
        {"climb from a root", P6, false, -1},
        {"a port the network does not know", X, true, -1},
    };
    for (const CASE& c : cases) EXPECT_EQ(context->get_most_top_level_port_gid(gid_of(c.start), c.p2c), c.expected) << c.name;
    // The "no port" result of the terminal query can be passed straight in and comes out as -1
    // again.
    EXPECT_EQ(context->get_most_top_level_port_gid(-1, true), -1);
}

TEST_F(TavroP2cPorts, OfTwoStitchedNodesWithOneGidTheLaterIsMapped) {
    // Q0 occurs twice in the routing but the map has one entry per gid, so the later node replaces
    // the earlier. X is absent because it is a core wire.
    context->build_stitched_port_map();
    EXPECT_EQ(context->stitched_port_map().at(gid_of(Q0)), later_q0);
    EXPECT_EQ(context->stitched_port_map().count(gid_of(X)), 0u);
}

}  // namespace
}  // namespace p2c_ports_test
