// Terminal texts, goal names, the port order, the change manager's status texts and the exact
// texts of the incremental-routing dumps.
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "fitter/vcm/fitter_vcm_records.h"
#include "hold_repair/tavro_ir_utils.h"
#include "hold_repair/tavro_ir_utils_texts.h"
#include "hold_repair/tavro_vcm_status.h"
#include "project/project_netlist_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Pins the texts and small value types that the incremental-routing utilities expose: terminal
// names, goal names, arc record start values, the logical port order, status texts and dump
// formats. The tests use plain TEST without a fixture, so what they need is a small local netlist,
// a record or a table of required values. Inputs go straight to static functions, default-built
// objects or constants, and results are compared as exact strings or numbers. A changed character,
// enumerator value or default therefore shows up here first.
TEST(TavroIrUtilsNames, TerminalTexts) {
    CDB_ATOM_NETLIST netlist("top");
    // The register sits in a child netlist, and the blackbox made below gives that child the
    // instance name "box". This is where the "box|" prefix of the required texts comes from.
    CDB_ATOM_NETLIST* child = netlist.create_owned_netlist("child");
    PROJECT_NETLIST_BUILDER inside(child);
    CDB_ATOM_NODE* inner = inside.reg("r", nullptr, nullptr);
    cdb_create_blackbox(&netlist, child, "box");
    // This atom is never added to a netlist, so the unique_ptr owns it. The second argument false
    // goes with adding its terminals by hand below, with indices 3 and 1 so that the printed index
    // cannot be a default 0.
    const std::unique_ptr<CDB_ATOM_NODE> loose(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, false));
    CDB_ATOM_ITERM* loose_input = loose->add_iterm(DB_PORT_DATAC, 3);
    CDB_ATOM_OTERM* loose_output = loose->add_oterm(DB_OPORT_COMBOUT, 1);
    // The id is read from the atom instead of being written into the required texts, so they hold
    // whatever number the netlist assigns.
    const std::string id = std::to_string(inner->get_id());

    EXPECT_EQ(TAVRO_IR_UTILS::iterm_to_string(nullptr), "(null)");
    EXPECT_EQ(TAVRO_IR_UTILS::oterm_to_string(nullptr), "(null)");
    EXPECT_EQ(TAVRO_IR_UTILS::iterm_name(nullptr), "(null)");
    // A name is path, port and index; the to_string forms add the atom id after it. Port texts are
    // lower case, and REGOUT prints as "q".
    EXPECT_EQ(TAVRO_IR_UTILS::iterm_name(inner->get_input_term_by_type(DB_PORT_D)), "box|r:d[0]");
    EXPECT_EQ(TAVRO_IR_UTILS::iterm_to_string(inner->get_input_term_by_type(DB_PORT_CLK)),
              "box|r:clk[0] (atom " + id + ")");
    EXPECT_EQ(TAVRO_IR_UTILS::oterm_to_string(inner->get_output_term_by_type(DB_OPORT_REGOUT)),
              "box|r:q[0] (atom " + id + ")");
    // Without a netlist there is no path to print, so the placeholder replaces it while port and
    // index still appear.
    EXPECT_EQ(TAVRO_IR_UTILS::iterm_name(loose_input), "(deleted atom):datac[3]");
    EXPECT_EQ(TAVRO_IR_UTILS::oterm_name(loose_output), "(deleted atom):combout[1]");
}

TEST(TavroIrUtilsNames, GoalNames) {
    // Values 0 to 6 are the named goals. 7 is the first value past them and 255 the largest that
    // fits the one-byte enum, so both ends of the unnamed range must give the fallback text.
    const std::pair<int, const char*> names[] = {{0, "INVALID"},  {1, "FIX_HOLD"}, {2, "FIX_SETUP"},
                                                 {3, "RELAX_HOLD"}, {4, "MAINTAIN"}, {5, "FALLBACK"},
                                                 {6, "IGNORE"},   {7, "<unknown>"}, {255, "<unknown>"}};
    for (const auto& [value, name] : names)
        EXPECT_STREQ(TAVRO_IR_UTILS::arc_goal_name(static_cast<ARC_GOAL>(value)), name) << value;
}

TEST(TavroIrUtilsNames, StartValuesOfAFoundOrInsertedRecord) {
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO> arcs;
    // Indexing the empty table inserts a record under the null key. What is checked below is thus
    // the state a caller gets when it looks up an arc nobody has filled.
    const ARC_INFO& arc = arcs[nullptr];
    EXPECT_EQ(arc.node_id, -1);
    EXPECT_EQ(arc.next_same_tlp_node, -1);
    // INT_MAX stands for "no value yet" in slacks, delays and budgets, so that taking a minimum
    // with the first real slack replaces it.
    for (int value : {arc.hold_slack, arc.setup_slack, arc.norm_setup_slack, arc.min_delay, arc.max_delay,
                      arc.min_delay_budget, arc.max_delay_budget, arc.achieved_min_delay, arc.achieved_max_delay})
        EXPECT_EQ(value, INT_MAX);
    EXPECT_EQ(arc.clock_domain(), CLOCK_DOMAIN(-1, -1));
    EXPECT_EQ(arc.failing_iterm, nullptr);
    EXPECT_EQ(arc.goal, ARC_GOAL::INVALID);
    EXPECT_EQ(arc.filter_state, ARC_INFO::UNDECIDED);
    EXPECT_FALSE(arc.is_selected());
    EXPECT_EQ(arc.max_attempts + arc.attempts_left, 0);
    EXPECT_EQ(arc.criticality, 0.0f);
    // No object is smaller than one byte, so a sum of three proves that each of the three fields
    // takes exactly one.
    EXPECT_EQ(sizeof(arc.goal) + sizeof(arc.filter_state) + sizeof(arc.selected), 3u) << "one byte each";
}

TEST(TavroIrUtilsNames, SelectedMeansTheValueOneOnly) {
    ARC_INFO arc;
    // EXAMINED is a state of its own: a record that was looked at but not chosen must not count as
    // selected.
    arc.selected = ARC_INFO::EXAMINED;
    EXPECT_FALSE(arc.is_selected());
    arc.selected = ARC_INFO::SELECTED;
    EXPECT_TRUE(arc.is_selected());
}

TEST(TavroIrUtilsNames, PortOrderComparesAtomPortAndLiteralUnsigned) {
    // Atom id decides first, then port, then literal. For example (5, DATAA, 7) comes before (5,
    // DATAB, 0), because the port differs before the literal is looked at.
    const LOGICAL_PORT_ORDER before;
    // The output bit is part of the port number, so on the same atom this output sorts after the
    // boundary input port.
    const uint32_t output = CDB_LOGICAL_PORT_OUTPUT_BIT | DB_OPORT_COMBOUT;
    const struct {
        CDB_ATOM_LOGICAL_PORT a, b;
        // The id 0x80000001 against 5 shows the unsigned comparison: read as signed it would be
        // negative and come first. The last row compares equal ports, which must give false, as a
        // strict order requires.
        bool a_first;
    } cases[] = {
        {{1, DB_PORT_DATAD, 9}, {2, DB_PORT_DATAA, 0}, true},
        {{2, DB_PORT_DATAA, 0}, {1, DB_PORT_DATAD, 9}, false},
        {{0x80000001u, DB_PORT_DATAA, 0}, {5, DB_PORT_DATAA, 0}, false},
        {{5, DB_PORT_DATAA, 7}, {5, DB_PORT_DATAB, 0}, true},
        {{5, output, 0}, {5, DB_PORT_BOUNDARY_IN, 0}, false},
        {{5, DB_PORT_DATAA, 1}, {5, DB_PORT_DATAA, 2}, true},
        {{5, DB_PORT_DATAA, 2}, {5, DB_PORT_DATAA, 2}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(before(c.a, c.b), c.a_first) << c.a.atom_id << "/" << c.a.port << "/" << c.a.literal;
}

TEST(TavroIrUtilsNames, LogicalPortOfAnIterm) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* r = PROJECT_NETLIST_BUILDER(&netlist).reg("r", nullptr, nullptr);
    // The conversion yields the atom's id, the input port type without the output bit, and the
    // terminal's index, here 0.
    const CDB_ATOM_LOGICAL_PORT port = TAVRO_IR_UTILS::logical_port_of(r->get_input_term_by_type(DB_PORT_D));
    EXPECT_EQ(port, CDB_ATOM_LOGICAL_PORT(r->get_id(), DB_PORT_D, 0));
}

TEST(TavroIrUtilsTexts, ChangeManagerStatusTexts) {
    // The position in this array is the status code. Codes 2 and 21 share one text, and 13 and 23
    // differ only in a capital letter, so a text cannot be turned back into its code reliably.
    const char* const required[] = {
        "rowclock overuse or Surge-register clock overuse or outside of clock region",
        "illegal location",
        "ALM legality failure",
        "LAB legality failure (likely due to control signal legality)",
        "the Incremental Router does not support this type of route",
        "no-route",
        "non-global Surge-register clock not supported",
        "global source was not routed on the clock network",
        "failure to place Surge-register on existing routing",
        "incremental timing don't touch on an affected node",
        "incremental timing don't touch on affected routing",
        "only connection changes are supported for periphery nodes",
        "incomplete placement",
        "success!",
        "node having dedicated wiring",
        "conflict with location or Zorvel constraint",
        "clock legality failure",
        "unsupported node type",
        "non-LAB location for a LAB node",
        "mixing nodes in a LAB from different partitions",
        "no empty location found",
        "ALM legality failure",
        "illegal operation",
        "Success!",
    };
    for (int code = 0; code < 24; ++code) EXPECT_EQ(tavro_vcm_status_text(code), required[code]) << code;
    // Codes outside 0 to 23 print as their decimal number, on both sides of the range.
    EXPECT_EQ(tavro_vcm_status_text(24), "24");
    EXPECT_EQ(tavro_vcm_status_text(-1), "-1");
    EXPECT_STREQ(TAVRO_VCM_IMPLEMENT_RESULT_FORMAT, "VCM implement result: %s");
    // The codes the change manager produces.
    EXPECT_EQ(tavro_vcm_status_text(VCM_STATUS_ILLEGAL_LOCATION), "illegal location");
    // Naming the enumerators ties them to positions in the table: this one to 4, the node
    // don't-touch to 9 and success to the lower-case text at 13. Inserting a code in the middle
    // would break these lines.
    EXPECT_EQ(tavro_vcm_status_text(VCM_STATUS_UNSUPPORTED_ROUTE), required[4]);
    EXPECT_EQ(tavro_vcm_status_text(VCM_STATUS_NO_ROUTE), "no-route");
    EXPECT_EQ(tavro_vcm_status_text(VCM_STATUS_TIMING_DONT_TOUCH_NODE), required[9]);
    EXPECT_EQ(tavro_vcm_status_text(VCM_STATUS_INCOMPLETE_PLACEMENT), "incomplete placement");
    EXPECT_EQ(tavro_vcm_status_text(VCM_STATUS_SUCCESS), "success!");
    EXPECT_EQ(tavro_vcm_status_text(VCM_STATUS_ILLEGAL_OPERATION), "illegal operation");
}

TEST(TavroIrUtilsTexts, DumpTexts) {
    namespace T = IR_UTILS_TEXT;
    EXPECT_STREQ(T::HISTOGRAM_HEADER, "Bin_Slack_Value_Range Number_of_Elements");
    // Twelve column names, joined by commas without spaces; the two literals form one string.
    EXPECT_STREQ(T::TLP_SLACKS_HEADER,
                 "tlp_gid,launch_clock_id,latch_clock_id,slack,normalized_slack,ic_delay,cell_delay,mindr_delay,"
                 "num_zipis,zipi_normalized_slack,zipi_ic_delay,zipi_cell_delay");
    EXPECT_STREQ(T::ITERM_MAP_SUFFIX, "_ITERM_MAP");
    EXPECT_STREQ(T::WNS_HEADER, "launch_clock_id,latch_clock_id,launch_clock_name,latch_clock_name,wns");
    const char* const header[] = {"Worst hold slack", "Oterm name", "Oterm TLP", "To Node", "Iterm TLP"};
    for (size_t i = 0; i < 5; ++i) EXPECT_STREQ(T::HOLD_TABLE_HEADER[i], header[i]);
    EXPECT_STREQ(T::NULL_CELL, "Null");
    EXPECT_STREQ(T::ILLEGAL_TLP, "ILLEGAL");
    EXPECT_STREQ(T::MINDELAY_CLIENT, "irutil");
    // The comparison covers the order of the options as well as their names and values.
    EXPECT_EQ(T::MINDELAY_OPTIONS, (std::vector<std::pair<std::string, std::string>>{
                                       {"hydra_rcv_astar_fac", "0.05"},
                                       {"hydra_enable_virtual_nodes", "on"},
                                       {"hydra_redtax_mode", "5"}}));
    // These are printf formats, so the number, order and kind of placeholders must match the
    // arguments passed with them. Four entries end in a newline and the others do not; the Iterm
    // TLP texts have one where their Oterm counterparts have none.
    const std::pair<const char*, const char*> debug[] = {
        {T::COULD_NOT_CREATE_FILE, "Error: could not create file %s\n"},
        {T::NO_MINDR_ESTIMATE, "Couldn't get minDR estimate for TLP %d iterm: %s"},
        {T::CONNECTION_WORST_HOLD_SLACK, "Connection worst hold slack: %d"},
        {T::OTERM_NULL, "Oterm null??"},
        {T::ITERM_PORT_TYPE, "Iterm port type: %s, atom type: %s"},
        {T::ITERM_DUMP_LINE, "Iterm dump: %s\n"},
        {T::NET_NAME, "net name: %s"},
        {T::OTERM_PORT_TYPE, "Oterm port type: %s, atom type: %s"},
        {T::OTERM_DUMP, "Oterm dump: %s"},
        {T::ITERM_DUMP, "Iterm dump: %s"},
        {T::OTERM_TLP_ILLEGAL, "Oterm TLP ILLEGAL"},
        {T::OTERM_TLP, "Oterm TLP: %d, %s"},
        {T::ITERM_TLP_ILLEGAL, "Iterm TLP ILLEGAL\n"},
        {T::ITERM_TLP, "Iterm TLP: %d, %s\n"},
    };
    for (const auto& [text, required] : debug) EXPECT_STREQ(text, required);
}

}  // namespace
