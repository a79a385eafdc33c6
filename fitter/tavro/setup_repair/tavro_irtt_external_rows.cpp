// The rows of the timing tamer's two external slack files, read from the current folder.
#include "setup_repair/tavro_irtt_external_rows.h"

#include "ccl/ccl_fio.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_file_messages.h"
#include "frame/tavro_file_streams.h"
#include "setup_repair/tavro_irtt_texts.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

namespace {

// One TLP id and eleven signed values. This is a minimum: further fields in a row are left unread.
constexpr size_t TLP_SLACK_FIELDS = 12;
constexpr size_t CLOCK_DOMAIN_FIELDS = 5;

// Compared with fixed characters, so the locale has no effect and a negative char simply doesn't
// match.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal integer at the start of the field after white space, within [low, high]; the
// rest of the field is ignored.
std::optional<int64_t> leading_integer(const std::string& field, int64_t low, int64_t high) {
    const char* position = field.data();
    const char* const end = position + field.size();
    while (position != end && is_blank(*position)) ++position;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over when a digit follows.
    // "+-5" keeps its plus and is refused.
    if (end - position >= 2 && *position == '+' && is_digit(position[1])) ++position;
    int64_t value = 0;
    // from_chars fails on a field without digits and on a number beyond 64 bits; the range test
    // handles the rest. " 12ps" gives 12, while "3000000000" is refused as a signed 32-bit value
    // but taken as an unsigned one.
    if (std::from_chars(position, end, value).ec != std::errc() || value < low || value > high) return std::nullopt;
    return value;
}

// Converts the numeric fields in order; the first that fails names itself in `problem`.
class FIELD_READER {
public:
    // Both arguments are kept by reference and must outlive the reader.
    FIELD_READER(const std::vector<std::string>& fields, std::string& problem) : m_fields(fields), m_problem(problem) {}
    // Has to succeed before the first read, because number_at indexes the fields without checking
    // their count.
    bool has_at_least(size_t count) {
        if (m_fields.size() >= count) return true;
        m_problem = tavro_format("%zu fields, %zu needed", m_fields.size(), count);
        return false;
    }
    // Field `index` (from 0) as a signed 32-bit value.
    bool read(size_t index, int32_t& value) {
        const auto number = number_at(index, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        // On failure the caller's value stays as it was.
        if (number) value = int32_t(*number);
        return number.has_value();
    }
    // Field `index` as 32 bits written signed or unsigned.
    bool read(size_t index, uint32_t& value) {
        // The range covers both ways of writing the same bits: -1 and 4294967295 end up as the
        // same value.
        const auto number = number_at(index, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max());
        if (number) value = uint32_t(*number);
        return number.has_value();
    }

private:
    std::optional<int64_t> number_at(size_t index, int64_t low, int64_t high) {
        std::optional<int64_t> number = leading_integer(m_fields[index], low, high);
        // Counted from 1 in the message, so index 0 is reported as field 1.
        if (!number) m_problem = tavro_format("field %zu is not a 32-bit integer", index + 1);
        return number;
    }

    const std::vector<std::string>& m_fields;
    std::string& m_problem;
};

}  // namespace

std::optional<PSYRACAD_TLP_SLACK_ROW> parse_psyracad_tlp_slacks_row(std::vector<std::string> fields,
                                                                    std::string& problem) {
    FIELD_READER reader(fields, problem);
    PSYRACAD_TLP_SLACK_ROW row;
    // The order here is the column order of the file: rest[i] takes field i + 1. The array has a
    // fixed size of eleven, and with fewer entries the remaining pointers would be null and the
    // loop below would write through them.
    const std::array<int32_t*, TLP_SLACK_FIELDS - 1> rest = {
        &row.launch_clock_id, &row.latch_clock_id,  &row.slack,          &row.normalized_slack,
        &row.ic_delay,        &row.cell_delay,      &row.mindr_delay,    &row.num_zipis,
        &row.zipi_normalized_slack, &row.zipi_ic_delay, &row.zipi_cell_delay};
    // The count is tested first, and the short circuit keeps a short row from being indexed.
    if (!reader.has_at_least(TLP_SLACK_FIELDS) || !reader.read(0, row.tlp_gid)) return std::nullopt;
    for (size_t i = 0; i < rest.size(); ++i)
        if (!reader.read(i + 1, *rest[i])) return std::nullopt;
    return row;
}

std::optional<PSYRACAD_CLOCK_DOMAIN_ROW> parse_psyracad_clock_domain_row(std::vector<std::string> fields,
                                                                         std::string& problem) {
    FIELD_READER reader(fields, problem);
    PSYRACAD_CLOCK_DOMAIN_ROW row;
    // Fields 2 and 3 are the clock names, so the numeric reads go from 1 to 4.
    if (!reader.has_at_least(CLOCK_DOMAIN_FIELDS) || !reader.read(0, row.launch_clock_id) ||
        !reader.read(1, row.latch_clock_id) || !reader.read(4, row.wns))
        return std::nullopt;
    // The reader refers to this same vector, so the names are moved out only after its last read.
    row.launch_clock_name = std::move(fields[2]);
    row.latch_clock_name = std::move(fields[3]);
    return row;
}

// Passes each data line, split at commas, to take_row, which answers with an empty string for a
// row it took or with the reason for refusing it. A refused row doesn't stop the reading. The
// result is the number of rows taken and refused; a file that can't be read also gives {0, 0}, and
// differs from an empty one by the posted problem.
std::pair<int, int> irtt_read_csv_rows(const char* file_name, const char* line_format, const char* header_field,
                                       const std::function<std::string(std::vector<std::string>)>& take_row) {
    // A pipe or a device is never opened: it could block the compile or never end.
    if (std::string fault = fio_input_file_fault(fio_get_unc_full_path(file_name)); !fault.empty()) {
        tavro_post_file_problem(TAVRO_FILE_PROBLEM::NOT_READ, file_name, fault);
        return {0, 0};
    }
    std::vorlig_ifstream stream;
    open_binary_ifstream(stream, file_name, std::ios_base::in, TAVRO_SHARE_ANY);
    int taken = 0;
    int refused = 0;
    std::string first_refusal;
    std::string line;
    std::vector<std::string> fields;
    // The step also runs after a continue, so header and refused lines are counted and the number
    // matches the line in the file.
    for (int line_number = 1;; ++line_number) {
        const FIO_LINE read = fio_read_line(stream, line);
        if (read == FIO_LINE::END) break;
        std::string problem;
        if (read == FIO_LINE::TOO_LONG) {
            problem = tavro_format("longer than %zu bytes; the rest of the file is not read", FIO_MAX_LINE_BYTES);
        } else {
            // The number printed is that of the rows taken so far, not the line number.
            tavro_debug(line_format, taken, line.c_str());
            // The vector was moved from in the previous round, so it is brought back to a known
            // state before it is filled again.
            fields.clear();
            boost::split(fields, line, boost::is_any_of(","));
            // An empty line still splits into one empty field, so front() exists. A header is
            // known by its first field on whatever line it stands, and counts as neither taken nor
            // refused.
            if (fields.front() == header_field) continue;
            problem = take_row(std::move(fields));
        }
        if (problem.empty()) {
            ++taken;
            continue;
        }
        // Only the first reason is kept for the posted message; each one goes to the debug output.
        if (refused++ == 0) first_refusal = tavro_format("line %d: %s", line_number, problem.c_str());
        tavro_debug(IRTT_TEXT::BAD_ROW, file_name, line_number, problem.c_str());
        // Leaves after the refusal has been counted and printed, so an overlong line shows up in
        // the totals.
        if (read == FIO_LINE::TOO_LONG) break;
    }
    if (refused > 0) {
        tavro_debug(IRTT_TEXT::BAD_ROWS_SKIPPED, refused, file_name);
        // Posted once per file, however many rows were refused.
        tavro_post_file_problem(TAVRO_FILE_PROBLEM::LINES_IGNORED, file_name,
                                tavro_format("%d row(s) refused; the first, %s", refused, first_refusal.c_str()));
    }
    return {taken, refused};
}

std::pair<int, int> irtt_load_tlp_slacks(IRTT_TLP_SLACK_TABLE& tlp_slacks) {
    tavro_debug("%s", IRTT_TEXT::READING_TLP_SLACKS);
    const std::pair<int, int> counts = irtt_read_csv_rows(
        IRTT_TEXT::TLP_SLACKS_FILE, IRTT_TEXT::TLP_SLACKS_LINE, IRTT_TEXT::TLP_SLACKS_HEADER_FIELD,
        [&tlp_slacks](std::vector<std::string> fields) {
            std::string problem;
            const std::optional<PSYRACAD_TLP_SLACK_ROW> row = parse_psyracad_tlp_slacks_row(std::move(fields), problem);
            // The assignment after the insert makes the last row of a repeated TLP win. Each such
            // row still counts as taken, so the count can exceed the size of the table.
            if (row) tlp_slacks.insert(row->tlp_gid, *row).first->value = *row;
            // Still empty when the row was parsed, since only a failed check writes to it.
            return problem;
        });
    tavro_debug(IRTT_TEXT::TLP_SLACKS_LOADED, counts.first);
    return counts;
}

std::pair<int, int> irtt_load_clock_domains(const KTL::DENSE_HASH<std::string, int>& clock_ids,
                                            IRTT_CLOCK_DOMAIN_TABLE& clock_domains, IRTT_WNS_TABLE& wns) {
    tavro_debug("%s", IRTT_TEXT::READING_CLOCK_DOMAINS);
    const std::pair<int, int> counts = irtt_read_csv_rows(
        IRTT_TEXT::CLOCK_DOMAIN_FILE, IRTT_TEXT::CLOCK_DOMAIN_LINE, IRTT_TEXT::CLOCK_DOMAIN_HEADER_FIELD,
        [&](std::vector<std::string> fields) {
            std::string problem;
            std::optional<PSYRACAD_CLOCK_DOMAIN_ROW> row = parse_psyracad_clock_domain_row(std::move(fields), problem);
            if (!row) return problem;
            const auto launch = clock_ids.find(row->launch_clock_name);
            const auto latch = clock_ids.find(row->latch_clock_name);
            // When both names are unknown, the message gives the launch clock.
            if (launch == clock_ids.end() || latch == clock_ids.end())
                return tavro_format(IRTT_TEXT::UNKNOWN_CLOCK,
                                    (launch == clock_ids.end() ? row->launch_clock_name : row->latch_clock_name).c_str());
            // The ids written in the file give way to this design's ids for the same names. They
            // must still parse as integers, or the row is refused earlier.
            row->launch_clock_id = launch->value;
            row->latch_clock_id = latch->value;
            // Built after the ids were replaced, so the key matches the domains of this design's
            // arcs.
            const CLOCK_DOMAIN domain(row->launch_clock_id, row->latch_clock_id);
            // Both tables are written under the same key, and a repeated domain replaces its
            // earlier values in each.
            wns[domain] = row->wns;
            clock_domains[domain] = std::move(*row);
            // The lambda's return type is deduced, so this has to be a std::string like the other
            // returns; a plain "" would not compile.
            return std::string();
        });
    tavro_debug(IRTT_TEXT::CLOCK_DOMAINS_LOADED, counts.first);
    return counts;
}
