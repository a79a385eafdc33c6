// On a small hand-routed design: which timing edges are candidate connections, the criticality
// of a slack ratio, the required times per clock domain, and the substitution of external slacks
// with its three fallbacks.
#include "hold_repair/tavro_ir_utils_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "setup_repair/tavro_irtt_external.h"
#include "test_support.h"

#include <functional>
#include <sstream>

namespace {

// Builds registers, cells and pins that hang on one source and are routed by hand. The tests route
// first, then analyse, and then take the refreshed utils, since timing edges and slacks come from
// the analysed state.
class TavroIrttCandidates : public TAVRO_IR_SOURCE_FIXTURE {
protected:
    uint32_t short_wire(size_t n) const { return wire(DEV_ELEMENT_WIRE_SHORT, n); }
    // A register's data input fed by the source through the wires (none: right below it).
    CDB_ATOM_ITERM* routed_register_input(const std::string& name, const std::vector<uint32_t>& wires) {
        // Creating the register already connects its data input to the source in the netlist. The
        // route is a separate step, so a test can leave it out to get an unrouted sink.
        CDB_ATOM_ITERM* sink = reg(name, out(source))->get_input_term_by_type(DB_PORT_D);
        route(out(source), sink, wires);
        return sink;
    }
    static TDB_EDGE* edge_to(const CDB_ATOM_ITERM* iterm) { return tdb().get_ic_edge_to_iterm(iterm); }
    static bool printed(const std::string& text) { return debug_text().find(text) != std::string::npos; }
};

// Sets up one sink that meets all the conditions and others that each miss one, so a rejected case
// points to a single condition.
TEST_F(TavroIrttCandidates, CandidateTests) {
    CDB_ATOM_ITERM* routed = routed_register_input("routed", {short_wire(0)});
    CDB_ATOM_ITERM* unrouted = reg("unrouted", out(source))->get_input_term_by_type(DB_PORT_D);
    // An output pin serves as the sink that has routing but may not be re-routed.
    CDB_ATOM_ITERM* pin = *b.output_pin("pin", 0, out(source))->iterms().begin();
    route(out(source), pin, {short_wire(1)});
    // The cell drives nothing, so no setup relation reaches its input and the slack stays at
    // INT_MAX, although the input is routed.
    CDB_ATOM_ITERM* unconstrained = lut("dangling", {out(source)})->get_input_term_by_type(DB_PORT_DATAA);
    route(out(source), unconstrained, {short_wire(2)});
    CDB_ATOM_ITERM* doomed = routed_register_input("doomed", {short_wire(3)});
    analyse();
    const TAVRO_IR_UTILS utils = refreshed_utils();
    // Confirms that the sinks really have the properties their cases rely on. Otherwise a
    // rejection could come from another condition than the one named.
    ASSERT_TRUE(utils.has_iterm_routing(pin));
    ASSERT_FALSE(utils.is_iterm_reroutable(pin));
    ASSERT_EQ(utils.init_arc_timing(edge_to(unconstrained), {}).setup_slack, INT_MAX);

    const auto cell_edge = [] {
        // Slots without an edge are skipped before the edge is asked for its kind.
        for (int32_t id = 0; id < tdb().get_edge_count(); ++id)
            if (tdb().get_edge(id) && tdb().get_edge(id)->is_cell_edge()) return id;
        return -1;
    };
    struct CASE {
        const char* name;
        std::function<int32_t()> edge_index;  // may change the netlist: the last cases do
        bool candidate;
    };
    const CASE cases[] = {
        {"routed, re-routable, constrained", [&] { return edge_to(routed)->get_id(); }, true},
        {"cell edge", cell_edge, false},
        {"unrouted iterm", [&] { return edge_to(unrouted)->get_id(); }, false},
        {"routed iterm that may not be re-routed", [&] { return edge_to(pin)->get_id(); }, false},
        {"no setup relation (INT_MAX)", [&] { return edge_to(unconstrained)->get_id(); }, false},
        {"index past the edge count", [] { return tdb().get_edge_count(); }, false},
        {"negative index", [] { return -1; }, false},
        {"interconnect edge without iterm",
         [&] {
             // Borrows the end nodes of a good edge and passes no iterm, so the missing iterm is
             // what sets the new edge apart.
             const TDB_EDGE* model = edge_to(routed);
             return tdb().add_edge(TDB_EDGE_KIND_DATA, model->get_src_node()->get_id(),
                                   model->get_dst_node()->get_id(), nullptr);
         },
         false},
        {"deleted slot",
         [&] {
             // The id is read before the deletion, because the edge must not be used afterwards.
             const int32_t id = edge_to(doomed)->get_id();
             tdb().delete_edge(id);
             return id;
         },
         false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Called once per case and at its turn. The last two cases add and delete an edge, so a
        // second call would change the netlist again, and calling them early would disturb the
        // cases before them.
        const int32_t index = c.edge_index();
        const std::optional<IRTT_CANDIDATE> candidate = irtt_find_candidate(tdb(), utils, index);
        ASSERT_EQ(candidate.has_value(), c.candidate);
        if (!candidate) continue;
        EXPECT_EQ(candidate->edge, tdb().get_edge(index));
        EXPECT_EQ(candidate->iterm, routed);
        EXPECT_EQ(candidate->arc.setup_slack, utils.init_arc_timing(candidate->edge, {}).setup_slack);
    }
    // The last test on the arc record's setup slack.
    const std::pair<int32_t, bool> slacks[] = {
        {INT_MAX, false}, {-INT_MAX, false}, {-INT_MAX + 1, true}, {0, true}, {-5, true}, {INT_MAX - 1, true}};
    // Both extremes are excluded and their direct neighbours are accepted, so the valid range runs
    // from -INT_MAX + 1 to INT_MAX - 1. Zero and negative slacks are valid.
    for (const auto& [slack, valid] : slacks) EXPECT_EQ(irtt_has_valid_setup_slack(slack), valid) << slack;
}

// The expected values are 0.989 minus the ratio, with a floor of 0.011. A ratio of 0.5 gives
// 0.489, while 0.99 would give -0.001 and is raised to 0.011. There is no cap at one: -0.25 gives
// 1.239.
TEST(TavroIrttCriticality, OfSlackRatios) {
    const std::pair<float, float> cases[] = {
        {0.5f, 0.489f}, {0.99f, 0.011f}, {1.0f, 0.011f}, {0.0f, 0.989f}, {-0.25f, 1.239f}};
    for (const auto& [ratio, criticality] : cases) EXPECT_FLOAT_EQ(irtt_criticality(ratio), criticality) << ratio;
}

TEST_F(TavroIrttCandidates, RequiredTimesPerDomain) {
    CDB_ATOM_ITERM* near = routed_register_input("near", {short_wire(0)});
    // Three wires make this connection slower than the one with a single wire, so it holds the
    // worst slack of the domain.
    CDB_ATOM_ITERM* far = routed_register_input("far", {short_wire(1), short_wire(2), short_wire(3)});
    CDB_ATOM_ITERM* without_ratio = routed_register_input("without_ratio", {short_wire(4)});
    analyse();
    const TAVRO_IR_UTILS utils = refreshed_utils();
    // Ratios are set by hand after the analysis, so the inputs of the formula are known. The ratio
    // of zero takes its edge out of the result: no line is printed for it.
    edge_to(near)->set_slack_ratio(0.5f);
    edge_to(far)->set_slack_ratio(0.25f);
    edge_to(without_ratio)->set_slack_ratio(0.0f);

    // The slowest connection holds the domain's worst slack: s = W gives W - 1.
    const ARC_INFO near_arc = utils.init_arc_timing(edge_to(near), {});
    const ARC_INFO far_arc = utils.init_arc_timing(edge_to(far), {});
    const int32_t worst = utils.get_setup_ws_for_domain(far_arc.clock_domain());
    ASSERT_EQ(far_arc.setup_slack, worst);
    // Strictly above, so that the difference dividing the ratio below is not zero.
    ASSERT_GT(near_arc.setup_slack, worst);
    // With slack s, worst slack W and ratio r this is (s - W) / r - 1 + W; for s = -100, W = -300
    // and r = 0.5 it is 400 - 1 - 300 = 99. The steps stay in this form and in float because the
    // value is compared exactly at the end.
    const float near_required = 1.0f / (0.5f / float(near_arc.setup_slack - worst)) - 1.0f + float(worst);
    // Here s - W is zero, so the ratio over zero is infinity and its reciprocal is zero, which
    // leaves W - 1.
    const float far_required = float(worst) - 1.0f;

    std::ostringstream out;
    const IRTT_REQUIRED_TIMES required = irtt_required_times(tdb(), utils, out);
    std::ostringstream expected;
    const CLOCK_DOMAIN d = far_arc.clock_domain();
    // One line per qualifying edge, in edge order; the domain keeps the last one's value.
    const bool near_first = edge_to(near)->get_id() < edge_to(far)->get_id();
    for (const float time : near_first ? std::vector{near_required, far_required} : std::vector{far_required, near_required})
        expected << "required_time_per_domain[" << d.first << ", " << d.second << "] = " << time << '\n';
    EXPECT_EQ(out.str(), expected.str());
    ASSERT_EQ(required.size(), 1u);
    // Both edges share one domain and the later one overwrites the value, so the edge with the
    // higher id decides.
    EXPECT_EQ(required.find(d)->value, near_first ? far_required : near_required);
}

TEST_F(TavroIrttCandidates, ExternalSlackOrOneOfThreeFallbacks) {
    // Without a wire this connection has no virtual route id to look up, which leads to the first
    // fallback even though both table rows are present.
    CDB_ATOM_ITERM* direct = routed_register_input("direct", {});
    CDB_ATOM_ITERM* wired = routed_register_input("wired", {short_wire(0)});
    analyse();
    const TAVRO_IR_UTILS utils = refreshed_utils();
    edge_to(wired)->set_slack_ratio(0.4f);
    const auto candidate = [&](CDB_ATOM_ITERM* iterm) {
        return IRTT_CANDIDATE{edge_to(iterm), utils.init_arc_timing(edge_to(iterm), {}), iterm};
    };
    const IRTT_CANDIDATE wired_candidate = candidate(wired);
    const CLOCK_DOMAIN domain = wired_candidate.arc.clock_domain();
    const uint32_t tlp = uint32_t(utils.get_iterm_virtual_route_id(wired));
    const std::string wired_text = TAVRO_IR_UTILS::iterm_to_string(wired);

    IRTT_TLP_SLACK_TABLE tlp_slacks;
    IRTT_CLOCK_DOMAIN_TABLE domains;
    IRTT_REQUIRED_TIMES required;
    // The domain has a required time in all cases, so a fallback is never due to a missing one.
    required.insert(domain, 1000.0f);
    struct CASE {
        const char* name;
        CDB_ATOM_ITERM* iterm;
        bool slack_row, domain_row;
        std::string message;  // "" when the external slack applies
    };
    const CASE cases[] = {
        {"sink right below its driver", direct, true, true,
         "find_reroute_arcs_and_cache_criticality(): Unable to find tlp_gid for iterm: " +
             TAVRO_IR_UTILS::iterm_to_string(direct) + " - falling back on non-psychic slack"},
        {"no slack row", wired, false, true,
         "find_reroute_arcs_and_cache_criticality(): No psyracad slack data for tlp_gid " + std::to_string(tlp) +
             ": " + wired_text + " - falling back on non-psychic slack"},
        {"no clock-domain row", wired, true, false,
         "find_reroute_arcs_and_cache_criticality(): No psyracad clock domain data for clock domain " +
             std::to_string(domain.first) + "-" + std::to_string(domain.second) + " (tlp_gid " +
             std::to_string(tlp) + "): " + wired_text + " - falling back on non-psychic slack"},
        {"both rows", wired, true, true, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The tables are emptied for each case because rows are added on condition; a row from an
        // earlier case would hide the fallback under test.
        tlp_slacks = {};
        domains = {};
        if (c.slack_row) tlp_slacks.insert(tlp, PSYRACAD_TLP_SLACK_ROW{.tlp_gid = tlp, .slack = -50});
        if (c.domain_row) domains[domain].wns = -200;
        // Cleared per case, since a fallback is checked by its message and success by the absence
        // of any message.
        msg_clear_debug_lines();
        IRTT_THREAD_DATA data;
        const bool applied =
            apply_psyracad_slack({tlp_slacks, domains, required, false}, utils, candidate(c.iterm), data);
        EXPECT_EQ(applied, c.message.empty());
        if (!applied) {
            EXPECT_TRUE(printed(c.message)) << debug_text();
            // A fallback must leave the thread data untouched, so that the caller can still enter
            // the connection with its own slack.
            EXPECT_TRUE(data.arc_info.empty() && data.criticalities.empty());
            continue;
        }
        EXPECT_EQ(debug_text(), "");
        // The external -50 replaces the analysed slack in all the places that hold it: the arc of
        // the iterm, the slack list of the domain and the arc list of the domain.
        EXPECT_EQ(data.arc_info[wired].setup_slack, -50);
        EXPECT_EQ(data.setup_slacks_per_domain[domain], std::vector<int>{-50});
        ASSERT_EQ(data.arcs_per_domain[domain].size(), 1u);
        EXPECT_EQ(data.arcs_per_domain[domain][0].arc.setup_slack, -50);
        // Taken from the function that calculates it, with the slack of -50, the domain's worst
        // slack of -200 and the required time of 1000. This test therefore checks that the value
        // is stored, in the list and per iterm, and not the formula.
        const float expected = irtt_external_criticality(-50, -200, 1000.0f).criticality;
        EXPECT_EQ(data.criticalities, std::vector<float>{expected});
        EXPECT_EQ(data.criticality_per_iterm[wired], expected);
    }
}

}  // namespace
