#pragma once
// The hold slacks the router should keep in mind: for each routing key (the last wire before a
// sink, else the sink atom's location), the smallest hold slack of the sensitive edges through it
// over every corner visited, kept as preserved router slacks at the end of a hold fix.
#include "ktl_hash_lite.h"

#include <cstdint>

class CDB_RE_PRESSLACK_CONTAINER;
class CDB_RE_ROUTING;
class TDB_NETLIST;

class TAVRO_SENSITIVE_SLACKS {
public:
    explicit TAVRO_SENSITIVE_SLACKS(int sensitive_slack_ps) : m_sensitive_ps(sensitive_slack_ps) {}

    // Lowers the entries with the hold slacks of the current analysis: every edge that is not
    // flagged (0x2) or a cell edge, whose sink has a source and whose slack is below the threshold.
    void store(const TDB_NETLIST& netlist, const CDB_RE_ROUTING& routing);
    // One record {key, 0, slack in ps} per entry.
    void preserve(CDB_RE_PRESSLACK_CONTAINER& container) const;
    const KTL_HASH_LITE<unsigned, float>& slacks() const { return m_slacks; }

private:
    int m_sensitive_ps;
    KTL_HASH_LITE<unsigned, float> m_slacks;
};

// Seconds as whole picoseconds, rounded and saturated to the int32 range.
int32_t tavro_seconds_to_saturated_ps(float seconds);
