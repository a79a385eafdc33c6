#pragma once
// The records the delay-chain operation owns for the timing-driven selection: a slack record per
// (atom, chain type) and a delay table per automatically settable chain type.
#include "atm/atm_cga.h"

#include <cstdint>
#include <vector>

class TDB_EDGE;

// A slack record's "no requirement" value, and an edge's "no slack" value.
inline constexpr int32_t TAVRO_NO_REQUIREMENT = int32_t(0x80000001);
inline constexpr int32_t TAVRO_NO_EDGE_SLACK = int32_t(0x7FFFFFFF);

// The worst setup (tsu) and hold (th) slack seen for one chain of one atom, with their edges.
struct TAVRO_SLACK_INFO {
    TDB_EDGE* tsu_edge = nullptr;
    TDB_EDGE* th_edge = nullptr;
    CGA_UINT_DATA_ENUM delay_type = -1;
    int32_t tsu_slack = TAVRO_NO_REQUIREMENT;
    int32_t th_slack = TAVRO_NO_REQUIREMENT;
};

// The chain's delay at one setting for pads on the top or bottom side and on the left or right.
struct TAVRO_AUTO_DELAY_CHAIN_VALUE {
    unsigned setting = 0;
    int32_t vertical_delay = 0;
    int32_t horizontal_delay = 0;
};

// A chain type with its delays in setting order (owned).
struct TAVRO_AUTO_DELAY_CHAIN_INFO {
    CGA_UINT_DATA_ENUM type = -1;
    std::vector<TAVRO_AUTO_DELAY_CHAIN_VALUE*> values;
    TAVRO_AUTO_DELAY_CHAIN_INFO() = default;
    TAVRO_AUTO_DELAY_CHAIN_INFO(const TAVRO_AUTO_DELAY_CHAIN_INFO&) = delete;
    TAVRO_AUTO_DELAY_CHAIN_INFO& operator=(const TAVRO_AUTO_DELAY_CHAIN_INFO&) = delete;
    ~TAVRO_AUTO_DELAY_CHAIN_INFO() {
        for (TAVRO_AUTO_DELAY_CHAIN_VALUE* value : values) delete value;
    }
};
