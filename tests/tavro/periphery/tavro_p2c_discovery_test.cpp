// Transfer discovery and groups: the registers' assignments, which registers become transfers,
// the slack-window mode, the warnings, the groups and their order, and the solver's blacklist.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "ccl/ccl_msg.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <climits>
#include <map>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

namespace p2c_discovery_test {
namespace {

// Four periphery outputs O<k> whose chains o<k> reach the core fabric wire X, and two periphery
// inputs I<k> reached from X over i<k>. A transfer's destination is the chain element next to
// the port.
enum NODE : uint32_t { X, O0, O1, O2, O3, C0, C1, C2, C3, I0, I1, D0, D1, NODES };
// Index of the die's single block in `die.blocks`. The fixture places u0 on it and maps u0's
// terminals to that block's port names.
constexpr DEV_GID BLOCK = 0;

// The C2P assignment of a P2C one: 902, 903, 899, 901, 900 -> 908, 909, 904, 907, 906.
ACF_VARIABLE_TYPE_ENUM c2p_id(ACF_VARIABLE_TYPE_ENUM p2c) { return p2c == 899 ? 904 : p2c + 6; }

// Every element starts as a chain element and the wire and the ports are then overridden, so C0 to
// C3, D0 and D1 keep the chain type without being named. The graph type changes at the chain
// element: between port and chain it is a periphery edge, between chain and wire a CRF edge.
TAVRO_TEST_DIE discovery_die() {
    TAVRO_TEST_DIE die;
    die.elements.assign(NODES, DEV_ELEMENT_PERIPH_CHAIN);
    die.elements[X] = DEV_ELEMENT_WIRE_SHORT;
    for (uint32_t port : {O0, O1, O2, O3, I0, I1}) die.elements[port] = DEV_ELEMENT_PERIPH_PORT;
    die.described = {DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_PERIPH_PORT};
    const DYGR_GRAPH_TYPE P = DYGR_GRAPH_TYPE_PERIPHERY;
    // The sums rely on the enumerators of one letter being consecutive. For k = 2 the edges run
    // from O2 (3) to C2 (7) and from C2 to X (0); a node inserted inside such a run would join the
    // wrong elements.
    for (uint32_t k = 0; k < 4; ++k) {
        die.edges.push_back({O0 + k, C0 + k, P});
        die.edges.push_back({C0 + k, X, DYGR_GRAPH_TYPE_CRF});
    }
    // The input side runs from the wire to the port: for k = 1 the path is X (0), D1 (12), I1
    // (10).
    for (uint32_t k = 0; k < 2; ++k) {
        die.edges.push_back({X, D0 + k, DYGR_GRAPH_TYPE_CRF});
        die.edges.push_back({D0 + k, I0 + k, P});
    }
    // The port names must equal the strings SetUp builds from "dout" and "din" plus a number,
    // because the mapping from terminal to routing element goes through them.
    die.blocks = {{DEV_ELEMENT_UIB, 0,
                   {{"dout0", BLC_PORT_TYPE_OUTPUT, O0}, {"dout1", BLC_PORT_TYPE_OUTPUT, O1}, {"dout2", BLC_PORT_TYPE_OUTPUT, O2},
                    {"dout3", BLC_PORT_TYPE_OUTPUT, O3}, {"din0", BLC_PORT_TYPE_INPUT, I0}, {"din1", BLC_PORT_TYPE_INPUT, I1}}}};
    return die;
}

// Receives the four output arguments of one discovery. Groups and matrices belong together by
// index: entry i of `p2c_matrices` holds the limits shared by the ports in entry i of
// `p2c_groups`, and likewise for C2P.
struct OUTPUTS {
    std::vector<std::vector<int>> p2c_groups, c2p_groups;
    std::vector<TAVRO_P2C_MATRIX> p2c_matrices, c2p_matrices;
};

// Tests that need several independent runs call TearDown and SetUp themselves, so the pair has to
// work repeatedly within one test. The configuration, the journal and the message report live
// outside the run and are therefore cleared separately from it.
struct TavroP2cDiscovery : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
        msg_get_default_report()->clear();
        run = std::make_unique<TAVRO_P2C_RUN>(discovery_die());
        uib = run->add_placed(CDB_ATOM_TYPE_UIB, "u0", BLOCK);
        clock = run->add(CDB_ATOM_TYPE_CLKBUF, "clk")->get_output_term_by_type(DB_OPORT_COMBOUT);
        // Only u0's terminals are mapped. A second periphery atom on the same block has no port
        // behind its outputs until a test maps it, which SkipsAndWarnings uses.
        for (uint16_t k = 0; k < 4; ++k) run->map(out(k), BLOCK, ("dout" + std::to_string(k)).c_str());
        for (uint16_t k = 0; k < 2; ++k) run->map(in(k), BLOCK, ("din" + std::to_string(k)).c_str());
    }
    void TearDown() override {
        // The run is released before the shared state is reset, so the reset takes place with no
        // run of this fixture alive. Keep this order.
        run.reset();
        tavro_close_run_and_reset_state();
        msg_get_default_report()->clear();
    }

    CDB_ATOM_OTERM* out(uint16_t k) const { return uib->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, k); }
    CDB_ATOM_ITERM* in(uint16_t k) const { return uib->get_input_term_by_type(DB_PORT_PERIPH_DIN, k); }
    // An unplaced register on the fixture's clock, its data from `data` (none: unconnected).
    CDB_ATOM_NODE* reg(const std::string& name, CDB_ATOM_OTERM* data, CDB_ATOM_OTERM* clk = nullptr) {
        // The register gets no assignment, constraint or location here; a test adds what it needs.
        // The creation order matters, since groups and warnings are expected in that order.
        CDB_ATOM_NODE* r = run->add(CDB_ATOM_TYPE_FF, name);
        if (data) run->fixture.netlist().connect(r->get_input_term_by_type(DB_PORT_D), data);
        run->fixture.netlist().connect(r->get_input_term_by_type(DB_PORT_CLK), clk ? clk : clock);
        return r;
    }
    static CDB_ATOM_OTERM* q(const CDB_ATOM_NODE* r) { return r->get_output_term_by_type(DB_OPORT_REGOUT); }
    void drive(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* from) { run->fixture.netlist().connect(iterm, from); }
    void constrain(const CDB_ATOM_NODE* atom, const FMAIN_LOCKED_CONSTRAINT& locked) {
        run->fixture.env->get_design()->add_atom_location_constraint(
            atom->get_id(), FMAIN_LOCATION_CONSTRAINT(locked, FMAIN_CONSTRAINT_SOURCE_LOCKED), FMAIN_CONSTRAINT_SOURCE_LOCKED);
    }
    // Each call starts with empty vectors, but the context keeps its own tables between calls, so
    // a second discovery on the same context can be compared with the first. A failed discovery is
    // recorded without stopping the test, and the vectors are returned as they stand.
    OUTPUTS discover(TAVRO_PERIPHERY_TO_CORE_PLACEMENT& context) {
        OUTPUTS o;
        EXPECT_TRUE(context.find_p2c_c2p_destinations(o.p2c_groups, o.c2p_groups, o.p2c_matrices, o.c2p_matrices));
        return o;
    }
    std::vector<std::string> warnings() const {
        std::vector<std::string> texts;
        // Looks at top-level records only and keeps the order of posting, so tests can compare the
        // whole list and catch an extra warning as well as a missing one.
        for (const MSG_RECORD& record : msg_get_default_report()->records())
            if (record.severity == MSG_SEVERITY::WARNING) texts.push_back(record.text);
        return texts;
    }
    static std::string wrong_register(const std::string& name) {
        return "Illegal constraints of performing periphery to core register paths optimization on register " + name + ".";
    }

    std::unique_ptr<TAVRO_P2C_RUN> run;
    // Plain pointers into the current run. They go stale when TearDown releases it, and SetUp
    // fetches them again.
    CDB_ATOM_NODE* uib = nullptr;
    CDB_ATOM_OTERM* clock = nullptr;
};

// Delays win over wire counts, and a limit that is not given is filled in from the one that is. A
// lone minimum of 1000 ps yields a maximum of 1500 ps, and a lone minimum of 3 wires a maximum of
// 5, while a lone maximum yields a minimum of 0. A minimum of INT_MAX wires keeps INT_MAX as its
// maximum instead of wrapping to a negative number.
TEST_F(TavroP2cDiscovery, AssignmentsGiveDelaysOrWireCountsNeverBoth) {
    struct CASE {
        const char* name;
        // Written with the P2C ids; the C2P half of each case translates them through c2p_id.
        std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, std::string>> assignments;
        int max_delay, min_delay, max_wire, min_wire;  // ps; -1: unset
        bool locked;
    };
    const CASE cases[] = {
        {"minimum delay only", {{903, "1000"}}, 1500, 1000, -1, -1, false},
        {"maximum delay only", {{902, "800"}}, 800, 0, -1, -1, false},
        {"both delays", {{902, "900"}, {903, "100"}}, 900, 100, -1, -1, false},
        {"minimum wires only", {{901, "3"}}, -1, -1, 5, 3, false},
        {"minimum wires at INT_MAX", {{901, "2147483647"}}, -1, -1, INT_MAX, INT_MAX, false},
        {"maximum wires", {{899, "6"}, {901, "2"}}, -1, -1, 6, 2, false},
        {"locked wires", {{900, "4"}}, -1, -1, 4, 0, true},
        {"delays and wires: delays only", {{902, "800"}, {900, "4"}}, 800, 0, -1, -1, false},
        {"nothing", {}, -1, -1, -1, -1, false},
    };
    const KSYM retimer = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "RETIMER_NO_TOUCH");
    const KSYM spar = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "SPaR_NO_TOUCH");
    const KSYM locked = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED");
    // The context exists before the registers and their assignments, so the two queries have to
    // see assignments made after it was created.
    const auto context = run->context();
    int n = 0;
    for (const CASE& c : cases) {
        // Both directions must read the same limits from their own ids. For the locked case that
        // means 900 on the P2C register and 906 on the C2P one.
        for (bool p2c : {true, false}) {
            CDB_ATOM_NODE* r = reg("r" + std::to_string(n++), nullptr);
            for (const auto& [id, value] : c.assignments) run->assign(r, p2c ? id : c2p_id(id), value);
            // A fresh matrix has its limits unset, which is what the case without assignments
            // expects to find untouched.
            TAVRO_P2C_MATRIX matrix;
            const bool found = p2c ? context->have_p2c_assignment(r, &matrix) : context->have_c2p_assignment(r, &matrix);
            const std::string label = std::string(c.name) + (p2c ? " (P2C)" : " (C2P)");
            EXPECT_EQ(found, !c.assignments.empty()) << label;
            // With a null matrix the query only answers whether there is an assignment, and that
            // answer must agree with the one given when a matrix is filled in.
            EXPECT_EQ(p2c ? context->have_p2c_assignment(r, nullptr) : context->have_c2p_assignment(r, nullptr), found) << label;
            EXPECT_EQ(matrix.m_max_delay, BIG_TIME(c.max_delay, BIG_TIME::UNIT_PS)) << label;
            EXPECT_EQ(matrix.m_min_delay, BIG_TIME(c.min_delay, BIG_TIME::UNIT_PS)) << label;
            EXPECT_EQ(matrix.m_max_wire, c.max_wire) << label;
            EXPECT_EQ(matrix.m_min_wire, c.min_wire) << label;
            EXPECT_EQ(matrix.m_lock_routing, c.locked) << label;
            const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
            // A locked wire count also marks the register with two metadata entries. When delays
            // override the 900 assignment the lock is ignored altogether, so neither entry may
            // appear.
            EXPECT_EQ(a2c->get_atom_metadata(r, retimer), c.locked ? locked : KSYM()) << label;
            EXPECT_EQ(a2c->get_atom_metadata(r, spar), c.locked ? locked : KSYM()) << label;
        }
    }
}

// One transfer in each direction: output 0 feeds the data input of "p2c", and the output of "c2p"
// feeds input 0. The group entries are the chain elements C0 and D0, not the ports or the
// registers.
TEST_F(TavroP2cDiscovery, AssignedRegistersBecomeTransfersWithTheirMatrices) {
    CDB_ATOM_NODE* p2c = reg("p2c", out(0));
    run->assign(p2c, 902, "700");
    CDB_ATOM_NODE* c2p = reg("c2p", nullptr);
    run->assign(c2p, 908, "600");
    drive(in(0), q(c2p));
    const auto context = run->context();
    const OUTPUTS o = discover(*context);
    // The group checks are fatal because the lines below index the matrices and look up the ports.
    ASSERT_EQ(o.p2c_groups, (std::vector<std::vector<int>>{{int(C0)}}));
    ASSERT_EQ(o.c2p_groups, (std::vector<std::vector<int>>{{int(D0)}}));
    EXPECT_EQ(o.p2c_matrices.at(0).m_max_delay, BIG_TIME(700, BIG_TIME::UNIT_PS));
    EXPECT_EQ(o.c2p_matrices.at(0).m_max_delay, BIG_TIME(600, BIG_TIME::UNIT_PS));
    // One table serves both directions, keyed by chain element. It leads back to the core register
    // whichever end of the transfer that register is on.
    EXPECT_EQ(context->port_to_core_ff().at(int(C0)), p2c);
    EXPECT_EQ(context->port_to_core_ff().at(int(D0)), c2p);
    ASSERT_EQ(context->p2c_transfers().size(), 1u);
    // The sink is the terminal that receives the signal and the source is the atom that drives it.
    // For P2C the register is the sink side, for C2P it is the source.
    EXPECT_EQ(context->p2c_transfers()[0].m_sink_iterm, p2c->get_input_term_by_type(DB_PORT_D));
    EXPECT_EQ(context->p2c_transfers()[0].m_source, uib);
    ASSERT_EQ(context->c2p_transfers().size(), 1u);
    EXPECT_EQ(context->c2p_transfers()[0].m_sink_iterm, in(0));
    EXPECT_EQ(context->c2p_transfers()[0].m_source, c2p);
    // The status tables are keyed by register name. Discovery enters an accepted register with 0,
    // and the placement driver raises it later.
    EXPECT_EQ(context->p2c_status().at("p2c"), 0u);
    EXPECT_EQ(context->c2p_status().at("c2p"), 0u);
    EXPECT_TRUE(warnings().empty());

    // A second discovery starts from an empty port table and finds the same ports.
    const OUTPUTS again = discover(*context);
    EXPECT_EQ(again.p2c_groups, o.p2c_groups);
    // The transfer list, unlike the port table, grows with each discovery: one entry from the
    // first and one from the second.
    EXPECT_EQ(context->p2c_transfers().size(), 2u);
}

// Some registers are skipped silently and others with a warning. A register assigned in both
// directions, one whose port is already taken and one whose periphery output has no mapped port
// give no message; a data input or output that does not fit the assigned direction gives one.
TEST_F(TavroP2cDiscovery, SkipsAndWarnings) {
    CDB_ATOM_NODE* both = reg("both", out(0));
    run->assign(both, 902, "700");
    run->assign(both, 908, "700");
    CDB_ATOM_NODE* unconnected = reg("unconnected", nullptr);
    run->assign(unconnected, 902, "700");
    // "source" is a plain register without an assignment, so it draws no warning itself. It only
    // makes the data of "core driver" come from the core instead of the periphery.
    CDB_ATOM_NODE* core_driver = reg("core driver", q(reg("source", nullptr)));
    run->assign(core_driver, 903, "100");
    CDB_ATOM_NODE* no_periphery = reg("no periphery", nullptr);
    run->assign(no_periphery, 904, "3");
    CDB_ATOM_NODE* two_periphery = reg("two periphery", nullptr);
    run->assign(two_periphery, 904, "3");
    // A C2P register needs exactly one periphery input behind its output. None, as in "no
    // periphery", and two, as here, lead to the same warning.
    drive(in(0), q(two_periphery));
    drive(in(1), q(two_periphery));
    CDB_ATOM_NODE* first = reg("first", out(1));
    run->assign(first, 902, "700");
    CDB_ATOM_NODE* second = reg("second", out(1));  // the same periphery output: its port is taken
    run->assign(second, 902, "700");
    // Placed on the same block as u0 but never mapped, so its output leads to no routing element
    // and the register behind it cannot become a transfer.
    CDB_ATOM_NODE* unmapped_uib = run->add_placed(CDB_ATOM_TYPE_UIB, "u1", BLOCK);
    CDB_ATOM_NODE* unmapped = reg("unmapped", unmapped_uib->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, 0));
    run->assign(unmapped, 902, "700");
    const auto context = run->context();
    const OUTPUTS o = discover(*context);
    // Only C1 remains, and it belongs to "first": when two registers share a periphery output, the
    // one met first keeps the port.
    EXPECT_EQ(o.p2c_groups, (std::vector<std::vector<int>>{{int(C1)}}));
    EXPECT_TRUE(o.c2p_groups.empty());
    EXPECT_EQ(context->port_to_core_ff().at(int(C1)), first);
    EXPECT_EQ(warnings(), (std::vector<std::string>{wrong_register("unconnected"), wrong_register("core driver"),
                                                    wrong_register("no periphery"), wrong_register("two periphery")}));
}

// A register that is tied to the periphery on both sides is not taken, even though its assignment
// and its own direction are in order. "direct" and "c2p" drop out for this reason, which leaves
// "through cell" with C1.
TEST_F(TavroP2cDiscovery, BothSideChecks) {
    // P2C: the register's own output feeding a periphery input; a logic cell in between is fine.
    CDB_ATOM_NODE* direct = reg("direct", out(0));
    run->assign(direct, 902, "700");
    drive(in(0), q(direct));
    CDB_ATOM_NODE* through_cell = reg("through cell", out(1));
    run->assign(through_cell, 902, "700");
    CDB_ATOM_NODE* cell = run->add(CDB_ATOM_TYPE_LCELL_COMB, "cell");
    drive(cell->get_input_term_by_type(DB_PORT_DATAA), q(through_cell));
    // C2P: a data input from a periphery output, through one logic cell, counts.
    CDB_ATOM_NODE* c2p = reg("c2p", nullptr);
    run->assign(c2p, 908, "700");
    // This connection alone would make "c2p" a valid transfer to D1. The path from output 2
    // through the feeding cell to its data input is what rules it out.
    drive(in(1), q(c2p));
    CDB_ATOM_NODE* feeding_cell = run->add(CDB_ATOM_TYPE_LCELL_COMB, "feeding cell");
    feeding_cell->set_default_dev_element(557);
    drive(feeding_cell->get_input_term_by_type(DB_PORT_DATAA), out(2));
    drive(c2p->get_input_term_by_type(DB_PORT_D), feeding_cell->get_output_term_by_type(DB_OPORT_COMBOUT));
    const auto context = run->context();
    // The two predicates are asked before discovery, so they work from the netlist alone and need
    // none of the context's discovery tables.
    EXPECT_TRUE(context->core_ff_output_drives_periphery(direct));
    EXPECT_FALSE(context->core_ff_output_drives_periphery(through_cell));
    EXPECT_TRUE(context->core_ff_input_driven_by_periphery(c2p));
    const OUTPUTS o = discover(*context);
    EXPECT_EQ(o.p2c_groups, (std::vector<std::vector<int>>{{int(C1)}}));
    EXPECT_TRUE(o.c2p_groups.empty());
}

// A register without an assignment can still become a transfer when the periphery atom carries a
// mode and the context holds a slack window for the pair. Mode 2 takes each window in the table,
// mode 57 only the tight ones.
TEST_F(TavroP2cDiscovery, SlackWindowsDecideUnassignedRegistersByMode) {
    struct WINDOW_CASE {
        int min, max;
        bool tight;
    };
    // Most entries sit 1 ps to either side of a limit: 0..1000 counts as tight and 0..1001 does
    // not, 1300..2800 does and 1301..2800 does not. The last pair shows that width alone does not
    // decide, as the rejected window is the narrower one.
    const WINDOW_CASE windows[] = {{0, 1000, true}, {0, 1001, false}, {1300, 2800, true},
                                   {1301, 2800, false}, {1900, 2800, true}, {1000, 2801, false}};
    for (const char* mode : {"2", "57"}) {
        for (const WINDOW_CASE& w : windows) {
            // Each combination needs its own run, because assignments, windows and transfers would
            // otherwise carry over from the one before.
            TearDown();
            SetUp();
            // The mode is assigned to the periphery atom, not to the register.
            run->assign(uib, 897, mode);
            CDB_ATOM_NODE* r = reg("r", out(0));
            const auto context = run->context();
            // The key is the id of the driving periphery atom followed by the id of the register.
            // The map belongs to the context, so it is filled after the context is created and
            // before discovery reads it.
            context->p2c_slack_window_map().insert(TAVRO_P2C_KEY{int(uib->get_id()), int(r->get_id())}, SLACK_WINDOW{w.min, w.max});
            const OUTPUTS o = discover(*context);
            const bool taken = std::string(mode) == "2" || w.tight;
            const std::string label = std::string("mode ") + mode + " window " + std::to_string(w.min) + ".." + std::to_string(w.max);
            ASSERT_EQ(o.p2c_groups.size(), taken ? 1u : 0u) << label;
            if (!taken) continue;
            // The window's ends become the delay limits unchanged, and the wire limits stay unset.
            EXPECT_EQ(o.p2c_matrices[0].m_max_delay, BIG_TIME(w.max, BIG_TIME::UNIT_PS)) << label;
            EXPECT_EQ(o.p2c_matrices[0].m_min_delay, BIG_TIME(w.min, BIG_TIME::UNIT_PS)) << label;
            EXPECT_EQ(o.p2c_matrices[0].m_max_wire, -1) << label;
        }
    }
    // An impossible window, a missing window and no mode are never taken.
    for (const char* mode : {"2", "3"}) {
        TearDown();
        SetUp();
        run->assign(uib, 897, mode);
        CDB_ATOM_NODE* r = reg("r", out(0));
        reg("without window", out(1));
        const auto context = run->context();
        // The minimum of 500 lies above the maximum of 400, so no delay can satisfy it. Mode 2
        // accepted every window in the table above, so there the empty result comes from the
        // window and not from the mode.
        context->p2c_slack_window_map().insert(TAVRO_P2C_KEY{int(uib->get_id()), int(r->get_id())}, SLACK_WINDOW{500, 400});
        EXPECT_TRUE(discover(*context).p2c_groups.empty()) << mode;
    }
}

// A region equal to the whole device restricts nothing, so "whole" is treated as unconstrained.
// "region" keeps its constraint and moves to the front although it was created second, which puts
// C1 before C0.
TEST_F(TavroP2cDiscovery, ARegionOverTheWholeDeviceIsDropped) {
    CDB_ATOM_NODE* whole = reg("whole", out(0));
    run->assign(whole, 902, "700");
    constrain(whole, FMAIN_LOCKED_CONSTRAINT(0, 0, 0, 0));  // the hand-built die is one tile
    CDB_ATOM_NODE* region = reg("region", out(1));
    run->assign(region, 902, "700");
    constrain(region, FMAIN_LOCKED_CONSTRAINT(0, 0, 2, 3));
    const auto context = run->context();
    const OUTPUTS o = discover(*context);
    ASSERT_EQ(o.p2c_matrices.size(), 2u);
    ASSERT_TRUE(o.p2c_matrices[0].region_constraint);  // constrained: at the front
    EXPECT_EQ(o.p2c_matrices[0].region_constraint->get_xmax(), 2);
    EXPECT_FALSE(o.p2c_matrices[1].region_constraint);
    EXPECT_EQ(o.p2c_groups, (std::vector<std::vector<int>>{{int(C1)}, {int(C0)}}));
}

// Registers share a group when their matrices and their clock agree. "a" opens the first group
// with C3 and "b" joins it with C0, yet the group reads C0, C3 because ports are sorted within a
// group. The groups themselves stay in the order in which they were opened.
TEST_F(TavroP2cDiscovery, GroupsShareMatricesAndControlSignals) {
    CDB_ATOM_OTERM* other_clock = run->add(CDB_ATOM_TYPE_CLKBUF, "clk2")->get_output_term_by_type(DB_OPORT_COMBOUT);
    // Registers in node order: two alike (ports joining in descending order), one on another
    // clock, one with another matrix.
    for (const auto& [name, port, clk, delay] : std::vector<std::tuple<std::string, uint16_t, CDB_ATOM_OTERM*, const char*>>{
             {"a", 3, clock, "700"}, {"b", 0, clock, "700"}, {"c", 1, other_clock, "700"}, {"d", 2, clock, "800"}}) {
        CDB_ATOM_NODE* r = reg(name, out(port), clk);
        run->assign(r, 902, delay);
    }
    const auto context = run->context();
    const OUTPUTS o = discover(*context);
    EXPECT_EQ(o.p2c_groups, (std::vector<std::vector<int>>{{int(C0), int(C3)}, {int(C1)}, {int(C2)}}));
    ASSERT_EQ(o.p2c_matrices.size(), 3u);
    // The third matrix belongs to "d", whose 800 ps kept it out of the first group in spite of the
    // shared clock.
    EXPECT_EQ(o.p2c_matrices[2].m_max_delay, BIG_TIME(800, BIG_TIME::UNIT_PS));
}

TEST_F(TavroP2cDiscovery, ConstrainedGroupsComeFirstLatestOpenedFirst) {
    const char* names[] = {"free", "A", "B", "C"};
    for (uint16_t k = 0; k < 4; ++k) {
        CDB_ATOM_NODE* r = reg(names[k], out(k));
        run->assign(r, 902, "700");
        // The sub-location differs for each register, so the matrices differ and no two of the
        // registers can share a group.
        if (k > 0) constrain(r, FMAIN_LOCKED_CONSTRAINT::at(0, 0, k));
    }
    const auto context = run->context();
    const OUTPUTS o = discover(*context);
    // Each new constrained group goes in front of those already there, so A, B, C come out as C,
    // B, A. "free" was created first but ends up last.
    EXPECT_EQ(o.p2c_groups, (std::vector<std::vector<int>>{{int(C3)}, {int(C2)}, {int(C1)}, {int(C0)}}));
    ASSERT_EQ(o.p2c_matrices.size(), 4u);
    EXPECT_EQ(o.p2c_matrices[0].m_location, std::make_tuple(0, 0, 3));
    // A location of -1 in all three places means that no exact location was asked for.
    EXPECT_EQ(o.p2c_matrices[3].m_location, std::make_tuple(-1, -1, -1));
}

TEST_F(TavroP2cDiscovery, MatricesDiffer) {
    const TAVRO_P2C_MATRIX base;
    // Changes one field of a default matrix, so each comparison below depends on that field alone.
    const auto with = [&](auto change) {
        TAVRO_P2C_MATRIX m = base;
        change(m);
        return m;
    };
    const auto region = [](int xmax) { return std::make_shared<FMAIN_LOCKED_CONSTRAINT>(0, 0, xmax, 1); };
    EXPECT_FALSE(base != TAVRO_P2C_MATRIX());
    EXPECT_TRUE(base != with([](TAVRO_P2C_MATRIX& m) { m.m_partition_id = 3; }));
    EXPECT_TRUE(base != with([](TAVRO_P2C_MATRIX& m) { m.m_lock_routing = true; }));
    EXPECT_TRUE(base != with([](TAVRO_P2C_MATRIX& m) { m.m_location = {1, 2, 3}; }));
    EXPECT_TRUE(base != with([&](TAVRO_P2C_MATRIX& m) { m.region_constraint = region(2); }));
    // Regions are compared by their contents. The two sides hold separate objects with equal
    // bounds, so comparing the pointers would wrongly report a difference and split a group.
    EXPECT_FALSE(with([&](TAVRO_P2C_MATRIX& m) { m.region_constraint = region(2); }) !=
                 with([&](TAVRO_P2C_MATRIX& m) { m.region_constraint = region(2); }));
    EXPECT_TRUE(with([&](TAVRO_P2C_MATRIX& m) { m.region_constraint = region(2); }) !=
                with([&](TAVRO_P2C_MATRIX& m) { m.region_constraint = region(3); }));
}

// Atoms fixed to a single tile occupy room the solver must not hand out, so their tiles are listed
// with the atoms on them. The key holds x and y only: "exact" at (2, 1, 4) appears under (2, 1).
TEST_F(TavroP2cDiscovery, FixedLocationsAreBlacklistedForTheSolver) {
    CDB_ATOM_NODE* exact = run->add(CDB_ATOM_TYPE_FF, "exact");
    constrain(exact, FMAIN_LOCKED_CONSTRAINT::at(2, 1, 4));
    CDB_ATOM_NODE* one_tile = run->add(CDB_ATOM_TYPE_LCELL_COMB, "one tile");
    constrain(one_tile, FMAIN_LOCKED_CONSTRAINT(3, 2, 3, 2));
    CDB_ATOM_NODE* larger = run->add(CDB_ATOM_TYPE_LUTRAM, "larger");
    // Spans the tiles x = 3 and x = 4, so the atom's final tile is open and neither of them is
    // blocked.
    constrain(larger, FMAIN_LOCKED_CONSTRAINT(3, 2, 4, 2));
    CDB_ATOM_NODE* zipi = run->add(CDB_ATOM_TYPE_FF, "zipi");
    // This setting keeps the register off the list although its location is exact.
    zipi->add_setting(CDB_SETTING_REGISTER_ZIPI);
    zipi->set_location_index(static_cast<int32_t>(TAVRO_ROUTING_FIXTURE::gid(X)));
    constrain(zipi, FMAIN_LOCKED_CONSTRAINT::at(5, 5, 0));
    CDB_ATOM_NODE* accepted = reg("accepted", out(0));
    run->assign(accepted, 902, "700");
    // A one-tile region like that of "one tile", but this register is an accepted transfer which
    // the solver places itself, so its tile must stay available.
    constrain(accepted, FMAIN_LOCKED_CONSTRAINT(6, 6, 6, 6));
    const auto context = run->context();
    discover(*context);
    std::map<std::pair<int, int>, std::vector<CDB_ATOM_NODE*>> blocked;
    // Copied into an ordered map so that the comparison does not depend on the order in which the
    // context yields its locations.
    for (const auto& [location, atoms] : context->blocked_locations()) blocked[location] = atoms;
    EXPECT_EQ(blocked, (std::map<std::pair<int, int>, std::vector<CDB_ATOM_NODE*>>{{{2, 1}, {exact}}, {{3, 2}, {one_tile}}}));
}

}  // namespace
}  // namespace p2c_discovery_test
