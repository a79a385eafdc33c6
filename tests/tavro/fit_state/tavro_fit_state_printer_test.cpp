// The state and its records as text.
#include "fit_state/tavro_fit_state_printer.h"
#include "fit_state_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

using KTL::TIE_DEBUG_LAYOUT;

// The tests print single records, whole records and the full state, and compare the text exactly
// or look for pieces of it. The default layout keeps ordinary records on one line; layouts given
// with a limit test when a record spreads over several lines. Further tests cover the width
// estimates behind that choice, and that hash containers print in sorted order whatever their
// history. Records printed as documents with a table of contents keep their own line breaks in
// either layout.
template <typename T>
std::string printed(const T& value, TIE_DEBUG_LAYOUT layout = {}) {
    std::ostringstream out;
    KTL::tie_debug_print(out, value, layout);
    return out.str();
}

// Nested as node, then port type and bit, which is why it prints as "(12, (3, 0))".
FIT::ITERM iterm(unsigned node, unsigned short type, unsigned short bit) {
    return {FIT::NODE_ID(node), {FIT::IPORT_TYPE_ID(type), bit}};
}

TEST(FitStatePrinter, RecordTexts) {
    FIT::MACROS macros;
    macros.macros.push_back(FIT::MACROS::MACRO_DATA{});
    // A slot may be empty. It keeps its index and prints as None, so the numbers of later macros
    // do not shift.
    macros.macros.push_back(std::nullopt);
    // A value with no name of its own: the printer leaves the text after "zmode: " empty instead
    // of showing the number.
    macros.macros[0]->zmode = FIT::MACROS::ZMODE(3);
    KTL::DENSE_HASH<FIT::ITERM, FIT::ITERM_DATA> iterm_data;
    iterm_data.insert(iterm(12, 3, 0), FIT::ITERM_DATA{true, false});
    KTL::DENSE_HASH<std::pair<FIT::TYPE_ID, FIT::OPORT_TYPE_ID>, uint16_t> bus_width;
    bus_width.insert(std::pair(FIT::TYPE_ID(5), FIT::OPORT_TYPE_ID(2)), uint16_t(8));
    FIT::PLACEMENT placement;
    placement.locations = {{1, 2, 0}};
    // Set only to show that it does not appear in the printed placement.
    placement.nx = 7;
    KTL_2D_ARRAY<int> supply(2, 3);
    // Cells print row by row, so with three columns (0, 2) is cell 0 * 3 + 2 = 2 and (1, 1) is
    // cell 1 * 3 + 1 = 4, giving 0, 0, 1, 0, 2, 0.
    supply(0, 2) = 1;
    supply(1, 1) = 2;
    const FIT::BOX box{{0, 0}, {9, 9}};
    KTL_SMALL_VECTOR<FIT::BOX> boxes;
    boxes.append_range(&box, &box + 1);
    // Invalid ids print as their stored number, which depends on the type: 4294967295 for 32
    // unsigned bits, 65535 for 16, and -1 for the signed constraint id. Names outside a known
    // range differ too: a core node kind prints n/a, a macro type prints nothing.
    struct CASE {
        const char* what;
        std::string text, expected;
    } cases[] = {
        {"location", printed(FIT::LOC_BASE<short>{3, 4, 0}), "(x: 3, y: 4, z: 0)"},
        {"float location", printed(FIT::FLOAT_LOC{3.5f, 4.25f, 0}), "(x: 3.5, y: 4.25, z: 0)"},
        {"exact constraint", printed(FIT::EXACT_CONSTRAINT_DATA{{3, 4, 0}}), "ExactConstraint(point: (x: 3, y: 4, z: 0))"},
        {"region constraint", printed(FIT::REGION_CONSTRAINT_DATA{boxes, FIT::ZORVEL_ID(2)}),
         "RegionConstraint(bboxes: [1; ((0, 0), (9, 9))], zorvel: 2)"},
        {"terminal", printed(iterm(12, 3, 0)), "(12, (3, 0))"},
        {"point", printed(FIT::POINT{3, -1}), "(3, -1)"},
        {"box", printed(FIT::BOX{{0, 0}, {9, 4}}), "((0, 0), (9, 4))"},
        {"2D array", printed(supply), "(2, 3, [6; 0, 0, 1, 0, 2, 0])"},
        {"physical location", printed(FIT::DEVICE_PHYS_LOC_INFO{{FIT::TYPE_ID(4), FIT::TYPE_ID(7)}}), "([2; 4, 7])"},
        {"value map", printed(KTL::STRONG_ID_VALUE_MAP<FIT::TYPE_ID, std::string>({"LUT", "FF", "RAM"})),
         "([3; LUT, FF, RAM])"},
        {"invalid ids", printed(std::tuple(FIT::NODE_ID(), FIT::TYPE_ID(), FIT::CONSTRAINT_ID())), "(4294967295, 65535, -1)"},
        {"terminal data map", printed(iterm_data), "[1; (12, (3, 0)): (inverting: True, tied_off: False)]"},
        {"bus widths", printed(bus_width), "[1; (5, 2): 8]"},
        {"node entry", printed(FIT::INAME_DATA{"u1", FIT::NODE_ID(5)}), "u1 [Node(5)]"},
        {"plain entry", printed(FIT::INAME_DATA{"u2", FIT::PLAIN_INSTANCE{}}), "u2"},
        {"partition entry", printed(FIT::INAME_DATA{"p", FIT::PARTITION{true, false, false}}, {1, 2, 0, true}),
         "p [Partition(modifiable: True, user: False, pr: False)]"},
        {"route request", printed(FIT::ROUTING_NODE(FIT::ROUTE_REQ{})), "()"},
        {"placement shows its locations only", printed(placement), "PLACEMENT(locations: [1; (x: 1, y: 2, z: 0)])"},
        {"macro slot without macro, zmode without name",
         printed(macros, {200, 2, 0, true}),
         "MACROS(macros: [2; 0: MacroData(nodes: [0;], offsets: [0;], head_idx: -1, width: 0, height: 0, zmode: , "
         "type: Default), 1: None], macro_for_node: [0;])"},
        {"core node kinds", printed(std::vector{FIT::CORE_NODE_TYPE(2), FIT::CORE_NODE_TYPE(200)}), "[2; LUT, n/a]"},
        {"global edge states",
         printed(std::vector{FIT::GLOBAL_EDGE_STATE::On, FIT::GLOBAL_EDGE_STATE::Off, FIT::GLOBAL_EDGE_STATE::Deferred}),
         "[3; On, Off, Deferred]"},
        {"macro types", printed(std::vector{FIT::MACROS::TYPE::Clique, FIT::MACROS::TYPE::Large_RAM, FIT::MACROS::TYPE(9)}),
         "[3; Clique, Large_RAM, ]"},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

template <typename T>
FIT::PARAM_DEFINITION_OF<T> definition(std::optional<T> default_value, std::vector<T> values,
                                       std::optional<std::pair<T, T>> range) {
    FIT::PARAM_DEFINITION_OF<T> d{"T", default_value, {}, range};
    // The values go in one at a time in the order given, so a test can pass them unsorted and show
    // that the printer puts them in order.
    for (const T& v : values) d.legal_values.insert(v);
    return d;
}

TEST(FitStatePrinter, ParameterDefinitions) {
    // An empty set of legal values and an absent range are left out entirely, while an absent
    // default still prints None. That keeps it distinct from an empty string default, which prints
    // nothing after the colon. Values sort by their own type: -3, 2, 5 for int, and 4294967295
    // after 3 for unsigned.
    struct CASE {
        const char* what;
        std::string text, expected;
    } cases[] = {
        {"int with range", printed(definition<int>(4, {}, std::pair(1, 16))), "(type: T, default: 4, legal_range: (1, 16))"},
        {"string with values", printed(definition<std::string>(std::nullopt, {"slow", "fast"}, std::nullopt)),
         "(type: T, default: None, legal_values: [2; fast, slow])"},
        {"bare", printed(definition<int>(std::nullopt, {}, std::nullopt)), "(type: T, default: None)"},
        {"int values sorted", printed(definition<int>(0, {5, -3, 2}, std::nullopt)),
         "(type: T, default: 0, legal_values: [3; -3, 2, 5])"},
        {"unsigned values", printed(definition<unsigned>(1, {4294967295u, 3}, std::pair(0u, 4294967295u))),
         "(type: T, default: 1, legal_values: [2; 3, 4294967295], legal_range: (0, 4294967295))"},
        {"bool values", printed(definition<bool>(true, {true, false}, std::nullopt)),
         "(type: T, default: True, legal_values: [2; False, True])"},
        {"empty string default", printed(definition<std::string>("", {}, std::nullopt)), "(type: T, default: )"},
        {"spread", printed(definition<int>(4, {}, std::pair(1, 16)), {20, 2, 0, true}),
         "(\n  type: T,\n  default: 4,\n  legal_range: (1, 16)\n)"},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(FitStatePrinter, WidthEstimates) {
    const FIT::ITERM_DATA data{};
    using RECORD = KTL::TIE_DEBUG_RECORD<FIT::ITERM_DATA>;
    // Widths are estimates, not text lengths: the record counts 21 inside a container and 22 on
    // its own, while its one-line text has 35 characters. Changing the estimate moves line breaks
    // in the printed files.
    EXPECT_EQ(KTL::tie_debug_width(data), 21);
    EXPECT_EQ(KTL::tie_debug_tagged_own_width(RECORD::tags, RECORD::members(data)), 22);
    EXPECT_EQ(KTL::tie_debug_width(std::pair(FIT::TYPE_ID(1), uint16_t(2))), 4);
    EXPECT_EQ(KTL::tie_debug_width(iterm(1, 2, 3)), 7);
    EXPECT_EQ(KTL::tie_debug_width(FIT::LOC_BASE<short>{3, 4, 0}), 8);
    FIT::PLACEMENT placement;
    placement.locations.resize(2);
    // The list of locations counts 1 plus 8 for each of its two elements, 17 in all, and the
    // placement brings this to 22.
    EXPECT_EQ(KTL::tie_debug_width(placement), 1 + (1 + 8 + 8) + 4);
    // A record with tags spreads on its own at its own width, but stays on one line inside a
    // bracket when the width its container counts is below the limit.
    EXPECT_EQ(printed(data, {22, 2, 0, true}), "(\n  inverting: False,\n  tied_off: False\n)");
    // At a limit of 23 the record's own width of 22 is below it and the text stays on one line; at
    // 22 it is not, and the record spreads.
    EXPECT_EQ(printed(data, {23, 2, 0, true}), "(inverting: False, tied_off: False)");
    // Here the vector spreads, but the record inside counts 21, below the limit of 22, and stays
    // whole.
    EXPECT_EQ(printed(std::vector{data}, {22, 2, 0, true}), "[1;\n  (inverting: False, tied_off: False)\n]");
}

TEST(FitStatePrinter, HashContentsDoNotDependOnHistory) {
    FIT::STATE grown = fixture_state();
    FIT::STATE rebuilt = fixture_state();
    rebuilt.constraints.node_to_zorvel = {};
    // A larger table and an explicit insertion order, node 5 before node 4, would show through if
    // the printer followed the slots of the table.
    rebuilt.constraints.node_to_zorvel.reserve(100);
    rebuilt.constraints.node_to_zorvel.insert(FIT::NODE_ID(5), FIT::ZORVEL_ID(0));
    rebuilt.constraints.node_to_zorvel.insert(FIT::NODE_ID(4), FIT::ZORVEL_ID(0));
    rebuilt.constraints.exact_to_constraint.insert(FIT::LOC_BASE<short>{-1, 9, 0}, FIT::CONSTRAINT_ID_LIST());
    grown.constraints.exact_to_constraint.insert(FIT::LOC_BASE<short>{-1, 9, 0}, FIT::CONSTRAINT_ID_LIST());
    // Adding and erasing forty ids leaves the set with its old contents, though its table may have
    // grown on the way. The printed text must not show this.
    for (int i = 0; i < 40; ++i) grown.routing.id_set.insert(100 + i);
    for (int i = 0; i < 40; ++i) grown.routing.id_set.erase(100 + i);
    EXPECT_EQ(printed(grown.constraints), printed(rebuilt.constraints));
    EXPECT_EQ(printed(grown.routing), printed(rebuilt.routing));
    // Locations sort by x, then y, then z; a negative coordinate first.
    EXPECT_NE(printed(grown.constraints).find("<3> exact_to_constraint [2; (x: -1, y: 9, z: 0): [0;], (x: 1, y: 2, z: 0)"),
              std::string::npos);
}

TEST(FitStatePrinter, RawConstraintsDocument) {
    // Printed with the default one-line layout, yet it has line breaks: this record is a document
    // with numbered sections, and empty sections are still listed.
    EXPECT_EQ(printed(FIT::RAW_CONSTRAINTS()),
              "Table of Contents\n  <0> zorvels\n  <1> fzorvels\n\n<0> zorvels [0;]\n\n<1> fzorvels [0;]\n\n");
}

TEST(FitStatePrinter, EmptyState) {
    std::ostringstream out;
    print_fit_state(out, FIT::STATE(), KTL::TIE_DEBUG_FILE_LAYOUT);
    const std::string text = out.str();
    // In the file layout the state spreads, so its first member begins on a new line indented by
    // two.
    EXPECT_EQ(text.substr(0, 15), "(\n  SymbolTable");
    // The text ends at the bracket without a newline.
    EXPECT_EQ(text.back(), ')');
    EXPECT_NE(text.find(",\n  Table of Contents\n  <0> constraints\n"), std::string::npos);
    EXPECT_NE(text.find("\n<10> chip_bboxes [0;]\n\n,\n  Table of Contents\n  <0> zorvels\n"), std::string::npos);
    EXPECT_NE(text.find("\n  PLACEMENT(locations: [0;]),\n  (([0;], -1, -1, -1, 0), [0;], [0;]),\n"), std::string::npos)
        << text;
    // On one line everything but the two documents follows the caller's layout.
    std::ostringstream one_line;
    // Compare the start with the one above: the outer bracket and the symbol table now share a
    // line, while the constraints document still breaks after its heading.
    print_fit_state(one_line, FIT::STATE(), TIE_DEBUG_LAYOUT{});
    EXPECT_EQ(one_line.str().substr(0, 13), "(SymbolTable(");
    EXPECT_NE(one_line.str().find(", Table of Contents\n  <0> constraints\n"), std::string::npos);
}

}  // namespace
