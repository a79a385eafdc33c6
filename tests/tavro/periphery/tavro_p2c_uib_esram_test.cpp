// The UIB/ESRAM core-to-periphery optimisation with scripted solver answers: which registers
// become candidates and under which clock domain, the solves with their tough set, placement and
// its failure report, and the repopulation switch.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace p2c_uib_esram_test {
namespace {

// A UIB with inputs I0-I3 at sub-location 0: the chain element D0 leads into I0 and I1 (one far
// end for both), D2 into I2, D3 into I3, each reached from the core wire X; LAB routing elements
// from LAB_FIRST, registers at sub-locations 1 to 59.
enum NODE : uint32_t { X, I0, I1, I2, I3, D0, D2, D3, LAB_FIRST, LAB_END = 136 };
// The solver's answers are scripted under this journal name, and solver_calls() finds the calls
// again by the same name.
constexpr const char* SOLVER = "fitcc_solve_c2p_routing_problem";
constexpr const char* TOUGH = "tough_set_leftovers.empty()";

TAVRO_TEST_DIE uib_die() {
    TAVRO_TEST_DIE die;
    // All 136 elements start as LAB routing elements and the first eight are then overwritten,
    // which leaves 8 to 135 as LAB ones; the lab outputs 94 to 96 used by the tests lie in that
    // range.
    die.elements.assign(LAB_END, DEV_ELEMENT_LAB_RE);
    die.elements[X] = DEV_ELEMENT_WIRE_SHORT;
    for (uint32_t port : {I0, I1, I2, I3}) die.elements[port] = DEV_ELEMENT_PERIPH_PORT;
    for (uint32_t chain : {D0, D2, D3}) die.elements[chain] = DEV_ELEMENT_PERIPH_CHAIN;
    const DYGR_GRAPH_TYPE P = DYGR_GRAPH_TYPE_PERIPHERY;
    // The core wire reaches the chain elements in the default graph, and the chains reach the
    // ports in the periphery graph. Periphery edges followed back from a port thus end at D0, D2
    // or D3, which the tests expect as destinations: 5 for I0 and I1, 6 for I2, 7 for I3.
    die.edges = {{X, D0}, {X, D2}, {X, D3}, {D0, I0, P}, {D0, I1, P}, {D2, I2, P}, {D3, I3, P}};
    die.described = {DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_PERIPH_PORT, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_FF};
    die.blocks = {{DEV_ELEMENT_UIB, 0,
                   {{"din0", BLC_PORT_TYPE_INPUT, I0}, {"din1", BLC_PORT_TYPE_INPUT, I1},
                    {"din2", BLC_PORT_TYPE_INPUT, I2}, {"din3", BLC_PORT_TYPE_INPUT, I3}}}};
    for (int z = 1; z < 60; ++z) die.blocks.push_back({DEV_ELEMENT_FF, z, {}});
    return die;
}

// Tests make registers with reg(), script the solver's answers and then run either candidates(),
// for the search alone, or uib_esram_c2p(), for the whole pass. The context is a member, so its
// maps can be read afterwards. Several tests call TearDown() and SetUp() themselves to start over,
// so both must be repeatable.
struct TavroP2cUibEsram : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        // Both switches come after cfg_clear_values(), which would drop them, and before the run
        // is made. The tests read the resulting lines through debug_text().
        cfg_set_value("debug_msg", "on");
        cfg_set_value("tavro_verbose_p2c_placement", "on");
        msg_clear_debug_lines();
        journal_clear();
        msg_get_default_report()->clear();
        run = std::make_unique<TAVRO_P2C_RUN>(uib_die(), DEV_FAMILY_HALVIK);
        uib = run->add_placed(CDB_ATOM_TYPE_UIB, "u", 0);
        // Input k is tied to the die port of the same number: input 2 goes to din2, which is I2,
        // whose far end is D2.
        for (uint16_t k = 0; k < 4; ++k) run->map(input(k), 0, ("din" + std::to_string(k)).c_str());
        clocks[0] = run->add(CDB_ATOM_TYPE_CLKBUF, "clk_a")->get_output_term_by_type(DB_OPORT_COMBOUT);
        clocks[1] = run->add(CDB_ATOM_TYPE_CLKBUF, "clk_b")->get_output_term_by_type(DB_OPORT_COMBOUT);
    }
    void TearDown() override {
        // The context holds a pointer into the run's environment, so it goes first. In tests that
        // made none the reset does nothing.
        context.reset();
        run.reset();
        tavro_close_run_and_reset_state();
        msg_get_default_report()->clear();
    }
    CDB_ATOM_ITERM* input(uint16_t k) const { return uib->get_input_term_by_type(DB_PORT_PERIPH_DIN, k); }
    // A register on clock `clock` feeding UIB input k, marked with 898 = 2 when `marked`.
    CDB_ATOM_NODE* reg(const std::string& name, uint16_t k, bool marked = true, int clock = 0) {
        CDB_ATOM_NODE* r = run->add(CDB_ATOM_TYPE_FF, name);
        run->fixture.netlist().connect(input(k), r->get_output_term_by_type(DB_OPORT_REGOUT));
        run->fixture.netlist().connect(r->get_input_term_by_type(DB_PORT_CLK), clocks[clock]);
        if (marked) run->assign(r, 898, "2");
        return r;
    }
    TAVRO_UIB_CLOCK_DOMAINS candidates() {
        // The context stays in the member for later checks and replaces the one before it. The
        // search returns true even when it finds nothing; empty domains are the sign of that.
        context = run->context();
        TAVRO_UIB_CLOCK_DOMAINS domains;
        EXPECT_TRUE(context->find_uib_esram_c2p_candidates(domains));
        return domains;
    }
    static std::string metadata(const CDB_ATOM_NODE* atom) {
        return A2C_INTERFACE::get_instance()->get_atom_metadata(atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "P2C_ZIPI")).cname();
    }
    // Messages and their sub-messages, one line each.
    static std::vector<std::string> messages() {
        std::vector<std::string> lines;
        // A std::function rather than a plain lambda, because it calls itself for the
        // sub-messages. Each level adds two spaces, which the expected texts rely on.
        const std::function<void(const MSG_RECORD&, const std::string&)> add = [&](const MSG_RECORD& record, const std::string& indent) {
            lines.push_back(indent + record.id_name + ": " + record.text);
            for (const MSG_RECORD& sub : record.sub_messages) add(sub, indent + "  ");
        };
        for (const MSG_RECORD& record : msg_get_default_report()->records()) add(record, "");
        return lines;
    }
    static std::vector<std::string> solver_calls() {
        std::vector<std::string> calls;
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with(SOLVER)) calls.push_back(entry.arguments);
        return calls;
    }
    // One solved connection of a scripted answer: chain(94, D0) is "94,5". An answer joins these
    // with ';' and ends them with '|', after which the unserved destinations follow, so
    // "94,5;95,6|" serves both and "96,5|6" leaves D2 over.
    static std::string chain(int lab_output, uint32_t destination) { return std::to_string(lab_output) + "," + std::to_string(destination); }

    std::unique_ptr<TAVRO_P2C_RUN> run;
    std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context;
    CDB_ATOM_NODE* uib = nullptr;
    CDB_ATOM_OTERM* clocks[2] = {};
};

// A register qualifies when it or the periphery atom it feeds carries 898 = 2, it has neither the
// 900 = 3 nor the 906 = 3 of the cases below, it has no location yet, it is a simple register with
// a connected clock, and its one fanout goes to the periphery. Each refusal case breaks one of
// these.
TEST_F(TavroP2cUibEsram, CandidatesAreMarkedUnplacedSimpleRegistersWithOneFanout) {
    using SETUP = std::function<CDB_ATOM_NODE*(TavroP2cUibEsram&)>;
    const struct {
        const char* name;
        SETUP setup;  // returns the register looked at
        bool candidate;
        const char* debug;  // a line the case prints, or ""
    } cases[] = {
        {"marked register", [](TavroP2cUibEsram& t) { return t.reg("q", 0); }, true, "UIB ESRAM Periphery -> name: u   x: 0   y: 0"},
        {"no mark", [](TavroP2cUibEsram& t) { return t.reg("q", 0, false); }, false, ""},
        {"mark on the periphery atom only",
         [](TavroP2cUibEsram& t) {
             t.run->assign(t.uib, 898, "2");
             return t.reg("q", 0, false);
         },
         true, ""},
        {"mark of another value", [](TavroP2cUibEsram& t) {
             CDB_ATOM_NODE* r = t.reg("q", 0, false);
             t.run->assign(r, 898, "1");
             return r;
         }, false, ""},
        {"locked P2C wires", [](TavroP2cUibEsram& t) {
             CDB_ATOM_NODE* r = t.reg("q", 0);
             t.run->assign(r, 900, "3");
             return r;
         }, false, ""},
        {"locked C2P wires", [](TavroP2cUibEsram& t) {
             CDB_ATOM_NODE* r = t.reg("q", 0);
             t.run->assign(r, 906, "3");
             return r;
         }, false, ""},
        {"two fanouts",
         [](TavroP2cUibEsram& t) {
             CDB_ATOM_NODE* r = t.reg("q", 0);
             // Input 2 has a far end of its own, so the refusal comes from the number of fanouts
             // and not from a shared port.
             t.run->fixture.netlist().connect(t.input(2), r->get_output_term_by_type(DB_OPORT_REGOUT));
             return r;
         },
         false, "q has 2 fanouts to following UIB ports"},
        {"a core fanout",
         [](TavroP2cUibEsram& t) {
             CDB_ATOM_NODE* r = t.run->add(CDB_ATOM_TYPE_FF, "q");
             CDB_ATOM_NODE* core = t.run->add(CDB_ATOM_TYPE_FF, "core");
             t.run->fixture.netlist().connect(core->get_input_term_by_type(DB_PORT_D), r->get_output_term_by_type(DB_OPORT_REGOUT));
             t.run->fixture.netlist().connect(r->get_input_term_by_type(DB_PORT_CLK), t.clocks[0]);
             t.run->assign(r, 898, "2");
             return r;
         },
         false, ""},
        {"not a simple register",
         [](TavroP2cUibEsram& t) {
             CDB_ATOM_NODE* r = t.reg("q", 0);
             // Inverting the clock input alone is enough for the register to stop counting as
             // simple.
             r->get_input_term_by_type(DB_PORT_CLK)->set_inverted(true);
             return r;
         },
         false, "since it is not a simple ff"},
        {"unconnected clock",
         [](TavroP2cUibEsram& t) {
             CDB_ATOM_NODE* r = t.run->add(CDB_ATOM_TYPE_FF, "q");
             t.run->fixture.netlist().connect(t.input(0), r->get_output_term_by_type(DB_OPORT_REGOUT));
             t.run->assign(r, 898, "2");
             return r;
         },
         false, "since does not have a connected clock"},
        {"placed register",
         [](TavroP2cUibEsram& t) {
             CDB_ATOM_NODE* r = t.reg("q", 0);
             r->set_location_element(DEV_ELEMENT_FF);
             return r;
         },
         false, ""},
    };
    for (const auto& c : cases) {
        // The cases name their register q, so each needs a run of its own. The first TearDown()
        // drops the run that the framework's SetUp() made, and the framework's TearDown() drops
        // the last.
        TearDown();
        SetUp();
        CDB_ATOM_NODE* r = c.setup(*this);
        const TAVRO_UIB_CLOCK_DOMAINS domains = candidates();
        EXPECT_EQ(domains.size(), c.candidate ? 1u : 0u) << c.name;
        EXPECT_EQ(context->c2p_transfers().size(), c.candidate ? 1u : 0u) << c.name;
        EXPECT_EQ(context->c2p_status().contains("q"), c.candidate) << c.name;
        EXPECT_EQ(metadata(r), c.candidate ? "UIB_ESRAM_C2P_ORIG" : "") << c.name;
        if (c.candidate) {
            // The destination is the chain element at the far end of I0, not the port itself, and
            // port_to_core_ff() is keyed by the same number.
            EXPECT_EQ(domains.begin()->second, std::vector<int>{int(D0)}) << c.name;
            EXPECT_EQ(context->port_to_core_ff().at(int(D0)), r) << c.name;
        }
        if (*c.debug) {
            EXPECT_NE(debug_text().find(c.debug), std::string::npos) << c.name << "\n" << debug_text();
        }
    }
}

TEST_F(TavroP2cUibEsram, OnePortFarEndTakesOneRegisterAndDomainsFollowTheClockSourceOrder) {
    // Both registers are on clk_b and fit otherwise. The first takes D0; the second is passed over
    // with a debug line, and the search still succeeds.
    CDB_ATOM_NODE* first = reg("q0", 0, true, 1);
    CDB_ATOM_NODE* second = reg("q1", 1, true, 1);  // I1 shares the far end D0
    reg("q2", 2, true, 0);
    reg("q3", 3, true, 1);
    const TAVRO_UIB_CLOCK_DOMAINS domains = candidates();
    EXPECT_EQ(metadata(first), "UIB_ESRAM_C2P_ORIG");
    EXPECT_EQ(metadata(second), "");
    EXPECT_NE(debug_text().find("this top level port id has been visted before, we can't handle 1-to-many c2p connections"),
              std::string::npos);
    // Flattened into a vector so that the order counts in the comparison. clk_a comes first
    // although its register q2 was added after q0 and q1, and clk_b lists D0 only once, which
    // gives {6} and {5, 7}.
    std::vector<std::pair<uint32_t, std::vector<int>>> order;
    for (const auto& [clock, destinations] : domains) order.push_back({clock.atom_id, destinations});
    const std::vector<std::pair<uint32_t, std::vector<int>>> expected = {
        {clocks[0]->get_my_node()->get_id(), {int(D2)}}, {clocks[1]->get_my_node()->get_id(), {int(D0), int(D3)}}};
    EXPECT_EQ(order, expected);
}

// The first solve covers all destinations of the domain with wires 0..1. If it leaves some over,
// its routing is dropped, the others are solved again on the same wires, and then the tough ones
// are solved alone with wires 0..3. Leftovers of either later solve are an internal error.
TEST_F(TavroP2cUibEsram, EachDomainIsSolvedPlacedAndPublished) {
    const std::string wires_1 = "C2P dests=" + std::to_string(D0) + "," + std::to_string(D2) + " wires=0..1 ";
    const struct {
        const char* name;
        std::vector<std::string> answers;
        std::vector<std::string> calls;  // the start of each call's arguments
        const char* error;               // "" when the pass succeeds
        int released;                    // an element only the dropped first answer took, or -1
    } cases[] = {
        {"served at once", {chain(94, D0) + ";" + chain(95, D2) + "|"}, {wires_1}, "", -1},
        {"a tough set", {chain(96, D0) + "|" + std::to_string(D2), chain(94, D0) + "|", chain(95, D2) + "|"},
         {wires_1, "C2P dests=" + std::to_string(D0) + " wires=0..1 ", "C2P dests=" + std::to_string(D2) + " wires=0..3 "}, "", 96},
        {"leftovers of the re-solve", {"|" + std::to_string(D2), "|" + std::to_string(D0)}, {}, TOUGH, -1},
        {"leftovers of the tough set", {"|" + std::to_string(D2), chain(94, D0) + "|", "|" + std::to_string(D2)}, {}, TOUGH, -1},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        CDB_ATOM_NODE* registers[] = {reg("q0", 0), reg("q2", 2)};
        // Answers are numbered by call from 1, so entry 0 of the table serves the first call.
        for (size_t k = 0; k < c.answers.size(); ++k) journal_script_value(SOLVER, c.answers[k], int(k) + 1);
        context = run->context();
        if (*c.error) {
            EXPECT_INTERNAL_ERROR(context->uib_esram_c2p(), c.error);
            continue;
        }
        EXPECT_TRUE(context->uib_esram_c2p()) << c.name;
        const std::vector<std::string> calls = solver_calls();
        ASSERT_EQ(calls.size(), c.calls.size()) << c.name;
        for (size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(calls[k].rfind(c.calls[k], 0), 0u) << c.name << ": " << calls[k];
        for (const CDB_ATOM_NODE* r : registers) EXPECT_EQ(r->get_location_element(), uint32_t(DEV_ELEMENT_FF)) << c.name;
        if (c.released != -1) {
            // Element 96 was used only in the first answer, which was dropped, so it must no
            // longer count as occupied.
            EXPECT_FALSE(context->occupied_route_nodes().contains(c.released)) << c.name;
        }
        EXPECT_EQ(context->c2p_status().at("q0"), 2u) << c.name;
        EXPECT_EQ(context->c2p_status().at("q2"), 2u) << c.name;
        EXPECT_EQ(run->fixture.env->get_chip_db_entry()->get_crf_routing_constraint_nodes_explicitly_marked_as_hard().size(), 2u)
            << c.name;
        EXPECT_NE(debug_text().find("UIB ESRAM C2P placed and route 2 connections for this clock domain " +
                                    std::to_string(clocks[0]->get_my_node()->get_id())),
                  std::string::npos)
            << c.name;
        EXPECT_TRUE(messages().empty()) << c.name;
        // Repopulation runs once for the pass, whether it took one solve or three.
        EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::run_u2b2").size(), 1u) << c.name;
        EXPECT_EQ(journal_entries_starting_with("RTM_UTILITY::repopulate_uib_esram_c2p_atoms").size(), 1u) << c.name;
    }
}

// The tough set's trees follow the re-solved ones as further roots: they are published after
// them even when their values sort first.
TEST_F(TavroP2cUibEsram, TheToughSetsTreesArePublishedAfterTheOthers) {
    // Without the repopulation that follows, the routing stays as it was published.
    cfg_set_value("rtm_post_plan_uib_esram_c2p_retimer", "off");
    reg("q0", 0);
    reg("q2", 2);
    // D0 ends up with 95 and D2 with 94. Sorting the trees by value would put the tough one, 94,
    // before 95, so only the order of the solves gives the expected result. The 96 of the first
    // answer is dropped.
    const std::string answers[] = {chain(96, D0) + "|" + std::to_string(D2), chain(95, D0) + "|", chain(94, D2) + "|"};
    for (int k = 0; k < 3; ++k) journal_script_value(SOLVER, answers[k], k + 1);
    context = run->context();
    ASSERT_TRUE(context->uib_esram_c2p());
    const CDB_RE_ROUTING& routing = *run->fixture.env->get_chip_db_entry()->get_routing();
    const int32_t resolved = routing.iterm_node(input(0));
    const int32_t tough = routing.iterm_node(input(2));
    // Both inputs must be routed, or the comparison below would mean nothing: it takes the smaller
    // node number as the one published earlier.
    ASSERT_NE(resolved, CDB_RE_NONE);
    ASSERT_NE(tough, CDB_RE_NONE);
    EXPECT_LT(resolved, tough);
}

TEST_F(TavroP2cUibEsram, WithoutCandidatesOrRepopulationNothingMoreRuns) {
    // Having no candidate is a success: the pass returns true without reaching the solver or the
    // repopulation.
    EXPECT_TRUE(run->context()->uib_esram_c2p());
    EXPECT_TRUE(solver_calls().empty());
    EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::run_u2b2").empty());

    TearDown();
    SetUp();
    // Set after SetUp(), which clears the configuration. The solve still runs and only the
    // repopulation is skipped.
    cfg_set_value("rtm_post_plan_uib_esram_c2p_retimer", "off");
    reg("q0", 0);
    journal_script_value(SOLVER, chain(94, D0) + "|", 1);
    context = run->context();
    EXPECT_TRUE(context->uib_esram_c2p());
    EXPECT_EQ(solver_calls().size(), 1u);
    EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::run_u2b2").empty());
    EXPECT_TRUE(journal_entries_starting_with("RTM_UTILITY::repopulate_uib_esram_c2p_atoms").empty());
}

TEST_F(TavroP2cUibEsram, RefusedRegistersAreReportedUnderTheirConstraint) {
    // q0 is held to sub-location 5 of LAB (0, 0), q2 to the box (1, 0)-(2, 0): neither may take the
    // chosen sites, and the pass fails with one list per box.
    CDB_ATOM_NODE* exact = reg("q0", 0);
    CDB_ATOM_NODE* boxed = reg("q2", 2);
    FITCC_DESIGN* design = run->fixture.env->get_design();
    // Four coordinates give a box from corner to corner; the fifth narrows it to one sub-location.
    // The report names only the corners, hence (0, 0) to (0, 0) for q0.
    design->add_atom_location_constraint(exact->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(0, 0, 0, 0, 5), FMAIN_CONSTRAINT_SOURCE_LOCKED),
                                         FMAIN_CONSTRAINT_SOURCE_LOCKED);
    design->add_atom_location_constraint(boxed->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(1, 0, 2, 0), FMAIN_CONSTRAINT_SOURCE_LOCKED),
                                         FMAIN_CONSTRAINT_SOURCE_LOCKED);
    journal_script_value(SOLVER, chain(94, D0) + ";" + chain(95, D2) + "|", 1);
    context = run->context();
    EXPECT_FALSE(context->uib_esram_c2p());
    // One error for the whole pass, below it one list per box, and below each list the register
    // names; the indentation stands for the nesting.
    const std::vector<std::string> expected = {
        "ETAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT: One or more registers required for periphery IP timing closure are "
        "constrained by an unsupported placement constraint. Remove location constraints from the registers listed in the "
        "Submessages, and ensure that any Place Region or Clock Region constraints fully cover the periphery interface these "
        "registers connect to. Refer to submessages for a list of affected registers.",
        "  ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_LIST: List of registers constrained to region with bottom-left "
        "corner (0, 0) and top-right corner (0, 0): (Only the first 10 registers are listed)",
        "    ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_NODE_NAME: q0",
        "  ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_LIST: List of registers constrained to region with bottom-left "
        "corner (1, 0) and top-right corner (2, 0): (Only the first 10 registers are listed)",
        "    ITAVRO_TAVRO_P2C_C2P_ZIPI_INVALID_REGION_CONSTRAINT_NODE_NAME: q2",
    };
    EXPECT_EQ(messages(), expected);
    EXPECT_TRUE(journal_entries_starting_with("FITCC_ENV::run_u2b2").empty()) << "no repopulation after a failure";

    // A refused register without any constraint: its site is taken by another atom.
    TearDown();
    SetUp();
    reg("q0", 0);
    CDB_ATOM_NODE* other = run->add(CDB_ATOM_TYPE_FF, "other");
    other->set_location_element(DEV_ELEMENT_FF);
    // Sub-location 1 of (0, 0) is the site that the answer with 94 leads to. With an atom already
    // on it, q0 is refused although nothing constrains it.
    other->set_location_index(int32_t(TAVRO_TRANSLATION_RUN::dygr_die()->get_place_info()->get_location_gid(0, 0, 1)));
    journal_script_value(SOLVER, chain(94, D0) + "|", 1);
    context = run->context();
    // A refusal without a constraint leaves nothing to list for the user, so the pass ends in an
    // internal check instead of returning false; the debug line names the register.
    EXPECT_INTERNAL_ERROR(context->uib_esram_c2p(), "!exsiting_region_constraint_map.empty()");
    EXPECT_NE(debug_text().find("Found an atom q0 that has neither location constraint nor region constraint, but failed during uib esram placer"),
              std::string::npos);
}

}  // namespace
}  // namespace p2c_uib_esram_test
