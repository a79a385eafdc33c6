#pragma once
// Records through which delay budgets, criticalities and achieved delays pass between the
// re-routing passes, the change manager and the HYDRA routers. Delays and budgets are int32
// picoseconds at the slow-hot reference corner; INT_MAX means no bound (no value).
//
// A connection runs from a driver to a sink and may cross up to two registers that sit on
// routing elements (zipi registers); it has one routing segment per stretch between them, the
// driver's side first. A segment's budget bounds the route's fastest delay from below (`min`,
// met by detours) and its slowest delay from above (`max`).
#include <climits>
#include <cstdint>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

namespace HYDRA {

inline constexpr int32_t NO_DELAY_BOUND = INT_MAX;

struct DELAY_BUDGET {
    int32_t min = 0;
    int32_t max = 0;
    bool operator==(const DELAY_BUDGET&) const = default;
};

// One segment of a connection: the input terminal that ends it (a register's data input, or
// the connection's sink for the last segment).
struct CONNECTION_ARC {
    CDB_ATOM_ITERM* dest_iterm = nullptr;
    int32_t reserved = -1;  // not read by the routers
};

// What the budget callback is told about a connection the router is about to route, and what it
// fills in: one budget per arc, in arc order, and the criticality.
struct HYDRA_ITERM_INFO {
    CDB_ATOM_OTERM* oterm = nullptr;  // the connection's driver
    CDB_ATOM_ITERM* iterm = nullptr;  // the connection's sink
    std::vector<CONNECTION_ARC> arcs;
    std::vector<DELAY_BUDGET> delay_budgets;
    float criticality = 0;
};

// The routed (or estimated) delays of one connection: one (min, max) pair per segment, driver
// side first, empty when there is no route; then the connection's cell delay, which belongs to
// the last segment (no value until a router fills it; fitter_hydra_cell_delay.h says what it
// is).
struct CONNECTION_RESULT {
    std::vector<DELAY_BUDGET> delays;
    DELAY_BUDGET cell_delay{NO_DELAY_BOUND, NO_DELAY_BOUND};
    std::vector<int32_t> zipi_placements;  // location index per register on the path
};

}  // namespace HYDRA
