/*
 * Turns a text stream of cut statements into entries of the partitioner's cut table. The reading
 * loop takes one line at a time, has the classifier decide what it is, and alone updates the
 * table, the counts and the observer. The classifier keeps nothing between lines, so the two
 * patterns compiled in the constructor serve the whole stream.
 */
#include "partitioner/tavro_part_cuts_reader.h"

#include "ccl/ccl_fio.h"

#include <charconv>
#include <climits>
#include <optional>

namespace {

// Digits past the 32-bit range, such as 2147483648, come back as an error code instead of an
// exception, and an empty string or leftover characters also give nullopt.
std::optional<int32_t> to_int32(const std::string& digits) {
    int32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

// The middle number must be present but is not captured: "X 12 3 7" yields position 12 and
// priority 7.
TAVRO_CUTS_FILE_READER::TAVRO_CUTS_FILE_READER() : m_comment("^//*"), m_cut("\\s*([XY])\\s+(\\d+)\\s+\\d+\\s+(\\d+)") {}

TAVRO_CUTS_FILE_LINE TAVRO_CUTS_FILE_READER::classify(const std::string& line) const {
    TAVRO_CUTS_FILE_LINE result;
    if (line.empty()) return result;
    boost::smatch match;
    try {
        if (boost::regex_search(line, m_comment)) {
            result.kind = TAVRO_CUTS_FILE_LINE::COMMENT;
            return result;
        }
        // Set before the search so that the early returns below report an unparsed line, not the
        // default EMPTY.
        result.kind = TAVRO_CUTS_FILE_LINE::UNPARSED;
        if (!boost::regex_search(line, match, m_cut)) return result;
    } catch (const std::runtime_error&) {  // a line too complex to match
        result.kind = TAVRO_CUTS_FILE_LINE::UNPARSED;
        return result;
    }
    const std::optional<int32_t> position = to_int32(match[2].str());
    const std::optional<int32_t> priority = to_int32(match[3].str());
    // INT32_MAX is refused because the increment below would overflow.
    if (!position || !priority || *priority == INT32_MAX) return result;
    result.kind = TAVRO_CUTS_FILE_LINE::CUT;
    result.cut = {*position, match[1].str() == "X" ? PARTITIONER::PROBLEM::CUT_AXIS_X : PARTITIONER::PROBLEM::CUT_AXIS_Y};
    result.details = {-1, 0, 0.0, std::max(*priority + 1, 1), true};
    return result;
}

TAVRO_CUTS_FILE_COUNTS TAVRO_CUTS_FILE_READER::read(
    std::istream& in, PARTITIONER::PROBLEM::CUT_TABLE& cuts,
    const std::function<void(const TAVRO_CUTS_FILE_LINE&, const std::string&)>& observer) const {
    TAVRO_CUTS_FILE_COUNTS counts;
    std::string line;
    for (int number = 1;; ++number) {
        const FIO_LINE read = fio_read_line(in, line);
        if (read == FIO_LINE::END) break;
        // A line too long to hold is an error line, and the end of what is read.
        TAVRO_CUTS_FILE_LINE classified;
        if (read == FIO_LINE::TOO_LONG)
            classified.kind = TAVRO_CUTS_FILE_LINE::UNPARSED;
        else
            classified = classify(line);
        switch (classified.kind) {
            // The observer is not told of empty lines, yet the loop header still counts them, so
            // first_error_line matches the file.
            case TAVRO_CUTS_FILE_LINE::EMPTY: continue;
            case TAVRO_CUTS_FILE_LINE::COMMENT: ++counts.comments; break;
            case TAVRO_CUTS_FILE_LINE::UNPARSED:
                if (counts.errors++ == 0) counts.first_error_line = number;
                break;
            case TAVRO_CUTS_FILE_LINE::CUT:
                cuts[classified.cut] = classified.details;
                ++counts.parsed;
                break;
        }
        if (observer) observer(classified, line);
        if (read == FIO_LINE::TOO_LONG) break;
    }
    return counts;
}

