// The register placement driver with scripted solver answers: the messages of each direction,
// the placement and publish decisions, the contradiction errors, the report rows and the result.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_mgr.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace p2c_driver_test {
namespace {

// Two periphery blocks, four outputs O<k> each with the chain element C<k> (a P2C destination)
// into the core wire X, two inputs I<k> reached from X over D<k> (C2P destinations), and one LAB
// tile: routing elements from LAB_FIRST on are the LAB routing block's sub-locations, and the
// tile's sub-locations 1 to 59 hold registers.
enum NODE : uint32_t { X, O0, C0 = O0 + 8, I0 = C0 + 8, D0 = I0 + 2, LAB_FIRST = D0 + 2 };
// One past the last routing element, and so also the size of the die's element table. LAB_FIRST
// works out as 21, which leaves 21 to 135 for the LAB.
constexpr uint32_t LAB_END = 136;
// The name under which the solver's answers are scripted and its calls are counted in the journal.
constexpr const char* SOLVER = "fitcc_solve_c2p_routing_problem";
// Family 50 LEIMs that feed registers (LEIME, LEIMA, LEIMB, LEIMF of rows 3 and 4) and LAB outputs.
constexpr int LEIMS[] = {24, 27, 28, 31, 32, 35, 36, 39};
// Two entries, one for each periphery input, so a scripted C2P answer can cover at most two
// registers.
constexpr int LAB_OUTPUTS[] = {94, 95};

// Elements start as LAB routing elements and the low numbers are then overridden. Outputs 0 to 3
// go to the first block and 4 to 7 to the second: k = 5 gives port element 6, chain element 14 and
// the name "dout1" on block 1.
TAVRO_TEST_DIE driver_die() {
    TAVRO_TEST_DIE die;
    die.elements.assign(LAB_END, DEV_ELEMENT_LAB_RE);
    die.elements[X] = DEV_ELEMENT_WIRE_SHORT;
    const DYGR_GRAPH_TYPE P = DYGR_GRAPH_TYPE_PERIPHERY;
    std::vector<TAVRO_TEST_DIE::PORT> ports[2];
    for (uint32_t k = 0; k < 8; ++k) {
        die.elements[O0 + k] = DEV_ELEMENT_PERIPH_PORT;
        die.elements[C0 + k] = DEV_ELEMENT_PERIPH_CHAIN;
        die.edges.push_back({O0 + k, C0 + k, P});
        die.edges.push_back({C0 + k, X, DYGR_GRAPH_TYPE_CRF});
        ports[k / 4].push_back({k % 4 == 0 ? "dout0" : k % 4 == 1 ? "dout1" : k % 4 == 2 ? "dout2" : "dout3", BLC_PORT_TYPE_OUTPUT, O0 + k});
    }
    // Both inputs belong to the first block, so C2P transfers end at u0 only.
    for (uint32_t k = 0; k < 2; ++k) {
        die.elements[I0 + k] = DEV_ELEMENT_PERIPH_PORT;
        die.elements[D0 + k] = DEV_ELEMENT_PERIPH_CHAIN;
        die.edges.push_back({X, D0 + k, DYGR_GRAPH_TYPE_CRF});
        die.edges.push_back({D0 + k, I0 + k, P});
        ports[0].push_back({k == 0 ? "din0" : "din1", BLC_PORT_TYPE_INPUT, I0 + k});
    }
    die.described = {DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_PERIPH_PORT, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_FF};
    // The two periphery blocks must stay at the head of the list, because the fixture places u0
    // and u1 by the indices 0 and 1. Their sub-locations 0 and 60 leave 1 to 59 to the registers.
    die.blocks = {{DEV_ELEMENT_UIB, 0, ports[0]}, {DEV_ELEMENT_UIB, 60, ports[1]}};
    for (int z = 1; z < 60; ++z) die.blocks.push_back({DEV_ELEMENT_FF, z, {}});
    return die;
}

// A message and its sub-messages, one line each, the elapsed time left out.
std::vector<std::string> messages() {
    std::vector<std::string> lines;
    // The elapsed time differs from run to run, so the rest of the line from there on is replaced
    // by a fixed text before messages are compared.
    const std::regex elapsed("elapsed time is .*$");
    // A std::function rather than a plain lambda because it calls itself for sub-messages. Each
    // level adds two spaces, which is why the expected result lines start with an indent.
    const std::function<void(const MSG_RECORD&, const std::string&)> add = [&](const MSG_RECORD& record, const std::string& indent) {
        lines.push_back(indent + record.id_name + ": " + std::regex_replace(record.text, elapsed, "elapsed time is <t>"));
        for (const MSG_RECORD& sub : record.sub_messages) add(sub, indent + "  ");
    };
    for (const MSG_RECORD& record : msg_get_default_report()->records()) add(record, "");
    return lines;
}

// The context is created by each test after its registers and options are in place. It is made
// from the run, and TearDown releases only the run, so the tests reset the context themselves at
// the end of each pass.
struct TavroP2cDriver : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
        msg_get_default_report()->clear();
        // The family is read here, so a test that wants another one sets the member first and then
        // calls SetUp again.
        run = std::make_unique<TAVRO_P2C_RUN>(driver_die(), family);
        uib[0] = run->add_placed(CDB_ATOM_TYPE_UIB, "u0", 0);
        uib[1] = run->add_placed(CDB_ATOM_TYPE_UIB, "u1", 1);
        clock = run->add(CDB_ATOM_TYPE_CLKBUF, "clk")->get_output_term_by_type(DB_OPORT_COMBOUT);
        // Outputs are numbered across both atoms: k = 6 is output 2 of u1 and maps to "dout2" of
        // block 1.
        for (uint16_t k = 0; k < 8; ++k) run->map(out(k), k / 4, ("dout" + std::to_string(k % 4)).c_str());
        for (uint16_t k = 0; k < 2; ++k) run->map(uib[0]->get_input_term_by_type(DB_PORT_PERIPH_DIN, k), 0, ("din" + std::to_string(k)).c_str());
    }
    void TearDown() override {
        run.reset();
        tavro_close_run_and_reset_state();
        msg_get_default_report()->clear();
    }
    CDB_ATOM_OTERM* out(uint16_t k) const { return uib[k / 4]->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, k % 4); }
    // Registers p0.. fed by outputs 0.. (P2C), and q0.. feeding the inputs (C2P), with assignments.
    void p2c_registers(int count, const std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, std::string>>& assignments) {
        for (uint16_t k = 0; k < count; ++k) {
            // The names p0, p1 and so on are what `statuses` looks up later, so the prefix and the
            // numbering have to stay in step with it.
            CDB_ATOM_NODE* r = run->add(CDB_ATOM_TYPE_FF, "p" + std::to_string(k));
            run->fixture.netlist().connect(r->get_input_term_by_type(DB_PORT_D), out(k));
            run->fixture.netlist().connect(r->get_input_term_by_type(DB_PORT_CLK), clock);
            for (const auto& [id, value] : assignments) run->assign(r, id, value);
        }
    }
    void c2p_registers(int count, const std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, std::string>>& assignments) {
        for (uint16_t k = 0; k < count; ++k) {
            CDB_ATOM_NODE* r = run->add(CDB_ATOM_TYPE_FF, "q" + std::to_string(k));
            // Only u0 has mapped inputs and there are two of them, so `count` must not exceed 2.
            run->fixture.netlist().connect(uib[0]->get_input_term_by_type(DB_PORT_PERIPH_DIN, k), r->get_output_term_by_type(DB_OPORT_REGOUT));
            run->fixture.netlist().connect(r->get_input_term_by_type(DB_PORT_CLK), clock);
            for (const auto& [id, value] : assignments) run->assign(r, id, value);
        }
    }
    // The solver's answer serving the first `served` P2C destinations of registers p0..p<count-1>.
    static std::string p2c_answer(int count, int served) {
        // Served chains are "source,destination" pairs joined by semicolons; after the bar come
        // the unserved destinations joined by commas. With count 3 and served 2 the answer is
        // "9,24;10,27|11". The bar is there even when one side is empty.
        std::string chains, leftovers;
        for (int k = 0; k < count; ++k) {
            if (k < served) {
                chains += (chains.empty() ? "" : ";") + std::to_string(C0 + k) + "," + std::to_string(LEIMS[k]);
            } else {
                leftovers += (leftovers.empty() ? "" : ",") + std::to_string(C0 + k);
            }
        }
        return chains + "|" + leftovers;
    }
    static std::string c2p_answer(int count) {
        std::string chains;
        // For C2P the chain starts at a LAB output and ends at the periphery side, so two
        // registers give "94,19;95,20" in front of the bar, with no leftovers.
        for (int k = 0; k < count; ++k) chains += (chains.empty() ? "" : ";") + std::to_string(LAB_OUTPUTS[k]) + "," + std::to_string(D0 + k);
        return chains + "|";
    }
    // Published routing shows up as nodes marked hard in the chip database entry, so this count
    // tells whether the routing was committed and not merely found.
    size_t hard_count() const {
        return run->fixture.env->get_chip_db_entry()->get_crf_routing_constraint_nodes_explicitly_marked_as_hard().size();
    }
    std::vector<std::string> statuses(const char* prefix, int count, bool p2c) const {
        std::vector<std::string> list;
        const auto& table = p2c ? context->p2c_status() : context->c2p_status();
        for (int k = 0; k < count; ++k) {
            const std::string name = prefix + std::to_string(k);
            // A register that was never entered as a transfer shows as "-", which keeps it apart
            // from one that was discovered but not placed and shows as "0".
            list.push_back(table.contains(name) ? std::to_string(table.at(name)) : "-");
        }
        return list;
    }
    std::vector<std::string> report_rows() const {
        std::vector<std::string> rows;
        // The report is observed through the journal: each call that adds a row leaves one entry,
        // and its arguments stand for the row.
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("FITCC_RDB_TABLE::add_netlist_modification")) rows.push_back(entry.arguments);
        return rows;
    }

    // Kept across SetUp and TearDown, unlike the run, so a changed family stays in force for the
    // later passes of a test.
    DEV_FAMILY_ENUM family = DEV_FAMILY_HALVIK;
    std::unique_ptr<TAVRO_P2C_RUN> run;
    std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context;
    CDB_ATOM_NODE* uib[2] = {};
    CDB_ATOM_OTERM* clock = nullptr;
};

const std::string P2C_START_ROUTING = "ITAVRO_TAVRO_P2C_START_INFO: Starting register placement and routing for periphery-core transfers";
const std::string P2C_FINISH_ROUTING =
    "ITAVRO_TAVRO_P2C_FINISH_INFO: Register placement and routing for periphery-core transfers ending: elapsed time is <t>";
// The range text for a wire count of 3 with no minimum above zero, which the assignments 900 and
// 904 with the value "3" both give.
const std::string WITHIN_3 = "within 3 routing wire(s) from the periphery";

// Each case is a full run with scripted solver answers. The solver only proposes chains; the cases
// check what the driver then does with them: which registers count as placed, whether routing is
// published, and what is reported.
TEST_F(TavroP2cDriver, GroupsArePlacedPublishedAndReported) {
    struct CASE {
        const char* name;
        std::vector<std::pair<std::string, std::string>> ini;
        int p2c_count;
        std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, std::string>> p2c_assignments;
        int c2p_count;
        std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, std::string>> c2p_assignments;
        // Entry k answers solver call k + 1. The number of entries is also the exact number of
        // calls expected.
        std::vector<std::string> answers;
        std::vector<std::string> messages;
        // 0 stands for a register that was not placed, 1 for one that was placed, and 2 for one
        // that was placed and had its routing published.
        std::vector<std::string> p2c_status;
        std::vector<std::string> c2p_status;
        size_t published;  // chains marked hard
        size_t rows;       // report rows
    };
    const std::vector<std::string> all_2(8, "2");
    const std::vector<std::string> five_of_eight = {"1", "1", "1", "1", "1", "0", "0", "0"};
    // Posted only when partial placement is disallowed. The routing is then withheld, but the five
    // served registers still keep status 1 and their report rows.
    const std::string unsuccessful =
        "WTAVRO_TAVRO_P2C_UNSUCCESSFUL: Could not find solution for 3 of 8 core registers(s) constrained " + WITHIN_3 +
        ". Placement and routing for these 8 connection(s) were not committed -- please relax the constraint.";
    // A pass of the tough set serves nothing and the working set is served as before: the passes end.
    const std::vector<std::string> five_served = {p2c_answer(8, 5), "|" + std::to_string(C0 + 5) + "," + std::to_string(C0 + 6) + "," + std::to_string(C0 + 7),
                                                  p2c_answer(8, 5)};
    // Publishing and reporting are separate decisions. With 5 of 8 served, the report has 5 rows
    // in both cases, while 5 or 0 chains are published depending on the option. In the mixed case
    // the P2C half publishes 2 chains and the wire-based C2P half none, yet 4 rows are written.
    // Without transfers there are no messages at all, and the run still succeeds.
    const CASE cases[] = {
        {"every register served, a locked wire count publishes", {}, 8, {{900, "3"}}, 0, {}, {p2c_answer(8, 8)},
         {P2C_START_ROUTING, P2C_FINISH_ROUTING, "  ITAVRO_TAVRO_P2C_RESULT_INFO: Placed and routed 8 of 8 core register(s) " + WITHIN_3},
         all_2, {}, 8, 8},
        {"5 of 8, partial placement disallowed", {{"tavro_disallow_partial_p2c_placement", "on"}}, 8, {{900, "3"}}, 0, {}, five_served,
         {P2C_START_ROUTING, unsuccessful, "  ITAVRO_TAVRO_P2C_UNSUCCESSFUL_EXAMPLE_NODE: Example Register Name: p0", P2C_FINISH_ROUTING,
          "  ITAVRO_TAVRO_P2C_RESULT_INFO: Placed 5 of 8 core register(s) " + WITHIN_3},
         five_of_eight, {}, 0, 5},
        {"5 of 8, partial placement allowed", {}, 8, {{900, "3"}}, 0, {}, five_served,
         {P2C_START_ROUTING, P2C_FINISH_ROUTING, "  ITAVRO_TAVRO_P2C_RESULT_INFO: Placed and routed 5 of 8 core register(s) " + WITHIN_3},
         {"2", "2", "2", "2", "2", "0", "0", "0"}, {}, 5, 5},
        {"publishing off", {{"tavro_p2c_publish_routing", "off"}}, 2, {{900, "3"}}, 0, {}, {p2c_answer(2, 2)},
         {"ITAVRO_TAVRO_P2C_START_INFO: Starting register placement for periphery-core transfers",
          "ITAVRO_TAVRO_P2C_FINISH_INFO: Register placement for periphery-core transfers ending: elapsed time is <t>",
          "  ITAVRO_TAVRO_P2C_RESULT_INFO: Placed 2 of 2 core register(s) " + WITHIN_3},
         {"1", "1"}, {}, 0, 2},
        {"a wire-based C2P group does not publish", {}, 2, {{900, "3"}}, 2, {{904, "3"}}, {p2c_answer(2, 2), c2p_answer(2)},
         {P2C_START_ROUTING, P2C_FINISH_ROUTING, "  ITAVRO_TAVRO_P2C_RESULT_INFO: Placed and routed 2 of 2 core register(s) " + WITHIN_3,
          "ITAVRO_TAVRO_C2P_START_INFO: Starting register placement and routing for core-periphery transfers",
          "ITAVRO_TAVRO_C2P_FINISH_INFO: Register placement and routing for core-periphery transfers ending: elapsed time is <t>",
          "  ITAVRO_TAVRO_P2C_RESULT_INFO: Placed 2 of 2 core register(s) " + WITHIN_3},
         {"2", "2"}, {"1", "1"}, 2, 4},
        {"a delay-constrained C2P group publishes", {}, 0, {}, 1, {{908, "700"}}, {c2p_answer(1)},
         {"ITAVRO_TAVRO_C2P_START_INFO: Starting register placement and routing for core-periphery transfers",
          "ITAVRO_TAVRO_C2P_FINISH_INFO: Register placement and routing for core-periphery transfers ending: elapsed time is <t>",
          "  ITAVRO_TAVRO_P2C_RESULT_INFO: Placed and routed 1 of 1 core register(s) within the delay between 0 ps and 700 ps from the periphery"},
         {}, {"2"}, 1, 1},
        {"no transfer", {}, 0, {}, 0, {}, {}, {}, {}, {}, 0, 0},
    };
    for (const CASE& c : cases) {
        TearDown();
        SetUp();
        // Options go in after SetUp, which clears them, and before the context is created.
        for (const auto& [name, value] : c.ini) cfg_set_value(name, value);
        p2c_registers(c.p2c_count, c.p2c_assignments);
        c2p_registers(c.c2p_count, c.c2p_assignments);
        // The call number starts at 1. The answers have to be scripted before the run, as the
        // driver may ask several times within one call.
        for (size_t k = 0; k < c.answers.size(); ++k) journal_script_value(SOLVER, c.answers[k], int(k) + 1);
        context = run->context();
        // Forgets the bins of earlier cases, so the checks below see only what this run opened.
        GEN_PROFILE_BINS::reset();
        EXPECT_TRUE(context->p2c_c2p_register_placement()) << c.name;
        // Each profile bin that was opened has to be closed again, including on the short path
        // taken when there is nothing to do.
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced()) << c.name;
        EXPECT_TRUE(profile_bin_opened("Periphery Core Transfer Optimization")) << c.name;
        // The cache is built only when there is at least one transfer, so the empty case must open
        // the outer bin but not this one.
        EXPECT_EQ(profile_bin_opened("Periphery Core Transfer Optimization - build usable wire weight cache"),
                  c.p2c_count + c.c2p_count > 0)
            << c.name << ": the usable-wire step";
        // Guards the end of the passes: after a pass that serves nothing new, as in the 5 of 8
        // cases, the driver must stop at the third call.
        EXPECT_EQ(journal_entries_starting_with(SOLVER).size(), c.answers.size()) << c.name;
        EXPECT_EQ(messages(), c.messages) << c.name;
        EXPECT_EQ(statuses("p", c.p2c_count, true), c.p2c_status) << c.name;
        EXPECT_EQ(statuses("q", c.c2p_count, false), c.c2p_status) << c.name;
        EXPECT_EQ(hard_count(), c.published) << c.name;
        EXPECT_EQ(report_rows().size(), c.rows) << c.name;
        // Checked whether or not routing was published, since withheld chains must not leave the
        // routing half updated.
        EXPECT_TRUE(run->fixture.routing().is_consistent()) << c.name << ": " << run->fixture.routing().consistency_problem();
        // Releases the context before the TearDown of the next pass destroys the run it was made
        // from.
        context.reset();
    }
}

// A maximum below the minimum ends the run with an error after the start message: no finish
// message follows, no report is written and the call returns false. Work finished for an earlier
// group is not undone.
TEST_F(TavroP2cDriver, ContradictoryLimitsEndTheRun) {
    const struct {
        const char* name;
        bool p2c;
        std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, std::string>> assignments;
        std::string error;
    } cases[] = {
        {"P2C wires", true, {{899, "2"}, {901, "3"}},
         "ETAVRO_TAVRO_P2C_WRONG_MAX_WIRE_VALUE: You specified a maximum of 2 wires and a minimum of 3 wires for periphery-core transfer on an atom."},
        {"C2P wires", false, {{904, "2"}, {907, "3"}},
         "ETAVRO_TAVRO_P2C_WRONG_MAX_WIRE_VALUE: You specified a maximum of 2 wires and a minimum of 3 wires for periphery-core transfer on an atom."},
        {"P2C delays", true, {{902, "100"}, {903, "500"}},
         "ETAVRO_TAVRO_P2C_WRONG_MAX_DELAY_VALUE: You specified maximum delay of 100 ps and minimum delay of 500 ps for periphery-core transfer on an atom."},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        if (c.p2c) {
            // No solver answer is scripted for the P2C cases, because the limits are rejected
            // before any of their registers is placed.
            p2c_registers(1, c.assignments);
        } else {
            // An earlier P2C group is placed and routed and stays so.
            p2c_registers(1, {{900, "3"}});
            c2p_registers(1, c.assignments);
            // Serves the valid P2C register. P2C runs before C2P, so this group is done by the
            // time the contradictory C2P limits are met.
            journal_script_value(SOLVER, p2c_answer(1, 1), 1);
        }
        context = run->context();
        EXPECT_FALSE(context->p2c_c2p_register_placement()) << c.name;
        const std::vector<std::string> lines = messages();
        ASSERT_FALSE(lines.empty()) << c.name;
        // Compares only the beginning of the message, so text that follows the expected sentence
        // does not matter.
        EXPECT_EQ(lines.back().substr(0, c.error.size()), c.error) << c.name;
        const std::string start = c.p2c ? P2C_START_ROUTING : "ITAVRO_TAVRO_C2P_START_INFO: Starting register placement and routing for core-periphery transfers";
        // The error must come directly after the start message of the direction that failed. In
        // the C2P case the messages of the completed P2C half stand before both.
        EXPECT_EQ(lines[lines.size() - 2], start) << c.name << ": no finish message";
        // In the C2P case p0 keeps status 2 and its one hard chain. In the P2C case p0 was
        // discovered but never placed, so it stays at 0.
        EXPECT_EQ(statuses("p", 1, true), std::vector<std::string>{c.p2c ? "0" : "2"}) << c.name;
        EXPECT_EQ(hard_count(), c.p2c ? 0u : 1u) << c.name;
        EXPECT_TRUE(report_rows().empty()) << c.name << ": no report";
        // The option stays off even in the C2P case, where a P2C register was already placed
        // before the error.
        EXPECT_FALSE(cfg_is_on("vpr_illegal_alm_when_a2c_bles_mixed_with_non_a2c_bles")) << c.name;
        context.reset();
    }
}

TEST_F(TavroP2cDriver, AWrittenAtomMappingTurnsTheMixedAlmOptionOnAndPrintsTheBannerOnce) {
    cfg_set_value("debug_msg", "on");
    // The banner appears once per process, not once per run. The second round has its own run and
    // context, yet must stay without a banner.
    for (int round = 0; round < 2; ++round) {
        TearDown();
        SetUp();
        // Needed again because SetUp has just cleared the options, including the one set before
        // the loop.
        cfg_set_value("debug_msg", "on");
        p2c_registers(1, {{900, "3"}});
        journal_script_value(SOLVER, p2c_answer(1, 1), 1);
        context = run->context();
        EXPECT_TRUE(context->p2c_c2p_register_placement());
        EXPECT_TRUE(context->a2c_mapping_changed());
        EXPECT_TRUE(cfg_is_on("vpr_illegal_alm_when_a2c_bles_mixed_with_non_a2c_bles"));
        // Yields 1 when the text occurs at all and 0 otherwise; it does not count repeated banners
        // within a round.
        const size_t banners = debug_text().find("should remove this when lblk is on in 15.1") != std::string::npos ? 1 : 0;
        EXPECT_EQ(banners, round == 0 ? 1u : 0u) << "round " << round;
        // Without this the second round would still find the banner printed in the first.
        msg_clear_debug_lines();
        context.reset();
    }
}

// With slack estimation (base family 52) the finish message gives totals, and no warning is posted
// for a short solution. Discovery reads the slack-estimation switch once per process.
TEST_F(TavroP2cDriver, WithSlackEstimationTheFinishGivesTotals) {
    // Family 52's LEIMs and LAB outputs.
    const std::string p2c_chain = std::to_string(C0) + ",24;" + std::to_string(C0 + 1) + ",25|";
    // Reads "90,19|": LAB output 90 drives the chain element of input 0, and nothing is left over.
    const std::string c2p_chain = "90," + std::to_string(D0) + "|";
    const struct {
        const char* name;
        bool p2c;
        std::vector<std::string> answers;
        std::vector<std::string> finish;
    } cases[] = {
        {"placed only", true, {p2c_chain},
         {"ITAVRO_TAVRO_P2C_FINISH_INFO: Register placement for periphery-core transfers ending: elapsed time is <t>",
          "  ITAVRO_TAVRO_P2C_TOTAL_RESULT_PLACE_ONLY_INFO: Placed (but not routed) 2 of 2 core register(s)"}},
        {"placed and routed", false, {c2p_chain},
         {"ITAVRO_TAVRO_C2P_FINISH_INFO: Register placement and routing for core-periphery transfers ending: elapsed time is <t>",
          "  ITAVRO_TAVRO_P2C_TOTAL_RESULT_PLACE_ROUTE_INFO: Placed and routed 1 of 1 core register(s)"}},
        {"nothing placed", true, {"|" + std::to_string(C0) + "," + std::to_string(C0 + 1)},
         {"ITAVRO_TAVRO_P2C_FINISH_INFO: Register placement for periphery-core transfers ending: elapsed time is <t>",
          "  ITAVRO_TAVRO_P2C_TOTAL_NO_OPTIMIZATION_INFO: No core registers were placed or routed"}},
    };
    // Set before the loop so that the SetUp in the first pass already builds a run for this
    // family. The run made by the framework's own SetUp still has the default family and is
    // discarded.
    family = DEV_FAMILY_PELKOR;
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        // Has to be on before the context is created and discovery runs, and is set in each pass
        // because SetUp clears it.
        cfg_set_value("tavro_p2c_perform_slack_estimation", "on");
        // Family 52 P2C registers are placed only: the die names its LEIMs as family 50 does.
        if (c.p2c) cfg_set_value("tavro_p2c_publish_routing", "off");
        if (c.p2c) p2c_registers(2, {{900, "3"}});
        if (!c.p2c) c2p_registers(1, {{908, "700"}});
        for (size_t k = 0; k < c.answers.size(); ++k) journal_script_value(SOLVER, c.answers[k], int(k) + 1);
        context = run->context();
        // Fatal, since the messages expected below are those of slack estimation. If the switch
        // did not take effect, the remaining checks would say nothing useful.
        ASSERT_TRUE(context->performs_slack_estimation()) << c.name;
        EXPECT_TRUE(context->p2c_c2p_register_placement()) << c.name;
        const std::vector<std::string> lines = messages();
        // Protects the range below, which steps two entries back from the end.
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), c.finish) << c.name;
        // The start message, the finish message and its one sub-message make three lines. In the
        // case where nothing is placed, this also shows that no warning about an unsuccessful
        // solution was added.
        EXPECT_EQ(lines.size(), 3u) << c.name << ": start and finish only";
        context.reset();
    }
}

// A plain test without the fixture, as the text is derived from the matrix alone and needs neither
// a run nor a die.
TEST(TavroP2cRangeText, NamesTheConstraint) {
    // The delays stay unset here, so the text must take its wire form. A minimum of 0 and an unset
    // minimum of -1 read the same, "within 4", and only a minimum above zero brings in "between".
    const auto wires = [](int min, int max) {
        TAVRO_P2C_MATRIX m;
        m.m_min_wire = min;
        m.m_max_wire = max;
        return m;
    };
    // An absent minimum leaves the matrix's own default in place, which is different from a
    // minimum of 0 ps. Unset gives "within the delay range of 800 ps"; a real minimum names both
    // ends, and 0 does so too, as the driver's "between 0 ps and 700 ps" shows.
    const auto delays = [](std::optional<int> min, int max) {
        TAVRO_P2C_MATRIX m;
        m.m_max_delay = BIG_TIME(max, BIG_TIME::UNIT_PS);
        if (min) m.m_min_delay = BIG_TIME(*min, BIG_TIME::UNIT_PS);
        return m;
    };
    const struct {
        TAVRO_P2C_MATRIX matrix;
        std::string text;
    } cases[] = {
        {wires(0, 4), "within 4 routing wire(s) from the periphery"},
        {wires(-1, 4), "within 4 routing wire(s) from the periphery"},
        {wires(2, 4), "between 2 and 4 routing wire(s) from the periphery"},
        {delays(std::nullopt, 800), "within the delay range of 800 ps from the periphery"},
        {delays(100, 1250), "within the delay between 100 ps and 1250 ps from the periphery"},
    };
    for (const auto& c : cases) EXPECT_EQ(get_constraint_range_text(c.matrix), c.text);
}

}  // namespace
}  // namespace p2c_driver_test
