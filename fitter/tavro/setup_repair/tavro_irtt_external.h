#pragma once
// The external slack inputs of the timing tamer: the rows of its two CSV files, the required
// time per clock domain, and the substitution of a file's slack and the criticality that follows
// from it for a candidate connection.
//
// Rows come from outside: a row with too few fields, or a numeric field that does not start
// with a 32-bit integer, is refused with the reason, never read past its end and never thrown
// out of. The substitution only reads its tables and writes the thread's own record, so it runs
// on the selection's worker threads.
#include "setup_repair/tavro_irtt_candidates.h"
#include "setup_repair/tavro_irtt_records.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class TDB_NETLIST;

using IRTT_TLP_SLACK_TABLE = KTL_HASH_LITE<uint32_t, PSYRACAD_TLP_SLACK_ROW>;
using IRTT_CLOCK_DOMAIN_TABLE = KTL::DENSE_HASH<CLOCK_DOMAIN, PSYRACAD_CLOCK_DOMAIN_ROW>;

// The row of a slack line's fields (at least 12; more are ignored), or nothing with the reason
// in `problem`. Each number may have leading white space and trailing text; `tlp_gid` may be
// written signed or unsigned (-2^31 to 2^32 - 1) and is kept as its unsigned 32 bits, the other
// fields are signed 32-bit.
std::optional<PSYRACAD_TLP_SLACK_ROW> parse_psyracad_tlp_slacks_row(std::vector<std::string> fields,
                                                                    std::string& problem);
// The same for a clock-domain line (at least 5 fields; the names are taken as they are).
std::optional<PSYRACAD_CLOCK_DOMAIN_ROW> parse_psyracad_clock_domain_row(std::vector<std::string> fields,
                                                                         std::string& problem);

// Reads a CSV file line by line; a file that cannot be opened has no line. Each line is printed
// with `line_format` and the number of rows taken so far, then split at every ","; a line whose
// first field is `header_field` is passed over; every other line goes to `take_row`, which
// answers "" when it took the row, else why it refused it. A refused row is printed with the
// file name and its line number, and counted. Returns (rows taken, rows refused).
std::pair<int, int> irtt_read_csv_rows(const char* file_name, const char* line_format, const char* header_field,
                                       const std::function<std::string(std::vector<std::string>)>& take_row);

// Loads "psyracad_tlp_slacks.csv" of the current folder into the table (a later row of a
// `tlp_gid` replaces the earlier one), printing what it reads. Returns (rows, refused rows).
std::pair<int, int> irtt_load_tlp_slacks(IRTT_TLP_SLACK_TABLE& tlp_slacks);
// Loads "psyracad_clock_domain_data.csv" of the current folder: each row under the ids that
// `clock_ids` gives its two clock names (the ids written in the file are not used), its worst
// slack also into `wns`; a row naming a clock missing from the map is refused. Returns (rows,
// refused rows).
std::pair<int, int> irtt_load_clock_domains(const KTL::DENSE_HASH<std::string, int>& clock_ids,
                                            IRTT_CLOCK_DOMAIN_TABLE& clock_domains, IRTT_WNS_TABLE& wns);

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
