#pragma once
// The closing timing summary a host run prints: one line per corner with its worst setup and hold
// slacks and the endpoints failing hold.
#include <optional>
#include <string>
#include <vector>

// One line of the summary; a slack not analysed or without paths is empty.
struct CORNER_LINE {
    std::string name;
    std::optional<int> worst_setup;
    std::optional<int> worst_hold;
    int failing_hold = 0;
};

// The summary lines of a run's output, in the order printed.
std::vector<CORNER_LINE> summary(const std::string& output);
// The line of the named corner; null when there is none.
const CORNER_LINE* corner(const std::vector<CORNER_LINE>& corners, const std::string& name);
