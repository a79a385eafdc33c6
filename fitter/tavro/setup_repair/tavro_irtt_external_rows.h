#pragma once
// The rows of the timing tamer's two external slack files, "psyracad_tlp_slacks.csv" and
// "psyracad_clock_domain_data.csv" of the current folder.
//
// Rows come from outside: a row with too few fields, or a numeric field that does not start
// with a 32-bit integer, is refused with the reason, never read past its end and never thrown
// out of.
#include "setup_repair/tavro_irtt_records.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Reads a CSV file line by line; a file that cannot be read (missing, a folder, a pipe or a
// device, which is never opened) has no line and is a warning naming it and why. Each line is
// printed with `line_format` and the number of rows taken so far, then split at every ","; a line
// whose first field is `header_field` is passed over; every other line goes to `take_row`, which
// answers "" when it took the row, else why it refused it. A refused row is printed with the
// file name and its line number, and counted; a line longer than FIO_MAX_LINE_BYTES is refused
// and ends the reading. Refused rows are one warning with their count and the first of them.
// Returns (rows taken, rows refused).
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
