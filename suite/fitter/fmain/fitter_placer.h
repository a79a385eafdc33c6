#pragma once
// The placer behind the placer facade: legal placements (fitter_placement_rules.h) of a netlist's
// atoms on the current device. Locked atoms stay where they are and constrained atoms go inside
// their regions; constraints that cannot be met stop the run before anything moves
// (fitter_placer_constraint_check.h). A constrained greedy fill, growing along the nets from the
// pins, puts each macro at the free site nearest to the atoms it connects to; bounded simulated
// annealing then moves and swaps macros to shorten the nets, each net's bounding box weighed by
// the timing criticality of its connections: their depth in the combinational logic between
// registers, or, timing-driven, the setup criticalities of a timing analysis of the placement
// (fitter_timing_criticality.h), made after the fill and again as the annealing cools; the cost
// then mixes wirelength with the criticality-weighted lengths of the connections.
// Atoms that a global placement put somewhere start there instead, and the annealing keeps them
// near it (fitter_placer_soft_regions.h).
// Zipi registers go to the free zipi site nearest to their neighbours, once those are placed (one
// constrained to a single site takes it before the logic), those on a LUTRAM's data input to the
// LEIM in front of it (fitter_placer_lutram.h). Deterministic for a seed, on any
// thread count: the device's site list and, timing-driven, the timing netlist are made beside the
// state and the fill, which they share nothing with.
#include "fitter/fmain/fitter_placement_rules.h"
#include "fitter/fmain/fitter_placer_result_keeper.h"
#include "fitter/fmain/fitter_placer_sites.h"
#include "fitter/fmain/fitter_placer_timing_keeper.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PLACER_OPTIONS {
    uint64_t seed = 1;
    int moves_per_atom = 20;      // annealing effort; 0 keeps the greedy placement
    double timing_weight = 1.0;   // how much a critical net's length counts over a plain one's
    // Timing-driven: connection weights are criticality^exponent, and the timing cost makes up
    // this share of the cost of the placement it was measured on.
    bool timing_driven = false;
    double criticality_exponent = 8.0;
    double timing_tradeoff = 0.5;
};

class PLACER {
public:
    PLACER(std::shared_ptr<const ROUTE_DEVICE> device, CDB_ATOM_NETLIST& netlist, PLACER_OPTIONS options = {});
    ~PLACER();
    PLACER(const PLACER&) = delete;
    PLACER& operator=(const PLACER&) = delete;

    void set_region_of(PLACEMENT_REGION_OF region_of) { m_region_of = std::move(region_of); }
    // Atoms that keep their present location.
    void set_locked(std::function<bool(const CDB_ATOM_NODE*)> locked) { m_locked = std::move(locked); }
    // Where a global placement put atoms (none: free), on the die: an atom that takes a site and
    // is not locked starts there and is kept near it (fitter_placer_soft_regions.h); registers on
    // routing follow the atoms around them.
    using POSITION_OF = std::function<std::optional<DYGR_XY>(const CDB_ATOM_NODE*)>;
    void set_position_of(POSITION_OF position_of) { m_position_of = std::move(position_of); }
    // Sites and zipi sites held by atoms outside the netlist: no atom of the netlist takes them.
    void set_reserved(std::vector<int32_t> locations) { m_reserved = std::move(locations); }
    // Timing-driven: where the timing netlist comes from and is kept for later runs (owned by the
    // caller); without one, the run builds its own.
    void set_timing_keeper(PLACER_TIMING_KEEPER* keeper) { m_timing_keeper = keeper; }
    // Where the device's sites come from and are kept for later runs (owned by the caller);
    // without one, the run lists its own.
    void set_sites_keeper(PLACER_SITES_KEEPER* keeper) { m_sites_keeper = keeper; }
    // Where the last run's placement is kept (owned by the caller): a run with the same inputs
    // takes it without placing again, any other run places and is kept in its stead.
    void set_result_keeper(PLACER_RESULT_KEEPER* keeper) { m_result_keeper = keeper; }

    // Places every atom that takes a site and every zipi register and writes the locations. False,
    // with no location changed and the reason in problem(), when a constraint cannot be met or
    // some atom finds no legal site.
    bool place();
    const std::string& problem() const { return m_problem; }
    // The summed bounding-box half-perimeters (in tiles) of the nets after placing.
    int64_t wirelength() const { return m_wirelength; }
    // Whether the last place() took the kept placement instead of placing.
    bool reused() const { return m_reused; }

private:
    std::shared_ptr<const ROUTE_DEVICE> m_device;
    CDB_ATOM_NETLIST& m_netlist;
    PLACER_OPTIONS m_options;
    PLACEMENT_REGION_OF m_region_of;
    std::function<bool(const CDB_ATOM_NODE*)> m_locked;
    POSITION_OF m_position_of;
    std::vector<int32_t> m_reserved;
    PLACER_TIMING_KEEPER* m_timing_keeper = nullptr;
    PLACER_SITES_KEEPER* m_sites_keeper = nullptr;
    PLACER_RESULT_KEEPER* m_result_keeper = nullptr;
    std::string m_problem;
    int64_t m_wirelength = 0;
    bool m_reused = false;
};
