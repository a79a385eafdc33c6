/*
 * One regular expression cuts each summary line into a corner name, two slack texts and a count.
 */
#include "host_timing_summary.h"

#include <regex>

namespace {

std::optional<int> slack_of(const std::string& text) {
    // stoi stops at the blank, so "-35 ps" becomes -35, while a text without the unit becomes an
    // empty slack.
    if (text.ends_with(" ps")) return std::stoi(text);
    return std::nullopt;
}

}  // namespace

std::vector<CORNER_LINE> summary(const std::string& output) {
    static const std::regex line(
        R"(Timing corner (\S+): worst setup slack (.+?), worst hold slack (.+?), (\d+) endpoints failing hold)");
    std::vector<CORNER_LINE> corners;
    // The slack groups are lazy and end at the next fixed words.
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        corners.push_back({(*it)[1].str(), slack_of((*it)[2].str()), slack_of((*it)[3].str()), std::stoi((*it)[4].str())});
    return corners;
}

const CORNER_LINE* corner(const std::vector<CORNER_LINE>& corners, const std::string& name) {
    for (const CORNER_LINE& c : corners)
        if (c.name == name) return &c;
    return nullptr;
}
