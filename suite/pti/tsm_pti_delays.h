#pragma once
// The delay model of the delay annotator, per timing corner, all from the device's tables:
// - an interconnect delay is the sum of the element delays along the sink's routed path, plus a
//   load term for the branches hanging off that path: a tenth of the path wire's delay per wire
//   of each branch (counted three deep; a branch of a terminal alone counts one), so attaching a
//   dangling wire raises the sink's delay; an element of the dedicated clock network is buffered
//   and takes no load term, whatever its fan-out; an unrouted sink gets the estimate below;
// - the estimate of a connection is a short wire per two tiles of Manhattan distance plus one,
//   and a cell input (distance 2 when either end is unplaced);
// - a cell arc is a multiple of the generic cell delay for the atom type, plus the delay of its
//   delay-chain setting (configuration value 73) and, for an arc of an I/O buffer, that of the
//   I/O delay chains on the arc (tsm_pti_io_chains.h);
// - a register has micro delays: clock to output (plus the setting of value 73), setup, hold
//   and, when it borrows time, the pulse of its level, which also raises its hold requirement.
// Delays are picoseconds: {max rise, max fall, min rise, min fall}.
#include "ddb/ddb_fdi_data.h"
#include "tsm/tsm_tdb.h"

#include <array>
#include <cstdint>
#include <memory>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_RE_ROUTING;
class DYGR_ROUTE_INFO;
class DYGR_PLACE_INFO;

// The delay-chain type whose setting table gives the step of configuration value 73, and the
// one that gives a time-borrowing register's pulse (pulse of level L = setting PULSE_BASE + L).
inline constexpr int PTI_SETTING_CHAIN_TYPE = 281;
inline constexpr int PTI_PULSE_CHAIN_TYPE = 446;
inline constexpr int PTI_PULSE_BASE_SETTING = 4;
inline constexpr int PTI_LEVEL_PARAMETER = 73;
inline constexpr float PTI_LOAD_SHARE = 0.1f;
inline constexpr int PTI_BRANCH_DEPTH = 3;

class PTI_CORNER_DELAYS {
public:
    // The delays of a corner on the current device (a device-less model when there is none).
    explicit PTI_CORNER_DELAYS(const TDB_TIMING_MODEL& model);

    const FDI_TIMING_MODEL& fdi() const { return *m_fdi; }
    // The routing elements of the current device (null without one).
    const DYGR_ROUTE_INFO* route_info() const { return m_route_info; }
    // The sink's routed path delay; false when the routing holds no path to the sink.
    bool routed_delay(const CDB_RE_ROUTING& routing, const CDB_ATOM_ITERM* iterm, TDB_4_DELAYS& delays) const;
    // The estimate between two placed (or unplaced) atoms.
    TDB_4_DELAYS estimated_delay(const CDB_ATOM_NODE* source, const CDB_ATOM_NODE* sink) const;
    TDB_4_DELAYS estimated_delay_for_distance(int manhattan) const;
    // The interconnect delay of a sink: routed when the routing has its path, else estimated.
    TDB_4_DELAYS interconnect_delay(const CDB_RE_ROUTING* routing, const CDB_ATOM_ITERM* iterm) const;
    // The interconnect delay of a sink the routing has no path to: the estimate from its driver.
    TDB_4_DELAYS unrouted_delay(const CDB_ATOM_ITERM* iterm) const;
    // The arc of the atom from input `from` (null: any arc, without I/O delay chains).
    TDB_4_DELAYS cell_arc_delay(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* from = nullptr) const;
    std::array<int, TDB_MICRO_DELAY_KINDS> register_micro_delays(const CDB_ATOM_NODE* reg, bool time_borrowing) const;
    // The delay of one setting of a chain type; 0 for a type without a setting table.
    int setting_delay(int chain_type, int setting) const;
    // A time-borrowing register's pulse at a level.
    int pulse(int level) const;
    // The kind of one routing element (a short wire when the device does not know it).
    DEV_ELEMENT_ENUM element_kind(uint32_t gid) const;
    // The delay of one routing element (in picoseconds); the second form for a caller that has
    // its kind already.
    TDB_4_DELAYS element_delay(uint32_t gid) const;
    TDB_4_DELAYS element_delay(DEV_ELEMENT_ENUM kind, uint32_t gid) const;

private:
    // The delay of a level's configuration-value setting.
    int level_delay(int level) const;

    std::shared_ptr<const FDI_TIMING_MODEL> m_fdi;
    const DYGR_ROUTE_INFO* m_route_info = nullptr;
    const DYGR_PLACE_INFO* m_place_info = nullptr;
    // What every arc and estimate of the corner reads, looked up once: the generic cell, the
    // estimate's cell input and short wire, and the setting of level 0 (most atoms have no level).
    FDI_CELL_DELAY m_generic;
    TDB_4_DELAYS m_cell_input{}, m_short_wire{};
    int m_level_0_delay = 0;
};

// The load weight of a branch hanging off a path wire: its wires, counted three deep (a branch of
// a terminal alone weighs one).
int pti_branch_weight(const CDB_RE_ROUTING& routing, int32_t branch);
// The summed load weights of the node's branches.
int32_t pti_children_weight(const CDB_RE_ROUTING& routing, int32_t node);
// Adds what a path wire of the given delay costs: its delay, and its load share per load weight
// of its other branches.
void pti_add_path_wire(TDB_4_DELAYS& sum, const TDB_4_DELAYS& wire, int32_t other_branches);

// The level (configuration value 73) of an atom; 0 when unset.
int pti_atom_level(const CDB_ATOM_NODE* atom);
