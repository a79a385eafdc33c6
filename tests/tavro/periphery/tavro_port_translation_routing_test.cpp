// The routing trees port translation writes: one periphery output (u0) driving two periphery
// inputs (u1, u2) and a logic cell (lc) through dedicated chains and the CRF, and the same inputs
// driven by a logic cell; then the family rules of run.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom_factory.h"
#include "periphery/tavro_port_translation_texts.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_run_reset.h"
#include "tavro_translation_run.h"
#include "test_support.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// u0's output port O runs O -> o1 -> o2 into the CRF wire X; X reaches u1's input port I1 over
// a1 -> a2 and u2's input port I2 over b1.
enum NODE : uint32_t { O, O1, O2, X, A1, A2, I1, B1, I2, NODES };
// Indexed by NODE, so a node added to the enum needs its name at the same position here.
const std::vector<const char*> NAMES = {"O", "o1", "o2", "X", "a1", "a2", "I1", "b1", "I2"};
// The values are the positions of the blocks in die.blocks of periphery_die, and build_design maps
// the terminals to blocks by them.
enum BLOCK : DEV_GID { U0, U1, U2 };

TAVRO_TEST_DIE periphery_die() {
    TAVRO_TEST_DIE die;
    // One element per NODE value, in the order of the enum: O is a port, O1 and O2 are chain
    // elements, X is the wire, and so on to the port I2.
    die.elements = {DEV_ELEMENT_PERIPH_PORT,  DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_PERIPH_CHAIN,
                    DEV_ELEMENT_WIRE_SHORT,   DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_PERIPH_CHAIN,
                    DEV_ELEMENT_PERIPH_PORT,  DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_PERIPH_PORT};
    die.described = {DEV_ELEMENT_PERIPH_PORT, DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_WIRE_SHORT};
    const DYGR_GRAPH_TYPE P = DYGR_GRAPH_TYPE_PERIPHERY;
    const DYGR_GRAPH_TYPE CRF = DYGR_GRAPH_TYPE_CRF;
    // The graph type of an edge decides where a chain ends. From O the dedicated edges lead to O2,
    // whose edge to X is CRF. Backwards from I1 they lead over A2 to A1, which X feeds through a
    // CRF edge; from I2 they lead to B1 alone. X itself therefore belongs to no chain.
    die.edges = {{O, O1, P}, {O1, O2, P}, {O2, X, CRF}, {X, A1, CRF}, {A1, A2, P}, {A2, I1, P}, {X, B1, CRF}, {B1, I2, P}};
    die.blocks = {{DEV_ELEMENT_UIB, 0, {{"dout0", BLC_PORT_TYPE_OUTPUT, O}}},
                  {DEV_ELEMENT_UIB, 1, {{"din0", BLC_PORT_TYPE_INPUT, I1}}},
                  {DEV_ELEMENT_ESRAM, 2, {{"din0", BLC_PORT_TYPE_INPUT, I2}}}};
    return die;
}

// The design: the driver (u0, or the logic cell lc2) feeding u1, u2 and, for u0, lc.
struct DESIGN {
    CDB_ATOM_OTERM* driver;
    CDB_ATOM_ITERM* u1;
    CDB_ATOM_ITERM* u2;
};

CDB_ATOM_NODE* add_atom(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type, const char* name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    // The netlist gets the node before a caller connects any of its terminals.
    netlist.add_node(atom);
    return atom;
}

DESIGN build_design(TAVRO_TRANSLATION_RUN& run, bool periphery_driver) {
    CDB_ATOM_NETLIST& netlist = run.fixture.netlist();
    // Only the periphery output is mapped to a port below. The output of lc2 stays unmapped, which
    // makes it the driver without a translation in the cases that pass false.
    CDB_ATOM_OTERM* driver = periphery_driver
                                 ? add_atom(netlist, CDB_ATOM_TYPE_UIB, "u0")->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, 0)
                                 : add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, "lc2")->get_output_term_by_type(DB_OPORT_COMBOUT);
    CDB_ATOM_ITERM* u1 = add_atom(netlist, CDB_ATOM_TYPE_UIB, "u1")->get_input_term_by_type(DB_PORT_PERIPH_DIN, 0);
    CDB_ATOM_ITERM* u2 = add_atom(netlist, CDB_ATOM_TYPE_ESRAM, "u2")->get_input_term_by_type(DB_PORT_PERIPH_DIN, 0);
    netlist.connect(u1, driver);
    netlist.connect(u2, driver);
    if (periphery_driver) {
        // lc is a core sink with no port of its own. It shows up in an expected tree only where
        // the pass attaches the net's inputs to the driver's tree.
        netlist.connect(add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, "lc")->get_input_term_by_type(DB_PORT_DATAA), driver);
        run.map(driver, U0, "dout0");
    }
    run.map(u1, U1, "din0");
    run.map(u2, U2, "din0");
    return {driver, u1, u2};
}

struct CASE {
    const char* name;
    bool periphery_driver;
    // Runs after the design is built, because it may need the design's terminals, and before the
    // first pass. A null function leaves the routing empty.
    std::function<void(TAVRO_TRANSLATION_RUN&, const DESIGN&)> existing;  // routing before the pass
    std::string trees;
};

// Runs the pass twice on each case and wants the same trees both times. That makes the pass
// repeatable: it has to recognise the nodes it wrote itself just as it does the routing that was
// there before.
void expect_translations(const std::vector<CASE>& cases) {
    for (const CASE& c : cases) {
        TAVRO_TRANSLATION_RUN run(periphery_die());
        const DESIGN design = build_design(run, c.periphery_driver);
        if (c.existing) c.existing(run, design);
        run.translation().translate_ports();
        EXPECT_EQ(run.trees(NAMES), c.trees) << c.name;
        EXPECT_TRUE(run.fixture.routing().is_consistent()) << c.name;
        // The node count is compared as well as the printed trees, so a node that the second pass
        // left outside the printed trees would still be noticed if it counts as live.
        const uint32_t nodes = run.fixture.routing().live_count();
        run.translation().translate_ports();
        EXPECT_EQ(run.fixture.routing().live_count(), nodes) << c.name << ": a second pass adds nothing";
        EXPECT_EQ(run.trees(NAMES), c.trees) << c.name << ": a second pass";
        tavro_close_run_and_reset_state();
    }
}

// A tree from a virtual source through the given wires, each below the one before.
int32_t existing_chain(TAVRO_TRANSLATION_RUN& run, std::initializer_list<uint32_t> wires) {
    int32_t node = run.fixture.virtual_source();
    // Each new wire becomes the parent of the next, so {A1, A2, I1} gives v(a1(a2(I1))). The node
    // returned is the deepest one, where a caller can hang a sink.
    for (uint32_t wire : wires) node = run.fixture.wire(node, wire);
    return node;
}

struct TavroPortTranslationRouting : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

TEST_F(TavroPortTranslationRouting, ChainsJoinTheNetsTreesWithDanglingVirtualSources) {
    // The dedicated input chains in tree notation, with children in brackets and v for a virtual
    // node. In a fresh translation both hang from the virtual node below o2, which stands in the
    // place where CRF routing from o2 to a1 and b1 would go. If wires of the output chain exist
    // already, they are kept with their virtual source, which moves below u0.out, and only the
    // missing ones are added.
    const std::string inputs = "a1(a2(I1(u1.in))),b1(I2(u2.in))";
    expect_translations({
        {"fresh translation", true, nullptr, "u0.out(O(o1(o2(v(" + inputs + ")))))"},
        {"existing output wires reused", true, [](TAVRO_TRANSLATION_RUN& run, const DESIGN&) { existing_chain(run, {O, O1}); },
         "u0.out(v(O(o1(o2(v(" + inputs + "))))))"},
        {"output path fully routed", true,
         [](TAVRO_TRANSLATION_RUN& run, const DESIGN&) { existing_chain(run, {O, O1, O2}); },
         "u0.out(v(O(o1(o2(v(" + inputs + "))))))"},
        {"input with a sink node", true,
         [](TAVRO_TRANSLATION_RUN& run, const DESIGN& design) {
             // Gives u0.out(X(u1.in)) before the pass. The input chain is then put between X and
             // the existing sink, the output chain becomes a second branch ending in an empty
             // virtual node, and u2 gets a virtual node of its own directly below the source.
             const int32_t source = run.fixture.modifier->insert_source(design.driver);
             run.fixture.modifier->insert_sink(run.fixture.wire(source, X), design.u1);
         },
         "u0.out(X(a1(a2(I1(u1.in)))),O(o1(o2(v))),v(b1(I2(u2.in))))"},
        {"input path present", true,
         [](TAVRO_TRANSLATION_RUN& run, const DESIGN& design) {
             // The whole input chain with its sink is already there below a virtual source. It has
             // to stay a separate tree as it is, so only u2's chain joins the driver's tree.
             run.fixture.modifier->insert_sink(existing_chain(run, {A1, A2, I1}), design.u1);
         },
         "v(a1(a2(I1(u1.in)))) u0.out(O(o1(o2(v(b1(I2(u2.in)))))))"},
        {"untranslatable driver", false, nullptr, "v(" + inputs + ")"},
    });
}

TEST_F(TavroPortTranslationRouting, WithoutDanglingVirtualsInputsJoinTheDriversTree) {
    // With the option off, no input may be left in a tree of its own. The chains of the lc2 net
    // move from a free virtual source to a virtual node below lc2.out, and lc.in, absent from the
    // trees in the test above, appears beside the chains of u0.
    cfg_set_value(PORT_TRANSLATION_TEXT::OPTION_DANGLING_VIRTUALS, "off");
    expect_translations({
        {"fresh translation", true, nullptr, "u0.out(O(o1(o2(v(a1(a2(I1(u1.in))),b1(I2(u2.in)),lc.in)))))"},
        {"untranslatable driver", false, nullptr, "lc2.out(v(a1(a2(I1(u1.in))),b1(I2(u2.in))))"},
    });
}

TEST_F(TavroPortTranslationRouting, RunTakesTheSimpleFcdRouterOnlyWhereTheFamilyAsksForIt) {
    const struct {
        DEV_FAMILY_ENUM family;
        // An empty text leaves the choice to the family. The two OBDANA rows differ in this field
        // alone, so they show that "off" overrides a family that would route.
        const char* before_placement;  // tavro_port_translation_before_placement
        bool routes;
    } cases[] = {
        {DEV_FAMILY_CORVANE, "", false}, {DEV_FAMILY_HALVIK, "", false},  {DEV_FAMILY_PELKOR, "", false},
        {DEV_FAMILY_OBDANA, "", true},   {DEV_FAMILY_OBDANA, "off", false},
    };
    cfg_set_value("debug_msg", "on");
    cfg_set_value(PORT_TRANSLATION_TEXT::OPTION_VERBOSE, "on");
    for (const auto& c : cases) {
        cfg_set_value(PORT_TRANSLATION_TEXT::OPTION_BEFORE_PLACEMENT, c.before_placement);
        TAVRO_TRANSLATION_RUN run(periphery_die(), c.family);
        const uint32_t u0 = build_design(run, true).driver->get_my_node()->get_id();
        // Cleared after the design is built, so that the entries and lines examined below come
        // from run alone.
        journal_clear();
        msg_clear_debug_lines();
        run.translation().run();
        EXPECT_EQ(journal_entries_starting_with("CUT_SIMPLE_FCD_ROUTER::work").size(), c.routes ? 1u : 0u) << c.family;
        const std::string text = debug_text();
        const size_t begins = text.find(PORT_TRANSLATION_TEXT::BEGINS);
        // The message names the atom by its netlist id and the port by the routing gid of O;
        // mapping 0 is the first and only mapping of this terminal.
        const size_t mapped = text.find("TERM DOUT of atom " + std::to_string(u0) +
                                        " (u0) of type = UIB has a ICD name of dout0 with gid=" +
                                        std::to_string(dygr_gid_of_node(O)) + " (mapping 0)");
        const size_t ends = text.find(PORT_TRANSLATION_TEXT::ENDS);
        // Testing ends against npos covers all three searches, because begins and mapped have to
        // be smaller than ends.
        EXPECT_TRUE(begins < mapped && mapped < ends && ends != std::string::npos) << c.family << "\n" << text;
        tavro_close_run_and_reset_state();
        cfg_set_value("debug_msg", "on");
        cfg_set_value(PORT_TRANSLATION_TEXT::OPTION_VERBOSE, "on");
    }
}

}  // namespace
