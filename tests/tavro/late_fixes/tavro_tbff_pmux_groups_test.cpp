// Pulse-mux groups: the walk up a clock route, the grouping of zipi registers, routing top-level
// blocks and their skip rules, and the consistency checks.
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "frame/tavro_format.h"
#include "late_fixes/tavro_tbff_texts.h"
#include "tavro_tbff_pulse_fixture.h"
#include "project/project_netlist_builder.h"
#include "test_support.h"

#include <algorithm>

namespace {

using MEMBERS = std::vector<std::pair<std::string, int32_t>>;

// Each test opens a run, hand-routes registers with zipi, builds a probe and calls one grouping
// step on it. Tests that loop over cases end each pass with TearDown so the next open_run starts
// afresh. The element helpers read the current device, so they are called only after open_run.
class TavroTbffPmuxGroups : public TAVRO_TBFF_PULSE_FIXTURE {
protected:
    // A routing element with exactly one fan-in (`single`) or with several, neither a pmux nor a
    // LAB routing element.
    static uint32_t element_with_fanins(bool single) {
        const DYGR_ROUTE_INFO* info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
        for (DEV_ELEMENT_ENUM kind : {DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_DSP_CHAIN_IN}) {
            for (DEV_GID gid : DYGR_ROUTE_INFO::gids(info, kind)) {
                int fanins = 0;
                for (auto it = info->begin_fanin_gids(gid); it != info->end_fanin_gids(gid); ++it) ++fanins;
                // Takes the first match in the order of the kinds above and turns its global id
                // into a routing-graph node, the form that clock routes are written in.
                if (single ? fanins == 1 : fanins > 1) return dygr_node_of_gid(gid);
            }
        }
        // ADD_FAILURE does not stop the test: it goes on with node 0, so later mismatches may only
        // follow from this one.
        ADD_FAILURE() << "no element with " << (single ? "one fan-in" : "several fan-ins");
        return 0;
    }
    static uint32_t leim(int index) { return element(DEV_ELEMENT_LAB_RE, 1, 1, index); }
};

// A route lists its elements from the clock source down to the register, while the walk starts at
// the clock input and so meets the last entry first. For {pmux, leim(5), single} it passes the
// single fan-in element and the LAB element and ends at index 0 with kind 0; for {leim(3),
// several} it stops at the LAB element with kind 1.
TEST_F(TavroTbffPmuxGroups, TheWalkUpTheClockRouteFindsThePulseMux) {
    open_run();
    const uint32_t single = element_with_fanins(true), several = element_with_fanins(false);
    const struct {
        const char* name;
        std::vector<uint32_t> route;
        int32_t kind;
        int found;  // index into the route; -1 none
    } cases[] = {
        {"pmux", {pmux(1, 1, 0)}, 0, 0},
        {"LAB routing above several fan-ins", {leim(3), several}, 1, 0},
        {"LAB routing above one fan-in is passed over", {pmux(1, 1, 1), leim(5), single}, 0, 0},
        {"LAB routing right above the register counts nothing below it", {pmux(1, 2, 0), leim(7)}, 0, 0},
        {"no pmux", {several}, -1, -1},
    };
    std::vector<CDB_ATOM_NODE*> regs;
    for (const auto& c : cases) regs.push_back(zipi(c.name, 0, c.route));
    TBFF_PULSE_PROBE probe(env());
    for (size_t i = 0; i < std::size(cases); ++i) {
        // No row expects kind 7, so a walk that finds a pmux but leaves the kind unwritten fails
        // the check below.
        int32_t kind = 7;
        DEV_GID gid = 0;
        const int32_t found = probe.find_pulse_mux(clock_term_node(regs[i]), kind, gid);
        // With no pmux there is no route entry to compare; the continue keeps the -1 from being
        // used as an index. The kind is left unchecked here.
        if (cases[i].found < 0) {
            EXPECT_EQ(found, -1) << cases[i].name;
            EXPECT_EQ(gid, DEV_ILLEGAL_GLOBAL_ID) << cases[i].name;
            continue;
        }
        const uint32_t expected = cases[i].route[size_t(cases[i].found)];
        // Three numberings meet here: the walk returns a node of the routing database, the route
        // holds routing-graph nodes and gid is the device's global id. Each is converted from the
        // same expected element.
        EXPECT_EQ(found, route_node_of(regs[i], expected)) << cases[i].name;
        EXPECT_EQ(kind, cases[i].kind) << cases[i].name;
        EXPECT_EQ(gid, dygr_gid_of_node(expected)) << cases[i].name;
    }
}

TEST_F(TavroTbffPmuxGroups, WithoutZipiRegistersNothingIsGrouped) {
    // The debug option has to be on before the run opens, since the last check reads the summary
    // line from the debug text, which is expected even for zero groups.
    reload_module_with({{"tavro_debug_tbff_optimization", "on"}});
    open_run();
    TBFF_PULSE_PROBE probe(env());
    probe.find_pmux_groups();
    EXPECT_TRUE(probe.m_pmux_groups.empty());
    EXPECT_TRUE(probe.m_pmux_to_pw.empty());
    EXPECT_TRUE(probe.m_fix_up_registers.empty());
    EXPECT_NE(debug_text().find("TBFF: found 0 pmux groups to set pulse width\n"), std::string::npos);
}

// Three kind-0 pmuxes of one block (the column block of x = 1 holds eight): merged under the first
// met, unless the block is skipped for using fewer pmuxes than it has.
TEST_F(TavroTbffPmuxGroups, ABlocksGroupsMergeUnderItsFirstPmux) {
    for (const bool skip_option : {false, true}) {
        if (skip_option) reload_module_with({{"tavro_tbff_skip_routing_top_level_block", "on"}});
        open_run();
        // The four registers use three distinct pmuxes, as b and b2 share one. Three is fewer than
        // the eight of the block, which is what makes the skip option leave it out.
        CDB_ATOM_NODE* a = zipi("a", 1, {pmux(1, 1, 0)});
        zipi("b", 1, {pmux(1, 1, 1)});
        zipi("b2", 1, {pmux(1, 1, 1)});
        zipi("c", 1, {pmux(1, 2, 0)});
        TBFF_PULSE_PROBE probe(env());
        probe.find_pmux_groups();
        const int32_t first = route_node_of(a, pmux(1, 1, 0));
        if (skip_option) {
            EXPECT_TRUE(probe.m_pmux_groups.empty());
        } else {
            EXPECT_EQ(probe.m_pmux_groups.size(), 1u);
            // Merging also rewrites the pmux id of each member: b, b2 and c carry the id of a's
            // pmux, not that of the pmux on their own route.
            EXPECT_EQ(probe.group(first), (MEMBERS{{"a", first}, {"b", first}, {"b2", first}, {"c", first}}));
            EXPECT_EQ(probe.m_pmux_to_pw.at(first), 1);
        }
        // A block skipped by the option is merely left out; its registers are not queued for a
        // fix-up, unlike those that share a block with an unmodifiable group.
        EXPECT_TRUE(probe.m_fix_up_registers.empty());
        // The framework calls TearDown once more after the test body, so it has to bear a repeated
        // call.
        TearDown();
    }
}

// Both LAB elements sit in tile (1, 1) and both registers are at level 2, yet the groups stay
// apart, each under its own element. Kind-0 groups of one block would have merged.
TEST_F(TavroTbffPmuxGroups, KindOneGroupsStayOneByOne) {
    open_run();
    const uint32_t several = element_with_fanins(false);
    CDB_ATOM_NODE* a = zipi("a", 2, {leim(3), several});
    CDB_ATOM_NODE* b = zipi("b", 2, {leim(9), several});
    TBFF_PULSE_PROBE probe(env());
    probe.find_pmux_groups();
    const int32_t pa = route_node_of(a, leim(3)), pb = route_node_of(b, leim(9));
    EXPECT_EQ(probe.m_pmux_groups.size(), 2u);
    EXPECT_EQ(probe.group(pa), (MEMBERS{{"a", pa}}));
    EXPECT_EQ(probe.group(pb), (MEMBERS{{"b", pb}}));
    EXPECT_EQ(probe.m_pmux_groups.at(pa).front().m_pmux_kind, 1);
}

// Two registers of one clock tree under the same LAB routing element: the one right below it is
// grouped under the pmux above (kind 0), the one below an element with several fan-ins under the
// LAB element itself (kind 1), whichever the grouping meets first.
TEST_F(TavroTbffPmuxGroups, RegistersUnderOneLabElementTakeTheKindOfTheirOwnRoute) {
    for (const bool kind_one_first : {false, true}) {
        open_run();
        const uint32_t several = element_with_fanins(false);
        // Both routes share the pmux and the LAB element; only the extra element at the end of the
        // second makes the LAB element count as the pulse mux.
        const std::vector<uint32_t> direct = {pmux(1, 3, 0), leim(11)}, below = {pmux(1, 3, 0), leim(11), several};
        CDB_ATOM_NODE* first = zipi("first", 1, kind_one_first ? below : direct);
        CDB_ATOM_NODE* second = zipi("second", 1, kind_one_first ? direct : below);
        const CDB_ATOM_NODE* kind_zero = kind_one_first ? second : first;
        const CDB_ATOM_NODE* kind_one = kind_one_first ? first : second;
        TBFF_PULSE_PROBE probe(env());
        probe.find_pmux_groups();
        // Each key is looked up on the route of the register expected under it.
        const int32_t p = route_node_of(kind_zero, pmux(1, 3, 0)), lab = route_node_of(kind_one, leim(11));
        // These are assertions because front() below needs a group with at least one member.
        ASSERT_EQ(probe.m_pmux_groups.size(), 2u) << kind_one_first;
        ASSERT_EQ(probe.m_pmux_groups.at(p).size(), 1u) << kind_one_first;
        ASSERT_EQ(probe.m_pmux_groups.at(lab).size(), 1u) << kind_one_first;
        EXPECT_EQ(probe.m_pmux_groups.at(p).front().m_atom, kind_zero) << kind_one_first;
        EXPECT_EQ(probe.m_pmux_groups.at(p).front().m_pmux_kind, 0) << kind_one_first;
        EXPECT_EQ(probe.m_pmux_groups.at(lab).front().m_atom, kind_one) << kind_one_first;
        EXPECT_EQ(probe.m_pmux_groups.at(lab).front().m_pmux_kind, 1) << kind_one_first;
        TearDown();
    }
}

// A modifiable and an unmodifiable register on one pmux, in either netlist order, and a modifiable
// pmux in the same block: the block is left out and its modifiable registers take the
// unmodifiable level. A partial recompile leaves out every block but still collects them.
TEST_F(TavroTbffPmuxGroups, AnUnmodifiableGroupFixesItsBlockUp) {
    const struct {
        bool unmodifiable_first;
        bool partial_recompile;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        const std::string label = std::string(c.unmodifiable_first ? "unmodifiable first" : "modifiable first") +
                                  (c.partial_recompile ? ", partial recompile" : "");
        open_run();
        // Creating the child and its register before or after m and n decides which register the
        // grouping may meet first on the shared pmux.
        CDB_ATOM_NETLIST* frozen = c.unmodifiable_first ? child_netlist() : nullptr;
        if (frozen) zipi("u", 2, {pmux(1, 1, 0)}, frozen);
        CDB_ATOM_NODE* m = zipi("m", 0, {pmux(1, 1, 0)});
        // n has a pmux to itself but in the same block as the shared one, so it shows that the
        // fix-up reaches the whole block, not just the pmux with the conflict.
        zipi("n", 0, {pmux(1, 2, 1)});
        if (!frozen) {
            frozen = child_netlist();
            zipi("u", 2, {pmux(1, 1, 0)}, frozen);
        }
        // Tile x = 2 belongs to another block, which has no unmodifiable register and so should
        // keep its group.
        CDB_ATOM_NODE* other = zipi("other", 1, {pmux(2, 1, 0)});
        frozen->set_modifiable(false);
        if (c.partial_recompile) {
            KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
            design->create_partition("root", nullptr, nullptr, new CDB_ATOM_NETLIST("root"))->set_partial_recompile(true);
        }
        TBFF_PULSE_PROBE probe(env());
        probe.find_pmux_groups();
        const int32_t shared = route_node_of(m, pmux(1, 1, 0)), other_pmux = route_node_of(other, pmux(2, 1, 0));
        MEMBERS fix_ups;
        for (const TBFF_REGISTER& reg : probe.m_fix_up_registers) fix_ups.emplace_back(reg.m_atom->get_instance_name(), reg.m_pmux_id);
        // The order of collection is not part of the check; sorting puts m at index 0 and n at
        // index 1.
        std::sort(fix_ups.begin(), fix_ups.end());
        ASSERT_EQ(fix_ups.size(), 2u) << label;
        EXPECT_EQ(fix_ups[0].first, "m") << label;
        EXPECT_EQ(fix_ups[1].first, "n") << label;
        // m is at level 0 and u at level 2 on this pmux; the unmodifiable level wins in both
        // orders instead of raising an inconsistency.
        EXPECT_EQ(probe.m_pmux_to_pw.at(shared), 2) << label;
        // The pmux id is taken from the collected register itself, so the check holds whichever
        // pmux of the block n is recorded under.
        EXPECT_EQ(probe.m_pmux_to_pw.at(fix_ups[1].second), 2) << label;
        EXPECT_FALSE(probe.m_pmux_groups.contains(shared)) << label;
        // Only the block of "other" can remain, giving one group; under a partial recompile that
        // block is left out too, giving none.
        EXPECT_EQ(probe.m_pmux_groups.size(), c.partial_recompile ? 0u : 1u) << label;
        if (!c.partial_recompile) {
            EXPECT_EQ(probe.group(other_pmux), (MEMBERS{{"other", other_pmux}})) << label;
        }
        TearDown();
    }
}

// Without the trait, unmodifiable levels are compared only by whether they lie below 2: 0 and 1
// agree, 1 and 2 do not. With the trait they must be equal. Modifiable registers on one pmux must
// match as well, and so must the unmodifiable pmuxes of a block, which the last row tests with y =
// 1 and y = 2.
TEST_F(TavroTbffPmuxGroups, InconsistentLevelsAreInternalErrors) {
    struct REG {
        int level;
        bool unmodifiable;
        int pmux_y;  // pmux (1, y, 0)
    };
    const struct {
        const char* name;
        bool trait;
        std::vector<REG> regs;
        const char* error;  // null: consistent
    } cases[] = {
        {"unmodifiable 0 and 1 without the trait", false, {{0, true, 1}, {1, true, 1}}, nullptr},
        {"unmodifiable 1 and 2 without the trait", false, {{1, true, 1}, {2, true, 1}},
         "insert.first.value() < TDC_PULSE_WIDTH_2 == existing_pulse < TDC_PULSE_WIDTH_2"},
        {"unmodifiable 0 and 1 with the trait", true, {{0, true, 1}, {1, true, 1}}, "insert.first.value() == existing_pulse"},
        {"level 3", true, {{3, false, 1}}, "existing_pulse <= TDC_PULSE_WIDTH_ENUM::TDC_PULSE_WIDTH_2"},
        {"modifiable 0 and 2 on one pmux", true, {{0, false, 1}, {2, false, 1}}, "existing_pulse == insert.first.value()"},
        {"unmodifiable pmuxes of one block at 1 and 2", true, {{1, true, 1}, {2, true, 2}},
         "unmodifiable_pw == unmodifiable_found.value()"},
    };
    for (const auto& c : cases) {
        open_run();
        CDB_ATOM_NETLIST* frozen = child_netlist();
        int n = 0;
        for (const REG& r : c.regs) zipi("r" + std::to_string(n++), r.level, {pmux(1, r.pmux_y, 0)}, r.unmodifiable ? frozen : nullptr);
        frozen->set_modifiable(false);
        TBFF_PULSE_PROBE probe(env());
        // Set after construction and before the grouping, so the row decides the trait rather than
        // the device of the run.
        probe.m_has_pulse_width_0 = c.trait;
        if (c.error) {
            EXPECT_INTERNAL_ERROR(probe.find_pmux_groups(), c.error);
        } else {
            probe.find_pmux_groups();
            // The consistent row still yields no group, because its block holds unmodifiable
            // registers.
            EXPECT_TRUE(probe.m_pmux_groups.empty()) << c.name;
        }
        TearDown();
    }
}

// A register whose clock comes through no routing, or through no pmux, has no pulse to change:
// it stays out of the groups with a debug line, and the other registers group as usual.
TEST_F(TavroTbffPmuxGroups, RegistersWithoutAPmuxOnTheirClockStayOutOfTheGroups) {
    reload_module_with({{"tavro_debug_tbff_optimization", "on"}});
    open_run();
    CDB_ATOM_NODE* grouped = zipi("grouped", 0, {pmux(1, 1, 0)});
    // Built without the zipi helper, which would write a clock route; the setting is added by hand
    // so that the grouping still considers the register.
    CDB_ATOM_NODE* unrouted = PROJECT_NETLIST_BUILDER(&facade->netlist).reg("unrouted", out(clock), out(clock));
    unrouted->add_setting(CDB_SETTING_REGISTER_ZIPI);
    const CDB_ATOM_NODE* without_pmux = zipi("without_pmux", 0, {element_with_fanins(false)});
    TBFF_PULSE_PROBE probe(env());
    probe.find_pmux_groups();
    const int32_t p = route_node_of(grouped, pmux(1, 1, 0));
    EXPECT_EQ(probe.m_pmux_groups.size(), 1u);
    EXPECT_EQ(probe.group(p), (MEMBERS{{"grouped", p}}));
    EXPECT_TRUE(probe.m_fix_up_registers.empty());
    const std::string debug = debug_text();
    // The messages name registers by atom id, so the expected text is formatted from the same
    // templates with each register's own id.
    EXPECT_NE(debug.find(tavro_format(TBFF_TEXT::NO_CLOCK_ROUTING, int(unrouted->get_id())) + "\n"), std::string::npos);
    EXPECT_NE(debug.find(tavro_format(TBFF_TEXT::NO_PULSE_MUX, int(without_pmux->get_id())) + "\n"), std::string::npos);
}

}  // namespace
