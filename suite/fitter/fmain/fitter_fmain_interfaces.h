#pragma once
// The interfaces under which the fitter-main registry (FMAIN_ENV) keeps a fitter run's
// utilities. The suite and the family modules derive their utilities from them; the registry's
// owner deletes each through its virtual destructor. The operations of each interface come with
// the passes that call them.
#include <cstdint>

namespace FIT {
struct STATE;
}

// A user wire-cost model: the cost of a net of `pins` pins spanning a width by height box.
using FMAIN_WIRE_COST_FUNCTION = float (*)(int32_t width, int32_t height, int32_t pins);

// The placer and router facade. Each run answers true on success.
class FMAIN_VPR_FACADE {
public:
    virtual ~FMAIN_VPR_FACADE() = default;
    virtual bool run_global_route() = 0;
    virtual bool run_vpr(bool place) = 0;  // place (true) or route (false) the design
    virtual bool run_finalize() = 0;
    virtual bool run_ble_synthesis_step(const char* step_name) = 0;
    virtual bool run_place_fixup_with_resynthesis() = 0;
    virtual bool run_post_route_fixup_iteration(bool& out1, bool& out2) = 0;
    // Whether advanced physical optimisation is enabled.
    virtual bool is_apo_enabled() = 0;
    virtual bool run_pre_placement() = 0;  // the placement run of base family 52
    virtual bool run_post_placement_resynthesis() = 0;
    virtual bool place_state(FIT::STATE& state) = 0;
    virtual bool run_apl_ble_standalone(FIT::STATE& state) = 0;
    // Fills both pointers with the facade's wire-cost models.
    virtual void get_wire_cost_functions(FMAIN_WIRE_COST_FUNCTION* x_cost, FMAIN_WIRE_COST_FUNCTION* y_cost) = 0;
};

class FMAIN_DELAY_CHAIN_UTIL_INTERFACE {
public:
    virtual ~FMAIN_DELAY_CHAIN_UTIL_INTERFACE() = default;
};

class FMAIN_RAM_PACKING_CHECK {
public:
    virtual ~FMAIN_RAM_PACKING_CHECK() = default;
};

class FMAIN_MERGE_RAM_OP {
public:
    virtual ~FMAIN_MERGE_RAM_OP() = default;
};

class FMAIN_CLKBUF_FIX_ATOM_NETLIST {
public:
    virtual ~FMAIN_CLKBUF_FIX_ATOM_NETLIST() = default;
};

// Moves the fanouts of sector-level clock gates to the gate of their own sector after placement.
// The placer records each placed atom's tile, runs `work` and then frees the positions; the
// defaults move nothing.
class FMAIN_CLKGATE_FANOUT_REWIRER {
public:
    virtual ~FMAIN_CLKGATE_FANOUT_REWIRER() = default;
    virtual bool work() { return false; }  // true when a fanout was moved
    virtual void set_atom_location(int /*atom_id*/, int /*x*/, int /*y*/) {}
    virtual void free_all_atom_locations() {}
};

class FMAIN_GND_LCELL_MANAGER_INTERFACE {
public:
    virtual ~FMAIN_GND_LCELL_MANAGER_INTERFACE() = default;
};

class FMAIN_DEVICE_MIGRATION_CONSTRAINTS {
public:
    virtual ~FMAIN_DEVICE_MIGRATION_CONSTRAINTS() = default;
};

class FMAIN_LUT_RAM_UTILITY {
public:
    virtual ~FMAIN_LUT_RAM_UTILITY() = default;
};

class FMAIN_RAM_ENABLE_CONVERSION_UTIL {
public:
    virtual ~FMAIN_RAM_ENABLE_CONVERSION_UTIL() = default;
};

class FMAIN_PDC_UTILITY {
public:
    virtual ~FMAIN_PDC_UTILITY() = default;
    // Neutral unless the utility says otherwise: no extra effort, nothing to load.
    virtual bool extra_effort_pdc_is_on() { return false; }
    virtual void load_signal_activity_data() {}
};
