/*
 * Parses a cut command in two steps: the text is split into words, then read four words at a time.
 * One bad statement discards all cuts collected so far. For example "X 10 1 2; Y 5 1 1" gives
 * x_cuts {10} and y_cuts {5}.
 */
#include "fitter/fitcc/fitter_fitcc_device_queries.h"

#include <charconv>
#include <optional>

namespace {

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::optional<int32_t> whole_number(const std::string& word) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end check rejects trailing characters, as in "12a"; a number too large for int32_t fails
    // through the error code.
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

}  // namespace

FITCC_DEVICE_QUERIES::CUT_LINES FITCC_DEVICE_QUERIES::get_cut_lines_from_dnc_cut_command(const std::string& text) {
    const std::vector<std::string> words = words_of(text);
    if (words.size() % 4 != 0) return {};
    CUT_LINES lines;
    for (size_t i = 0; i < words.size(); i += 4) {
        const std::optional<int32_t> position = whole_number(words[i + 1]);
        // The last two words are only checked, not kept, and unlike the position they may be
        // negative.
        if (!position || *position < 0 || !whole_number(words[i + 2]) || !whole_number(words[i + 3])) return {};
        if (words[i] == "X")
            lines.x_cuts.push_back(*position);
        else if (words[i] == "Y")
            lines.y_cuts.push_back(*position);
        else
            return {};
    }
    return lines;
}
