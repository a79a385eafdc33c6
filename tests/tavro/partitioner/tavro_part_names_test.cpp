// The partitioner's look-ups and name texts: node names from the hierarchy, ids and names in the
// symbol table with their stops, port texts, and the text of a resource dimension.
#include "partitioner/tavro_part_names.h"
#include "partitioner/tavro_part_netlist_queries.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

namespace {

using DETAILS = TAVRO_PART::NODE_TYPE_DETAILS;

// Inner hierarchy entries carry PLAIN_INSTANCE and only the entries holding a NODE_ID give a
// netlist node its name, so each case depends on where its entry sits in the forest.
TEST(TavroPartNames, NodeTextsFollowTheHierarchy) {
    PART_STATE s(1, 1);
    for (int i = 0; i < 3; ++i) s.add_node(LCELL);
    FIT::HIERARCHY_FOREST& forest = s.state.netlist.hierarchy.forest;
    const int top = forest.allocate_node(FIT::INAME_DATA{"", FIT::PLAIN_INSTANCE{}});
    const int a = forest.append_child(top, FIT::INAME_DATA{"a", FIT::PLAIN_INSTANCE{}});
    forest.append_child(a, FIT::INAME_DATA{"b", FIT::NODE_ID(0)});
    forest.allocate_node(FIT::INAME_DATA{"", FIT::NODE_ID(1)});
    forest.allocate_node(FIT::INAME_DATA{"top_cell", FIT::NODE_ID(2)});
    const TAVRO_PART_NODE_NAMES names(s.state.netlist.hierarchy);
    const struct {
        uint32_t node;
        const char* text;
    } cases[] = {{0, "a|b"}, {42, "42"}, {1, "|"}, {2, "top_cell"}};
    for (const auto& c : cases) EXPECT_EQ(names.text(FIT::NODE_ID(c.node)), c.text) << c.node;
}

TEST(TavroPartNames, LookUpsAndTheirStops) {
    const PART_STATE s(1, 1);
    // This is a copy because s is const and the test replaces two of the name tables further down.
    FIT::SYMBOL_TABLE symbols = s.state.symbol_table;
    EXPECT_EQ(tavro_part_node_type(symbols, "FP_MAC"), FIT::TYPE_ID(FP_MAC));
    EXPECT_EQ(tavro_part_node_type_name(symbols, FIT::TYPE_ID(RAM)), "RAM");
    // A missing name is reported through the bool of the pair here, unlike tavro_part_node_type,
    // which stops on one.
    EXPECT_EQ(tavro_part_find_id(symbols.iport_types, "SCAN_IN").second, false);
    EXPECT_EQ(tavro_part_find_id(symbols.iport_types, "CIN"), std::pair(FIT::IPORT_TYPE_ID(CIN), true));

    // Six names take the ids 0 to 5, so the message for id 9 gives the highest valid id, 5, and
    // not the table size.
    symbols.oport_types = KTL::STRONG_ID_VALUE_MAP<FIT::OPORT_TYPE_ID, std::string>({"A", "B", "C", "D", "E", "F"});
    EXPECT_INTERNAL_ERROR(tavro_part_name_of(symbols.oport_types, FIT::OPORT_TYPE_ID(9)),
                          "ID out of range: id(9) > max_id(5) ");
    // With only LCELL_COMB left, FF:LAB is the name that both the single look-up and
    // tavro_part_named_types stop on.
    symbols.node_types = KTL::STRONG_ID_VALUE_MAP<FIT::TYPE_ID, std::string>({"LCELL_COMB"});
    EXPECT_INTERNAL_ERROR(tavro_part_node_type(symbols, "FF:LAB"), "No ID found for: FF:LAB");
    EXPECT_INTERNAL_ERROR(tavro_part_named_types(symbols), "No ID found for: FF:LAB");
}

TEST(TavroPartNames, PortTextsDropThePrefixAndIndexWideBuses) {
    PART_STATE s(1, 1);
    FIT::SYMBOL_TABLE& symbols = s.state.symbol_table;
    symbols.iport_types = KTL::STRONG_ID_VALUE_MAP<FIT::IPORT_TYPE_ID, std::string>({"LAB:DATAA", "CLK"});
    // Emptying the widths first leaves port 0 as the only one with an entry, so the look-up for
    // port 1 has to throw.
    symbols.iport_bus_width = {};
    symbols.iport_bus_width.insert(std::pair{FIT::TYPE_ID(LCELL), FIT::IPORT_TYPE_ID(0)}, uint16_t(1));
    // Width is kept per pair of node type and port type: the same port is one bit wide on LCELL
    // and prints plain, but four wide on RAM and prints its index.
    symbols.iport_bus_width.insert(std::pair{FIT::TYPE_ID(RAM), FIT::IPORT_TYPE_ID(0)}, uint16_t(4));
    EXPECT_EQ(tavro_part_iport_text(s.state, FIT::TYPE_ID(LCELL), FIT::IPORT_TYPE_ID(0), 0), "DATAA");
    EXPECT_EQ(tavro_part_iport_text(s.state, FIT::TYPE_ID(RAM), FIT::IPORT_TYPE_ID(0), 2), "DATAA[2]");
    try {
        tavro_part_iport_text(s.state, FIT::TYPE_ID(LCELL), FIT::IPORT_TYPE_ID(1), 0);
        ADD_FAILURE() << "no width, no throw";
    } catch (const std::out_of_range& missing) {
        EXPECT_STREQ(missing.what(), "Key not found");
    }
    const uint32_t node = s.add_node(LCELL, "cell");
    EXPECT_EQ(tavro_part_oterm_text(TAVRO_PART_NODE_NAMES(s.state.netlist.hierarchy), s.state,
                                    FIT::OTERM{FIT::NODE_ID(node), FIT::OPORT{FIT::OPORT_TYPE_ID(COUT), 0}}),
              "cell (COUT)");
}

TEST(TavroPartNames, DimensionTexts) {
    PART_STATE s(1, 1);
    const uint32_t node = s.add_node(FF_LAB);
    const int32_t region = s.constrain({node}, true);
    // The type name is padded to 12 characters (6 + 6 for FF:LAB, 2 + 10 for LCELL_COMB) and the
    // constraint name to 30 (27 + 3, 22 + 8). That makes a line of 81, the same as 73 + 8 for the
    // texts without a FIT type.
    const auto pad = [](size_t n) { return std::string(n, ' '); };
    const struct {
        DETAILS details;
        std::string text;
    } cases[] = {
        {{FF_LAB, -1, TAVRO_PART::DETAIL_FIT_TYPE},
         "FIT Type (  2): " + pad(6) + "FF:LAB, FIT Constraint (-1): " + pad(27) + "n/a"},
        {{LCELL, region, TAVRO_PART::DETAIL_FIT_TYPE},
         "FIT Type (  0): " + pad(2) + "LCELL_COMB, FIT Constraint ( 0): " + pad(22) + "region_0"},
        {{0xffff, -1, TAVRO_PART::DETAIL_CLK_TYPE}, pad(73) + "CLK Type"},
        {{0xffff, -1, TAVRO_PART::DETAIL_LAB_TYPE}, pad(73) + "LAB Type"},
        {{0xffff, -1, TAVRO_PART::DETAIL_ALE_TYPE}, pad(73) + "ALE Type"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.details.describe(s.state), c.text);
    // Kind 4 has no text and stops. The extra parentheses keep the commas inside the braces from
    // splitting the macro's arguments.
    EXPECT_INTERNAL_ERROR((DETAILS{0xffff, -1, 4}.describe(s.state)), "false");
}

TEST(TavroPartNames, EdgeClassNamesAndKeys) {
    const char* const names[] = {"Default", "Dedicated", "LAB CLK", "LAB CLR", "LAB DATA", "LAB EN",
                                 "Timing", "Region", "CLK_Logic", "RAM_Logic", "Macro"};
    const char* const keys[] = {"def", "ded", "clk", "clr", "dat", "en", "tim", "reg", "clklog", "ramlog", "macro"};
    const int64_t weights[] = {1, 10000, 3, 2, 0, 3, 25, 0, 0, 0, 5};
    // The expected arrays are indexed by edge type, so a new type needs an entry at the same place
    // in all three, or the loop reads past their ends.
    for (int i = 0; i < TAVRO_PART::NUM_EDGE_TYPES; ++i) {
        EXPECT_EQ(TAVRO_PART::edge_type_name(i), names[i]);
        EXPECT_STREQ(TAVRO_PART::edge_class_option_key(i), keys[i]);
        EXPECT_EQ(TAVRO_PART_EDGE_CLASSES[size_t(i)].default_weight, weights[i]);
    }
    EXPECT_INTERNAL_ERROR(TAVRO_PART::edge_type_name(TAVRO_PART::EDGE_UNSET), "false");
    EXPECT_INTERNAL_ERROR(TAVRO_PART::edge_class_option_key(-1), "false");
}

TEST(TavroPartNames, TerminalsAtPositionsAndForestFlags) {
    const std::vector<FIT::OPORT> ports = {{FIT::OPORT_TYPE_ID(3), 0}, {FIT::OPORT_TYPE_ID(3), 1}};
    const FIT::NODE_ID node(7);
    EXPECT_EQ(tavro_part_term_at(node, ports, 0), (FIT::OTERM{node, ports[0]}));
    EXPECT_EQ(tavro_part_term_at(node, ports, 1), (FIT::OTERM{node, ports[1]}));
    // A position equal to the number of ports is already out of range, and so is position 0 of an
    // empty list.
    EXPECT_THROW(tavro_part_term_at(node, ports, 2), std::out_of_range);
    EXPECT_THROW(tavro_part_term_at(node, std::vector<FIT::IPORT>{}, 0), std::out_of_range);

    const FIT::ITERM blocked{node, {FIT::IPORT_TYPE_ID(1), 0}}, open{node, {FIT::IPORT_TYPE_ID(2), 0}},
        absent{node, {FIT::IPORT_TYPE_ID(1), 1}};
    TAVRO_PART_FOREST_TABLE table;
    table[blocked] = false;
    table[open] = true;
    const struct {
        FIT::ITERM term;
        bool flag;
    } cases[] = {{blocked, false}, {open, true}, {absent, true}};
    // The absent term differs from the blocked one only in its port index, so the index is part of
    // the key. A term without an entry counts as true.
    for (const auto& c : cases) EXPECT_EQ(tavro_part_forest_flag(table, c.term), c.flag) << c.term.port.port_type.value;
}

}  // namespace
