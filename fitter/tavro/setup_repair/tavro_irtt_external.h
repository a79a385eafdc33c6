#pragma once
// The external slack inputs of the timing tamer: the rows of its two CSV files
// (tavro_irtt_external_rows.h), the required time per clock domain, and the substitution of a
// file's slack and the criticality that follows from it for a candidate connection.
//
// The substitution only reads its tables and writes the thread's own record, so it runs on the
// selection's worker threads.
#include "setup_repair/tavro_irtt_candidates.h"
#include "setup_repair/tavro_irtt_external_rows.h"
#include "setup_repair/tavro_irtt_records.h"

#include <iosfwd>

class TDB_NETLIST;

// For every candidate with a slack ratio other than 0, in edge order: the required time R of
// its clock domain that gives its ratio r from its setup slack s and the domain's worst setup
// slack W, R = 1 / (r / (s - W)) - 1 + W in single precision (W - 1 when s = W). The last edge of
// a domain sets the domain's value; each edge writes "required_time_per_domain[a, b] = R" to `out`.
IRTT_REQUIRED_TIMES irtt_required_times(const TDB_NETLIST& netlist, const TAVRO_IR_UTILS& utils, std::ostream& out);

// The slack ratio q = (S - W) / (max(R, S) - W + 1) of an external slack S against the domain's
// external worst slack W and required time R, and the criticality max(0.011, 0.989 - q).
struct IRTT_EXTERNAL_CRITICALITY {
    float ratio = 0.0f;
    float criticality = 0.0f;
};
IRTT_EXTERNAL_CRITICALITY irtt_external_criticality(int32_t slack, int32_t worst_slack, float required_time);

// The tables one selection reads.
struct IRTT_EXTERNAL_INPUTS {
    const IRTT_TLP_SLACK_TABLE& tlp_slacks;
    const IRTT_CLOCK_DOMAIN_TABLE& clock_domains;
    const IRTT_REQUIRED_TIMES& required_times;
    bool verbose = false;  // print every substitution
};

// Substitutes the file's slack of the candidate's TLP and records the candidate with it and its
// criticality in `data`; false, with a message naming what is missing, when the TLP, its row or
// its domain's row is missing (the caller then records the candidate's own slack).
bool apply_psyracad_slack(const IRTT_EXTERNAL_INPUTS& inputs, const TAVRO_IR_UTILS& utils,
                         const IRTT_CANDIDATE& candidate, IRTT_THREAD_DATA& data);
