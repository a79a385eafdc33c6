// The downstream rip-up root of a seed on the routed built-in design. The seeds' registers are put
// on routing elements, and the routing nodes above a seed's terminal are given element types, by
// the test itself, so the cases do not depend on where the placer and router put things.
#include "tavro_spar_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom_node.h"
#include "cdb_re_routing_detail_sys.h"
#include "cdb_re_routing_sys.h"
#include "db/db_cdb_re.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_port_type_symbols.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "tsm/tsm_sta.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

class TavroSparRipUpRoot : public TAVRO_SCRIPTED_SPAR_FIXTURE {
protected:
    void SetUp() override {
        open_scripted(true);
        route_info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
    }

    // The first element of a type on the device, as a routing node's value; whether the router
    // used one does not matter.
    int32_t element(DEV_ELEMENT_ENUM type) const {
        const std::vector<DEV_GID> of_type = DYGR_ROUTE_INFO::gids(route_info, type);
        EXPECT_FALSE(of_type.empty()) << "no element of type " << int(type) << " on the device";
        return of_type.empty() ? CDB_RE_NONE : cdb_re_wire_element(static_cast<uint32_t>(of_type.front()));
    }
    int32_t parent(int32_t node) const { return node == CDB_RE_NONE ? CDB_RE_NONE : routing().parent_node(node); }
    int32_t children(int32_t node) const {
        int32_t count = 0;
        for (int32_t child = routing().first_child_node(node); child != CDB_RE_NONE; child = routing().next_sibling_node(child)) ++count;
        return count;
    }
    // A register's routed data input whose route hangs below a node.
    CDB_ATOM_ITERM* register_data_input() const {
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (CDB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_PORT_D, 0);
                data != nullptr && parent(routing().get_first_iterm_route_id(data)) != CDB_RE_NONE)
                return data;
        ADD_FAILURE() << "no routed register data input";
        return nullptr;
    }
    // A routed iterm whose terminal node has a parent and a grandparent wire with a wire above it.
    CDB_ATOM_ITERM* routed_sink() const {
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
                const int32_t c = parent(parent(term(iterm)));
                if (c != CDB_RE_NONE && cdb_re_is_wire_element(routing().nodes[c].value) && parent(c) != CDB_RE_NONE &&
                    cdb_re_is_wire_element(routing().nodes[parent(c)].value))
                    return iterm;
            }
        ADD_FAILURE() << "no routed sink three wires deep";
        return nullptr;
    }
    int32_t term(CDB_ATOM_ITERM* iterm) const { return routing().term_node(iterm, TAVRO_IR_UTILS::logical_port_of(iterm)); }

    static ARC_INFO arc(int32_t hold_slack) {
        ARC_INFO info;
        info.hold_slack = hold_slack;
        return info;
    }

    const DYGR_ROUTE_INFO* route_info = nullptr;
};

// Case a: a hold-failing seed whose register sits on a long wire rips up below the branch point
// above its data input, when that point feeds more than the seed.
TEST_F(TavroSparRipUpRoot, ARegisterOnRoutingRipsUpBelowTheBranchAboveItsData) {
    struct CASE {
        const char* name;
        bool second_branch;  // the node above the data input feeds one more wire
        DEV_ELEMENT_ENUM location;
        int32_t hold_slack;
        bool ripped_at_branch;
    };
    const CASE cases[] = {
        {"long wire, branch of one", false, DEV_ELEMENT_WIRE_LONG, -40, false},
        {"long wire, branch of two", true, DEV_ELEMENT_WIRE_LONG, -40, true},
        {"long wire, hold none", true, DEV_ELEMENT_WIRE_LONG, INT_MAX, true},
        {"short wire", true, DEV_ELEMENT_WIRE_SHORT, -40, false},
    };
    CDB_ATOM_ITERM* data = register_data_input();
    ASSERT_NE(data, nullptr);
    CDB_ATOM_NODE* reg = data->get_my_node();
    const int32_t placed = reg->get_location_index();
    const int32_t branch = parent(routing().get_first_iterm_route_id(data));
    ASSERT_EQ(children(branch), 1);
    CDB_RE_ROUTING_MODIFIER modifier(&routing(), "rip-up root test");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t extra = c.second_branch ? modifier.append_child(branch, static_cast<uint32_t>(element(DEV_ELEMENT_WIRE_SHORT)))
                                              : CDB_RE_NONE;
        reg->set_location_index(element(c.location));
        EXPECT_EQ(spar->rip_up_root(data, arc(c.hold_slack), false), c.ripped_at_branch ? branch : CDB_RE_NONE);
        reg->set_location_index(placed);
        if (extra != CDB_RE_NONE) modifier.erase(extra);
    }
}

// Case b: otherwise the nearest short wire two or three levels above the seed's terminal; a port
// or a missing node ends the search. A met hold slack, or the timing tamer's mode, takes this case
// even for a register on a long wire.
TEST_F(TavroSparRipUpRoot, OtherwiseTheNearestShortWireTwoOrThreeLevelsUp) {
    CDB_ATOM_ITERM* seed = routed_sink();
    ASSERT_NE(seed, nullptr);
    const int32_t c = parent(parent(term(seed)));
    const int32_t above_c = parent(c);
    const int32_t short_wire = element(DEV_ELEMENT_WIRE_SHORT), long_wire = element(DEV_ELEMENT_WIRE_LONG);
    const int32_t port = routing().nodes[term(seed)].value;
    struct CASE {
        const char* name;
        int32_t c_element, above_c_element;
        int32_t expected;  // the node expected as root
    };
    const CASE cases[] = {
        {"C a short wire", short_wire, long_wire, c},
        {"C a long wire below a short wire", long_wire, short_wire, above_c},
        {"two long wires", long_wire, long_wire, CDB_RE_NONE},
        {"C an atom port", port, short_wire, CDB_RE_NONE},
    };
    const int32_t kept_c = routing().nodes[c].value, kept_above = routing().nodes[above_c].value;
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.name);
        routing().nodes[c].value = k.c_element;
        routing().nodes[above_c].value = k.above_c_element;
        EXPECT_EQ(spar->rip_up_root(seed, arc(-40), false), k.expected);
        // The seed's register on a long wire takes case b with hold met, or in the tamer's mode.
        CDB_ATOM_NODE* atom = seed->get_my_node();
        const int32_t placed = atom->get_location_index();
        atom->set_location_index(long_wire);
        EXPECT_EQ(spar->rip_up_root(seed, arc(0), false), k.expected) << "hold met";
        EXPECT_EQ(spar->rip_up_root(seed, arc(-40), true), k.expected) << "tamer's mode";
        atom->set_location_index(placed);
    }
    routing().nodes[c].value = kept_c;
    routing().nodes[above_c].value = kept_above;
    // No C at all: the node above the seed's terminal is a root.
    const int32_t above_term = parent(term(seed));
    const int32_t kept_parent = routing().nodes[above_term].parent;
    routing().nodes[above_term].parent = CDB_RE_NONE;
    EXPECT_EQ(spar->rip_up_root(seed, arc(-40), false), CDB_RE_NONE) << "C missing";
    routing().nodes[above_term].parent = kept_parent;
}

TEST_F(TavroSparRipUpRoot, ASeedWithoutATerminalNodeHasNone) {
    for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
        for (CDB_ATOM_ITERM* iterm : atom->iterms())
            if (term(iterm) == CDB_RE_NONE) {
                EXPECT_EQ(spar->rip_up_root(iterm, arc(-40), false), CDB_RE_NONE);
                return;
            }
    FAIL() << "every iterm of the design is routed";
}

// The sinks below a rip-up root move with their seed: each gets a record naming the first seed
// that reached it, unless it already had one; the seeds themselves keep theirs.
TEST_F(TavroSparRipUpRoot, SinksBelowTheRootNameTheFirstSeedThatReachedThem) {
    // Three sinks of one net below the same node, two levels above the first two's terminals.
    std::vector<CDB_ATOM_ITERM*> below;
    int32_t root = CDB_RE_NONE;
    for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
            const int32_t c = parent(parent(term(iterm)));
            if (c == CDB_RE_NONE || !cdb_re_is_wire_element(routing().nodes[c].value)) continue;
            below.clear();
            for (const int32_t leaf : cdb_re_routing_leaves(routing(), c))
                if (const int32_t element = routing().nodes[leaf].value;
                    cdb_re_is_port_element(element) && routing().port_info[size_t(element)].kind == CDB_RE_PORT_KIND::INPUT)
                    below.push_back(const_cast<CDB_ATOM_ITERM*>(cdb_re_routing_input_port_of(routing(), element)));
            if (below.size() < 3) continue;
            // The seeds: two sinks whose grandparent is the node.
            std::stable_partition(below.begin(), below.end(), [&](CDB_ATOM_ITERM* s) { return parent(parent(term(s))) == c; });
            if (parent(parent(term(below[1]))) != c) continue;
            root = c;
            break;
        }
        if (root != CDB_RE_NONE) break;
    }
    ASSERT_NE(root, CDB_RE_NONE) << "no node with three sinks below it";
    std::sort(below.begin(), below.begin() + 2, SPAR_ITERM_PORT_ORDER());  // the seeds in the order they are visited
    const int32_t kept = routing().nodes[root].value;
    routing().nodes[root].value = element(DEV_ELEMENT_WIRE_SHORT);
    cfg_set_on("enable_shared_labline_downstream_ripup_HV");
    // The moved arcs' records read the analysed timing.
    spar->load_timing_models_and_do_dat();
    ASSERT_TRUE(sta_full_update_timing());
    spar->m_ir_utils.create_slack_calculator();
    for (CDB_ATOM_ITERM* seed : {below[0], below[1]}) {
        ARC_INFO& arc = spar->m_affected_arcs[seed];
        arc.selected = ARC_INFO::SELECTED;
        arc.hold_slack = -40;
    }
    spar->gather_affected_arcs(false);
    routing().nodes[root].value = kept;

    EXPECT_EQ(spar->get_arc_info(below[0])->failing_iterm, nullptr) << "a seed is skipped below its own root";
    EXPECT_EQ(spar->get_arc_info(below[1])->failing_iterm, nullptr) << "a sink that already has a record is skipped";
    for (size_t s = 2; s < below.size(); ++s) {
        const ARC_INFO* moved = spar->get_arc_info(below[s]);
        ASSERT_NE(moved, nullptr) << s;
        EXPECT_EQ(moved->failing_iterm, below[0]) << s << ": the first seed that reached it";
        EXPECT_EQ(moved->selected, ARC_INFO::SELECTED) << s << ": in the re-route forest";
    }
}

}  // namespace
