// The placer facade on the fitter environment: place and route give a legal placement and a
// complete routing, finalize keeps valid routing, and the recorded steps answer from the journal.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "ccl/ccl_msg.h"
#include "db/db_a2c.h"
#include "db/db_cdb_mgr.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "fitter/fmain/fitter_fmain_vpr_facade.h"
#include "fitter/fmain/fitter_placement_rules.h"
#include "fitter/route/fitter_route_segments.h"
#include "fitter/route/fitter_router_shell.h"
#include "fitter_route_fixture.h"
#include "project/project_builtin_design.h"
#include "pti/tsm_pti.h"
#include "pti/tsm_pti_delays.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct TEST_FACADE : CMP_FACADE {};

class FitterVprFacade : public ROUTE_DEVICE_FIXTURE {
protected:
    void SetUp() override {
        ROUTE_DEVICE_FIXTURE::SetUp();
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_OBDANA)));
        device = ROUTE_DEVICE::of_current_device();
        cmp.set_device_family(DEV_FAMILY_OBDANA);
        cmp.set_atom_netlist(design->netlist.get());
        env = std::make_unique<FITCC_ENV>(&cmp, 0, nullptr);
        journal_clear();
    }

    std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(DEV_FAMILY_OBDANA);
    TEST_FACADE cmp;
    std::unique_ptr<FITCC_ENV> env;
    FMAIN_VPR20K_FACADE facade;
};

TEST_F(FitterVprFacade, PlacesAndRoutesTheEnvironmentsDesign) {
    ASSERT_TRUE(facade.run_vpr(true));
    EXPECT_TRUE(placement_violations(*device, *design->netlist, {}).empty());
    EXPECT_TRUE(facade.run_global_route());
    ASSERT_TRUE(facade.run_vpr(false));
    const CDB_RE_ROUTING& routing = *env->get_chip_db_entry()->get_routing();
    ASSERT_TRUE(routing.is_consistent()) << routing.consistency_problem();
    const std::vector<ROUTE_SEGMENT> routed = read_route_segments(routing);
    EXPECT_FALSE(routed.empty());
    ASSERT_TRUE(facade.run_finalize());
    EXPECT_EQ(read_route_segments(routing).size(), routed.size()) << "finalize keeps the valid routing";
}

// A connection that the device has no pin for fails the route with an error naming it.
TEST_F(FitterVprFacade, RoutingPostsTheConnectionItCannotReach) {
    // A register site has no enable pin.
    CDB_ATOM_NODE* reg = atom_named(*design->netlist, "sum_reg[0]");
    CDB_ATOM_NODE* driver = atom_named(*design->netlist, "result");
    ASSERT_TRUE(reg && driver);
    design->netlist->connect(reg->get_input_term_by_type(DB_PORT_ENA), driver->get_single_oterm());
    ASSERT_TRUE(facade.run_vpr(true));
    msg_get_default_report()->clear();
    EXPECT_FALSE(facade.run_vpr(false));
    const std::vector<MSG_RECORD> posted = msg_get_default_report()->records();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].severity, MSG_SEVERITY::ERROR);
    EXPECT_EQ(posted[0].text, "Cannot route the design: the connection result -> sum_reg[0] (port 8.0) has no routing element at an end");
}

// With the route stage's repopulation, a depopulated zipi register keeps no location through
// placing and its connections wait for it while the route picks its sites along the sinks beyond
// it; a register the retimer must not touch is placed as before. Without repopulation, a zipi
// register without a location fails the route.
TEST_F(FitterVprFacade, RouterRepopulationLeavesDepopulatedRegistersToTheRoute) {
    CDB_ATOM_NODE* locked = atom_named(*design->netlist, "pipe_zipi[0]");
    CDB_ATOM_NODE* left = atom_named(*design->netlist, "pipe_zipi[1]");
    ASSERT_TRUE(locked && left);
    A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(locked, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "RETIMER_NO_TOUCH"),
                                                               KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED"));
    cfg_set_value("tavro_router_rtm_repop", "on");
    ASSERT_TRUE(facade.run_vpr(true));
    EXPECT_NE(locked->get_location_index(), -1);
    EXPECT_EQ(left->get_location_index(), -1);
    ASSERT_TRUE(facade.run_vpr(false));
    std::vector<const CDB_ATOM_ITERM*> sinks;
    for (const ROUTE_ZIPI_SINK& routed : fmain_routed_zipi_sinks()) {
        sinks.push_back(routed.sink);
        EXPECT_EQ(routed.sink->get_source(CDB_TRAVERSE_HIERARCHY)->get_my_node(), left);
        EXPECT_EQ(routed.locations.size(), 1u) << "the placed register before it is no part of the chain";
    }
    std::vector<const CDB_ATOM_ITERM*> fanout;
    for (const CDB_ATOM_ITERM* sink : left->get_single_oterm()->fanout(CDB_TRAVERSE_HIERARCHY)) fanout.push_back(sink);
    EXPECT_EQ(sinks, fanout);

    cfg_set_value("tavro_router_rtm_repop", "off");
    msg_get_default_report()->clear();
    EXPECT_FALSE(facade.run_vpr(false));
    ASSERT_FALSE(msg_get_default_report()->records().empty());
    EXPECT_NE(msg_get_default_report()->records().back().text.find("connection(s) of zipi registers without a location"), std::string::npos)
        << msg_get_default_report()->records().back().text;
    cfg_clear_values();
}

// A loaded timing netlist carries the routed delays of every routed sink once the facade routes.
TEST_F(FitterVprFacade, RoutingAnnotatesALoadedTimingNetlist) {
    ASSERT_TRUE(facade.run_vpr(true));
    const CDB_RE_ROUTING& routing = *env->get_chip_db_entry()->get_routing();
    TSM_DESIGN::set(design->netlist.get(), &routing);
    const std::vector<TDB_TIMING_MODEL> models = TDB_TIMING_MODEL::get_list_of_timing_models(0);
    PTI_DELAY_ANNOTATOR annotator(nullptr, true);
    for (const TDB_TIMING_MODEL& model : models) ASSERT_TRUE(annotator.start(INVOKE_MODE_POST_FIT, false, model, false));
    ASSERT_TRUE(facade.run_vpr(false));
    const TDB_NETLIST& timing = *TDB_MANAGER::get()->get_tdb_netlist();
    int compared = 0;
    for (const ROUTE_SEGMENT& segment : read_route_segments(routing))
        for (const CDB_ATOM_ITERM* sink : segment.sinks) {
            const TDB_EDGE* edge = timing.get_ic_edge_to_iterm(sink);
            if (!edge) continue;
            for (const TDB_TIMING_MODEL& model : models) {
                TDB_4_DELAYS routed{};
                ASSERT_TRUE(PTI_CORNER_DELAYS(model).routed_delay(routing, sink, routed));
                EXPECT_EQ(edge->get_4_delays(timing.get_corner_manager()->get_internal_corner(model)), routed)
                    << sink->get_my_node()->get_instance_name() << " " << model.get_debug_string();
            }
            ++compared;
        }
    EXPECT_GT(compared, 0);
    TDB_MANAGER::get()->delete_tdb_netlist();
    TSM_DESIGN::clear();
    sta_reset_corners_for_analysis();
}

// Placing a fitter state places the environment's netlist and gives the state that placement,
// node by node (node id = atom id); the standalone placement does the same, and stands in for the
// analytic placement: every placed atom holds its tile as its early placement, and so does the
// state's float placement. The pre-placement holds the tiles on the atoms too.
TEST_F(FitterVprFacade, PlacingAStateWritesItsPlacement) {
    enum { FINAL, STANDALONE, PRE_PLACEMENT };
    for (const int placing : {FINAL, STANDALONE, PRE_PLACEMENT}) {
        SCOPED_TRACE(placing);
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            atom->set_location_index(-1);
            atom->set_eplace_coordinates(-1, -1);
        }
        FIT::STATE state = FIT::KI::gather_state(env.get());
        ASSERT_TRUE(placing == FINAL ? facade.place_state(state)
                    : placing == STANDALONE ? facade.run_apl_ble_standalone(state) : facade.run_pre_placement());
        int placed = 0;
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            const int32_t index = atom->get_location_index();
            const DYGR_PLACE_BLOCK* block = index >= 0 ? device->place_info().get_place_block(DEV_GID(index)) : nullptr;
            int32_t x = -1, y = -1;
            const bool early = atom->get_eplace_location(&x, &y);
            EXPECT_EQ(early, placing != FINAL && index != -1) << atom->get_instance_name();
            if (early) {
                EXPECT_EQ((DYGR_XY{x, y}), placement_tile(*device, index)) << atom->get_instance_name();
            }
            if (!block || placing == PRE_PLACEMENT) continue;
            const auto& at = state.placement.locations.at(atom->get_id());
            EXPECT_EQ(std::tuple(at.x, at.y, at.z), std::tuple(short(block->get_x()), short(block->get_y()), short(block->get_z())))
                << atom->get_instance_name();
            const FIT::FLOAT_LOC& floating = state.float_placement.locations.at(atom->get_id());
            if (placing == STANDALONE) {
                EXPECT_EQ(std::pair(floating.x, floating.y), std::pair(float(at.x), float(at.y))) << atom->get_instance_name();
            }
            ++placed;
        }
        if (placing != PRE_PLACEMENT) {
            EXPECT_GT(placed, 0);
        }
    }
}

// The final placing starts each atom that holds no location where the state's float placement
// puts it, and keeps it near: the atoms end nearer their positions than without them. Positions
// off the die, unplaced or not numbers leave their atoms free.
TEST_F(FitterVprFacade, PlacingAStateStartsItsUnplacedAtomsAtTheirFloatPositions) {
    const int cols = device->place_info().get_num_cols(), rows = device->place_info().get_num_rows();
    const DYGR_XY corners[2] = {{1, 1}, {cols - 2, rows - 2}};
    const float off_die[] = {-3.0f, float(cols), FLT_MAX, std::nanf("")};
    const auto distance_to_positions = [&](bool with_positions) {
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) atom->set_location_index(-1);
        FIT::STATE state = FIT::KI::gather_state(env.get());
        int k = 0;
        for (FIT::FLOAT_LOC& at : state.float_placement.locations) {
            const int i = k++;
            if (!with_positions) continue;
            at.x = i % 7 == 6 ? off_die[(i / 7) % 4] : float(corners[i % 2].x);
            at.y = float(corners[i % 2].y);
        }
        EXPECT_TRUE(facade.place_state(state));
        int distance = 0;
        for (const CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            if (atom->get_location_index() == -1 || atom->get_id() % 7 == 6) continue;
            const DYGR_XY tile = placement_tile(*device, atom->get_location_index()), corner = corners[atom->get_id() % 2];
            distance += std::abs(tile.x - corner.x) + std::abs(tile.y - corner.y);
        }
        EXPECT_TRUE(placement_violations(*device, *design->netlist, {}).empty());
        return distance;
    };
    const int free = distance_to_positions(false);
    EXPECT_LT(distance_to_positions(true), free);
}

TEST_F(FitterVprFacade, RecordedStepsAnswerFromTheJournal) {
    struct CASE {
        const char* operation;
        std::function<bool()> call;
    };
    bool out1 = true, out2 = true;
    const CASE cases[] = {
        {"FMAIN_VPR_FACADE::run_ble_synthesis_step", [&] { return facade.run_ble_synthesis_step("vpr_postlude"); }},
        {"FMAIN_VPR_FACADE::run_post_route_fixup_iteration", [&] { return facade.run_post_route_fixup_iteration(out1, out2); }},
        {"FMAIN_VPR_FACADE::is_apo_enabled", [&] { return facade.is_apo_enabled(); }},
        {"FMAIN_VPR_FACADE::run_post_placement_resynthesis", [&] { return facade.run_post_placement_resynthesis(); }},
        {"FMAIN_VPR_FACADE::run_place_fixup_with_resynthesis", [&] { return facade.run_place_fixup_with_resynthesis(); }},
    };
    for (const CASE& c : cases) {
        journal_clear();
        EXPECT_TRUE(c.call()) << c.operation;
        EXPECT_EQ(journal_operations(), std::vector<std::string>{c.operation});
        journal_script_failure(c.operation);
        EXPECT_FALSE(c.call()) << c.operation;
    }
    EXPECT_FALSE(out1 || out2);
    FMAIN_WIRE_COST_FUNCTION x = nullptr, y = nullptr;
    facade.get_wire_cost_functions(&x, &y);
    ASSERT_TRUE(x && y);
    EXPECT_LT(x(4, 1, 2), x(4, 1, 20)) << "many pins cost more";
    EXPECT_EQ(y(1, 4, 2), x(4, 1, 2));
}

TEST_F(FitterVprFacade, RouterShellRoutesLikeTheFacade) {
    ASSERT_TRUE(facade.run_vpr(true));
    FIT_ROUTER_SHELL shell;
    ASSERT_TRUE(shell.run());
    const CDB_RE_ROUTING& routing = *env->get_chip_db_entry()->get_routing();
    ASSERT_TRUE(routing.is_consistent()) << routing.consistency_problem();
    EXPECT_FALSE(read_route_segments(routing).empty());
}

TEST_F(FitterVprFacade, WithoutEnvironmentNothingIsPlacedOrRouted) {
    env.reset();
    EXPECT_FALSE(facade.run_vpr(true));
    EXPECT_FALSE(facade.run_vpr(false));
    EXPECT_FALSE(FIT_ROUTER_SHELL().run());
    EXPECT_TRUE(facade.run_global_route());
}

// A rewirer that records what the facade hands it.
struct RECORDING_REWIRER : FMAIN_CLKGATE_FANOUT_REWIRER {
    bool work() override {
        calls.push_back("work");
        positions_at_work = positions;
        return false;
    }
    void set_atom_location(int atom_id, int x, int y) override { positions[atom_id] = {x, y}; }
    void free_all_atom_locations() override {
        calls.push_back("free");
        positions.clear();
    }
    std::map<int, DYGR_XY> positions, positions_at_work;
    std::vector<std::string> calls;
};

// The index of the sector clock region that holds the tile; -1 when none does.
int sector_of(const ROUTE_DEVICE& device, DYGR_XY tile) {
    const auto& sectors = device.place_info().get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::SECTOR);
    for (size_t i = 0; i < sectors.size(); ++i)
        if (sectors[i].contains(tile.x, tile.y)) return static_cast<int>(i);
    return -1;
}

// The built-in design's two clock gates form group "3" here: after placing, the gates sit in two
// sectors, every gated register in one of them, and the rewirer got every placed atom's tile
// before its one run, then freed them. Without the group the rewirer is not called, and the
// gates' registers share their gate's sector.
TEST_F(FitterVprFacade, GatedClockPlacementAndRewirerCall) {
    for (bool grouped : {true, false}) {
        SCOPED_TRACE(grouped);
        A2C_INTERFACE::destroy_instance();
        A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
        std::vector<CDB_ATOM_NODE*> gates;
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            if (atom->get_primitive_type() != CDB_PRIMITIVE_CLKGATE) continue;
            gates.push_back(atom);
            if (grouped)
                a2c->set_atom_metadata(atom, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "SECTOR_LEVEL_CLK_GATE_GROUP"),
                                       KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "3"));
        }
        ASSERT_EQ(gates.size(), 2u);
        RECORDING_REWIRER rewirer;
        FMAIN_ENV::set_fmain_clkgate_fanout_rewirer(&rewirer);
        ASSERT_TRUE(facade.run_vpr(true));
        FMAIN_ENV::set_fmain_clkgate_fanout_rewirer(nullptr);

        std::vector<int> gate_sectors;
        for (const CDB_ATOM_NODE* gate : gates) {
            const int sector = sector_of(*device, placement_tile(*device, gate->get_location_index()));
            gate_sectors.push_back(sector);
            for (const CDB_ATOM_ITERM* sink : gate->get_output_term_by_type(DB_OPORT_CLKGATE_OUT)->cfanout(CDB_TRAVERSE_HIERARCHY)) {
                const int fanout_sector = sector_of(*device, placement_tile(*device, sink->get_my_node()->get_location_index()));
                if (grouped) {
                    EXPECT_TRUE(fanout_sector == gate_sectors.front() || fanout_sector == sector);
                } else {
                    EXPECT_EQ(fanout_sector, sector) << sink->get_my_node()->get_instance_name();
                }
            }
        }
        if (grouped) {
            EXPECT_NE(gate_sectors[0], gate_sectors[1]);
            EXPECT_EQ(rewirer.calls, (std::vector<std::string>{"work", "free"}));
            for (const CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
                if (atom->get_location_index() >= 0) {
                    EXPECT_TRUE(rewirer.positions_at_work.contains(static_cast<int>(atom->get_id()))) << atom->get_instance_name();
                }
            EXPECT_TRUE(rewirer.positions.empty());
        } else {
            EXPECT_TRUE(rewirer.calls.empty());
        }
    }
    A2C_INTERFACE::destroy_instance();
}

}  // namespace
