#pragma once
// The order in which a pass hands its connections to the change manager: most negative setup
// slack first, equal slacks by the sink's logical port, so that every run marks them alike.
#include "setup_repair/tavro_irtt_records.h"

#include <algorithm>
#include <utility>
#include <vector>

inline void irtt_sort_reroute_iterms(std::vector<std::pair<CDB_ATOM_ITERM*, int>>& iterms) {
    std::sort(iterms.begin(), iterms.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second < b.second;
        return ITERM_PORT_ORDER()(a.first, b.first);
    });
}
