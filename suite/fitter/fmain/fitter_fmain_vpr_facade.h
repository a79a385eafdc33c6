#pragma once
// The suite's placer and router facade as FMAIN_ENV makes it, working on the current fitter
// environment's netlist and chip routing on the current device:
// - placing runs the placer: locked atoms (LOCATION_LOCK = LOCKED) stay put, atoms with a location
//   constraint in the environment's design go inside it, and a placement that fails posts an
//   error naming the atom and the constraint that could not be met;
// - routing runs the full chip route, finalize routes what is still missing and keeps the rest,
//   global routing estimates the congestion of the placed nets and answers true;
// - the standalone placings (pre-placement and the state's standalone placement) stand in for
//   the analytic placement: each placed atom holds its tile as its early placement, and the
//   state takes the placement and that float placement; the state's final placing gives the
//   state the placement, and an atom that holds no location starts at the tile where the state's
//   float placement puts it (a global placement: the partitioner's) and is kept near it;
// - a placing whose inputs are those of the last one, on a netlist that still holds its
//   placement, keeps that placement instead of placing again (fitter_placer_result_keeper.h);
// - routing starts from the placer's timing netlist while it mirrors the netlist, instead of
//   building another;
// - with the router's repopulation, depopulated zipi registers keep no location through placing
//   (fitter_router_repop_registers.h; the standalone placings place them like the analytic
//   placement does), and routing picks sites for them along their paths (fmain_routed_zipi_sinks);
// - resynthesis, the BLE synthesis step, the post-route fix-up and the advanced-optimisation
//   test are recorded in the call journal and answer from its script.
// Its life is recorded in the call journal too.
#include "fitter/fmain/fitter_fmain_interfaces.h"
#include "fitter/fmain/fitter_placer_result_keeper.h"
#include "fitter/fmain/fitter_placer_sites.h"
#include "fitter/fmain/fitter_placer_timing_keeper.h"
#include "fitter/route/fitter_route_zipi_stretches.h"
#include "stand_in/stand_in_lifetime.h"

class FMAIN_VPR20K_FACADE : public FMAIN_VPR_FACADE {
public:
    bool run_global_route() override;
    bool run_vpr(bool place) override;
    bool run_finalize() override;
    bool run_ble_synthesis_step(const char* step_name) override;
    bool run_place_fixup_with_resynthesis() override;
    bool run_post_route_fixup_iteration(bool& out1, bool& out2) override;
    bool is_apo_enabled() override;
    bool run_pre_placement() override;
    bool run_post_placement_resynthesis() override;
    bool place_state(FIT::STATE& state) override;
    bool run_apl_ble_standalone(FIT::STATE& state) override;
    void get_wire_cost_functions(FMAIN_WIRE_COST_FUNCTION* x_cost, FMAIN_WIRE_COST_FUNCTION* y_cost) override;

private:
    // Routes the chip (route_environment_chip) and drops what the placings keep for the next one;
    // the router takes the placer's timing netlist instead of building its own.
    bool route_dropping_placer_runs(const char* name, bool keep_valid);

    // The device's sites, the placer's timing netlist and its last placement, kept from one
    // placing to the next; routing drops them.
    PLACER_SITES_KEEPER m_placer_sites;
    PLACER_TIMING_KEEPER m_placer_timing;
    PLACER_RESULT_KEEPER m_placer_result;
    STAND_IN_LIFETIME m_lifetime{"FMAIN_VPR20K_FACADE"};
};

// The sinks beyond zipi registers without a location that the facade's latest routing reached,
// with the sites wanted for those registers, the register driving the sink first; empty before
// any routing. The host's zipi placement along routed connections reads them.
const std::vector<ROUTE_ZIPI_SINK>& fmain_routed_zipi_sinks();
