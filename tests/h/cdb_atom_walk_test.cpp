// The atom and fanout walks over a hierarchical netlist, mode by mode.
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using NAMES = std::vector<std::string>;

// Creates a named LUT and puts it at the end of the netlist's atom list. The expected lists
// compare atoms by this name, and the order of the calls fixes the raw walk order. A LUT made this
// way starts with the inputs DATAA to DATAF and one output, which the terminal iterator test
// relies on.
CDB_ATOM_NODE* add_lut(CDB_ATOM_NETLIST* netlist, const std::string& name) {
    CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    lut->set_instance_name(name);
    netlist->add_node(lut);
    return lut;
}

CDB_ATOM_ITERM* input(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type = DB_PORT_DATAA) {
    return atom->get_input_term_by_type(type);
}
// Also used on input ports such as c1_in, where the single output is the boundary terminal that
// drives the nets inside the child.
CDB_ATOM_OTERM* output(CDB_ATOM_NODE* atom) { return atom->get_single_oterm(); }
// Serves both sides of a crossing: on a blackbox it is the sink outside the child, on an output
// port the sink inside it. A walk going down reaches boundary_in(b2) in c1 and continues from
// boundary_out(c2_in) in c2.
CDB_ATOM_ITERM* boundary_in(CDB_ATOM_NODE* atom) { return atom->get_input_term_by_type(DB_PORT_BOUNDARY_IN); }
// The counterpart for drivers: on a blackbox it drives the net outside the child, on an input port
// the net inside it.
CDB_ATOM_OTERM* boundary_out(CDB_ATOM_NODE* atom) { return atom->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT); }

// top:  in, a, b1 (child c1), m (marked), e (empty child), z, out
// c1:   b2 (child c2) first, c1_in, x, c1_out
// c2:   c2_in, y, n (marked, its input marked too), c2_out
// Nets: in->a; a->{b1, z.A}; c1_in->{b2, x.A}; c2_in->{y, n}; y->c2_out; b2->x.B; x->c1_out;
//       b1->z.B; z->out.
struct HIERARCHY {
    // Has to stay ahead of c1, c2 and empty: their initialisers call it, and members are
    // initialised in declaration order.
    CDB_ATOM_NETLIST top{"top"};
    CDB_ATOM_NETLIST* c1 = top.create_owned_netlist("c1");
    CDB_ATOM_NETLIST* c2 = top.create_owned_netlist("c2");
    CDB_ATOM_NETLIST* empty = top.create_owned_netlist("empty");
    // The fanout cases name their driver by a pointer to one of these members, so a driver has to
    // be declared here as a plain CDB_ATOM_NODE*. The blackboxes below have another type and would
    // not fit.
    CDB_ATOM_NODE *a, *m, *z, *x, *y, *n, *in, *out, *c1_in, *c1_out, *c2_in, *c2_out;
    CDB_ATOM_BLACKBOX *b1, *b2, *e;

    // Builds from the innermost netlist outwards, so that a child has its ports before a blackbox
    // for it is created and wired. The statement order is test data: atoms are reported in the
    // order they were added, and the terminals of a net in the order they were connected.
    HIERARCHY() {
        c2_in = cdb_create_port(c2, CDB_ATOM_TYPE_PORT_IN, 0, "c2_in");
        y = add_lut(c2, "y");
        n = add_lut(c2, "n");
        c2_out = cdb_create_port(c2, CDB_ATOM_TYPE_PORT_OUT, 0, "c2_out");
        // connect takes the sink first and the driver second. Connecting y before n gives c2_in
        // the raw fanout y.A, n.A.
        c2->connect(input(y), boundary_out(c2_in));
        c2->connect(input(n), boundary_out(c2_in));
        c2->connect(boundary_in(c2_out), output(y));
        // The atom and its terminal carry separate marks. Both are set, so that n can drop out of
        // a node walk and n.A out of a fanout walk.
        n->set_mark(1);
        input(n)->set_mark(1);

        // As the first atom of c1, b2 makes a hierarchical walk go through c2 before it reports
        // anything of c1 itself, which is why y comes before x in the expected lists.
        b2 = cdb_create_blackbox(c1, c2, "b2");
        c1_in = cdb_create_port(c1, CDB_ATOM_TYPE_PORT_IN, 0, "c1_in");
        x = add_lut(c1, "x");
        c1_out = cdb_create_port(c1, CDB_ATOM_TYPE_PORT_OUT, 0, "c1_out");
        c1->connect(boundary_in(b2), boundary_out(c1_in));
        c1->connect(input(x), boundary_out(c1_in));
        // The way up out of c2 ends here: y drives c2_out, which continues at the output of b2 and
        // reaches x.B.
        c1->connect(input(x, DB_PORT_DATAB), boundary_out(b2));
        c1->connect(boundary_in(c1_out), output(x));

        in = cdb_create_port(&top, CDB_ATOM_TYPE_PORT_IN, 0, "in");
        a = add_lut(&top, "a");
        b1 = cdb_create_blackbox(&top, c1, "b1");
        m = add_lut(&top, "m");
        // m stays unconnected, so its mark matters to the node walks only.
        m->set_mark(1);
        e = cdb_create_blackbox(&top, empty, "e");
        z = add_lut(&top, "z");
        out = cdb_create_port(&top, CDB_ATOM_TYPE_PORT_OUT, 0, "out");
        top.connect(input(a), boundary_out(in));
        // b1 is connected before z, so what lies below b1 comes before z.A in the fanout of a.
        top.connect(boundary_in(b1), output(a));
        top.connect(input(z), output(a));
        top.connect(input(z, DB_PORT_DATAB), boundary_out(b1));
        top.connect(boundary_in(out), output(z));
    }
};

// Keeps the walk order and any duplicates, so a comparison with an expected list also catches an
// atom reported twice. auto* lets it take modifiable and constant ranges alike.
template <class RANGE>
NAMES atom_names(const RANGE& range) {
    NAMES names;
    for (auto* atom : range) names.push_back(atom->get_instance_name());
    return names;
}

// Only tells boundary inputs, DATAA and the rest apart. The tests that use it connect no port
// beyond DATAB, so "B" is unambiguous there; a terminal on DATAC would read "B" as well.
std::string label(const CDB_ATOM_ITERM* iterm) {
    const std::string port = iterm->get_port_type() == DB_PORT_BOUNDARY_IN ? "bnd"
                             : iterm->get_port_type() == DB_PORT_DATAA  ? "A"
                                                                         : "B";
    return iterm->get_my_node()->get_instance_name() + "." + port;
}

template <class RANGE>
NAMES terminal_labels(const RANGE& range) {
    NAMES labels;
    for (auto* iterm : range) labels.push_back(label(iterm));
    return labels;
}

struct NODE_CASE {
    const char* what;
    CDB_TRAVERSE mode;
    bool include_marked;
    NAMES expected;
};

// Mode 1 traced: in and a are reported, b1 is replaced by c1, whose b2 is replaced by c2. That
// gives y, without the marked n and the ports of c2, then x. On top m is dropped as marked, e
// stays because its child has nothing to report, and z and out follow. Ports of the top netlist
// are reported, ports of the children are not.
TEST(CdbAtomWalk, ReportsTheAtomsOfEachMode) {
    HIERARCHY h;
    // The raw case passes false for include_marked and still expects m: that mode does not filter
    // by mark.
    const NODE_CASE cases[] = {
        {"mode 0 stays on top, passes marked", CDB_TRAVERSE_THIS_NETLIST, false, {"in", "a", "b1", "e", "z", "out"}},
        {"mode 1 replaces boxes by contents", CDB_TRAVERSE_HIERARCHY, false, {"in", "a", "y", "x", "e", "z", "out"}},
        {"mode 2 adds ports and boxes after contents", CDB_TRAVERSE_WITH_BOXES, false,
         {"in", "a", "c2_in", "y", "c2_out", "b2", "c1_in", "x", "c1_out", "b1", "e", "z", "out"}},
        {"mode 3 is the raw list", CDB_TRAVERSE_RAW, false, {"in", "a", "b1", "m", "e", "z", "out"}},
        {"mode 0 with marked", CDB_TRAVERSE_THIS_NETLIST, true, {"in", "a", "b1", "m", "e", "z", "out"}},
        {"mode 1 with marked", CDB_TRAVERSE_HIERARCHY, true, {"in", "a", "y", "n", "x", "m", "e", "z", "out"}},
    };
    for (const NODE_CASE& c : cases) {
        EXPECT_EQ(atom_names(h.top.nodes(c.mode, c.include_marked)), c.expected) << c.what;
        // The cast selects the constant netlist, so cnodes is checked to give the same sequence as
        // nodes.
        EXPECT_EQ(atom_names(static_cast<const CDB_ATOM_NETLIST&>(h.top).cnodes(c.mode, c.include_marked)),
                  c.expected)
            << c.what << " (constant walk)";
    }
}

// An unmodifiable netlist loses its own atoms, but its blackboxes still lead into modifiable
// children. With top fixed, in, a, z and out disappear, b1 still yields y and x, and e is reported
// for its empty, modifiable child.
TEST(CdbAtomWalk, ModifiableOnlyWalksUnmodifiableNetlistsThroughTheirBlackboxes) {
    struct CASE {
        const char* what;
        bool top_modifiable, c1_modifiable, c2_modifiable;
        NAMES expected;
    };
    const CASE cases[] = {
        {"c1 fixed: only its box b2 leads on", true, false, true, {"in", "a", "y", "e", "z", "out"}},
        {"c2 fixed without boxes: b2 neither entered nor reported", true, true, false,
         {"in", "a", "x", "e", "z", "out"}},
        {"top fixed: only b1 and e remain on top", false, true, true, {"y", "x", "e"}},
    };
    for (const CASE& c : cases) {
        // The flags change the netlists, so every case starts from a fresh hierarchy.
        HIERARCHY h;
        h.top.set_modifiable(c.top_modifiable);
        h.c1->set_modifiable(c.c1_modifiable);
        h.c2->set_modifiable(c.c2_modifiable);
        EXPECT_EQ(atom_names(h.top.modifiable_nodes(CDB_TRAVERSE_HIERARCHY)), c.expected) << c.what;
    }
}

TEST(CdbAtomWalk, EmptyNetlistAndEmptyChildren) {
    CDB_ATOM_NETLIST top("top");
    EXPECT_TRUE(top.nodes(CDB_TRAVERSE_HIERARCHY).empty());
    CDB_ATOM_NETLIST* child = top.create_owned_netlist("child");
    cdb_create_blackbox(&top, child, "only_box");
    // A child without atoms leaves nothing to put in place of its box, so the box itself is
    // reported, and just once even in the mode that adds boxes after their contents.
    for (CDB_TRAVERSE mode : {CDB_TRAVERSE_THIS_NETLIST, CDB_TRAVERSE_HIERARCHY, CDB_TRAVERSE_WITH_BOXES}) {
        EXPECT_EQ(atom_names(top.nodes(mode)), NAMES{"only_box"}) << "mode " << mode;
    }
    // A box with a null child is treated like one whose child is empty: it is reported itself.
    cdb_create_blackbox(&top, nullptr, "no_child");
    EXPECT_EQ(atom_names(top.nodes(CDB_TRAVERSE_HIERARCHY)), (NAMES{"only_box", "no_child"}));
}

// At y the walk stands two levels down, in c2 inside c1. A copy taken there needs its own record
// of where to resume in c1 and in top, or advancing one iterator would disturb the other.
TEST(CdbAtomWalk, CopiesContinueIndependentlyFromInsideAChild) {
    HIERARCHY h;
    auto walk = h.top.begin_node_list(CDB_TRAVERSE_WITH_BOXES);
    while ((*walk)->get_instance_name() != "y") ++walk;
    auto copy = walk;
    NAMES from_copy, from_original;
    for (; copy != h.top.end_node_list(); ++copy) from_copy.push_back((*copy)->get_instance_name());
    // The copy has run to the end by now; the original must not have moved.
    EXPECT_EQ((*walk)->get_instance_name(), "y");
    for (; walk != h.top.end_node_list(); ++walk) from_original.push_back((*walk)->get_instance_name());
    const NAMES rest = {"y", "c2_out", "b2", "c1_in", "x", "c1_out", "b1", "e", "z", "out"};
    EXPECT_EQ(from_copy, rest);
    EXPECT_EQ(from_original, rest);

    auto range = h.top.nodes(CDB_TRAVERSE_HIERARCHY);
    // Seven is the length of the mode 1 list: in, a, y, x, e, z, out. Measuring the range does not
    // use it up, so begin() gives the first atom again afterwards.
    EXPECT_EQ(std::distance(range.begin(), range.end()), 7);
    EXPECT_EQ((*range.begin())->get_instance_name(), "in");
}

TEST(CdbAtomWalk, AListEntryWithoutAtomIsAnInternalError) {
    HIERARCHY h;
    // The first raw entry of c1 is b2. Clearing it puts the null entry inside a child, so the walk
    // from top only meets it after descending through b1.
    auto entry = h.c1->begin_raw_node_list();
    CDB_ATOM_NODE* saved = *entry;
    *entry = nullptr;
    // The count of one report below holds only if the list starts empty.
    MSG_INTERNAL_ERROR::clear_reports();
    EXPECT_INTERNAL_ERROR(atom_names(h.top.nodes(CDB_TRAVERSE_HIERARCHY)), "atom");
    *entry = saved;
    // Read after the entry has been put back, because a failing ASSERT_EQ returns from the test at
    // once and would skip a later restore.
    const auto reports = MSG_INTERNAL_ERROR::reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].file, "h/cdb_atom_netlist_sys");
    EXPECT_EQ(reports[0].line, 811);
    EXPECT_EQ(reports[0].module, "TAVRO");
}

struct FANOUT_CASE {
    const char* what;
    // A pointer to member, since the table is built before any HIERARCHY exists; the loop applies
    // it to the instance of its own case.
    CDB_ATOM_NODE* HIERARCHY::*driver;
    CDB_TRAVERSE mode;
    bool include_marked;
    NAMES expected;
};

// Mode 1 from a: b1.bnd leads to the fanout of c1_in, where b2.bnd leads to that of c2_in. This
// gives y.A, then x.A back in c1 and z.A back on top, with the marked n.A left out. From y the
// walk climbs instead: c2_out.bnd continues at the output of b2 and gives x.B. out.bnd has no box
// above it, so it is reported itself.
TEST(CdbAtomFanoutWalk, ReportsTheTerminalsOfEachMode) {
    const FANOUT_CASE cases[] = {
        {"raw fanout", &HIERARCHY::a, CDB_TRAVERSE_RAW, false, {"b1.bnd", "z.A"}},
        {"mode 0 delivers the boundary terminal", &HIERARCHY::a, CDB_TRAVERSE_THIS_NETLIST, false, {"b1.bnd", "z.A"}},
        {"mode 1 goes down two levels", &HIERARCHY::a, CDB_TRAVERSE_HIERARCHY, false, {"y.A", "x.A", "z.A"}},
        {"mode 1 with marked", &HIERARCHY::a, CDB_TRAVERSE_HIERARCHY, true, {"y.A", "n.A", "x.A", "z.A"}},
        {"mode 2 adds boundaries after their inner fanout", &HIERARCHY::a, CDB_TRAVERSE_WITH_BOXES, false,
         {"y.A", "b2.bnd", "x.A", "b1.bnd", "z.A"}},
        {"mode 1 goes up through an output port", &HIERARCHY::y, CDB_TRAVERSE_HIERARCHY, false, {"x.B"}},
        {"mode 2 going up", &HIERARCHY::y, CDB_TRAVERSE_WITH_BOXES, false, {"x.B", "c2_out.bnd"}},
        {"mode 0 going up stops at the port", &HIERARCHY::y, CDB_TRAVERSE_THIS_NETLIST, false, {"c2_out.bnd"}},
        {"mode 1 from an input port", &HIERARCHY::c2_in, CDB_TRAVERSE_HIERARCHY, false, {"y.A"}},
        {"mode 0 passes marked terminals", &HIERARCHY::c2_in, CDB_TRAVERSE_THIS_NETLIST, false, {"y.A"}},
        {"mode 3 keeps marked terminals", &HIERARCHY::c2_in, CDB_TRAVERSE_RAW, false, {"y.A", "n.A"}},
        {"two levels up, then down again", &HIERARCHY::x, CDB_TRAVERSE_HIERARCHY, false, {"z.B"}},
        {"a top output port ends the walk", &HIERARCHY::z, CDB_TRAVERSE_HIERARCHY, false, {"out.bnd"}},
    };
    for (const FANOUT_CASE& c : cases) {
        HIERARCHY h;
        CDB_ATOM_OTERM* oterm = (h.*c.driver)->get_single_oterm();
        EXPECT_EQ(terminal_labels(oterm->fanout(c.mode, c.include_marked)), c.expected) << c.what;
        EXPECT_EQ(terminal_labels(static_cast<const CDB_ATOM_OTERM*>(oterm)->cfanout(c.mode, c.include_marked)),
                  c.expected)
            << c.what << " (constant walk)";
    }
}

// With y and n disconnected, c2_in drives nothing. Unlike the node walk, which reports a box with
// an empty child, the mode 1 fanout walk drops such a boundary and goes on to x.A. Mode 2 still
// reports b2.bnd.
TEST(CdbAtomFanoutWalk, ABoundaryWithoutInnerFanoutIsPassedOverInModeOne) {
    HIERARCHY h;
    h.c2->disconnect(input(h.y));
    h.c2->disconnect(input(h.n));
    EXPECT_EQ(terminal_labels(output(h.c1_in)->fanout(CDB_TRAVERSE_HIERARCHY)), NAMES{"x.A"});
    EXPECT_EQ(terminal_labels(output(h.c1_in)->fanout(CDB_TRAVERSE_WITH_BOXES)), (NAMES{"b2.bnd", "x.A"}));
}

TEST(CdbAtomFanoutWalk, CopiesKeepTheirStack) {
    HIERARCHY h;
    // The begin iterator already stands on the first terminal to report, so it has gone down
    // through b1 and b2 before the first increment.
    auto walk = output(h.a)->begin_iterm_fanout(CDB_TRAVERSE_WITH_BOXES);
    ASSERT_EQ(label(*walk), "y.A");
    auto copy = walk;
    // This step passes the marked n.A and leaves c2, which in this mode reports b2.bnd.
    ++walk;
    EXPECT_EQ(label(*walk), "b2.bnd");
    EXPECT_EQ(label(*copy), "y.A");
    NAMES rest;
    // The end iterator is requested without a mode and still ends a walk that was begun with one.
    for (; copy != output(h.a)->end_iterm_fanout(); ++copy) rest.push_back(label(*copy));
    EXPECT_EQ(rest, (NAMES{"y.A", "b2.bnd", "x.A", "b1.bnd", "z.A"}));
}

TEST(CdbAtomTerminals, ValidTerminalIteratorsSkipEmptySlots) {
    CDB_ATOM_NETLIST top("top");
    CDB_ATOM_NODE* lut = add_lut(&top, "lut");
    // Empties the first slot, one in the middle and the last, so begin, increment and end each
    // have a gap to pass. B, D and E remain.
    lut->delete_iterm(input(lut, DB_PORT_DATAA));
    lut->delete_iterm(input(lut, DB_PORT_DATAC));
    lut->delete_iterm(input(lut, DB_PORT_DATAF));
    std::vector<DB_INPUT_PORT_TYPE> present;
    for (CDB_ATOM_ITERM* iterm : lut->iterms()) present.push_back(iterm->get_port_type());
    EXPECT_EQ(present, (std::vector<DB_INPUT_PORT_TYPE>{DB_PORT_DATAB, DB_PORT_DATAD, DB_PORT_DATAE}));
    EXPECT_EQ(std::distance(lut->oterms().begin(), lut->oterms().end()), 1);

    // Once the only output is gone, the range must be empty rather than yield a null terminal.
    lut->delete_oterm(output(lut));
    EXPECT_TRUE(lut->oterms().empty());
}

}  // namespace
