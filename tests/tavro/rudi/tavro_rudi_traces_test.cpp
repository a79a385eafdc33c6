// The boundary traces and the blackboxing of one netlist, on small netlists built per case.
#include "tavro_rudi_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

using TRACE_NETLIST = RUDI_MICRO_NETLIST;

// Gives a register the settings with which the traces treat it as a plain logic cell instead of a
// boundary. It returns the same atom, so the call can be nested in the code that builds a netlist.
CDB_ATOM_NODE* made_bypassed(CDB_ATOM_NODE* atom) {
    atom->add_setting(CDB_SETTING_REGISTER_ZIPI);
    atom->add_setting(CUT_SETTING_REGISTER_BYPASS);
    return atom;
}

constexpr CDB_ATOM_TYPE TRACE_LUT = CDB_ATOM_TYPE_LCELL_COMB;
constexpr CDB_ATOM_TYPE TRACE_FF = CDB_ATOM_TYPE_FF;

// The count covers the start atom and the atoms traced through, not the boundary atoms, although
// those are in the keep set as well. In the first case a1 to a4 and in are kept, but a4 is the
// boundary, so the count is 4 and not 5.
TEST(TavroRudiTraces, ForwardTracesKeepUpToTheFirstSequentialAtoms) {
    const struct {
        const char* name;
        std::initializer_list<CDB_ATOM_TYPE> chain;
        int bypassed_at;  // index in the chain of a register made a bypassed zipi register, 0 none
        // Index 0 of the built chain is the input port and a1 has index 1, which leaves 0 free to
        // mean none.
        int kept_at;      // index of an atom kept beforehand, 0 none
        int32_t count;
        const char* kept;
        const char* boundary;
    } cases[] = {
        {"three logic cells then a register", {TRACE_LUT, TRACE_LUT, TRACE_LUT, TRACE_FF, TRACE_LUT}, 0, 0, 4, "a1 a2 a3 a4 in", "a4"},
        {"a bypassed register is traced through", {TRACE_FF, TRACE_LUT, TRACE_FF}, 1, 0, 3, "a1 a2 a3 in", "a3"},
        {"RAM ends the trace", {TRACE_LUT, CDB_ATOM_TYPE_RAM, TRACE_LUT}, 0, 0, 2, "a1 a2 in", "a2"},
        {"a DSP block ends the trace", {CDB_ATOM_TYPE_MAC, TRACE_LUT}, 0, 0, 1, "a1 in", "a1"},
        {"a kept atom stops the trace", {TRACE_LUT, TRACE_LUT, TRACE_FF}, 0, 1, 1, "a1 in", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRACE_NETLIST n;
        const std::vector<CDB_ATOM_NODE*> atoms = n.chain(c.chain);
        if (c.bypassed_at) made_bypassed(atoms[c.bypassed_at]);
        RUDI_NODE_SET keep_set, boundary_set;
        // An atom that is already kept is neither counted nor followed nor put in the boundary
        // set, so the trace ends at a1 with a count of 1 for the port alone.
        if (c.kept_at) keep_set.insert(atoms[c.kept_at]);
        EXPECT_EQ(trace_fanout_local(atoms.front(), keep_set, boundary_set), c.count);
        EXPECT_EQ(atom_names(keep_set), c.kept);
        EXPECT_EQ(atom_names(boundary_set), c.boundary);
    }
}

// The two directions differ on purpose of the rule: forward from the clock the global clock input
// of reg is passed over and the count is 1, while backward from reg both the clock and the data
// input are followed and the count is 3.
TEST(TavroRudiTraces, ForwardTracesPassOverGlobalInputsAndBackwardTracesFollowThem) {
    TRACE_NETLIST n;
    CDB_ATOM_NODE* clock = n.add(CDB_ATOM_TYPE_CLKBUF, "clock");
    CDB_ATOM_NODE* data = n.add(TRACE_LUT, "data");
    CDB_ATOM_NODE* reg = n.add(TRACE_FF, "reg");
    n.drive(clock, reg, DB_PORT_CLK);
    n.drive(data, reg, DB_PORT_D);
    RUDI_NODE_SET keep_set, boundary_set;
    EXPECT_EQ(trace_fanout_local(clock, keep_set, boundary_set), 1);
    EXPECT_EQ(atom_names(keep_set), "clock");
    RUDI_NODE_SET backward_keep_set, backward_boundary_set;
    EXPECT_EQ(trace_fanin_local(reg, backward_keep_set, backward_boundary_set), 3);
    EXPECT_EQ(atom_names(backward_keep_set), "clock data reg");
}

// Both loads hang on the same net and just one is global. A trace that judged the whole net by one
// of its loads would either drop both or follow both; the expected count of 2 is a plus the load
// that is not global.
TEST(TavroRudiTraces, EachLoadOfANetDecidesForItselfWhetherItIsGlobal) {
    const struct {
        const char* name;
        int global_load;  // 0 or 1: the load of the net given a global type of its own
        const char* kept;
    } cases[] = {
        {"the first load global, the second followed", 0, "a c"},
        {"the second load global, the first followed", 1, "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRACE_NETLIST n;
        CDB_ATOM_NODE* a = n.add(TRACE_LUT, "a");
        CDB_ATOM_ITERM* loads[] = {n.drive(a, n.add(TRACE_LUT, "b")), n.drive(a, n.add(TRACE_LUT, "c"))};
        loads[c.global_load]->set_global_type(5);
        RUDI_NODE_SET keep_set, boundary_set;
        EXPECT_EQ(trace_fanout_local(a, keep_set, boundary_set), 2);
        EXPECT_EQ(atom_names(keep_set), c.kept);
    }
}

// The marked load b is left out in both cases and c is followed. When b is also global, a trace
// that still looked at b to judge the net would wrongly lose c.
TEST(TavroRudiTraces, ForwardTracesPassOverMarkedLoads) {
    const struct {
        const char* name;
        bool marked_load_is_global;  // only the loads a netlist walk reports decide about globals
    } cases[] = {
        {"a marked load is not followed", false},
        {"a marked global load does not make the others global", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRACE_NETLIST n;
        CDB_ATOM_NODE* a = n.add(TRACE_LUT, "a");
        CDB_ATOM_ITERM* marked = n.drive(a, n.add(TRACE_LUT, "b"));
        n.drive(a, n.add(TRACE_LUT, "c"));
        // The mark has to be set before the trace starts, because it is read while the fan-out is
        // walked.
        marked->set_mark(1);
        if (c.marked_load_is_global) marked->set_global_type(5);
        RUDI_NODE_SET keep_set, boundary_set;
        EXPECT_EQ(trace_fanout_local(a, keep_set, boundary_set), 2);
        EXPECT_EQ(atom_names(keep_set), "a c");
    }
}

// The recursive statement of the rule, for comparison on netlists small enough for recursion.
int32_t recursive_fanout(CDB_ATOM_NODE* atom, RUDI_NODE_SET& keep_set, RUDI_NODE_SET& boundary_set) {
    // Inserted before the loads are visited, so a loop in the netlist finds the atom already kept
    // and the recursion ends.
    keep_set.insert(atom);
    int32_t count = 1;
    for (CDB_ATOM_OTERM* oterm : atom->oterms())
        for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE_THIS_NETLIST)) {
            CDB_ATOM_NODE* next = load->get_my_node();
            // Comes before the boundary test, so an atom reached along two paths is handled once
            // and the count has no duplicates.
            if (load->is_global() || keep_set.contains(next)) continue;
            // A register that is not bypassed, a RAM or a MAC ends the path. It enters both sets
            // below but adds nothing to the count and its own loads are not visited.
            const bool boundary = (next->is_ff() && !CUT_ZIPI_UTIL::is_ff_bypassed(next)) || next->is_ram() || next->is_mac();
            if (boundary) {
                keep_set.insert(next);
                boundary_set.insert(next);
            } else {
                count += recursive_fanout(next, keep_set, boundary_set);
            }
        }
    return count;
}

// A chain of logic cells and bypassed registers, each also feeding a register of its own.
std::vector<CDB_ATOM_NODE*> trace_pipeline(TRACE_NETLIST& n, int length) {
    std::vector<CDB_ATOM_NODE*> atoms{cdb_create_port(&n.netlist, CDB_ATOM_TYPE_PORT_IN, 0, "in")};
    for (int i = 0; i < length; ++i) {
        // Even positions become logic cells and odd ones bypassed registers, so a trace that
        // stopped at bypassed registers would end at the second atom.
        CDB_ATOM_NODE* next = i % 2 ? made_bypassed(n.add(TRACE_FF, "b")) : n.add(TRACE_LUT, "l");
        n.drive(atoms.back(), next, next->is_ff() ? DB_PORT_D : DB_PORT_DATAA);
        // Positions 0, 7, 14 and so on get a side register, which is a true boundary. A length of
        // 40 gives six of them, at 0, 7, 14, 21, 28 and 35.
        if (i % 7 == 0) n.drive(next, n.add(TRACE_FF, "r"), DB_PORT_D);
        atoms.push_back(next);
    }
    return atoms;
}

// The short pipeline is checked against the recursive rule. The long one is far too deep for one
// stack frame per atom, so its expected values are calculated from the way it is built.
TEST(TavroRudiTraces, LongPipelinesGiveTheCountsOfTheRecursiveRuleWithoutDeepRecursion) {
    {
        TRACE_NETLIST n;
        CDB_ATOM_NODE* start = trace_pipeline(n, 40).front();
        RUDI_NODE_SET reference_keep, reference_boundary, keep_set, boundary_set;
        const int32_t expected = recursive_fanout(start, reference_keep, reference_boundary);
        EXPECT_EQ(trace_fanout_local(start, keep_set, boundary_set), expected);
        EXPECT_EQ(atom_names(keep_set), atom_names(reference_keep));
        EXPECT_EQ(atom_names(boundary_set), atom_names(reference_boundary));
    }
    constexpr int DEPTH = 200000;
    TRACE_NETLIST n;
    const std::vector<CDB_ATOM_NODE*> atoms = trace_pipeline(n, DEPTH);
    RUDI_NODE_SET keep_set, boundary_set;
    // The port and the chain atoms make DEPTH + 1. The side registers are boundaries and stay out
    // of the count.
    EXPECT_EQ(trace_fanout_local(atoms.front(), keep_set, boundary_set), DEPTH + 1);
    // The integer division rounds up: (200000 + 6) / 7 is 28572, the number of positions below
    // 200000 that divide by 7.
    EXPECT_EQ(boundary_set.size(), static_cast<size_t>((DEPTH + 6) / 7));
    RUDI_NODE_SET backward_keep_set, backward_boundary_set;
    // Backward from the last atom there is one path to the port. The side registers are loads of
    // the chain, so this direction does not meet them.
    EXPECT_EQ(trace_fanin_local(atoms.back(), backward_keep_set, backward_boundary_set), DEPTH + 1);
}

TEST(TavroRudiTraces, AHierarchicalTraceIntoANetlistWithoutSetsIsAnInternalError) {
    TRACE_NETLIST n;
    const std::vector<CDB_ATOM_NODE*> atoms = n.chain({TRACE_LUT});
    RUDI_NETLIST_KEEP_SETS keep_sets;
    RUDI_NETLIST_BOUNDARY_SETS boundary_sets;
    // Both maps are empty, so looking up the sets for the netlist of the start atom fails with the
    // map's own key error.
    EXPECT_INTERNAL_ERROR(trace_fanout_hier(atoms.front(), keep_sets, boundary_sets), "invalid map<K, T> key");
}

// in -> l -> l_mid -> reg; reg2 -> out; box (input unconnected) -> l2 -> reg3.
struct TavroRudiBlackboxing : testing::Test {
    TRACE_NETLIST n;
    RUDI_NODE_SET keep_set, fanout_boundary, fanin_boundary;
    void SetUp() override {
        cfg_set_on("debug_msg");
        CDB_ATOM_NODE* in = cdb_create_port(&n.netlist, CDB_ATOM_TYPE_PORT_IN, 0, "in");
        CDB_ATOM_NODE* l = n.add(TRACE_LUT, "l");
        n.drive(in, l);
        CDB_ATOM_NODE* l_mid = n.add(TRACE_LUT, "l_mid");
        n.drive(l, l_mid);
        n.drive(l_mid, n.add(TRACE_FF, "reg"), DB_PORT_D);
        CDB_ATOM_NODE* out = cdb_create_port(&n.netlist, CDB_ATOM_TYPE_PORT_OUT, 0, "out");
        n.drive(n.add(TRACE_FF, "reg2"), out);
        // Has no child netlist. It gets one input, which stays unconnected, and one output that
        // drives l2, so a backward trace finds nothing beyond the box and a forward trace finds
        // l2.
        CDB_ATOM_NODE* box = cdb_create_blackbox(&n.netlist, nullptr, "box");
        box->add_iterm(DB_PORT_BOUNDARY_IN, 0);
        box->add_oterm(DB_OPORT_BOUNDARY_OUT, 0);
        CDB_ATOM_NODE* l2 = n.add(TRACE_LUT, "l2");
        n.drive(box, l2);
        n.drive(l2, n.add(TRACE_FF, "reg3"), DB_PORT_D);
        // Drops what building the netlist printed, so the tests read the lines of the call alone.
        msg_clear_debug_lines();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    std::string statistics_lines() const {
        std::string lines;
        const std::string text = debug_text();
        // Four dots mark a statistics line, and the heading with two dots does not match. The
        // piece taken runs up to and including the line end, so the lines can be compared with
        // their breaks.
        for (size_t at = text.find("...."); at != std::string::npos; at = text.find("....", at + 1))
            lines += text.substr(at, text.find('\n', at) + 1 - at);
        return lines;
    }
};

TEST_F(TavroRudiBlackboxing, PortsAndBlackboxesAreTracedAndOnlyCountsAboveOneArePrinted) {
    get_all_nodes_to_boundary_registers(&n.netlist, keep_set, fanout_boundary, fanin_boundary);
    EXPECT_EQ(atom_names(keep_set), "box in l l2 l_mid out reg reg2 reg3");
    EXPECT_EQ(atom_names(fanout_boundary), "reg reg3");
    EXPECT_EQ(atom_names(fanin_boundary), "reg2");
    // The port in counts itself, l and l_mid, and the box counts itself and l2; reg and reg3 are
    // boundaries and not counted. The traces from out and backward from box reach a count of 1
    // each and are therefore not printed.
    EXPECT_EQ(statistics_lines(), ".... input port(in) led to 3 keep nodes\n.... output port(box) led to 2 keep nodes\n");
    const std::string text = debug_text();
    // A missing first line fails this as well, because find then returns npos, the largest
    // possible value.
    EXPECT_LT(text.find("RUDI stats @ Before Blackboxify: Netlist (n) atoms(6) ==> KEEPING (0 = 0.00%)"),
              text.find(".. RUDI to only keep nodes up to first registers"));
    // The six atoms are the logic cells and registers. The keep set also holds in, out and box,
    // nine names in all, but these three are in neither of the printed counts.
    EXPECT_NE(text.find("RUDI stats @ After expand to FF: Netlist (n) atoms(6) ==> KEEPING (6 = 100.00%)"), std::string::npos);
    EXPECT_NE(text.find("RUDI stats @ After Blackboxify: Netlist (n) atoms(6) ==> KEEPING (6 = 100.00%)"), std::string::npos);
}

TEST_F(TavroRudiBlackboxing, ANullNetlistIsAnInternalError) {
    EXPECT_INTERNAL_ERROR(get_all_nodes_to_boundary_registers(nullptr, keep_set, fanout_boundary, fanin_boundary), "netlist");
}

// Own process: the switch is read once per process.
TEST_F(TavroRudiBlackboxing, WithAllStatisticsEveryTraceIsPrintedLargestFirstAndTiesByAtomId) {
    cfg_set_on("rudi_show_all_keep_node_stat");
    // The counts are 3, 2, 1 and 1. Of the two traces with 1, out comes before box, in the order
    // in which SetUp created them.
    get_all_nodes_to_boundary_registers(&n.netlist, keep_set, fanout_boundary, fanin_boundary);
    // The blackbox has an entry per direction: forward 2 (box, l2), backward 1 (nothing drives it).
    EXPECT_EQ(statistics_lines(),
              ".... input port(in) led to 3 keep nodes\n.... output port(box) led to 2 keep nodes\n"
              ".... output port(out) led to 1 keep nodes\n.... output port(box) led to 1 keep nodes\n");
}

// Own process. drv -> box x -> load in the top netlist; inside x: x_in -> xl, xl2 -> x_out.
TEST(TavroRudiHideLogic, PortsWhoseOutsideLogicCannotChangeStartNoTrace) {
    // With this switch on, a port starts a trace only if the logic on its other side can change,
    // so each case varies what the parent netlist offers around the box.
    cfg_set_on("rudi_hide_logic_to_preserved_partition");
    const struct {
        bool outside_modifiable;
        bool output_loaded;
        const char* kept;
    } cases[] = {
        {true, true, "x_in x_out xl xl2"},
        {false, true, ""},
        {true, false, "x_in xl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.outside_modifiable) + std::to_string(c.output_loaded));
        TRACE_NETLIST top, x;
        CDB_ATOM_NODE* x_in = cdb_create_port(&x.netlist, CDB_ATOM_TYPE_PORT_IN, 0, "x_in");
        CDB_ATOM_NODE* x_out = cdb_create_port(&x.netlist, CDB_ATOM_TYPE_PORT_OUT, 0, "x_out");
        x.drive(x_in, x.add(TRACE_LUT, "xl"));
        x.drive(x.add(TRACE_LUT, "xl2"), x_out);
        // The box ties the two netlists together. Through it a port of x finds its counterpart in
        // the parent and sees whether that side is modifiable and connected.
        CDB_ATOM_NODE* box = cdb_create_blackbox(&top.netlist, &x.netlist, "x");
        top.drive(top.add(TRACE_LUT, "drv"), box);
        // Without this load nothing outside reads x_out. The output then starts no trace and xl2
        // is not kept, while x_in is still traced because drv can change.
        if (c.output_loaded) top.drive(box, top.add(TRACE_LUT, "load"));
        top.netlist.set_modifiable(c.outside_modifiable);
        RUDI_NODE_SET keep_set, fanout_boundary, fanin_boundary;
        get_all_nodes_to_boundary_registers(&x.netlist, keep_set, fanout_boundary, fanin_boundary);
        EXPECT_EQ(atom_names(keep_set), c.kept);
        // Expected per case: false, true, true. One missing condition is enough to hide the
        // output.
        EXPECT_EQ(hides_logic_to_preserved_partition(x_out), !(c.outside_modifiable && c.output_loaded));
        top.netlist.set_modifiable(true);
        // x is declared after top and so destroyed first. Letting go of its netlist here keeps the
        // box in top from pointing at a destroyed one.
        static_cast<CDB_ATOM_BLACKBOX*>(box)->set_child_netlist(nullptr);
    }
}

}  // namespace
