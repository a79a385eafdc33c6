/*
 * Checks how the delay-chain operation reads a single timing edge: which direction it has, which
 * chain types lie on it and which I/O atom carries a given type. A test opens a device with chosen
 * device booleans, builds two pins with make_pins, adds cells or registers, turns their terminals
 * into timing nodes, joins two nodes by an edge and then asks the operation. The pins live in the
 * netlist of the environment just opened, so make_pins has to follow each open_timing. Where a
 * query has a _new counterpart, both run on the same edge, because their answers may differ.
 */
#include "db/db_cut_atom_io.h"
#include "db/db_cut_delay_chain.h"
#include "db/db_cut_io_timing.h"
#include "db/db_cut_register_kind.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"
#include "comp/comp_khd.h"
#include "tavro_delay_chain_timing_fixture.h"
#include "test_support.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace {

using OP = TAVRO_DELAY_CHAIN_OP;
using TYPES = std::vector<CGA_UINT_DATA_ENUM>;

// The expected answers of the three direction rules for the edge from src to dst.
struct DIRECTION_CASE {
    // Printed through SCOPED_TRACE when a row fails; the rows share the same three EXPECT lines,
    // so without it a failure could not be tied to its row.
    const char* label;
    int32_t src, dst;
    // The three answers are independent of each other: one legacy row expects all of them true,
    // and the rows from logic cell to logic cell expect all of them false.
    bool pin_to_core, pin_to_core_new, core_to_pin;
};

// Keeps one input and one output pin at hand for the tests, and runs a table of direction cases
// against a single operation object.
class TavroDelayChainEdges : public TAVRO_DELAY_CHAIN_TIMING_FIXTURE {
protected:
    // Creates the edges of the whole table first and then one operation that answers for all of
    // them, so a row also shows that earlier questions left no trace in the answers. edges[i]
    // belongs to cases[i]; the two must stay in step.
    void expect_directions(std::span<const DIRECTION_CASE> cases) {
        std::vector<TDB_EDGE*> edges;
        for (const DIRECTION_CASE& c : cases) edges.push_back(edge(c.src, c.dst));
        OP op(env());
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].label);
            EXPECT_EQ(op.is_pin_to_core(edges[i]), cases[i].pin_to_core);
            EXPECT_EQ(op.is_pin_to_core_new(edges[i]), cases[i].pin_to_core_new);
            EXPECT_EQ(op.is_core_to_pin(edges[i]), cases[i].core_to_pin);
        }
    }

    // An input pin, its input buffer's output node, and an output pin with its data input node.
    void make_pins() {
        // Needs an open environment, since the pins are built in its netlist. A second call after
        // reopening overwrites every member below, which is what keeps them from pointing at atoms
        // of the previous netlist.
        ibuf = input_buffer("in");
        pad = cut_get_related_io_atom(ibuf);
        obuf = output_buffer("out");
        ibuf_out = output_node(ibuf);
        // output_buffer has already given the data input a ground source, so this terminal is
        // driven even in tests that add no driver of their own.
        obuf_data = input_node(obuf->get_input_term_by_type(DB_PORT_DATAA));
    }
    // Null, and -1 for the two timing node numbers, until make_pins has run; a node number stays
    // usable for the edges of the same environment.
    CDB_ATOM_NODE* ibuf = nullptr;
    CDB_ATOM_NODE* pad = nullptr;
    CDB_ATOM_NODE* obuf = nullptr;
    int32_t ibuf_out = -1;
    int32_t obuf_data = -1;
};

// With the property model on, the direction follows from the kinds of atom at the two ends. The
// pad counts as an excluded kind: as a destination it makes the two pin-to-core rules disagree,
// and as a source it keeps an edge into the output buffer from being core-to-pin.
TEST_F(TavroDelayChainEdges, PropertyModelDirections) {
    open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, true}, {DC_MULTIPLE_CHAINS, true}});
    make_pins();
    CDB_ATOM_NODE* cell = add_lcell(ibuf->get_single_oterm());
    CDB_ATOM_NODE* input_reg = add_register(ibuf->get_single_oterm());
    // Fed by the logic cell and not by the pin, so that this register stands on the output side of
    // the core.
    CDB_ATOM_NODE* output_reg = add_register(cell->get_primary_oterm(), CUT_REGISTER_KIND_IO_OUTPUT);
    CDB_ATOM_NODE* out_pad = cut_get_related_io_atom(obuf);
    const int32_t cell_in = input_node(cell->get_input_term_by_type(DB_PORT_DATAA));
    const int32_t cell_out = output_node(cell);
    const int32_t input_keeper = register_node(input_reg);
    const int32_t output_keeper = register_node(output_reg);
    const int32_t pad_in = input_node(out_pad->get_input_term_by_type(DB_PORT_PAD_IN));
    const int32_t pad_out = output_node(pad);
    // The third row is the one where pin_to_core and pin_to_core_new differ. The last row joins
    // the output of the cell to the input of the same cell, which is enough for a case with no I/O
    // atom at either end.
    const DIRECTION_CASE cases[] = {
        {"input buffer into a logic cell", ibuf_out, cell_in, true, true, false},
        {"input buffer into a register keeper", ibuf_out, input_keeper, true, true, false},
        {"input buffer into a pad (excluded kind)", ibuf_out, pad_in, true, false, false},
        {"logic cell into an output buffer", cell_out, obuf_data, false, false, true},
        {"output register into an output buffer", output_keeper, obuf_data, false, false, true},
        {"pad (excluded kind) into an output buffer", pad_out, obuf_data, false, false, false},
        {"logic cell into a logic cell", cell_out, cell_in, false, false, false},
    };
    expect_directions(cases);
}

// With the property model off, ports and pad terminals decide the direction. The plain and the new
// pin-to-core rule agree in each row here, unlike in the property model.
TEST_F(TavroDelayChainEdges, LegacyModelDirections) {
    open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, false}});
    make_pins();
    CDB_ATOM_NODE* cell = add_lcell(ibuf->get_single_oterm());
    CDB_ATOM_NODE* reg = add_register(cell->get_primary_oterm());
    CDB_ATOM_NODE* out_pad = cut_get_related_io_atom(obuf);
    // A port node carries neither an input nor an output terminal, so the rules have to recognise
    // it by its node type before they look for a cell.
    const int32_t port = node(TDB_NODE_PORT, TDB_STA_PORT, nullptr, nullptr);
    const int32_t keeper = register_node(reg);
    const int32_t pad_pin = input_node(pad->get_input_term_by_type(DB_PORT_PAD_IN));
    // A register node placed on the pad's own output terminal. Together with pad_pin it forms an
    // edge that starts and ends in the same pad, the case in which pin-to-core and core-to-pin
    // both hold.
    const int32_t pad_as_register = node(TDB_NODE_REGISTER, TDB_STA_OUTPUT, nullptr, pad->get_single_oterm());
    const int32_t pad_out = output_node(pad);
    const int32_t ibuf_in = input_node(ibuf->get_single_iterm());
    const int32_t out_pad_in = input_node(out_pad->get_input_term_by_type(DB_PORT_PAD_IN));
    const int32_t cell_in = input_node(cell->get_input_term_by_type(DB_PORT_DATAA));
    const int32_t cell_out = output_node(cell);
    const DIRECTION_CASE cases[] = {
        {"port into a register", port, keeper, true, true, false},
        {"pad input (380) into its own register (both rules hold)", pad_pin, pad_as_register, true, true, true},
        {"pad output (9) into the input buffer", pad_out, ibuf_in, true, true, false},
        {"register into a port", keeper, port, false, false, true},
        {"pad input into a port without cell", out_pad_in, port, false, false, true},
        {"logic cell into a logic cell", cell_out, cell_in, false, false, false},
    };
    expect_directions(cases);
}

// Pins down the conditions under which the direction rules stop with an internal error instead of
// answering. The expected text is the failed condition itself, so it tells which end or terminal
// was missing.
TEST_F(TavroDelayChainEdges, MissingEndsAndTerminalsStopWithTheirCondition) {
    open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, true}});
    make_pins();
    // Default-constructed and not made by edge(), so it has no node at either end; all three rules
    // must stop on that before they ask for a terminal.
    TDB_EDGE orphan;
    {
        OP op(env());
        EXPECT_INTERNAL_ERROR(op.is_pin_to_core(&orphan), "src_node != 0 && dst_node != 0");
        EXPECT_INTERNAL_ERROR(op.is_pin_to_core_new(&orphan), "src_node != 0 && dst_node != 0");
        EXPECT_INTERNAL_ERROR(op.is_core_to_pin(&orphan), "src_node != 0 && dst_node != 0");
        // A cell-input node that stands for no input terminal.
        const int32_t bare_input = node(0, TDB_STA_INPUT, nullptr, pad->get_single_oterm());
        // The source is a proper input buffer output, so the rule gets past the check of both ends
        // and fails on the destination's input terminal.
        EXPECT_INTERNAL_ERROR(op.is_pin_to_core_new(edge(ibuf_out, bare_input)), "dst_iterm");
    }
    open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, false}});
    // The members still describe the pins of the first environment, so they are built anew before
    // any node of the legacy case is made.
    make_pins();
    OP legacy(env());
    const int32_t bare_pad_input = node(0, TDB_STA_INPUT, nullptr, pad->get_single_oterm());
    const int32_t pad_as_register = node(TDB_NODE_REGISTER, TDB_STA_OUTPUT, nullptr, pad->get_single_oterm());
    // Here the source lacks its input terminal: the legacy rule has to look at the terminal on
    // which a pad edge starts, hence src_iterm where the property model reported dst_iterm.
    EXPECT_INTERNAL_ERROR(legacy.is_pin_to_core(edge(bare_pad_input, pad_as_register)), "src_iterm");
}

// The destination a pin-to-core case drives, or the source of a core-to-pin case.
enum class END {
    INPUT_REGISTER,     // a register of I/O input kind
    PATH_REGISTER,      // a core register fed by the input buffer
    CELL_INDEX_0,       // a logic cell input through pad-to-core chain 0
    CELL_INDEX_1,       // ... through chain 1
    IO_REGISTER_ATOM,   // a register of I/O output kind that the pin does not feed
    ALTERNATE_CHAIN,    // a logic cell that uses the alternate input chain
    GLOBAL_INPUT,       // a logic cell input fed by a global network
    OE_REGISTER,        // a register of output-enable kind into the output enable
    OUTPUT_REGISTER,    // a register of output kind into the data input
    CELL_TO_DATA,       // a logic cell into the data input
    CELL_TO_OE,         // a logic cell into the output enable
};

// Selects the element group that the chain test asks for. A new core-to-pin value of END has to be
// added here too, or its edge would be queried with the pin-to-core group.
bool is_core_to_pin_end(END end) {
    return end == END::OE_REGISTER || end == END::OUTPUT_REGISTER || end == END::CELL_TO_DATA || end == END::CELL_TO_OE;
}

// Each row builds one edge and compares the full list of chain types from both queries, order
// included. For example, a logic cell input with several chains per path expects 145 and 146 from
// the plain query on one family, 146 alone on another, and 446 from the new query on both.
TEST_F(TavroDelayChainEdges, ChainTypesOfAnEdge) {
    const struct {
        const char* label;
        DEV_FAMILY_ENUM family;
        bool multiple, variant;
        END end;
        // The expected lists of get_delay_chain_type_vec and get_delay_chain_type_vec_new; an
        // empty list means that the edge has no adjustable chain, not that the call fails.
        TYPES plain, renewed;
    } cases[] = {
        {"single: input register", DEV_FAMILY_OBDANA, false, false, END::INPUT_REGISTER, {15}, {15}},
        {"single: input register with the variant", DEV_FAMILY_CORVANE, false, true, END::INPUT_REGISTER, {294}, {294}},
        {"single: input register with the variant on family 56", DEV_FAMILY_PELKOR_DX, false, true, END::INPUT_REGISTER, {294, 296}, {294}},
        {"single: chain 0", DEV_FAMILY_OBDANA, false, false, END::CELL_INDEX_0, {12}, {12}},
        {"single: chain 1", DEV_FAMILY_OBDANA, false, false, END::CELL_INDEX_1, {13}, {13}},
        {"single: global input", DEV_FAMILY_OBDANA, false, false, END::GLOBAL_INPUT, {}, {}},
        {"single: output enable", DEV_FAMILY_OBDANA, false, false, END::OE_REGISTER, {16}, {16}},
        {"single: output data", DEV_FAMILY_OBDANA, false, false, END::OUTPUT_REGISTER, {14}, {14}},
        {"single: logic cell into the data input", DEV_FAMILY_OBDANA, false, false, END::CELL_TO_DATA, {}, {}},
        {"multiple: input register", DEV_FAMILY_OBDANA, true, false, END::INPUT_REGISTER, {144}, {446}},
        {"multiple: core register fed by the pin", DEV_FAMILY_OBDANA, true, false, END::PATH_REGISTER, {144}, {446}},
        {"multiple: chain 1", DEV_FAMILY_OBDANA, true, false, END::CELL_INDEX_1, {145, 147}, {446}},
        {"multiple: chain 1 on family 8", DEV_FAMILY_FEROLIN, true, false, END::CELL_INDEX_1, {147}, {446}},
        {"multiple: chain 0", DEV_FAMILY_OBDANA, true, false, END::CELL_INDEX_0, {145, 146}, {446}},
        {"multiple: chain 0 on family 12", DEV_FAMILY_FEROLIN_GX, true, false, END::CELL_INDEX_0, {146}, {446}},
        {"multiple: I/O register atom", DEV_FAMILY_OBDANA, true, false, END::IO_REGISTER_ATOM, {145, 146}, {145, 146}},
        {"multiple: I/O register atom on family 19", DEV_FAMILY_FEROLIN_SX, true, false, END::IO_REGISTER_ATOM, {146}, {144, 146}},
        {"multiple: alternate input chain", DEV_FAMILY_OBDANA, true, false, END::ALTERNATE_CHAIN, {145, 146}, {448}},
        {"multiple: global input", DEV_FAMILY_OBDANA, true, false, END::GLOBAL_INPUT, {}, {}},
        {"multiple: data input whatever the source", DEV_FAMILY_OBDANA, true, false, END::CELL_TO_DATA, {430}, {430}},
        {"multiple: output enable", DEV_FAMILY_OBDANA, true, false, END::OE_REGISTER, {431}, {431}},
        {"multiple: output enable from a logic cell", DEV_FAMILY_OBDANA, true, false, END::CELL_TO_OE, {431}, {431}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Reopened for each row, because the switch below marks terminals and atoms with usages,
        // global types and settings that must not reach the next row.
        open_timing(c.family, {{DC_PROPERTY_MODEL, true}, {DC_MULTIPLE_CHAINS, c.multiple}, {DC_REGISTER_VARIANT, c.variant}});
        make_pins();
        CDB_ATOM_OTERM* pin = ibuf->get_single_oterm();
        // Made for each row, even where the edge does not touch it: its output drives those
        // registers that the pin itself must not feed.
        CDB_ATOM_NODE* cell = add_lcell(pin);
        TDB_EDGE* e = nullptr;
        switch (c.end) {
            // The timing edge starts at the pin although the register's data comes from the cell,
            // so the expected type rests on the register kind and not on the netlist connection.
            case END::INPUT_REGISTER: e = edge(ibuf_out, register_node(add_register(cell->get_primary_oterm(), 396))); break;
            // An ordinary core register, told apart by its connection: it is fed directly by the
            // pin. With several chains it expects the same answer as the input register, 144 and
            // 446.
            case END::PATH_REGISTER: e = edge(ibuf_out, register_node(add_register(pin))); break;
            // Same wiring as the input register but another kind. The new query then does not give
            // 446; it expects 145 and 146, as the plain query does.
            case END::IO_REGISTER_ATOM: e = edge(ibuf_out, register_node(add_register(cell->get_primary_oterm(), 397))); break;
            // The usage is the whole difference from chain 0, so the case falls through to build
            // the same edge. With one chain per path it turns the expected 12 into 13, with
            // several it turns 146 into 147.
            case END::CELL_INDEX_1: cell->get_input_term_by_type(DB_PORT_DATAA)->add_usage(CUT_USAGE_PAD_TO_CORE_CHAIN_1); [[fallthrough]];
            case END::CELL_INDEX_0: e = edge(ibuf_out, input_node(cell->get_input_term_by_type(DB_PORT_DATAA))); break;
            case END::ALTERNATE_CHAIN:
                // The setting sits on the logic cell at the far end, not on the pin. The plain
                // query ignores it and still expects 145 and 146, while the new query moves from
                // 446 to 448.
                cell->add_setting(CUT_SETTING_ALTERNATE_INPUT_CHAIN);
                e = edge(ibuf_out, input_node(cell->get_input_term_by_type(DB_PORT_DATAA)));
                break;
            case END::GLOBAL_INPUT:
                // Set before the edge is queried: a global network reaches the cell without
                // passing the chains, so both queries expect an empty list in either chain mode.
                cell->get_input_term_by_type(DB_PORT_DATAA)->set_global_type(5);
                e = edge(ibuf_out, input_node(cell->get_input_term_by_type(DB_PORT_DATAA)));
                break;
            case END::OE_REGISTER: {
                CDB_ATOM_NODE* reg = add_register(cell->get_primary_oterm(), 398);
                // The output pin starts without an output enable; add_output_enable connects one
                // and hands back the terminal on which the edge ends.
                e = edge(register_node(reg), input_node(add_output_enable(obuf, reg->get_primary_oterm())));
                break;
            }
            case END::OUTPUT_REGISTER: {
                CDB_ATOM_NODE* reg = add_register(cell->get_primary_oterm(), 397);
                // Replaces the ground source that output_buffer put on the data input. The node
                // obuf_data stays valid, as it stands for the terminal and not for its driver.
                env()->get_atom_netlist()->connect(obuf->get_input_term_by_type(DB_PORT_DATAA), reg->get_primary_oterm());
                e = edge(register_node(reg), obuf_data);
                break;
            }
            // The netlist is left alone here, so only the edge says that a cell is the source.
            // With one chain per path this gives nothing, with several it gives 430 just as a
            // register would.
            case END::CELL_TO_DATA: e = edge(output_node(cell), obuf_data); break;
            case END::CELL_TO_OE: e = edge(output_node(cell), input_node(add_output_enable(obuf, cell->get_primary_oterm()))); break;
        }
        const auto group = is_core_to_pin_end(c.end) ? TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN : TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN;
        OP op(env());
        // Seeded with -7, a value no row expects, so that a query which appends to the list or
        // leaves it untouched fails, above all in the rows that expect an empty list.
        TYPES plain{-7}, renewed{-7};
        op.get_delay_chain_type_vec(e, plain, group);
        // Both start as true so that the check below proves the call wrote false to them.
        bool need_oe_offset = true, is_oe_edge = true;
        op.get_delay_chain_type_vec_new(e, renewed, group, &need_oe_offset, &is_oe_edge);
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(renewed, c.renewed);
        // The two flags concern the output side; for pin-to-core edges their values are left
        // unchecked.
        if (group == TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN) {
            EXPECT_FALSE(need_oe_offset || is_oe_edge);
        }
    }
}

// In the legacy model a core-to-pin edge may end at the output-port node, which has no input
// terminal for the chains that several per path put in front of the output buffer.
TEST_F(TavroDelayChainEdges, LegacyEdgeIntoAnOutputPortTakesNoneOfSeveralChainsPerPath) {
    open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, false}, {DC_MULTIPLE_CHAINS, true}});
    make_pins();
    CDB_ATOM_NODE* reg = add_register(ibuf->get_single_oterm(), CUT_REGISTER_KIND_IO_OUTPUT);
    TDB_EDGE* into_port = edge(register_node(reg), node(TDB_NODE_PORT, TDB_STA_PORT, nullptr, nullptr));
    OP op(env());
    // An assertion and not an expectation: were the edge not core-to-pin, the empty lists below
    // would prove nothing about the output port.
    ASSERT_TRUE(op.is_core_to_pin(into_port));
    TYPES plain{-7}, renewed{-7};
    op.get_delay_chain_type_vec(into_port, plain, TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN);
    bool need_oe_offset = true, is_oe_edge = true;
    op.get_delay_chain_type_vec_new(into_port, renewed, TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, &need_oe_offset,
                                    &is_oe_edge);
    EXPECT_EQ(plain, TYPES{});
    EXPECT_EQ(renewed, TYPES{});
}

// For the PLL groups the new query returns fixed lists and accepts null for both flags. The edge
// runs from pin to pin and merely fills the argument.
TEST_F(TavroDelayChainEdges, PllTypesAndUnsupportedGroups) {
    open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, true}, {DC_MULTIPLE_CHAINS, true}});
    make_pins();
    TDB_EDGE* e = edge(ibuf_out, obuf_data);
    OP op(env());
    TYPES types;
    op.get_delay_chain_type_vec_new(e, types, TAVRO_OPT_ELEMENT_PLL_DELAY_CHAIN, nullptr, nullptr);
    EXPECT_EQ(types, (TYPES{414, 415, 416, 417}));
    // The same vector is used again on purpose: the four types of the previous call must be gone,
    // leaving 418 alone.
    op.get_delay_chain_type_vec_new(e, types, TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT, nullptr, nullptr);
    EXPECT_EQ(types, (TYPES{418}));
    // The plain query does not know this group; it empties the list without an error, whereas the
    // new query stops on a group it does not support.
    op.get_delay_chain_type_vec(e, types, TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT);
    EXPECT_TRUE(types.empty());
    EXPECT_INTERNAL_ERROR(op.get_delay_chain_type_vec_new(e, types, TAVRO_OPT_ELEMENT_GROUP_TYPE(4), nullptr, nullptr),
                          "Unsupported element group type.");
    // Null flags are accepted for the PLL groups above but not for core-to-pin, where the call has
    // to write its results through them.
    EXPECT_INTERNAL_ERROR(op.get_delay_chain_type_vec_new(e, types, TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, nullptr, nullptr),
                          "need_oe_offset != NULL");
}

// In the property model the chain type picks the end of the edge: input-side types give the atom
// at the source, output-side types the atom at the destination. The legacy model gives the source
// atom for types 12 to 16, so type 14 is found on obuf in the first half and on ibuf in the
// second.
TEST_F(TavroDelayChainEdges, IoAtomOfAChainBySide) {
    open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, true}, {DC_MULTIPLE_CHAINS, true}});
    make_pins();
    // The ends lie in two different buffers, so the returned atom shows which end was chosen.
    TDB_EDGE* e = edge(ibuf_out, obuf_data);
    OP op(env());
    for (int type : {12, 13, 15, 19, 144, 145, 146, 147, 149, 300, 446, 447, 448, 449, 294}) EXPECT_EQ(op.get_io_atom(e, type), ibuf) << type;
    for (int type : {14, 16, 148, 150, 151, 152, 153, 154, 155, 156, 298, 299, 301, 305, 430, 431}) EXPECT_EQ(op.get_io_atom(e, type), obuf) << type;
    // Types that belong to neither side give null, not an error.
    for (int type : {17, 157, 414, 418}) EXPECT_EQ(op.get_io_atom(e, type), nullptr) << type;

    open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, false}});
    make_pins();
    const int32_t pad_pin = input_node(pad->get_input_term_by_type(DB_PORT_PAD_IN));
    TDB_EDGE* from_input = edge(pad_pin, ibuf_out);
    TDB_EDGE* from_output = edge(ibuf_out, obuf_data);
    OP legacy(env());
    for (int type : {12, 13, 14, 15, 16}) {
        EXPECT_EQ(legacy.get_io_atom(from_input, type), pad) << type;
        EXPECT_EQ(legacy.get_io_atom(from_output, type), ibuf) << type;
    }
    // A type of the several-chains model is unknown to the legacy model, even though the source
    // atom exists.
    EXPECT_EQ(legacy.get_io_atom(from_output, 446), nullptr);
}

// The chains of a DQ or DQS pin's edge are left out by the device's rule, the family and the
// pin's DQ group (variable 1096, 301 when absent).
TEST_F(TavroDelayChainEdges, DqAndDqsPinsAreExcluded) {
    enum class PIN { DQ, DQS, RELATED_DQS, DQSN };
    const struct {
        bool exclude_all;
        DEV_FAMILY_ENUM family;
        const char* group;  // null: no assignment
        PIN pin;
        // True when the exclusion leaves no chain type at all; the types that remain otherwise are
        // not compared.
        bool plain_cleared, new_cleared;
    } cases[] = {
        {true, DEV_FAMILY_OBDANA, nullptr, PIN::DQ, true, true},
        {true, DEV_FAMILY_OBDANA, nullptr, PIN::DQS, true, true},
        {true, DEV_FAMILY_OBDANA, nullptr, PIN::RELATED_DQS, true, true},
        {true, DEV_FAMILY_OBDANA, nullptr, PIN::DQSN, false, false},
        {false, DEV_FAMILY_PELKOR_DX, nullptr, PIN::DQ, true, true},
        {false, DEV_FAMILY_PELKOR_DX, "301", PIN::DQ, true, true},
        {false, DEV_FAMILY_PELKOR_DX, "302", PIN::DQ, false, false},
        {false, DEV_FAMILY_PELKOR_DX, "302", PIN::DQS, true, false},
        {false, DEV_FAMILY_PELKOR_DX, nullptr, PIN::RELATED_DQS, true, true},
        {false, DEV_FAMILY_OBDANA_SX, nullptr, PIN::DQ, false, true},
        {false, DEV_FAMILY_OBDANA_SX, "302", PIN::DQS, false, false},
        {false, DEV_FAMILY_OBDANA, nullptr, PIN::DQ, false, false},
        {false, DEV_FAMILY_OBDANA, nullptr, PIN::DQS, false, false},
        {false, DEV_FAMILY_OBDANA, nullptr, PIN::DQSN, false, true},
    };
    for (const auto& c : cases) {
        // The rows have no label, so the trace shows the row's index, counted from 0.
        SCOPED_TRACE(testing::Message() << (&c - cases));
        open_timing(c.family, {{DC_PROPERTY_MODEL, true}, {DC_EXCLUDE_DQ_DQS, c.exclude_all}});
        make_pins();
        switch (c.pin) {
            case PIN::DQ: ibuf->add_setting(CUT_SETTING_IO_DQ); break;
            case PIN::DQS: ibuf->add_setting(CUT_SETTING_IO_DQS); break;
            // The mark goes on the pad and not on the input buffer, so the rule has to follow the
            // pair of related I/O atoms to find it.
            case PIN::RELATED_DQS: pad->add_setting(CUT_SETTING_IO_DQS); break;
            case PIN::DQSN: ibuf->add_setting(CUT_SETTING_IO_DQSN); break;
        }
        // Without an assignment the default group 301 applies, which is why the rows with null and
        // with "301" expect the same result.
        if (c.group) assign(ibuf, 1096, c.group);
        CDB_ATOM_NODE* cell = add_lcell(ibuf->get_single_oterm());
        // This edge has chains when nothing is excluded, as the unmarked-by-rule rows with false
        // in both columns show, so an empty list can be put down to the exclusion.
        TDB_EDGE* e = edge(ibuf_out, input_node(cell->get_input_term_by_type(DB_PORT_DATAA)));
        OP op(env());
        TYPES plain, renewed;
        op.get_delay_chain_type_vec(e, plain, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN);
        op.get_delay_chain_type_vec_new(e, renewed, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, nullptr, nullptr);
        EXPECT_EQ(plain.empty(), c.plain_cleared);
        EXPECT_EQ(renewed.empty(), c.new_cleared);
    }
}

}  // namespace
