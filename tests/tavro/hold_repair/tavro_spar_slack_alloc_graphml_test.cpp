// The GraphML document of a slack-allocation component.
#include "tavro_spar_slack_alloc_fixture.h"

#include "hold_repair/tavro_spar_slack_alloc_texts.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <sstream>

// Builds small slack components by hand, has write_component_graphml stream them to a string, and
// checks that text. three_nodes supplies a keeper, arc and plain chain, and document renders a
// component with the fixture's timing database, which gives the nodes their names. One test
// compares the whole document, one looks just at the fail entry, and one reads the text back
// through Boost's XML parser. The caller must create the arc node before calling three_nodes,
// because that method finishes the timing structure. The last test needs no fixture and pins the
// message, condition and file name texts.
class TavroSlackAllocGraphml : public SLACK_ALLOC_FIXTURE {
protected:
    // keeper -> a (arc edge: hold -12, setup 40, hold delta 7 locked) -> p (plain edge: both fail)
    SLACK_COMPONENT three_nodes(int a) {
        // Creation order shows in the expected document: the caller has already made a, so the
        // keeper and the plain node come second and third and print as <node 1> and <node 2>.
        const int k = keeper_node(), p = plain_node();
        tdb.finish_structure();
        SLACK_COMPONENT component;
        // Graph ids follow insertion order, so the keeper is 0, a is 1 and p is 2. The add_edge
        // calls below use these ids, not the timing node ids.
        for (int n : {k, a, p}) component.graph.add_node(tdb.get_node(n));
        COMPONENT_EDGE arc_edge = COMPONENT_EDGE::plain({-12, 40});
        // The iterm is what makes this an arc edge: the document then has an e.iterm entry and
        // internal is false. The edge to p has no iterm, so it lacks that entry and shows internal
        // as true.
        arc_edge.iterm = iterm(a);
        // The delta is written as an entry of its own and is not added to the slack: with delta 7
        // the document still shows hold -12, in e.hold and in the label.
        arc_edge.delta[HOLD] = 7;
        arc_edge.locked[HOLD] = true;
        component.graph.add_edge(0, 1, arc_edge);
        component.graph.add_edge(1, 2, COMPONENT_EDGE::plain({-1, -3}));
        return component;
    }
    std::string document(const SLACK_COMPONENT& component) {
        std::ostringstream out;
        write_component_graphml(out, component, &tdb);
        return out.str();
    }
};

// The comparison is exact, so a change in key order, line breaks or attribute order fails the test
// even when the XML would mean the same.
TEST_F(TavroSlackAllocGraphml, KeysPrecedeTheGraphAndEveryEdgeShowsItsSlacks) {
    const int a = arc_node("a");
    const std::string iterm_text = TAVRO_IR_UTILS::iterm_to_string(iterm(a));
    std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
        "<key id=\"n.id\" for=\"node\" attr.name=\"id\" attr.type=\"string\"/>\n"
        "<key id=\"n.node\" for=\"node\" attr.name=\"node\" attr.type=\"string\"/>\n"
        "<key id=\"n.type\" for=\"node\" attr.name=\"type\" attr.type=\"string\"/>\n";
    // The order of this list matters twice: the edge keys are declared in it, and the data entries
    // of an edge follow it too.
    for (const char* name : {"iterm", "id", "internal", "filtered", "hold", "setup", "delta_hold", "delta_setup",
                             "hold_locked", "setup_locked", "fail", "label"})
        expected += std::string("<key id=\"e.") + name + "\" for=\"edge\" attr.name=\"" + name +
                    "\" attr.type=\"string\"/>\n";
    // Edge 0 has hold -12 and setup 40, so fail reads hold; edge 1 has -1 and -3, so it reads
    // both. Names such as <node 1> appear with their angle brackets escaped.
    expected +=
        "<graph edgedefault=\"directed\" parse.nodeids=\"canonical\" parse.edgeids=\"canonical\" "
        "parse.order=\"nodesfirst\">\n"
        "<node id=\"0\">\n<data key=\"n.id\">0</data>\n<data key=\"n.node\">&lt;node 1&gt;</data>\n"
        "<data key=\"n.type\">keeper</data>\n</node>\n"
        "<node id=\"1\">\n<data key=\"n.id\">1</data>\n<data key=\"n.node\">a|DATAA</data>\n"
        "<data key=\"n.type\">iterm</data>\n</node>\n"
        "<node id=\"2\">\n<data key=\"n.id\">2</data>\n<data key=\"n.node\">&lt;node 2&gt;</data>\n"
        "<data key=\"n.type\">internal</data>\n</node>\n"
        "<edge id=\"0\" source=\"0\" target=\"1\">\n"
        "<data key=\"e.iterm\">" + iterm_text + "</data>\n"
        "<data key=\"e.id\">0</data>\n<data key=\"e.internal\">false</data>\n<data key=\"e.filtered\">false</data>\n"
        "<data key=\"e.hold\">-12</data>\n<data key=\"e.setup\">40</data>\n<data key=\"e.delta_hold\">7</data>\n"
        "<data key=\"e.delta_setup\">0</data>\n<data key=\"e.hold_locked\">true</data>\n"
        "<data key=\"e.setup_locked\">false</data>\n<data key=\"e.fail\">hold</data>\n"
        "<data key=\"e.label\"> H: -12 S: 40</data>\n</edge>\n"
        "<edge id=\"1\" source=\"1\" target=\"2\">\n"
        "<data key=\"e.id\">1</data>\n<data key=\"e.internal\">true</data>\n<data key=\"e.filtered\">false</data>\n"
        "<data key=\"e.hold\">-1</data>\n<data key=\"e.setup\">-3</data>\n<data key=\"e.delta_hold\">0</data>\n"
        "<data key=\"e.delta_setup\">0</data>\n<data key=\"e.hold_locked\">false</data>\n"
        "<data key=\"e.setup_locked\">false</data>\n<data key=\"e.fail\">both</data>\n"
        "<data key=\"e.label\"> H: -1 S: -3</data>\n</edge>\n"
        "</graph>\n</graphml>\n";
    EXPECT_EQ(document(three_nodes(a)), expected);
}

TEST_F(TavroSlackAllocGraphml, FailNamesTheNegativeKinds) {
    struct CASE {
        int hold, setup;
        const char* fail;
    };
    // Zero does not count as failing. With hold 0 and setup -1 just setup is named, and 0 with 0
    // gives none.
    const CASE cases[] = {{-1, -1, "both"}, {0, -1, "setup"}, {-1, 0, "hold"}, {0, 0, "none"}};
    const int n = plain_node();
    tdb.finish_structure();
    for (const CASE& c : cases) {
        SLACK_COMPONENT component;
        component.graph.add_node(tdb.get_node(n));
        // A self-loop on a single node is enough, since the fail text depends on the edge's two
        // slacks and not on its ends.
        component.graph.add_edge(0, 0, COMPONENT_EDGE::plain({c.hold, c.setup}));
        const std::string text = document(component);
        // The search text includes the key and the closing tag, so the value must match in full
        // and a word elsewhere in the document cannot satisfy it.
        EXPECT_NE(text.find(std::string("<data key=\"e.fail\">") + c.fail + "</data>"), std::string::npos) << c.fail;
    }
}

TEST_F(TavroSlackAllocGraphml, ReservedCharactersInNamesAreEscaped) {
    // The name holds <, & and double quotes; a raw < or & in character data would make the
    // document malformed.
    const int a = arc_node("a<b&\"c\"");
    std::istringstream in(document(three_nodes(a)));
    boost::property_tree::ptree tree;
    // read_xml throws on malformed input. The assertion ends the test here, so the loop below
    // never walks an empty tree.
    ASSERT_NO_THROW(boost::property_tree::read_xml(in, tree));
    bool found = false;
    // The children of graph also include its attributes and the edges, so entries other than node
    // elements are skipped.
    for (const auto& [tag, node] : tree.get_child("graphml.graph")) {
        if (tag != "node") continue;
        // The parser has already decoded the entities, so the original name is expected. A prefix
        // match is used because the pin follows the atom name, as in a|DATAA.
        for (const auto& [data_tag, data] : node)
            if (data_tag == "data" && data.data().starts_with("a<b&\"c\"")) found = true;
    }
    EXPECT_TRUE(found);
}

TEST(TavroSlackAllocTexts, TextsAreTheRequiredOnes) {
    namespace T = SLACK_ALLOC_TEXT;
    // The right column repeats the wording as literals, so an edit to a constant fails here until
    // both sides agree. Spaces count, including the one that ends the NO_ARC_INFO text, and so do
    // the order and types of the format placeholders.
    const std::pair<const char*, const char*> texts[] = {
        {T::PROFILE_BIN, "Slack allocation"},
        {T::BUILDING_WITH_SEED, "Building component with seed %s"},
        {T::BUILDING_COMPONENT, "Building component %u"},
        {T::VISIT, "VISIT n%d %s"},
        {T::ARC_EDGE, "  %d: %s"},
        {T::FIXED_BUDGET, "  %s has fixed delay budget, reroute."},
        {T::PROCESSING, "Processing component %u"},
        {T::DOING, "  Doing %s"},
        {T::DISCONTINUITY, "Slack discontinuity: iteration %d component %u node %d"},
        {T::RING_INVALID_ID, "While finding connected arcs for %s found invalid id"},
        {T::NO_ARC_INFO, "No arcinfo for %s "},
        {T::CYCLE_CUT, "IRSPAR connected component %u has a cycle: cut at the timing edge from %s to %s"},
        {T::IE_WRITE_BACK_ARC, "arc"},
        {T::IE_QUERY_ARC, "query_arc"},
        {T::IE_QUERY_RING, "query_arc->next_same_tlp_node != KGL::INVALID_ID"},
        {T::IE_FALSE, "false"},
        {T::IE_TDB_NODE, "result.tdb_node"},
        {T::IE_NEIGHBOUR, "next_build_it != node_build_info.end()"},
        {T::IE_ARC_EDGE_INFO, "arc_info"},
        {T::IE_DEVICE, "dev_device"},
        {T::IE_DISCONTINUITY, "Detected slack discontinuity"},
        {T::IE_THIS_ARC, "this_arc"},
        {T::IE_THIS_ARC_STATE, "this_arc->filter_state != ARC_INFO::NO_REROUTE"},
        {T::IE_NEXT_ARC, "next_arc"},
        {T::IE_NEXT_ARC_STATE, "next_arc->filter_state != ARC_INFO::NO_REROUTE"},
        {T::IE_RING_ID, "next_arc_id != KGL::INVALID_ID"},
        {T::IE_PARENT_ARC, "parent_arc"},
        {T::IE_PARENT_ARC_STATE, "parent_arc->filter_state != ARC_INFO::NO_REROUTE"},
        {T::COMPONENT_FILE, "it%d_comp%u.graphml"},
        {T::DISCONTINUOUS_FILE, "irspar_discontinuous_component.graphml"},
        {T::SOURCE_FILE, "fitter/tavro/tavro_spar_slack_alloc"},
    };
    // EXPECT_STREQ compares characters; comparing the two const char* values directly would
    // compare addresses.
    for (const auto& [text, required] : texts) EXPECT_STREQ(text, required);
}
