// The preamble of the route fix-up on small routed nets over a hand-built die: which sinks keep
// their routing, and what is left of the rest (placeholders, routing registers, kept links).
#include "hold_repair/tavro_spar_preamble.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_routing_model.h"
#include "rapid_recompile.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_routing_fixture.h"
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace {

// Node ids of the die: every link is a core-fabric edge except those into the two DEDICATED wires.
enum : uint32_t { OUT, W1, W2, W3, DEDICATED_1, DEDICATED_2 };
// Indexed by node id, so the order must follow the enum above. The case texts use the short forms
// D1 and D2.
const char* const WIRE_NAMES[] = {"OUT", "W1", "W2", "W3", "D1", "D2"};

// The elements are listed in node id order as well. A new node needs an entry in the enum, in the
// names and here.
TAVRO_TEST_DIE spar_die() {
    TAVRO_TEST_DIE die;
    die.elements = {DEV_ELEMENT_BLOCK_OUTPUT, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_SHORT,
                    DEV_ELEMENT_WIRE_SHORT,   DEV_ELEMENT_WIRE_LONG,  DEV_ELEMENT_WIRE_LONG};
    // W3 has no edge to either dedicated wire. One case below relies on this to get a link that
    // the die does not contain.
    die.edges = {{OUT, W1}, {W1, W2}, {W1, W3}, {W2, W3},
                 {W1, DEDICATED_1, DYGR_GRAPH_TYPE_DEDICATED}, {W1, DEDICATED_2, DYGR_GRAPH_TYPE_DEDICATED}};
    return die;
}

// Used as a plain local object inside the tests, so a table of cases can build a new net for each
// row.
class SparNets : public TAVRO_ROUTING_FIXTURE {
public:
    SparNets() : TAVRO_ROUTING_FIXTURE("KP885-12", spar_die()) {}

    CDB_ATOM_NODE* atom(const std::string& name, CDB_ATOM_TYPE type = CDB_ATOM_TYPE_LCELL_COMB) {
        CDB_ATOM_NODE* created = CDB_ATOM_FACTORY::create_node(type, true);
        created->set_instance_name(name);
        netlist().add_node(created);
        return created;
    }
    // A register is asked for its data pin by type, since its first input need not be that one.
    // Other atoms give their first input, so they must have at least one.
    static CDB_ATOM_ITERM* input(const CDB_ATOM_NODE* a) {
        return a->is_ff() ? a->get_input_term_by_type(DB_PORT_D) : *a->iterms().begin();
    }
    static CDB_ATOM_OTERM* output(const CDB_ATOM_NODE* a) {
        return a->is_ff() ? a->get_output_term_by_type(DB_OPORT_REGOUT) : *a->oterms().begin();
    }
    // The driver's tree with its output pin: source > OUT.
    int32_t source_pin(CDB_ATOM_NODE* driver) { return wire(modifier->insert_source(output(driver)), OUT); }
    // The netlist connection and the routing node are made together. The parent must lie in the
    // tree of the same driver, or netlist and routing would disagree about who feeds the load.
    int32_t sink(int32_t parent, CDB_ATOM_NODE* driver, CDB_ATOM_NODE* load) {
        netlist().connect(input(load), output(driver));
        return modifier->insert_sink(parent, input(load));
    }

    // Every tree as text: a node, then its children in brackets; "~" a placeholder; "name>" an
    // output terminal.
    std::string forest_text() {
        // Roots are linked as siblings like any other children. When nothing is routed any more
        // the text is empty, which is how the cases express a completely released net.
        std::string text;
        for (int32_t root = routing().first_root(); root != CDB_RE_NONE; root = routing().nodes[root].next_sibling) {
            text += (text.empty() ? "" : " | ") + tree_text(root);
        }
        return text;
    }

private:
    // Goes down first_child and next_sibling, so branches appear in their stored order and a leaf
    // has no brackets. A leaf wire such as D1 is therefore one whose sink was removed.
    std::string tree_text(int32_t node) {
        const CDB_RE_NODE& record = routing().nodes[node];
        std::string text = node_name(record.value);
        if (record.first_child == CDB_RE_NONE) return text;
        text += "(";
        for (int32_t child = record.first_child; child != CDB_RE_NONE; child = routing().nodes[child].next_sibling) {
            text += (child == record.first_child ? "" : " ") + tree_text(child);
        }
        return text + ")";
    }
    std::string node_name(int32_t element) {
        // The placeholder must be tested first: -1 has all bits set, including the wire bit, and
        // could otherwise pass for a wire.
        if (element == -1) return "~";
        // Without the wire bit the element is the node id, for example W2 gives 2 and prints as
        // "W2".
        if (cdb_re_is_wire_element(element)) return WIRE_NAMES[element & ~CDB_RE_WIRE_BIT];
        // What is neither placeholder nor wire is an index into the port table. A routing register
        // shows up twice in a row, as "reg" for its input and "reg>" for its output.
        const CDB_RE_PORT_INFO& info = routing().port_info[static_cast<size_t>(element)];
        if (info.kind == CDB_RE_PORT_KIND::INPUT) {
            return static_cast<const CDB_ATOM_ITERM*>(info.terminal)->get_my_node()->get_instance_name();
        }
        return static_cast<const CDB_ATOM_OTERM*>(info.terminal)->get_my_node()->get_instance_name() + ">";
    }
};

// Both texts describe the whole forest, so a case also fails when a part that should not be
// touched changes.
struct SparCase {
    const char* name;
    std::function<void(SparNets&)> build;
    const char* before;
    const char* after;
};

// src > OUT > W1 > {W2 > a, W3 > b}; `b_type` chooses the second load's kind.
void two_branches(SparNets& n, CDB_ATOM_TYPE b_type = CDB_ATOM_TYPE_LCELL_COMB) {
    CDB_ATOM_NODE* src = n.atom("src");
    const int32_t w1 = n.wire(n.source_pin(src), W1);
    n.sink(n.wire(w1, W2), src, n.atom("a"));
    // With an output buffer as b, this sink is protected while a stays ordinary, so one net tests
    // both treatments.
    n.sink(n.wire(w1, W3), src, n.atom("b", b_type));
}
// src > OUT > W1 > {D1 > a, D2 > b}: both links below W1 outside the core fabric.
void two_dedicated_branches(SparNets& n, CDB_ATOM_TYPE b_type = CDB_ATOM_TYPE_LCELL_COMB) {
    CDB_ATOM_NODE* src = n.atom("src");
    const int32_t w1 = n.wire(n.source_pin(src), W1);
    n.sink(n.wire(w1, DEDICATED_1), src, n.atom("a"));
    n.sink(n.wire(w1, DEDICATED_2), src, n.atom("b", b_type));
}

// The expected texts follow one rule. An unprotected sink goes, and the wires above it go too
// until one is still needed: by another branch, or as an end of a link outside the core fabric. If
// a released stretch lies between the source and a kept piece, a single placeholder joins them.
TEST(TavroSparPreamble, ReleasesCoreFabricRoutingTowardsUnprotectedSinks) {
    const SparCase cases[] = {
        {"an unprotected net goes up to its source", [](SparNets& n) { two_branches(n); },
         "src>(OUT(W1(W2(a) W3(b))))", ""},
        {"a protected sink keeps its branch and the shared trunk",
         [](SparNets& n) { two_branches(n, CDB_ATOM_TYPE_IO_OBUF); }, "src>(OUT(W1(W2(a) W3(b))))",
         "src>(OUT(W1(W3(b))))"},
        {"a link outside the core fabric stays; the wire above it becomes a placeholder",
         [](SparNets& n) {
             // Only a and OUT disappear. The link from W1 to D1 is dedicated, so both its wires
             // stay, while the core-fabric link from OUT to W1 is given up and "~" takes the place
             // of OUT.
             CDB_ATOM_NODE* src = n.atom("src");
             n.sink(n.wire(n.wire(n.source_pin(src), W1), DEDICATED_1), src, n.atom("a"));
         },
         "src>(OUT(W1(D1(a))))", "src>(~(W1(D1)))"},
        {"a branching wire is left once both branches were walked", [](SparNets& n) { two_dedicated_branches(n); },
         "src>(OUT(W1(D1(a) D2(b))))", "src>(~(W1(D1 D2)))"},
        {"a branch ending in a protected sink keeps the branching wire and all above",
         [](SparNets& n) { two_dedicated_branches(n, CDB_ATOM_TYPE_IO_OBUF); }, "src>(OUT(W1(D1(a) D2(b))))",
         "src>(OUT(W1(D1 D2(b))))"},
        {"consecutive placeholders merge into one",
         [](SparNets& n) {
             CDB_ATOM_NODE* src = n.atom("src");
             const int32_t w2 = n.wire(n.wire(n.source_pin(src), W1), W2);
             // The virtual sink puts a placeholder between W2 and W3 from the start. Releasing
             // OUT, W1 and W2 would leave a second one directly above it, and the expected text
             // shows just one. W3 and D2 stay because their link is not a core-fabric edge.
             const int32_t w3 = n.wire(n.modifier->insert_virtual_sink(w2), W3);
             n.sink(n.wire(w3, DEDICATED_2), src, n.atom("a"));  // no edge from W3 to D2
         },
         "src>(OUT(W1(W2(~(W3(D2(a)))))))", "src>(~(W3(D2)))"},
        {"a wire below a routing register is released up to the register, which stays",
         [](SparNets& n) {
             CDB_ATOM_NODE* src = n.atom("src");
             CDB_ATOM_NODE* reg = n.atom("reg", CDB_ATOM_TYPE_FF);
             n.sink(n.wire(n.source_pin(src), W1), src, reg);
             // The register's output starts a tree of its own, with W2 directly below it and no
             // OUT wire.
             const int32_t q = n.modifier->insert_source(SparNets::output(reg));
             n.sink(n.wire(q, W2), reg, n.atom("a"));
             // The merge hangs the register's tree below its input node, which gives one tree with
             // two nets in it. A failed ASSERT here leaves only the lambda, and the comparison of
             // the text before the preamble then stops the test.
             ASSERT_TRUE(n.modifier->merge_at_routing_register(reg));
         },
         "src>(OUT(W1(reg(reg>(W2(a))))))", "src>(~(W1(reg(reg>))))"},
    };
    for (const SparCase& c : cases) {
        SCOPED_TRACE(c.name);
        SparNets nets;
        c.build(nets);
        // A net that was built wrongly ends the test here, so a later mismatch can be put down to
        // the preamble.
        ASSERT_EQ(nets.forest_text(), c.before);
        spar_preamble();
        EXPECT_EQ(nets.forest_text(), c.after);
        // The text is read through the child and sibling links alone, so damage to other parts of
        // the routing records would not show in it.
        EXPECT_TRUE(nets.routing().is_consistent()) << nets.routing().consistency_problem();
    }
}

// src > OUT > W1 > W2 > a, with one rule making a's connection fixed.
struct ProtectionCase {
    // The net has a single sink, so the outcome is all or nothing: the full tree stays or no tree
    // is left.
    const char* name;
    CDB_ATOM_TYPE sink_type;
    std::function<void(SparNets&, CDB_ATOM_NODE* src, CDB_ATOM_NODE* a)> protect;
    bool kept;
};

TEST(TavroSparPreamble, ProtectedSinksKeepTheirRouting) {
    const ProtectionCase cases[] = {
        {"an ordinary connection", CDB_ATOM_TYPE_LCELL_COMB, [](SparNets&, CDB_ATOM_NODE*, CDB_ATOM_NODE*) {}, false},
        {"a global signal", CDB_ATOM_TYPE_LCELL_COMB, [](SparNets& n, CDB_ATOM_NODE*, CDB_ATOM_NODE* a) {
             // The routing is already in place when this runs. Connecting the input again makes a
             // clock buffer its driver in the netlist, while its route still hangs below src.
             n.netlist().connect(SparNets::input(a), SparNets::output(n.atom("clk", CDB_ATOM_TYPE_CLKBUF)));
         }, true},
        {"preserved logic on both ends", CDB_ATOM_TYPE_LCELL_COMB, [](SparNets& n, CDB_ATOM_NODE*, CDB_ATOM_NODE*) {
             // The setting covers the whole netlist, so it reaches src and a at once.
             n.netlist().set_modifiable(false);
         }, true},
        {"a protected atom kind", CDB_ATOM_TYPE_IO_OBUF, [](SparNets&, CDB_ATOM_NODE*, CDB_ATOM_NODE*) {}, true},
        {"another protected atom kind", CDB_ATOM_TYPE_CLKBUF, [](SparNets&, CDB_ATOM_NODE*, CDB_ATOM_NODE*) {}, true},
        {"a route through a wire a partition's routing model lists", CDB_ATOM_TYPE_LCELL_COMB, [](SparNets&, CDB_ATOM_NODE*, CDB_ATOM_NODE*) {
             KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
             KHD_PARTITION* top = design->create_partition("top", nullptr, nullptr, new CDB_ATOM_NETLIST("top"));
             auto* model = new CDB_ROUTING_MODEL({nullptr, nullptr, nullptr});
             model->set_path(design->get_model_path(*top, KHD_PARTITION::DEFAULT, "routing"));
             // W1 lies on the route src > OUT > W1 > W2 > a, so this one entry is enough to keep
             // all of it. The list takes the bare node id, without the wire bit.
             model->get_dangling_wires().push_back(W1);
             top->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state().add_model(model);
             // Preserved: the routing push before the preamble leaves its model alone.
             KHD_UTILS::set_read_only_status(top->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state(), true);
         }, true},
        {"a partition listing only other wires", CDB_ATOM_TYPE_LCELL_COMB, [](SparNets&, CDB_ATOM_NODE*, CDB_ATOM_NODE*) {
             KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
             KHD_PARTITION* top = design->create_partition("top", nullptr, nullptr, new CDB_ATOM_NETLIST("top"));
             auto* model = new CDB_ROUTING_MODEL({nullptr, nullptr, nullptr});
             model->set_path(design->get_model_path(*top, KHD_PARTITION::DEFAULT, "routing"));
             // Differs from the case before only in the wire: W3 is not on the route to a. This
             // shows that the listed wire protects the connection, and not the mere presence of a
             // preserved partition.
             model->get_dangling_wires().push_back(W3);
             top->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state().add_model(model);
             // Preserved: the routing push before the preamble leaves its model alone.
             KHD_UTILS::set_read_only_status(top->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state(), true);
         }, false},
    };
    for (const ProtectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The design root is shared by the whole process, so a partition made by one case would
        // still be there for the next and could protect its route.
        KHD_ROOT::get()->reset();
        SparNets nets;
        CDB_ATOM_NODE* src = nets.atom("src");
        CDB_ATOM_NODE* a = nets.atom("a", c.sink_type);
        const int32_t w2 = nets.wire(nets.wire(nets.source_pin(src), W1), W2);
        nets.sink(w2, src, a);
        // Applied once the net is connected and routed, since some of the rules change an existing
        // connection.
        c.protect(nets, src, a);
        spar_preamble();
        EXPECT_EQ(nets.forest_text(), c.kept ? "src>(OUT(W1(W2(a))))" : "");
    }
    // The last case leaves a design behind, which must not reach the tests that follow.
    KHD_ROOT::get()->reset();
}

TEST(TavroSparPreamble, ReportsTheFilteredCountAndSetsUpTheHoldFixup) {
    cfg_set_value("debug_msg", "on");
    msg_clear_debug_lines();
    journal_clear();
    SparNets nets;
    // b is protected and a is not, so the filtered count expected below is 1 although the net has
    // two sinks.
    two_branches(nets, CDB_ATOM_TYPE_IO_OBUF);
    spar_preamble();
    EXPECT_NE(debug_text().find("spar_preamble: filtered 1 iterms\n"), std::string::npos) << debug_text();
    std::vector<std::string> operations;
    // Each journal entry is turned into the text of a call, so that operation and arguments are
    // matched together. The searches ignore position, and other calls may come before, between or
    // after the two.
    for (const auto& entry : journal_entries()) operations.push_back(entry.operation + "(" + entry.arguments + ")");
    EXPECT_NE(std::find(operations.begin(), operations.end(), "FITCC_ENV::enable_u2b2_routing(false)"), operations.end());
    EXPECT_NE(std::find(operations.begin(), operations.end(), "RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current()"),
              operations.end());
    EXPECT_TRUE(RAPID_RECOMPILE_OP::is_recompile_hold_fixup_flow());
    // The debug setting is global and would otherwise stay on for later tests.
    cfg_clear_values();
}

TEST(TavroSparPreamble, WithoutAtomNetlistOnTheRoutingTheReleaseIsReportedAndSkipped) {
    SparNets nets;
    two_branches(nets);
    // Detached only after the net is built, so the preamble meets a routed net whose routing
    // system has no atom netlist.
    nets.routing().attach_atom_netlist(nullptr);
    // Reports pile up over the whole run, so the check counts from here. The ASSERT after the
    // preamble also guarantees that back() has an entry to return.
    const size_t reports_before = MSG_INTERNAL_ERROR::reports().size();
    spar_preamble();
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), reports_before + 1);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports().back().condition, "m_atom_netlist");
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports().back().file, "h/cdb_re_routing_sys");
    nets.routing().attach_atom_netlist(&nets.netlist());
    // Both sinks are ordinary, and the same net is released completely in the first test. The
    // unchanged tree therefore shows that the release did not take place.
    EXPECT_EQ(nets.forest_text(), "src>(OUT(W1(W2(a) W3(b))))");
}

TEST(TavroSparPreamble, DebugDumpsShowTheRoutingBeforeAndAfter) {
    cfg_set_value("tavro_spar_debug", "on");
    SparNets nets;
    two_branches(nets, CDB_ATOM_TYPE_IO_OBUF);
    spar_preamble();
    // Cleared before the files are checked, because the dumps are already written and later tests
    // should not produce more.
    cfg_clear_values();
    for (const char* file : {"spar_hard_routing_constraints-stitched1.echo", "spar_hard_routing_constraints-stitched.echo"}) {
        std::ifstream stream(file);
        EXPECT_TRUE(stream.good()) << file;
        // The names are relative, so the files land in the working directory. Removing them keeps
        // a leftover from satisfying the next run, as only their existence is checked.
        std::remove(file);
    }
}

}  // namespace
