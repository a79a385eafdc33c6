#pragma once
// FTI_EDGE_ID_RANGE: a half-open range of unsigned timing-edge ids that oneTBB's parallel loops
// split (a blocked range: divisible while larger than its grain). A range is valid when it does
// not end before it begins and its grain is at least 1; every operation checks the validity of
// the ranges it takes and makes (internal errors "is_valid()", "a.is_valid() && b.is_valid()",
// "is_valid() && other.is_valid()").
#include "tavro_internal_error.h"

#include <oneapi/tbb/blocked_range.h>

#include <cstddef>
#include <cstdint>

using FTI_EDGE_ID = uint32_t;

class FTI_EDGE_ID_RANGE {
public:
    FTI_EDGE_ID_RANGE(FTI_EDGE_ID begin, FTI_EDGE_ID end, size_t grain = 1) : m_begin(begin), m_end(end), m_grain(grain) {
        TAVRO_ASSERT(is_valid());
    }
    // Takes the upper half of `other`, which keeps the lower one.
    FTI_EDGE_ID_RANGE(FTI_EDGE_ID_RANGE& other, tbb::split)
        : m_begin(other.middle()), m_end(other.m_end), m_grain(other.m_grain) {
        other.m_end = m_begin;
        TAVRO_ASSERT(is_valid() && other.is_valid());
    }
    // Takes the share of `other` that the proportion gives to the right-hand side.
    FTI_EDGE_ID_RANGE(FTI_EDGE_ID_RANGE& other, tbb::proportional_split& proportion)
        : m_begin(other.proportional_point(proportion)), m_end(other.m_end), m_grain(other.m_grain) {
        other.m_end = m_begin;
        TAVRO_ASSERT(is_valid() && other.is_valid());
    }

    FTI_EDGE_ID begin() const { return m_begin; }
    FTI_EDGE_ID end() const { return m_end; }
    size_t size() const { return m_end - m_begin; }
    size_t grainsize() const { return m_grain; }
    bool empty() const { return m_begin == m_end; }
    bool is_divisible() const { return size() > m_grain; }
    bool is_valid() const { return m_begin <= m_end && m_grain >= 1; }

    friend bool operator==(const FTI_EDGE_ID_RANGE& a, const FTI_EDGE_ID_RANGE& b) {
        TAVRO_ASSERT(a.is_valid() && b.is_valid());
        return a.m_begin == b.m_begin && a.m_end == b.m_end && a.m_grain == b.m_grain;
    }

    static constexpr bool is_splittable_in_proportion = true;

private:
    FTI_EDGE_ID middle() const { return m_begin + static_cast<FTI_EDGE_ID>(size() / 2); }
    FTI_EDGE_ID proportional_point(const tbb::proportional_split& proportion) const {
        const size_t right = size() * proportion.right() / (proportion.left() + proportion.right());
        return m_end - static_cast<FTI_EDGE_ID>(right == 0 ? 1 : right);
    }

    FTI_EDGE_ID m_begin;
    FTI_EDGE_ID m_end;
    size_t m_grain;
};
