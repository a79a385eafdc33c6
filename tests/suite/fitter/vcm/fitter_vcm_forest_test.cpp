// Which connections move together: shared-TLP iterms, segment chains, the re-route forest and the
// routed delays of its segments.
#include "fitter/vcm/fitter_vcm_delays.h"
#include "fitter/vcm/fitter_vcm_forest.h"
#include "fitter_vcm_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ITERMS = std::vector<CDB_ATOM_ITERM*>;

// The forest as text: each node's atom name, children in brackets, roots separated by spaces.
std::string shape(const VCM_ITERM_FOREST& forest, int node) {
    // A node without children is just its name. The zipi register with sinks a and b below it
    // reads "zipi[a b]".
    std::string text = forest.nodes[node].value->get_my_node()->get_instance_name();
    if (forest.nodes[node].first_child == -1) return text;
    text += "[";
    for (int child = forest.nodes[node].first_child; child != -1; child = forest.nodes[child].next_sibling) {
        // The recursion handles one child with all that lies below it; the space is added only
        // when another sibling follows, so none stands before the closing bracket.
        text += shape(forest, child) + (forest.nodes[child].next_sibling == -1 ? "" : " ");
    }
    return text + "]";
}
std::string shape(const VCM_ITERM_FOREST& forest) {
    std::string text;
    // Roots are chained through next_sibling just as children are, with -1 as the end. An empty
    // forest gives an empty string.
    for (int root = forest.first_root; root != -1; root = forest.nodes[root].next_sibling) {
        text += (text.empty() ? "" : " ") + shape(forest, root);
    }
    return text;
}

TEST(VcmForest, SharedTlpItermsAreTheOtherInputsBelowTheSameWire) {
    VCM_TEST_DESIGN t;
    const auto d = &VCM_TEST_DESIGN::d;
    // Both registers hang below wire 20, so each is the answer for the other; the iterm asked
    // about is not part of its own result.
    EXPECT_EQ(VCM_UTIL::get_shared_tlp_iterms(d(t.a), t.routing, nullptr), ITERMS{d(t.b)});
    EXPECT_EQ(VCM_UTIL::get_shared_tlp_iterms(d(t.b), t.routing, nullptr), ITERMS{d(t.a)});
    EXPECT_TRUE(VCM_UTIL::get_shared_tlp_iterms(d(t.c), t.routing, nullptr).empty()) << "alone below wire 11";
    EXPECT_TRUE(VCM_UTIL::get_shared_tlp_iterms(d(t.zipi), t.routing, nullptr).empty()) << "a register pair is skipped";
    // The fixture leaves the clock input unconnected and unrouted, and the answer is an empty
    // list.
    EXPECT_TRUE(VCM_UTIL::get_shared_tlp_iterms(t.a->get_input_term_by_type(DB_PORT_CLK), t.routing, nullptr).empty());
}

TEST(VcmForest, ConnectionsRunThroughZipiRegisters) {
    VCM_TEST_DESIGN t;
    const auto d = &VCM_TEST_DESIGN::d;
    // The list runs from the driver side to the sink asked about: LUT to zipi register, then zipi
    // register to a. The input of c is reached directly and is its own only segment.
    EXPECT_EQ(vcm_segment_sinks(d(t.a)), (ITERMS{d(t.zipi), d(t.a)}));
    EXPECT_EQ(vcm_segment_sinks(d(t.c)), ITERMS{d(t.c)});
    // The same way followed forwards: from the zipi register's input on to the sinks it drives. An
    // ordinary register ends the way at once.
    EXPECT_EQ(vcm_connection_sinks_from(d(t.zipi)), (ITERMS{d(t.a), d(t.b)}));
    EXPECT_EQ(vcm_connection_sinks_from(d(t.c)), ITERMS{d(t.c)});

    // A register loop ends where it meets itself.
    t.netlist.connect(d(t.zipi), VCM_TEST_DESIGN::out(t.a));
    // Now a and the zipi register drive each other. Going back from b meets the zipi register,
    // then a, then the zipi register again, where it stops; read from the driver side that is a,
    // zipi, b.
    t.a->add_setting(CDB_SETTING_REGISTER_ZIPI);
    EXPECT_EQ(vcm_segment_sinks(d(t.b)), (ITERMS{d(t.a), d(t.zipi), d(t.b)}));
}

TEST(VcmForest, ForestHoldsEverythingThatMovesWithTheIterm) {
    VCM_TEST_DESIGN t;
    const auto d = &VCM_TEST_DESIGN::d;
    struct CASE {
        CDB_ATOM_ITERM* iterm;
        const char* shape;
    };
    // The iterm asked about comes first among its siblings, hence "zipi[b a]" for b. c stands
    // alone although the LUT also drives the zipi register, as it has a wire of its own.
    const CASE cases[] = {{d(t.a), "zipi[a b]"}, {d(t.b), "zipi[b a]"}, {d(t.zipi), "zipi[a b]"}, {d(t.c), "c"}};
    for (const CASE& c : cases) {
        const VCM_ITERM_FOREST forest = vcm_reroute_forest(c.iterm, t.routing);
        EXPECT_EQ(shape(forest), c.shape);
        for (int leaf : forest.leaves()) {
            // A sink left out here would lose its route without being routed again, since it
            // shares its last wire with a leaf that moves.
            for (CDB_ATOM_ITERM* shared : VCM_UTIL::get_shared_tlp_iterms(forest.nodes[leaf].value, t.routing, nullptr)) {
                const bool in_forest = std::any_of(forest.nodes.begin(), forest.nodes.end(),
                                                   [shared](const auto& node) { return node.value == shared; });
                EXPECT_TRUE(in_forest) << c.shape << ": every shared-TLP iterm of a leaf is a node";
            }
        }
    }
}

TEST(VcmForest, CurrentDelaysSumTheWiresOfEachSegment) {
    VCM_TEST_DESIGN t;
    const auto d = &VCM_TEST_DESIGN::d;
    // Each element's delay is made from its number, the maximum twice the minimum, so a sum tells
    // which wires went into it: wire 10 gives {10, 20}.
    const VCM_ELEMENT_DELAY delay = [](uint32_t node) { return HYDRA::DELAY_BUDGET{int32_t(node), 2 * int32_t(node)}; };
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>> delays;
    // Both calls fill the same table; the second adds c and leaves the entries of a and b in
    // place.
    EXPECT_TRUE(vcm_current_delays(vcm_reroute_forest(d(t.a), t.routing), t.routing, delay, delays));
    EXPECT_TRUE(vcm_current_delays(vcm_reroute_forest(d(t.c), t.routing), t.routing, delay, delays));
    using BUDGETS = std::vector<HYDRA::DELAY_BUDGET>;
    EXPECT_EQ(delays[d(t.a)], (BUDGETS{{10, 20}, {20, 40}})) << "one pair per segment, driver side first";
    EXPECT_EQ(delays[d(t.b)], (BUDGETS{{10, 20}, {20, 40}}));
    EXPECT_EQ(delays[d(t.c)], (BUDGETS{{11, 22}}));

    // Only the leaf of b is erased. Wire 20 and the leaf of a stay, so a still has a complete
    // route to sum.
    CDB_RE_ROUTING_MODIFIER(&t.routing, "test").erase_leaf(t.routing.iterm_node(d(t.b)));
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>> partial;
    // False says that some leaf had no route, but the table is filled for the others all the same.
    EXPECT_FALSE(vcm_current_delays(vcm_reroute_forest(d(t.zipi), t.routing), t.routing, delay, partial));
    EXPECT_TRUE(partial.contains(d(t.a)));
    EXPECT_FALSE(partial.contains(d(t.b))) << "an unrouted leaf is left out";
}

}  // namespace
