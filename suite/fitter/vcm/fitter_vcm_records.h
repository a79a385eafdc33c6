#pragma once
// The records of the change manager's interface. VCM_IMPLEMENT_ARGS and VCM_RESULT have the
// member order and kinds that the re-routing passes read directly.
#include "ddb/ddb_dygr_place.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"
#include "ktl_dense_hash.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;

// The state of the design when a manager starts: placed, or placed and routed.
enum VCM_STATE : int { VCM_STATE_PLACED = 2, VCM_STATE_ROUTED = 3 };

// What implement does for timing after routing.
enum VCM_IMPLEMENT_STA_MODE : int {
    VCM_IMPLEMENT_STA_NONE = 0,         // nothing
    VCM_IMPLEMENT_STA_ANNOTATE = 1,     // annotates the delays of the changed connections, then
                                        // analyses the timing again (slacks of the changed design)
    VCM_IMPLEMENT_STA_FULL = 2,         // annotates, then analyses the timing again
    VCM_IMPLEMENT_STA_INCREMENTAL = 4,  // annotates, then updates the timing analysis
};

// Result codes of implement and of the zipi placement (the rest of the 0-23 table is never
// produced by this manager).
enum VCM_STATUS : int8_t {
    VCM_STATUS_ILLEGAL_LOCATION = 1,
    VCM_STATUS_UNSUPPORTED_ROUTE = 4,  // more segments than the incremental router takes
    VCM_STATUS_NO_ROUTE = 5,
    VCM_STATUS_TIMING_DONT_TOUCH_NODE = 9,
    VCM_STATUS_INCOMPLETE_PLACEMENT = 12,
    VCM_STATUS_SUCCESS = 13,
    VCM_STATUS_ILLEGAL_OPERATION = 22,
};

struct VCM_IMPLEMENT_ARGS {
    bool reserved[4] = {};           // not read
    bool autonomous_ripup = false;   // the router may tear up connections that have records here
    bool use_racad_skews = false;    // not read: the router knows no clock skews
    bool timing_tamer = false;       // not read
    // Budgets and criticality of a connection that has no entry in `delay_budgets`, one call per
    // connection; also asked for the connections the router tears up on its own.
    std::function<bool(std::vector<HYDRA::HYDRA_ITERM_INFO>&)> callback;
    // Connections that must keep their routing: (sink, not re-routable).
    std::vector<std::pair<CDB_ATOM_ITERM*, bool>> preserve;
    // Per connection sink, one budget per segment, driver side first.
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>> delay_budgets;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, HYDRA::DELAY_BUDGET> cell_delay_budgets;  // not read
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, float> criticalities;
};

struct VCM_RESULT {
    int8_t status = VCM_STATUS_SUCCESS;
    // VCM_IMPLEMENT_STA_INCREMENTAL when the timing was analysed again (worst slacks per clock
    // domain are then out of date), else 0.
    uint8_t timing_update = 0;
    std::unique_ptr<HYDRA::IR_RESULT> ir_result;  // null when no routing ran
    std::vector<CDB_ATOM_ITERM*> routed_iterms;   // sinks of the connections routed
};

enum class VCM_RESTORE_RESULT : uint8_t { RESTORED, UNKNOWN_CHECKPOINT };

// The answer of find_location_at_xy: FOUND with a free site of the atom's kind, else NONE and -1.
enum VCM_FIND_STATUS : int { VCM_FIND_NONE = 0, VCM_FIND_FOUND = 9 };
struct VCM_FIND_RESULT {
    VCM_FIND_STATUS status = VCM_FIND_NONE;
    int32_t location = -1;
};
