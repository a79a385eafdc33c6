// Delay annotation: routed paths and their loads, estimates, and the local dangling-wire
// annotator and delay-estimation engine built on them.
#include "tsm_fixture.h"

#include "pti/pti_dem.h"
#include "pti/tsm_pti_dangling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

class TsmPti : public TSM_FIXTURE {
protected:
    void SetUp() override {
        TSM_FIXTURE::SetUp();
        r1 = reg("r1", nullptr);
        r2 = reg("r2", out(r1));
    }
    const TDB_EDGE* data_edge() { return tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D)); }
    CDB_ATOM_NODE *r1 = nullptr, *r2 = nullptr;
};

TEST_F(TsmPti, RoutedDelayIsTheSumOfTheWiresInEveryCorner) {
    const std::vector<uint32_t> wires = {wire(DEV_ELEMENT_WIRE_LONG, 0), wire(DEV_ELEMENT_WIRE_SHORT, 3)};
    route(out(r1), r2->get_input_term_by_type(DB_PORT_D), wires);
    analyse();
    for (const TDB_TIMING_MODEL& model : models()) {
        SCOPED_TRACE(model.get_debug_string());
        const TDB_4_DELAYS expected = wire_delays(model, wires);
        const TDB_4_DELAYS got = data_edge()->get_4_delays(corner(model));
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i], expected[i]);
        EXPECT_EQ(data_edge()->get_delay(TDB_MIN, TDB_RISE_OR_FALL, corner(model)), std::min(expected[2], expected[3]));
    }
}

// The routing's facts gathered for one pass serve the next while the routing stays; once the
// timing netlist changes they follow it: a sink added without routing takes the estimate the
// annotation without routing gives, and the routed sink keeps its wires.
TEST_F(TsmPti, AnnotationFollowsTheTimingNetlistWhileTheRoutingStays) {
    const std::vector<uint32_t> wires = {wire(DEV_ELEMENT_WIRE_LONG, 0), wire(DEV_ELEMENT_WIRE_SHORT, 3)};
    route(out(r1), r2->get_input_term_by_type(DB_PORT_D), wires);
    analyse();
    const CDB_ATOM_NODE* r3 = reg("r3", out(r1));
    analyse();
    const TDB_EDGE* unrouted = tdb().get_ic_edge_to_iterm(r3->get_input_term_by_type(DB_PORT_D));
    ASSERT_NE(unrouted, nullptr);
    for (const TDB_TIMING_MODEL& model : models()) {
        SCOPED_TRACE(model.get_debug_string());
        EXPECT_EQ(data_edge()->get_4_delays(corner(model)), wire_delays(model, wires));
        const TDB_4_DELAYS annotated = unrouted->get_4_delays(corner(model));
        pti_annotate_corner(tdb(), corner(model), nullptr);
        EXPECT_EQ(unrouted->get_4_delays(corner(model)), annotated);
    }
}

// Every edge's delays and every register's micro delays in every fixture corner.
struct ANNOTATED_DELAYS {
    std::vector<std::vector<TDB_4_DELAYS>> edges;
    std::vector<std::vector<std::array<int, TDB_MICRO_DELAY_KINDS>>> micro;
    bool operator==(const ANNOTATED_DELAYS&) const = default;
};

ANNOTATED_DELAYS annotated_delays(const TDB_NETLIST& netlist, const std::vector<const TDB_CORNER*>& corners) {
    ANNOTATED_DELAYS delays;
    for (const TDB_CORNER* corner : corners) {
        delays.edges.push_back(*netlist.edge_delay_table(corner));
        delays.micro.emplace_back();
        for (int32_t id : netlist.register_nodes()) {
            const auto* micro = netlist.get_micro_delays(id, corner);
            delays.micro.back().push_back(micro ? *micro : std::array<int, TDB_MICRO_DELAY_KINDS>{});
        }
    }
    return delays;
}

// An annotation asked again for inputs that did not change keeps the delays; each change of what
// it reads between two requests is annotated: the second request's delays are those a fresh
// annotation gives, moved by a change of an input and back to the annotation's after a write.
TEST_F(TsmPti, AnnotationAfterAChangeOfItsInputsIsNotSkipped) {
    // Two places at opposite ends of the die, and a wire to route on.
    const uint32_t near = wire(DEV_ELEMENT_WIRE_SHORT, 0), far = dygr_node_of_gid(DYGR_ROUTE_INFO::gids(route_info, DEV_ELEMENT_WIRE_SHORT).back());
    const uint32_t long_wire = wire(DEV_ELEMENT_WIRE_LONG, 2);
    struct CASE {
        const char* change;
        std::function<void()> make;
        bool moves_delays;  // false: the annotation's delays come back
    };
    const std::vector<CASE> cases = {
        {"delay-chain setting", [&] { cga_current_interface()->set_uint_data(r1, CGA_UINT_DELAY_CHAIN_SETTING, 3); }, true},
        {"placement", [&] { r1->set_location_index(int32_t(dygr_gid_of_node(far))); }, true},
        {"routing", [&] { route(out(r1), r2->get_input_term_by_type(DB_PORT_D), {long_wire}); }, true},
        {"delay written", [&] { tdb().set_4_delays(data_edge()->get_id(), {1, 1, 1, 1}, corner(models().front())); }, false},
    };
    r1->set_location_index(int32_t(dygr_gid_of_node(near)));
    r2->set_location_index(int32_t(dygr_gid_of_node(near)));
    analyse();
    std::vector<const TDB_CORNER*> corners;
    for (const TDB_TIMING_MODEL& model : models()) corners.push_back(corner(model));
    const ANNOTATED_DELAYS first = annotated_delays(tdb(), corners);
    pti_annotate_all_corners(tdb(), chip.get_routing());
    EXPECT_EQ(annotated_delays(tdb(), corners), first);

    for (const CASE& c : cases) {
        SCOPED_TRACE(c.change);
        const ANNOTATED_DELAYS before = annotated_delays(tdb(), corners);
        c.make();
        pti_annotate_all_corners(tdb(), chip.get_routing());
        const ANNOTATED_DELAYS annotated = annotated_delays(tdb(), corners);
        EXPECT_EQ(annotated != before, c.moves_delays);
        // A fresh annotation: every corner's record forgotten by a write first.
        for (const TDB_CORNER* corner : corners) tdb().set_4_delays(data_edge()->get_id(), {}, corner);
        pti_annotate_all_corners(tdb(), chip.get_routing());
        EXPECT_EQ(annotated, annotated_delays(tdb(), corners));
    }
}

// Preparing a corner for an analysis (its tables made ready, no delay written) leaves it
// annotated, so the next annotation keeps its delays; a delay written into a corner does not.
TEST_F(TsmPti, PreparingCornersKeepsTheirAnnotation) {
    route(out(r1), r2->get_input_term_by_type(DB_PORT_D), {wire(DEV_ELEMENT_WIRE_LONG, 0)});
    analyse();
    const auto annotated = [&] {
        std::vector<bool> flags;
        for (const TDB_TIMING_MODEL& model : models()) flags.push_back(pti_corner_is_annotated(tdb(), corner(model), chip.get_routing()));
        return flags;
    };
    const std::vector<bool> every(models().size(), true);
    EXPECT_EQ(annotated(), every);
    ASSERT_TRUE(sta_set_corners_for_analysis(models(), std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>(models().size(), STA_LONG_PATH)));
    tdb().prepare_corner_tables(corner(models().front()));
    EXPECT_EQ(annotated(), every);

    tdb().set_4_delays(data_edge()->get_id(), {1, 1, 1, 1}, corner(models().back()));
    std::vector<bool> written = every;
    written.back() = false;
    EXPECT_EQ(annotated(), written);
    pti_annotate_all_corners(tdb(), chip.get_routing());
    EXPECT_EQ(annotated(), every);
    EXPECT_EQ(data_edge()->get_4_delays(corner(models().back())), wire_delays(models().back(), {wire(DEV_ELEMENT_WIRE_LONG, 0)}));
}

// A register placed on routing splits the path: its data input carries the wires above it (its
// site included), a sink behind it only the wires below it.
TEST_F(TsmPti, ZipiRegisterSplitsTheRoutedDelay) {
    const uint32_t above = wire(DEV_ELEMENT_WIRE_LONG, 0), site = wire(DEV_ELEMENT_WIRE_SHORT, 1);
    const uint32_t below = wire(DEV_ELEMENT_WIRE_SHORT, 3);
    CDB_ATOM_NODE* zipi = reg("zipi", out(r1));
    zipi->add_setting(CDB_SETTING_REGISTER_ZIPI);
    zipi->set_location_index(int32_t(dygr_gid_of_node(site)));
    CDB_ATOM_NODE* behind = reg("behind", out(zipi));
    route(out(r1), zipi->get_input_term_by_type(DB_PORT_D), {above, site});
    route(out(zipi), behind->get_input_term_by_type(DB_PORT_D), {below});
    ASSERT_TRUE(CDB_RE_ROUTING_MODIFIER(chip.get_routing(), "tsm_test").merge_at_routing_register(zipi));
    analyse();
    struct CASE {
        const CDB_ATOM_NODE* sink;
        std::vector<uint32_t> wires;
    };
    for (const CASE& c : {CASE{zipi, {above, site}}, CASE{behind, {below}}}) {
        const TDB_EDGE* edge = tdb().get_ic_edge_to_iterm(c.sink->get_input_term_by_type(DB_PORT_D));
        ASSERT_NE(edge, nullptr) << c.sink->get_instance_name();
        for (const TDB_TIMING_MODEL& model : models()) {
            const TDB_4_DELAYS expected = wire_delays(model, c.wires);
            const TDB_4_DELAYS got = edge->get_4_delays(corner(model));
            for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i], expected[i]) << c.sink->get_instance_name() << " " << model.get_debug_string();
        }
    }
}

TEST_F(TsmPti, AnAttachedDanglingWireRaisesTheSinkDelay) {
    const uint32_t path_wire = wire(DEV_ELEMENT_WIRE_LONG, 0);
    route(out(r1), r2->get_input_term_by_type(DB_PORT_D), {path_wire});
    analyse();
    const TDB_TIMING_MODEL model = models().front();
    const int before = data_edge()->get_delay(TDB_MIN, TDB_RISE_OR_FALL, corner(model));

    // The annotator proposes free wires below the path wire, each adding a tenth of its delay.
    PTI_LOCAL_ROUTING_ANNOTATOR annotator(&chip, corner(model), nullptr);
    std::vector<PTI_DANGLING_RE_DELAY> candidates;
    annotator.find_dangling_routes_to_increase_iterm_delay(candidates, r2->get_input_term_by_type(DB_PORT_D), -1.0f);
    ASSERT_FALSE(candidates.empty());
    const PTI_DANGLING_RE_DELAY& first = candidates.front();
    EXPECT_EQ(tdb().get_re_hop_manager()->get_gid(first.parent_hop), dygr_gid_of_node(path_wire));
    EXPECT_EQ(first.depth, 1);
    for (size_t i = 1; i < candidates.size(); ++i) EXPECT_GE(candidates[i].min_delay_increase, candidates[i - 1].min_delay_increase);

    // A target stops the list once the minimum increase reaches it; an unrouted sink gets none.
    std::vector<PTI_DANGLING_RE_DELAY> enough;
    annotator.find_dangling_routes_to_increase_iterm_delay(enough, r2->get_input_term_by_type(DB_PORT_D), 1e-13f);
    EXPECT_EQ(enough.size(), 1u);
    std::vector<PTI_DANGLING_RE_DELAY> none;
    annotator.find_dangling_routes_to_increase_iterm_delay(none, r1->get_input_term_by_type(DB_PORT_CLK), -1.0f);
    EXPECT_TRUE(none.empty());

    CDB_RE_ROUTING_MODIFIER modifier(chip.get_routing(), "tsm_test");
    const CDB_RE_ROUTE_IDS& path_nodes = chip.get_routing()->wire_table.find(dygr_gid_of_node(path_wire))->value;
    modifier.append_child(path_nodes.front(), dygr_node_of_gid(first.child_gid));
    analyse();
    const int after = data_edge()->get_delay(TDB_MIN, TDB_RISE_OR_FALL, corner(model));
    EXPECT_GT(after, before);
    EXPECT_NEAR(after - before, first.min_delay_increase * 1e12, 1.0);

}

// A clock pmux drives wires of its tile, but as a buffered clock element it takes no load: the
// annotator proposes nothing below it.
TEST_F(TsmPti, NoDanglingWireHangsOffTheClockNetwork) {
    // The first pmux that drives a wire: a LAB's (a pad's clock lane drives only its registers).
    const auto drives_wire = [&](DEV_GID pmux_gid) {
        for (auto it = route_info->begin_fanout_gids(pmux_gid); it != route_info->end_fanout_gids(pmux_gid); ++it) {
            const DEV_ELEMENT_ENUM kind = route_info->get_dev_element_from_gid(*it | DEV_GID_ROUTING_BIT);
            if (kind == DEV_ELEMENT_WIRE_SHORT || kind == DEV_ELEMENT_WIRE_LONG || kind == DEV_ELEMENT_LAB_RE) return true;
        }
        return false;
    };
    const std::vector<DEV_GID> pmuxes = DYGR_ROUTE_INFO::gids(route_info, DEV_ELEMENT_PMUX);
    const auto lab_pmux = std::find_if(pmuxes.begin(), pmuxes.end(), drives_wire);
    ASSERT_NE(lab_pmux, pmuxes.end());
    const uint32_t pmux = dygr_node_of_gid(*lab_pmux);
    route(out(r1), r2->get_input_term_by_type(DB_PORT_D), {pmux});
    analyse();
    PTI_LOCAL_ROUTING_ANNOTATOR annotator(&chip, corner(models().front()), nullptr);
    std::vector<PTI_DANGLING_RE_DELAY> candidates;
    annotator.find_dangling_routes_to_increase_iterm_delay(candidates, r2->get_input_term_by_type(DB_PORT_D), -1.0f);
    EXPECT_TRUE(candidates.empty());
}

// A wire with several branches: each sink's path wire carries the load of the branches that are
// not on its path (a terminal weighs one, a branch its wires to three deep). The annotation of
// the whole netlist gives each sink what a query of that one connection gives.
TEST_F(TsmPti, BranchesOffAPathWireLoadItForTheOtherSinks) {
    CDB_ATOM_NODE* near = reg("near", out(r1));
    CDB_ATOM_NODE* deep = reg("deep", out(r1));
    const uint32_t trunk = wire(DEV_ELEMENT_WIRE_LONG, 0);
    const std::vector<uint32_t> deep_wires = {wire(DEV_ELEMENT_WIRE_SHORT, 0), wire(DEV_ELEMENT_WIRE_SHORT, 1),
                                              wire(DEV_ELEMENT_WIRE_SHORT, 2), wire(DEV_ELEMENT_WIRE_SHORT, 3)};
    {
        CDB_RE_ROUTING_MODIFIER modifier(chip.get_routing(), "tsm_test");
        const int32_t trunk_node = modifier.append_child(modifier.insert_source(out(r1)), trunk);
        modifier.insert_sink(trunk_node, near->get_input_term_by_type(DB_PORT_D));
        const int32_t short_branch = modifier.append_child(trunk_node, wire(DEV_ELEMENT_WIRE_SHORT, 4));
        modifier.insert_sink(short_branch, r2->get_input_term_by_type(DB_PORT_D));
        int32_t parent = trunk_node;
        for (uint32_t w : deep_wires) parent = modifier.append_child(parent, w);
        modifier.insert_sink(parent, deep->get_input_term_by_type(DB_PORT_D));
    }
    analyse();
    for (const TDB_TIMING_MODEL& model : models()) {
        SCOPED_TRACE(model.get_debug_string());
        // `near` hangs on the trunk itself: the trunk carries a one-wire branch (1) and a
        // four-wire branch counted three deep (3).
        TDB_4_DELAYS expected = wire_delays(model, {trunk});
        for (size_t i = 0; i < 4; ++i) expected[i] += int32_t(std::lround(float(expected[i]) * (PTI_LOAD_SHARE * 4.0f)));
        const CDB_ATOM_ITERM* near_input = near->get_input_term_by_type(DB_PORT_D);
        EXPECT_EQ(tdb().get_ic_edge_to_iterm(near_input)->get_4_delays(corner(model)), expected);
        for (const CDB_ATOM_NODE* sink : {near, r2, deep}) {
            const CDB_ATOM_ITERM* input = sink->get_input_term_by_type(DB_PORT_D);
            EXPECT_EQ(tdb().get_ic_edge_to_iterm(input)->get_4_delays(corner(model)),
                      PTI_CORNER_DELAYS(model).interconnect_delay(chip.get_routing(), input))
                << sink->get_instance_name();
        }
    }
}

// A sink in a ring of links that no root leads to (written straight into the node records, the
// way a caller holding the records could): it has no routed delay to read and takes the estimate,
// the same on every annotation.
TEST_F(TsmPti, ASinkNoRootReachesTakesTheEstimate) {
    CDB_ATOM_ITERM* input = r2->get_input_term_by_type(DB_PORT_D);
    route(out(r1), input, {wire(DEV_ELEMENT_WIRE_LONG, 0), wire(DEV_ELEMENT_WIRE_SHORT, 1)});
    std::vector<CDB_RE_NODE>& nodes = chip.get_routing()->nodes;
    const int32_t sink = chip.get_routing()->get_first_iterm_route_id(input);
    const int32_t top_wire = nodes[size_t(nodes[size_t(sink)].parent)].parent;
    const int32_t root = nodes[size_t(top_wire)].parent;
    ASSERT_EQ(nodes[size_t(root)].parent, CDB_RE_NONE);
    nodes[size_t(root)].first_child = nodes[size_t(root)].last_child = CDB_RE_NONE;
    nodes[size_t(top_wire)].parent = sink;
    nodes[size_t(sink)].first_child = nodes[size_t(sink)].last_child = top_wire;
    for (int pass = 0; pass < 2; ++pass) {
        analyse();
        const TDB_EDGE* edge = tdb().get_ic_edge_to_iterm(input);
        ASSERT_NE(edge, nullptr);
        for (const TDB_TIMING_MODEL& model : models())
            EXPECT_EQ(edge->get_4_delays(corner(model)), PTI_CORNER_DELAYS(model).unrouted_delay(input))
                << model.get_debug_string() << " pass " << pass;
    }
}

// The load term belongs to routing wires: three sinks hang off one element, and the path to each
// carries the other two as load on a wire but not on an element of the buffered clock network.
TEST_F(TsmPti, OnlyRoutingWiresTakeTheLoadOfTheirBranches) {
    struct CASE {
        DEV_ELEMENT_ENUM kind;
        int load;  // branches the path's element is loaded with
    };
    const CASE cases[] = {{DEV_ELEMENT_WIRE_LONG, 2}, {DEV_ELEMENT_LAB_RE, 2}, {DEV_ELEMENT_GCLK, 0},
                          {DEV_ELEMENT_SPINE, 0},     {DEV_ELEMENT_PMUX, 0}};
    std::vector<const CDB_ATOM_ITERM*> paths;  // per case, the input of its first sink
    for (const CASE& c : cases) {
        const std::string name = std::to_string(c.kind);
        CDB_ATOM_NODE* driver = reg("driver_" + name, nullptr);
        std::vector<CDB_ATOM_ITERM*> inputs;
        for (const char* sink : {"a_", "b_", "c_"}) inputs.push_back(reg(sink + name, out(driver))->get_input_term_by_type(DB_PORT_D));
        CDB_RE_ROUTING_MODIFIER modifier(chip.get_routing(), "tsm_test");
        const int32_t node = modifier.append_child(modifier.insert_source(out(driver)), wire(c.kind, 0));
        for (CDB_ATOM_ITERM* input : inputs) modifier.insert_sink(node, input);
        paths.push_back(inputs.front());
    }
    analyse();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].kind);
        for (const TDB_TIMING_MODEL& model : models()) {
            TDB_4_DELAYS expected = wire_delays(model, {wire(cases[i].kind, 0)});
            for (int32_t& d : expected) d += int32_t(std::lround(float(d) * (PTI_LOAD_SHARE * float(cases[i].load))));
            EXPECT_EQ(tdb().get_ic_edge_to_iterm(paths[i])->get_4_delays(corner(model)), expected) << model.get_debug_string();
        }
    }
}

TEST_F(TsmPti, UnroutedConnectionsUseTheEstimateOfTheEngine) {
    analyse();
    const TDB_TIMING_MODEL slow = models().front();
    EXPECT_EQ(data_edge()->get_4_delays(corner(slow)), PTI_CORNER_DELAYS(slow).estimated_delay_for_distance(2));

    struct CALLBACKS : PTI_DEM::CONNECTION_CALLBACKS {
        bool get_coordinates(int16_t* sx, int16_t* sy, int16_t* dx, int16_t* dy) const override {
            *sx = 1, *sy = 1, *dx = 4, *dy = 3;
            return true;
        }
    } callbacks;
    PTI_DEM::DELAY_RESULT result;
    ASSERT_TRUE(PTI_DEM::get_instance(nullptr, 0)->estimate_connection_delay(result, nullptr, callbacks, -1));
    const TDB_4_DELAYS five_tiles = PTI_CORNER_DELAYS(slow).estimated_delay_for_distance(5);
    EXPECT_FLOAT_EQ(result.slow, float(std::max(five_tiles[0], five_tiles[1])) * 1e-12f);
    EXPECT_LT(result.fast, result.slow);
    // Callbacks that give no coordinates give no estimate.
    EXPECT_FALSE(PTI_DEM::get_instance(nullptr, 0)->estimate_connection_delay(result, nullptr, PTI_DEM::CONNECTION_CALLBACKS(), -1));
}

}  // namespace
