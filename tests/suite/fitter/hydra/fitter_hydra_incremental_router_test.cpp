// The incremental router: connections re-routed against the occupancy of the existing routing
// under per-segment budgets (detours for a minimum, reports for an unmeetable budget), registers
// placed on the path, autonomous rip-up through the filter and the callback, and commit.
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "fitter/hydra/fitter_hydra_cell_delay.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"
#include "fitter/route/fitter_route_segments.h"
#include "fitter_route_fixture.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace HYDRA;

// Each test builds its atoms in the netlist, connects them, and lets routers work on the routing
// that the chip entry holds. Checks read that same routing back after a commit.
class FitterIncrementalRouter : public ROUTE_DEVICE_FIXTURE {
protected:
    void SetUp() override {
        ROUTE_DEVICE_FIXTURE::SetUp();
        // The chip entry is given the netlist only after the base fixture has been set up.
        chip.set_atom_netlist(&netlist);
    }

    // A negative x leaves the atom without a location, and y and z are then ignored. The tests use
    // this for registers and clock buffers that get their site later or need none.
    CDB_ATOM_NODE* atom(CDB_ATOM_TYPE type, int x, int y, int z) {
        CDB_ATOM_NODE* created = CDB_ATOM_FACTORY::create_node(type, true);
        netlist.add_node(created);
        if (x >= 0) created->set_location_index(static_cast<int32_t>(device->place_info().get_location_gid(x, y, z)));
        return created;
    }
    CDB_ATOM_NODE* lut(int x, int y, int z) { return atom(CDB_ATOM_TYPE_LCELL_COMB, x, y, z); }
    CDB_ATOM_NODE* zipi() {
        CDB_ATOM_NODE* reg = atom(CDB_ATOM_TYPE_FF, -1, 0, 0);
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        return reg;
    }
    // Anything that is not a register is taken to drive from its combinational output, which also
    // covers the clock buffer used below.
    static CDB_ATOM_OTERM* out(const CDB_ATOM_NODE* a) { return a->is_ff() ? a->get_output_term_by_type(DB_OPORT_REGOUT) : a->get_output_term_by_type(DB_OPORT_COMBOUT); }
    // Only the register's data input or the cell's first input is chosen here; tests that need a
    // clock or second input fetch the term themselves.
    static CDB_ATOM_ITERM* in(const CDB_ATOM_NODE* a) { return a->is_ff() ? a->get_input_term_by_type(DB_PORT_D) : a->get_input_term_by_type(DB_PORT_DATAA); }
    // The sink comes first and the driver second, the reverse of route_plainly. The sink's input
    // term is returned because add_connection and the routing lookups are keyed by it.
    CDB_ATOM_ITERM* connect(CDB_ATOM_NODE* sink, CDB_ATOM_NODE* driver) {
        netlist.connect(in(sink), out(driver));
        return in(sink);
    }
    // Each call builds a fresh router on the shared routing, so connections added to one router
    // are unknown to the next, while committed routing is seen by both.
    INCREMENTAL_ROUTER router(TERMINAL_FILTER filter = {}) { return INCREMENTAL_ROUTER(&routing, &device->graph(), "test", {}, std::move(filter)); }

    // Routes and commits one unbudgeted connection.
    void route_plainly(CDB_ATOM_NODE* driver, CDB_ATOM_ITERM* sink) {
        INCREMENTAL_ROUTER r = router();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with the sink unrouted and its later checks fail too.
        ASSERT_TRUE(r.add_connection(out(driver), sink));
        const IR_RESULT result = r.route_all_new_connections({});
        ASSERT_TRUE(result.routing_succeeded());
        ASSERT_TRUE(r.commit(result, &routing));
    }

    // The routing is consistent, each element sits in one segment only, and every sink's path in
    // the routing follows the graph from its source's element.
    void expect_legal_routing() {
        ASSERT_TRUE(routing.is_consistent()) << routing.consistency_problem();
        // Counts how often each element appears over all segments. An element held by two segments
        // reaches 2 and fails the last check.
        std::map<uint32_t, int> users;
        for (const ROUTE_SEGMENT& segment : read_route_segments(routing)) {
            for (const ROUTE_TREE_NODE& node : segment.elements) ++users[node.node];
            for (size_t s = 0; s < segment.sinks.size(); ++s) {
                std::vector<uint32_t> path;
                // Parents are indexes into the segment's own element list, and a negative one ends
                // the walk at the source. Inserting at the front turns the walk from the sink into
                // a path that starts at the source.
                for (int32_t at = segment.element_parent_of_sink[s]; at >= 0; at = segment.elements[size_t(at)].parent)
                    path.insert(path.begin(), segment.elements[size_t(at)].node);
                expect_connected(path);
            }
        }
        for (const auto& [node, count] : users) EXPECT_EQ(count, 1) << "element " << node << " shared between segments";
    }

    // The delay of the sink's routed path from its segment's source, as the routing holds it.
    ROUTE_DELAY routed_delay(const CDB_ATOM_ITERM* sink) {
        // Searches the segments for the sink and measures the elements between it and the
        // segment's source. For a sink behind a placed register, that covers the last segment and
        // not the whole connection.
        for (const ROUTE_SEGMENT& segment : read_route_segments(routing))
            for (size_t s = 0; s < segment.sinks.size(); ++s)
                if (segment.sinks[s] == sink) {
                    std::vector<uint32_t> path;
                    for (int32_t at = segment.element_parent_of_sink[s]; at >= 0; at = segment.elements[size_t(at)].parent)
                        path.push_back(segment.elements[size_t(at)].node);
                    return delay_of(path);
                }
        // This failure does not stop the test, so a default delay is returned for the caller to
        // carry on with.
        ADD_FAILURE() << "sink not routed";
        return {};
    }

    CDB_ATOM_NETLIST netlist{"top"};
    CDB_CHIP_DB_ENTRY chip{29};
    // A reference to the chip's own routing, so it must be declared after the chip. Assigning to
    // it replaces the contents of the chip's routing and does not rebind the name.
    CDB_RE_ROUTING& routing = *chip.get_routing();
};

TEST_F(FitterIncrementalRouter, NewConnectionIsRoutedAndCommitted) {
    CDB_ATOM_NODE* a = lut(1, 2, 0);
    CDB_ATOM_ITERM* sink = connect(lut(8, 6, 0), a);
    INCREMENTAL_ROUTER r = router();
    ASSERT_TRUE(r.add_connection(out(a), sink));
    const IR_RESULT result = r.route_all_new_connections({});
    ASSERT_TRUE(result.routing_succeeded());
    const CONNECTION_RESULT estimate = result.get_delay_estimate(out(a), sink);
    // The connection crosses no register, so it has one segment and therefore one delay.
    ASSERT_EQ(estimate.delays.size(), 1u);
    EXPECT_EQ(estimate.cell_delay, CELL_DELAYS().of(sink));
    EXPECT_GT(estimate.cell_delay.max, 0) << "a LUT input starts arcs through the LUT";
    EXPECT_TRUE(routing.term_table.empty()) << "nothing changes before commit";
    ASSERT_TRUE(r.commit(result, &routing));
    expect_legal_routing();
    const ROUTE_DELAY routed = routed_delay(sink);
    // The estimate was made before the commit, so equality with the delay measured on the
    // committed tree shows that the commit wrote the very path that was estimated.
    EXPECT_EQ((DELAY_BUDGET{routed.min, routed.max}), estimate.delays[0]);
    // A commit without a target routing is refused, even with a result that has just been
    // committed.
    EXPECT_FALSE(r.commit(result, nullptr));
    CDB_RE_ROUTING other;
    EXPECT_FALSE(r.commit(result, &other)) << "a result belongs to the routing it was routed on";
    // An empty result was not routed on this routing either, so it is refused as well.
    EXPECT_FALSE(router().commit(IR_RESULT(), &routing));
}

// A connection's cell delay: the annotator's delay of the arcs through the sink's cell from that
// input, in the reference corner the routes are measured in; inputs that start no data arc have
// none.
TEST_F(FitterIncrementalRouter, CellDelayIsThatOfTheArcsFromTheSinkInput) {
    CDB_ATOM_NODE* driver = lut(1, 2, 0);
    CDB_ATOM_NODE* cell = lut(3, 3, 0);
    CDB_ATOM_NODE* reg = atom(CDB_ATOM_TYPE_FF, -1, 0, 0);
    const TDB_4_DELAYS arc =
        PTI_CORNER_DELAYS(TDB_TIMING_MODEL(*dev_timing_model_info(DEV_TIMING_MODEL_SLOW_900MV_100C))).cell_arc_delay(cell);
    const CELL_DELAYS cell_delays;
    // The four arc delays fold into one range: the smaller of entries 2 and 3 is the minimum, the
    // larger of entries 0 and 1 the maximum. Arc delays of 50, 60, 30 and 40 would give 30 to 60.
    EXPECT_EQ(cell_delays.of(connect(cell, driver)), (DELAY_BUDGET{std::min(arc[2], arc[3]), std::max(arc[0], arc[1])}));
    // Without this, a model that returned zero for everything would pass the comparison above.
    EXPECT_GT(arc[0], 0);
    EXPECT_EQ(cell_delays.of(connect(reg, driver)), (DELAY_BUDGET{0, 0})) << "a register's data input";
    EXPECT_EQ(cell_delays.of(reg->get_input_term_by_type(DB_PORT_CLK)), (DELAY_BUDGET{0, 0})) << "a clock input";
}

TEST_F(FitterIncrementalRouter, ConnectionsTheNetlistDoesNotHoldAreRefused) {
    CDB_ATOM_NODE* a = lut(1, 2, 0);
    CDB_ATOM_NODE* b = lut(2, 2, 0);
    CDB_ATOM_ITERM* sink = connect(lut(8, 6, 0), a);
    CDB_ATOM_NODE* plain_reg = atom(CDB_ATOM_TYPE_FF, 3, 3, 1);
    CDB_ATOM_ITERM* behind_reg = connect(lut(7, 7, 0), plain_reg);
    connect(plain_reg, a);
    INCREMENTAL_ROUTER r = router();
    EXPECT_FALSE(r.add_connection(out(b), sink)) << "b does not drive the sink";
    // A connection needs at least one segment.
    EXPECT_FALSE(r.add_connection(out(a), {}, {}, 0, ~0u));
    // The netlist does hold this chain from a through plain_reg to the last cell, so the missing
    // zipi setting is what gets it refused.
    EXPECT_FALSE(r.add_connection(out(a), {{in(plain_reg)}, {behind_reg}}, {}, 0, ~0u)) << "only zipi registers are crossed";
    // The sink is driven by a directly, so a chain of four segments that all end at it matches
    // nothing in the netlist.
    EXPECT_FALSE(r.add_connection(out(a), {{sink}, {sink}, {sink}, {sink}}, {}, 0, ~0u));
    // The refused calls above named this same sink, and it can still be added, so a refusal leaves
    // nothing behind in the router.
    EXPECT_TRUE(r.add_connection(out(a), sink));
    EXPECT_FALSE(r.add_connection(out(a), sink)) << "a sink is added once";
}

TEST_F(FitterIncrementalRouter, BudgetsAreMetByDetoursOrReported) {
    CDB_ATOM_NODE* a = lut(2, 3, 0);
    CDB_ATOM_ITERM* sink = connect(lut(7, 5, 0), a);
    route_plainly(a, sink);
    // Measured once, before the cases, so the budgets below stay relative to the first plain route
    // and not to what an earlier case committed.
    const ROUTE_DELAY present = routed_delay(sink);
    struct CASE {
        const char* name;
        DELAY_BUDGET budget;
        bool met;
    };
    // If the present delay were 500 to 700, the cases would ask for at least 1100, for 1100 to
    // 2200, for at most 1, for 1600 to 800, and for at most 2200 with no minimum.
    const CASE cases[] = {
        {"minimum above the present delay", {present.min + 600, NO_DELAY_BOUND}, true},
        {"minimum with a maximum", {present.min + 600, present.max + 1500}, true},
        {"maximum nothing meets", {0, 1}, false},
        {"minimum above the maximum", {present.max + 900, present.max + 100}, false},
        // An unset minimum asks for none: no detour can reach 2147483647 ps.
        {"no minimum", {NO_DELAY_BOUND, present.max + 1500}, true},
    };
    for (const CASE& c : cases) {
        INCREMENTAL_ROUTER r = router();
        // The sink is already routed, first by the plain route and then by each case before, so
        // each round here re-routes an existing connection.
        ASSERT_TRUE(r.add_connection(out(a), {{sink}}, {c.budget}, 0.5f, ~0u));
        const IR_RESULT result = r.route_all_new_connections({});
        // A missed budget is not a routing failure: the connection is still routed and can be
        // committed, and the miss is reported separately.
        ASSERT_TRUE(result.routing_succeeded()) << c.name;
        const bool missed = !result.get_budget_missed_iterms().empty();
        EXPECT_EQ(missed, !c.met) << c.name;
        ASSERT_TRUE(r.commit(result, &routing)) << c.name;
        expect_legal_routing();
        const ROUTE_DELAY routed = routed_delay(sink);
        EXPECT_EQ(result.get_delay_estimate(out(a), sink).delays.at(0), (DELAY_BUDGET{routed.min, routed.max})) << c.name;
        if (c.met) {
            // The unset minimum has the same value as an unset maximum, so comparing the delay
            // with it would demand the impossible.
            if (c.budget.min != NO_DELAY_BOUND) EXPECT_GE(routed.min, c.budget.min) << c.name;
            EXPECT_LE(routed.max, c.budget.max) << c.name;
        }
        // One tree node for the sink means the new path replaced the old one; a path left behind
        // would show as a second node.
        EXPECT_EQ(routing.term_table.find(sink)->value.size(), 1u) << c.name << ": the old path is gone";
    }
}

TEST_F(FitterIncrementalRouter, ExistingNetsKeepTheirElements) {
    CDB_ATOM_NODE* a = lut(1, 4, 0);
    CDB_ATOM_NODE* b = lut(1, 5, 0);
    CDB_ATOM_ITERM* first = connect(lut(9, 4, 0), a);
    CDB_ATOM_ITERM* second = connect(lut(9, 5, 0), b);
    route_plainly(a, first);
    // A full copy, so the second commit cannot change what is compared against.
    const CDB_RE_ROUTING before = routing;
    route_plainly(b, second);
    expect_legal_routing();
    const ROUTE_SEGMENT* kept = nullptr;
    const std::vector<ROUTE_SEGMENT> was = read_route_segments(before), now = read_route_segments(routing);
    // The pointer refers into the vector read just above, which lives until the end of the test.
    // The segment is found by its source, because its position may differ once a second net is
    // routed.
    for (const ROUTE_SEGMENT& segment : now)
        if (segment.source == out(a)) kept = &segment;
    ASSERT_NE(kept, nullptr);
    // Only the net of a was routed when the copy was taken, so its segment is the first one there.
    ASSERT_EQ(kept->elements.size(), was.at(0).elements.size());
    for (size_t i = 0; i < kept->elements.size(); ++i) EXPECT_EQ(kept->elements[i].node, was[0].elements[i].node);
}

TEST_F(FitterIncrementalRouter, RegistersAreGivenSitesOnThePath) {
    CDB_ATOM_NODE* a = lut(1, 2, 0);
    CDB_ATOM_NODE* first = zipi();
    CDB_ATOM_NODE* second = zipi();
    connect(first, a);
    connect(second, first);
    CDB_ATOM_ITERM* sink = connect(lut(9, 8, 0), second);
    INCREMENTAL_ROUTER r = router();
    // Three segments run from a to the first register, on to the second, and on to the sink. Each
    // has its own budget, and each register's data input ends one segment.
    ASSERT_TRUE(r.add_connection(out(a), {{in(first)}, {in(second)}, {sink}}, {{0, 2000}, {0, 2000}, {0, 2000}}, 0.6f, ~0u));
    const IR_RESULT result = r.route_all_new_connections({});
    ASSERT_TRUE(result.routing_succeeded());
    const std::vector<int32_t> sites = result.get_zipi_placements(out(a), sink);
    // Two registers are crossed, so there are two sites, in the order the registers are passed.
    // They have to differ, since both registers would otherwise sit on one element.
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_NE(sites[0], sites[1]);
    for (int32_t site : sites) EXPECT_TRUE(device->is_zipi_site(dygr_node_of_gid(uint32_t(site))));
    EXPECT_EQ(result.get_delay_estimate(out(a), sink).delays.size(), 3u) << "one delay per segment";
    // The result only reports the sites; the test writes them to the registers before the commit,
    // and the loop below compares them with the committed tree.
    first->set_location_index(sites[0]);
    second->set_location_index(sites[1]);
    ASSERT_TRUE(r.commit(result, &routing));
    ASSERT_TRUE(routing.is_consistent()) << routing.consistency_problem();
    for (CDB_ATOM_NODE* reg : {first, second}) {
        // The register's data input is looked up in the term table, and its parent in the routing
        // tree is the last wire of the segment. That wire's gid must equal the register's
        // location.
        const int32_t data = routing.term_table.find(in(reg))->value.front();
        EXPECT_TRUE(routing.is_marked(data)) << "the register's output hangs below its data input";
        EXPECT_EQ(routing.node_wire_gid(routing.nodes[data].parent), uint32_t(reg->get_location_index())) << "its site ends the path";
    }
    // The final sink lies behind both registers, so finding it shows that the last segment was
    // committed too.
    EXPECT_GE(routing.iterm_node(sink), 0);
}

// A register on a routing element takes its clock at the pmux that clocks that element, reached
// from the clock buffer over the clock network.
TEST_F(FitterIncrementalRouter, ARegisterOnRoutingIsClockedAtThePmuxOfItsSite) {
    // Takes the lowest numbered site; the scan relies on the device having at least one.
    uint32_t site = 0;
    while (!device->is_zipi_site(site)) ++site;
    CDB_ATOM_NODE* reg = zipi();
    // Sites are numbered as graph nodes, while locations are stored as gids, so the number has to
    // be converted.
    reg->set_location_index(static_cast<int32_t>(dygr_gid_of_node(site)));
    CDB_ATOM_NODE* buffer = atom(CDB_ATOM_TYPE_CLKBUF, -1, 0, 0);
    // The loop does not stop at the first match, so the last clock buffer block listed becomes the
    // location.
    for (const DYGR_PLACE_BLOCK& block : device->place_info().get_place_blocks())
        if (block.get_element_enum() == DEV_ELEMENT_CLK_BUFFER) buffer->set_location_index(static_cast<int32_t>(block.get_gid()));
    CDB_ATOM_ITERM* clock = reg->get_input_term_by_type(DB_PORT_CLK);
    // The fixture's connect would pick the data input, so the clock term is connected directly.
    netlist.connect(clock, out(buffer));
    route_plainly(buffer, clock);
    expect_legal_routing();
    const int32_t leaf = routing.iterm_node(clock);
    ASSERT_GE(leaf, 0);
    // The clock term hangs in the tree below the wire that delivers it. That wire is turned back
    // into a graph node to check its type and its edge to the site.
    const uint32_t pmux = dygr_node_of_gid(routing.node_wire_gid(routing.nodes[leaf].parent));
    EXPECT_EQ(device->element(pmux).get_element_enum(), DEV_ELEMENT_PMUX);
    EXPECT_TRUE(has_edge(pmux, site));
}

// Existing routing the filter accepts is part of the negotiation: a round that finds it in the way
// of a new connection tears it up, asks the callback for its budgets and routes it again. When the
// rounds end before that settles, the existing routing is held as it was and the new connection is
// routed around it, tearing up what blocks it as without the negotiation's moves.
TEST_F(FitterIncrementalRouter, NegotiationMovesExistingRoutingOnlyWhenItSettles) {
    // The existing connection enters its cell's first input over a line of the tile; the new one
    // enters the cell's second input, whose other lines the existing net holds with wires that
    // lead nowhere, so the new one gets in only over the existing connection's line.
    CDB_ATOM_NODE* b = lut(2, 6, 0);
    // Both connections end in this one cell, one on each input, which makes them compete for the
    // same lines.
    CDB_ATOM_NODE* cell = lut(7, 4, 3);
    CDB_ATOM_ITERM* existing = connect(cell, b);
    CDB_ATOM_NODE* a = lut(2, 3, 0);
    CDB_ATOM_ITERM* sink = cell->get_input_term_by_type(DB_PORT_DATAB);
    netlist.connect(sink, out(a));
    route_plainly(b, existing);
    // The elements the existing connection uses, needed to tell its line apart from the lines that
    // are to be blocked.
    std::set<uint32_t> on_path;
    for (const ROUTE_SEGMENT& segment : read_route_segments(routing))
        for (const ROUTE_TREE_NODE& node : segment.elements) on_path.insert(node.node);
    {
        // The block ends the modifier's life before the routing is copied below.
        CDB_RE_ROUTING_MODIFIER modifier(&routing, "test");
        const int32_t root = routing.term_table.find(out(b))->value.front();
        const DYGR_ROUTE_ELEMENT& pin = device->element(dygr_node_of_gid(device->place_info().get_port_gid(
            device->place_info().get_location_gid(7, 4, 3), BLC_PORT_TYPE_INPUT, "datab")));
        std::set<uint32_t> held;
        bool shared_line = false;
        // Walks two levels back from the second input: the pin is fed by muxes, and the muxes are
        // fed by lines.
        for (uint32_t i = 0; i < pin.get_fanin_size(); ++i) {
            const DYGR_ROUTE_ELEMENT& mux = device->element(dygr_node_of_gid(pin.get_fanin(i)));
            for (uint32_t j = 0; j < mux.get_fanin_size(); ++j) {
                const uint32_t line = dygr_node_of_gid(mux.get_fanin(j));
                shared_line = shared_line || on_path.count(line);
                // A line may feed several muxes, so the set keeps it from being appended twice.
                // Lines on the existing path are skipped, as they are already in the tree.
                if (!on_path.count(line) && held.insert(line).second) modifier.append_child(root, line);
            }
        }
        ASSERT_TRUE(shared_line) << "the existing path passes a line into the second input";
    }
    const CDB_RE_ROUTING before = routing;
    const struct {
        const char* name;
        // A value of 0 does not forbid rounds: that case expects the negotiation to run until it
        // settles, while 1 ends it after a single round.
        int rounds;
        bool new_one_asked;  // a round tore up the new connection's own path
    } cases[] = {
        {"the rounds settle", 0, true},
        {"one round leaves the line shared", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same blocked routing; otherwise the second would begin with
        // the new connection already routed.
        routing = before;
        INCREMENTAL_ROUTER r = router([](CDB_ATOM_ITERM*) { return true; });
        ASSERT_TRUE(r.add_connection(out(a), {{sink}}, {{0, NO_DELAY_BOUND}}, 0.9f, ~0u));
        std::set<CDB_ATOM_ITERM*> asked;
        IR_PARAMS params;
        params.autonomous_ripup = true;
        params.max_iterations = c.rounds;
        // The entries are filled in place. Each connection here has a single segment, so each gets
        // one budget.
        params.budget_callback = [&](std::vector<HYDRA_ITERM_INFO>& infos) {
            for (HYDRA_ITERM_INFO& info : infos) {
                asked.insert(info.iterm);
                info.delay_budgets.push_back({0, NO_DELAY_BOUND});
                info.criticality = 0.2f;
            }
            return true;
        };
        const IR_RESULT result = r.route_all_new_connections(params);
        ASSERT_TRUE(result.routing_succeeded());
        EXPECT_TRUE(asked.count(existing)) << "the existing connection is budgeted before it is routed again";
        // The new connection is put to the callback only when a round tears up its own path, which
        // the case limited to one round never reaches.
        EXPECT_EQ(asked.count(sink) == 1, c.new_one_asked);
        // The existing net counts as torn up in both cases, whether the rounds moved it or it was
        // cleared away after they ended.
        EXPECT_TRUE(result.get_autonomously_ripped_up_nets().contains(net_id(out(b))));
        ASSERT_TRUE(r.commit(result, &routing));
        expect_legal_routing();
        EXPECT_GE(routing.iterm_node(existing), 0);
        EXPECT_GE(routing.iterm_node(sink), 0);
    }
}

TEST_F(FitterIncrementalRouter, AutonomousRipUpTearsUpOnlyWhatTheFilterAllows) {
    // An existing net holds every element that feeds the victim-to-be's cell input, so the new
    // connection gets through only by tearing that net up.
    CDB_ATOM_NODE* a = lut(2, 3, 0);
    CDB_ATOM_NODE* blocker = lut(2, 6, 0);
    // The two sinks share a tile but sit in different cells, at positions 3 and 0, so the plain
    // route need not touch the inputs of the cell at 0.
    CDB_ATOM_ITERM* blocked_sink = connect(lut(7, 4, 3), blocker);
    CDB_ATOM_ITERM* sink = connect(lut(7, 4, 0), a);
    route_plainly(blocker, blocked_sink);
    {
        CDB_RE_ROUTING_MODIFIER modifier(&routing, "test");
        const int32_t root = routing.term_table.find(out(blocker))->value.front();
        const DYGR_ROUTE_ELEMENT& pin = device->element(dygr_node_of_gid(device->place_info().get_port_gid(
            device->place_info().get_location_gid(7, 4, 0), BLC_PORT_TYPE_INPUT, "dataa")));
        // One level is enough here: with each element that feeds the pin hung below the blocker's
        // root, no free way into the input is left.
        for (uint32_t i = 0; i < pin.get_fanin_size(); ++i) modifier.append_child(root, dygr_node_of_gid(pin.get_fanin(i)));
    }
    struct CASE {
        const char* name;
        bool ripup;
        bool filter_allows;
        bool routed;
    };
    // The order matters. The first two cases fail and commit nothing, so the blocked routing is
    // still intact when the last case needs it.
    const CASE cases[] = {
        {"no rip-up", false, true, false},
        {"rip-up refused by the filter", true, false, false},
        {"rip-up", true, true, true},
    };
    for (const CASE& c : cases) {
        INCREMENTAL_ROUTER r = router([&](CDB_ATOM_ITERM*) { return c.filter_allows; });
        ASSERT_TRUE(r.add_connection(out(a), {{sink}}, {{0, NO_DELAY_BOUND}}, 0.5f, ~0u));
        // A list rather than a set, so the comparison below also catches a connection that is
        // asked about twice.
        std::vector<std::pair<CDB_ATOM_OTERM*, CDB_ATOM_ITERM*>> asked;
        IR_PARAMS params;
        params.autonomous_ripup = c.ripup;
        params.budget_callback = [&](std::vector<HYDRA_ITERM_INFO>& infos) {
            for (HYDRA_ITERM_INFO& info : infos) {
                asked.emplace_back(info.oterm, info.iterm);
                info.delay_budgets.push_back({0, NO_DELAY_BOUND});
                info.criticality = 0.2f;
            }
            return true;
        };
        const IR_RESULT result = r.route_all_new_connections(params);
        EXPECT_EQ(result.routing_succeeded(), c.routed) << c.name;
        if (!c.routed) {
            EXPECT_EQ(result.get_no_routed_conn(), (std::vector<std::pair<uint64_t, int>>{{net_id(out(a)), 0}})) << c.name;
            EXPECT_EQ(result.get_hydra_no_routed_iterms(), std::vector<const CDB_ATOM_ITERM*>{sink}) << c.name;
            // Nothing may be torn up in these cases, so there is nothing to ask budgets for.
            EXPECT_TRUE(asked.empty()) << c.name;
            // Skips the commit, which leaves the routing as it was for the next case.
            continue;
        }
        // The torn-up connection is asked about once. The new one already has its budget from
        // add_connection and does not appear.
        EXPECT_EQ(asked, (std::vector<std::pair<CDB_ATOM_OTERM*, CDB_ATOM_ITERM*>>{{out(blocker), blocked_sink}})) << c.name;
        EXPECT_TRUE(result.get_autonomously_ripped_up_nets().contains(net_id(out(blocker)))) << c.name;
        // The result keeps the routing that was removed, besides naming the nets it came from.
        ASSERT_NE(result.get_routing_ripped_up_by_hydra(), nullptr);
        ASSERT_TRUE(r.commit(result, &routing)) << c.name;
        expect_legal_routing();
        EXPECT_GE(routing.iterm_node(blocked_sink), 0) << "the torn-up net is routed again";
        EXPECT_GE(routing.iterm_node(sink), 0);
    }
}

}  // namespace
