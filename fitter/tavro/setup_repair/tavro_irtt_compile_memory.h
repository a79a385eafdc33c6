#pragma once
// What the timing tamer keeps from one run to the next within a compile (the route stage and
// each post-route fix-up iteration may run it): how many runs began, so that a later run writes
// its dumps beside the earlier ones instead of over them; the minimum-delay router's estimate of
// every connection it measured, which a later run takes instead of measuring again (an estimate
// holds while the routing graph is the one it was made on and the connection's ends are the atoms,
// at the locations, it was made for); and the timing the last run began from when it ended on the
// routing it began with, since a run that begins from that timing would do the same work to the
// same end.
#include "fitter/hydra/fitter_hydra_records.h"
#include "ktl_dense_hash.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class DYGR_ROUTE_INFO;

class IRTT_COMPILE_MEMORY {
public:
    // A run on the routing graph begins: its number (1 for the first of the compile). Estimates
    // made on another routing graph are dropped.
    int begin_run(const DYGR_ROUTE_INFO* routing_graph);
    int run_number() const { return m_runs; }
    // The name a dump of the current run is written under: the name itself for the first run; a
    // later run puts "_<number>" before the extension ("irtt_routing_info_2.txt").
    std::string dump_name(const std::string& name) const;

    // The estimate of the connection; null when none was kept for these ends.
    const HYDRA::CONNECTION_RESULT* estimate(const CDB_ATOM_OTERM* source, const CDB_ATOM_ITERM* sink) const;
    void keep(const CDB_ATOM_OTERM* source, const CDB_ATOM_ITERM* sink, HYDRA::CONNECTION_RESULT estimate);

    // The run that began from `timing` (a fingerprint of the timing netlist and its slacks) ended
    // on the routing it began with, or changed it.
    void note_end(uint64_t timing, bool routing_unchanged);
    // An earlier run began from this timing and left the routing as it found it.
    bool ended_unchanged_from(uint64_t timing) const { return m_unchanged_from && *m_unchanged_from == timing; }

private:
    // The ends an estimate was made for: each atom by id and location index.
    struct ENDS {
        uint32_t source_atom = 0, sink_atom = 0;
        int source_location = 0, sink_location = 0;
        bool operator==(const ENDS&) const = default;
    };
    struct KEPT {
        ENDS ends;
        HYDRA::CONNECTION_RESULT estimate;
    };
    static ENDS ends_of(const CDB_ATOM_OTERM* source, const CDB_ATOM_ITERM* sink);

    int m_runs = 0;
    const DYGR_ROUTE_INFO* m_routing_graph = nullptr;
    std::optional<uint64_t> m_unchanged_from;
    KTL::DENSE_HASH<std::pair<const CDB_ATOM_OTERM*, const CDB_ATOM_ITERM*>, KEPT> m_estimates;
};
