// The partitioning engine is not built yet: go records its call with the cut lines and solves
// nothing, leaving the state's placement as it is and an empty result hierarchy.
#include "partitioner/tavro_part.h"

#include "frame/tavro_placeholder.h"

#include <string>

TAVRO_PART::TAVRO_PART(FIT::STATE& state) : m_state(state) {}
TAVRO_PART::~TAVRO_PART() = default;

bool TAVRO_PART::go(const CUT_LIST& cuts) {
    m_hierarchy = std::make_unique<PARTITIONER::SOLVE::HIERARCHY>();
    return tavro_not_built_yet("TAVRO_PART::go", tavro_cut_list_text(cuts));
}

std::string tavro_cut_list_text(const TAVRO_PART::CUT_LIST& cuts) {
    if (cuts.empty()) return "no cuts";
    std::string text;
    for (const auto& [cut, details] : cuts) {
        if (!text.empty()) text += ", ";
        text += (cut.axis == PARTITIONER::PROBLEM::CUT_AXIS_Y ? "Y " : "X ") + std::to_string(cut.position);
    }
    return text;
}
