#pragma once
// The FIT partitioner: places the nodes of a gathered state over the device's sectors by min-cut
// partitioning, with optional cut lines, and writes the positions into the state's placement.
#include "fitter/part/fitter_part.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace FIT {
struct STATE;
}

class TAVRO_PART {
public:
    using CUT_LIST = std::vector<std::pair<PARTITIONER::PROBLEM::CUT, PARTITIONER::PROBLEM::CUT_DETAILS>>;

    explicit TAVRO_PART(FIT::STATE& state);
    ~TAVRO_PART();
    TAVRO_PART(const TAVRO_PART&) = delete;
    TAVRO_PART& operator=(const TAVRO_PART&) = delete;

    // One partitioning; true on success. No cuts: the partitioner chooses them all.
    bool go(const CUT_LIST& cuts);
    // The result hierarchy of the last go (an empty one when nothing was solved); null before.
    PARTITIONER::SOLVE::HIERARCHY* get_hierarchy() const { return m_hierarchy.get(); }

private:
    FIT::STATE& m_state;
    std::unique_ptr<PARTITIONER::SOLVE::HIERARCHY> m_hierarchy;
};

// The cut list as recorded text: "no cuts", or "Y 4, X 7" in list order.
std::string tavro_cut_list_text(const TAVRO_PART::CUT_LIST& cuts);
