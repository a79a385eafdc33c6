#pragma once
// The macro table of the fitter-API state: groups of nodes placed together in a fixed shape.
#include "fit_ids.h"

#include <optional>
#include <vector>

namespace FIT {

struct MACROS {
    enum class ZMODE : uint8_t { Ignored, Physical, Delta };
    enum class TYPE : uint8_t { Default, Clique, TRP, ALM, LUTRAM, Small_RAM, Medium_RAM, Large_RAM };
    // The position of the head node in `nodes`.
    using HEAD_INDEX = KTL::STRONG_ID<struct HEAD_INDEX_SPACE, int, -1>;

    struct MACRO_DATA {
        std::vector<NODE_ID> nodes;
        std::vector<LOC_BASE<short>> offsets;  // of each node, in the order of nodes
        HEAD_INDEX head_idx;
        short width = 0;
        short height = 0;
        ZMODE zmode = ZMODE::Ignored;
        TYPE type = TYPE::Default;
        KTL_TIE(nodes, offsets, head_idx, width, height, zmode, type)
    };

    std::vector<std::optional<MACRO_DATA>> macros;  // by macro id; empty: an unused id
    std::vector<MACRO_ID> macro_for_node;           // by node; invalid: in no macro
    KTL_TIE(macros, macro_for_node)
};

}  // namespace FIT
