/*
 * Turns the text of a cut command into a list of cuts, each a position and an axis with the same
 * fixed details. Empty text gives an empty list, while text that yields no cut line gives no
 * value, so a caller can tell them apart.
 */
#include "partitioner/tavro_partitioner_cuts.h"

#include "fitter/fitcc/fitter_fitcc_device_queries.h"

namespace {

void append_cuts(TAVRO_PART::CUT_LIST& cuts, const std::vector<int32_t>& positions, int32_t axis) {
    const PARTITIONER::PROBLEM::CUT_DETAILS details{-1, 0, 0.0, 2, true};
    for (int32_t position : positions) cuts.emplace_back(PARTITIONER::PROBLEM::CUT{position, axis}, details);
}

}  // namespace

std::optional<TAVRO_PART::CUT_LIST> tavro_cut_list_from_text(const std::string& text) {
    TAVRO_PART::CUT_LIST cuts;
    if (text.empty()) return cuts;
    const FITCC_DEVICE_QUERIES::CUT_LINES lines = FITCC_DEVICE_QUERIES::get_cut_lines_from_dnc_cut_command(text);
    if (lines.x_cuts.empty() && lines.y_cuts.empty()) return std::nullopt;
    // The y cuts precede the x cuts in the list, whatever the order in the text.
    append_cuts(cuts, lines.y_cuts, PARTITIONER::PROBLEM::CUT_AXIS_Y);
    append_cuts(cuts, lines.x_cuts, PARTITIONER::PROBLEM::CUT_AXIS_X);
    return cuts;
}
