#pragma once
// The bounded search behind the periphery-core transfer solver: from a destination (a periphery
// port's far end) through usable routing elements to a LAB element that a core register can take.
// P2C searches along fanouts to a LEIM, C2P along fanins to a LAB output. Breadth first over
// (element, counted wires) states, neighbours in ascending element index, a hop limit and a state
// budget per destination: the same problem always gives the same chain.
#include "ddb/ddb_dygr_place.h"
#include "ddb/ddb_dygr_route_graph.h"
#include "fitter/fmain/fitter_fmain_location_constraint.h"
#include "ktl_hash_lite.h"
#include "ktl_hash_set_lite.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

class CDB_ATOM_NODE;
class FDI_TIMING_MODEL;

// Per route element index: gid, wire flag (1 counts as a wire), switch delays (min, max) in seconds.
using FITCC_C2P_SWITCH_DELAY_CACHE = KTL_HASH_LITE<int, std::tuple<unsigned, int, std::vector<std::pair<float, float>>>>;
// LAB locations (x, y) the solver must leave alone, with the atoms already there.
using FITCC_C2P_BLOCKED_LOCATIONS = KTL_HASH_LITE<std::pair<int, int>, std::vector<CDB_ATOM_NODE*>>;

// Everything one solver call fixes. References point at the caller's tables.
struct FITCC_C2P_PROBLEM {
    const DYGR_ROUTE_GRAPH* graph = nullptr;
    const DYGR_PLACE_INFO* place = nullptr;
    int base_family = 0;
    bool p2c = true;
    int min_wire = -1;  // -1: unset
    int max_wire = -1;
    bool check_delay = false;  // false for wire-based groups
    float min_delay = -1.0f;   // seconds; negative: no limit
    float max_delay = -1.0f;
    float delay_scaling = 1.0f;
    std::tuple<int, int, int> location{-1, -1, -1};  // (-1, -1, -1): anywhere
    const FMAIN_LOCKED_CONSTRAINT* region = nullptr;
    const FDI_TIMING_MODEL* timing_model = nullptr;
    const FITCC_C2P_SWITCH_DELAY_CACHE* switch_delays = nullptr;
    const std::unordered_map<int, int>* wire_weights = nullptr;
    const KTL_HASH_SET_LITE<int>* occupied = nullptr;
    const FITCC_C2P_BLOCKED_LOCATIONS* blocked = nullptr;
    std::vector<bool> live_wires;  // by element index: a live wire of the chip routing
};

// The LAB a chain ends at and the register sub-location it serves.
struct FITCC_C2P_LAB_SITE {
    int x;
    int y;
    int z;
};

class FITCC_C2P_SEARCH {
public:
    // Budget of states one destination may expand.
    static constexpr size_t STATE_BUDGET = size_t(1) << 17;

    // One search object at a time per thread: they share the thread's visited table.
    explicit FITCC_C2P_SEARCH(const FITCC_C2P_PROBLEM& problem);
    ~FITCC_C2P_SEARCH() { reset_visited(); }
    FITCC_C2P_SEARCH(const FITCC_C2P_SEARCH&) = delete;
    FITCC_C2P_SEARCH& operator=(const FITCC_C2P_SEARCH&) = delete;

    // The chain from the destination to the first acceptable LAB element not at a LAB of
    // `taken_labs`, destination first; empty when none lies within the limits. A P2C chain is
    // acceptable only while its register keeps a free exit (see `free_register_exit`).
    std::vector<uint32_t> find_chain(uint32_t destination, const std::set<std::pair<int, int>>& taken_labs);
    // The number of distinct LABs the destination reaches within the limits.
    int count_lab_candidates(uint32_t destination);

    // A register location the LAB element gives, within the location, region and blocked LABs.
    std::optional<FITCC_C2P_LAB_SITE> lab_site(const DYGR_ROUTE_ELEMENT& element) const;
    // The first fanout of the register's LAB output that neither `chain`, an occupied element nor
    // a live wire holds: the way out of its LAB for the register's own fanout.
    std::optional<uint32_t> free_register_exit(const FITCC_C2P_LAB_SITE& site, const std::vector<uint32_t>& chain) const;

private:
    struct STATE {
        uint32_t element;
        int32_t parent;  // index into m_states, -1 for the destination
        uint16_t wires;
        uint16_t hops;
        float min_delay;
        float max_delay;
    };
    struct ELEMENT {
        bool usable;
        bool counted;
    };
    // Called for each acceptable LAB element reached, with its state; true stops the search.
    using VISIT = std::function<bool(int32_t state, const FITCC_C2P_LAB_SITE& site)>;

    void search(uint32_t destination, const VISIT& visit);
    std::vector<uint32_t> chain_of(int32_t state) const;
    ELEMENT classify(uint32_t element) const;
    std::pair<float, float> delay_range(uint32_t element);
    bool delay_accepted(float min_delay, float max_delay) const;
    bool wires_accepted(int wires) const;
    void neighbours(uint32_t element, std::vector<uint32_t>& out) const;
    void reset_visited();

    const FITCC_C2P_PROBLEM& m_problem;
    int m_hop_limit;
    std::vector<STATE> m_states;
    // Per element: a bit per counted-wire level reached. The storage is the thread's, kept between
    // calls so that a call on a large graph does not clear a table of its size; every search
    // clears what it touched.
    std::vector<uint64_t>& m_visited;
    std::vector<uint32_t> m_touched;
    std::vector<uint32_t> m_neighbours;
    std::unordered_map<uint32_t, std::pair<float, float>> m_delays;
};
