/*
 * Keeps one constant table of element kinds and answers questions about a kind from it. The
 * table's order and bounds are checked at compile time, and a byte index from kind to row is built
 * from it, so a lookup is a range test and two array accesses without a search. The clock-network
 * test is a lookup followed by a comparison of the row's class. The element descriptions work
 * apart from the table: each holds its own short list of datum and value pairs, searched linearly
 * and filled by set_int_data.
 */
#include "ddb/ddb_dev_element.h"

#include <algorithm>
#include <array>

namespace {

constexpr auto R = DEV_ELEMENT_ROLE::ROUTING;
constexpr auto P = DEV_ELEMENT_ROLE::PLACEMENT;
constexpr auto T = DEV_ELEMENT_ROLE::TIMING_PATH;
// An empty optional means that the catalogue records no value, which a reader can tell apart from
// a recorded 0.
constexpr std::optional<int> none;
constexpr int CLOCK_NETWORK_CLASS = 12;

// Classes 4 and 5 are the two wire lengths; clock kinds carry class 12 (CLOCK_NETWORK_CLASS),
// outside every class the periphery-core solver considers.
constexpr std::array CATALOGUE = std::to_array<DEV_ELEMENT_KIND_INFO>({
    {DEV_ELEMENT_DSP_VIRTUAL, "DSP_VIRTUAL", P, none, none, false, 0.0f},
    {DEV_ELEMENT_WIRE_SHORT, "WIRE_SHORT", R, 4, 12, true, 120.0f},
    {DEV_ELEMENT_WIRE_LONG, "WIRE_LONG", R, 5, 10, true, 300.0f},
    {DEV_ELEMENT_LAB_RE, "LAB_RE", R, 1, 8, true, 60.0f},
    {DEV_ELEMENT_CELL_INPUT, "CELL_INPUT", R, 7, none, false, 40.0f},
    {DEV_ELEMENT_BLOCK_INPUT, "BLOCK_INPUT", R, 7, none, false, 45.0f},
    {DEV_ELEMENT_BLOCK_OUTPUT, "BLOCK_OUTPUT", R, 6, none, false, 50.0f},
    {DEV_ELEMENT_LOCAL_FEEDBACK, "LOCAL_FEEDBACK", R, 1, 4, false, 30.0f},
    {DEV_ELEMENT_CLK_SEGMENT, "CLK_SEGMENT", T, none, none, false, 80.0f},
    {DEV_ELEMENT_GCLK, "GCLK", R, 12, none, false, 400.0f},
    {DEV_ELEMENT_RCLK, "RCLK", R, 12, none, false, 300.0f},
    {DEV_ELEMENT_PCLK, "PCLK", R, 12, none, false, 250.0f},
    {DEV_ELEMENT_SPINE, "SPINE", R, 12, none, false, 150.0f},
    {DEV_ELEMENT_ICLK, "ICLK", R, 12, none, false, 200.0f},
    {DEV_ELEMENT_CLK_BUFFER, "CLK_BUFFER", P, none, none, false, 0.0f},
    {DEV_ELEMENT_DTM_CLK_DELAY, "DTM_CLK_DELAY", T, none, none, false, 0.0f},
    {DEV_ELEMENT_CLK_DELAY_CTRL, "CLK_DELAY_CTRL", P, none, none, false, 0.0f},
    {DEV_ELEMENT_CLK_LEAF_MUX, "CLK_LEAF_MUX", T, none, none, false, 50.0f},
    {DEV_ELEMENT_LCELL_COMB, "LCELL_COMB", P, none, none, false, 0.0f},
    {DEV_ELEMENT_FF, "FF", P, none, none, false, 0.0f},
    {DEV_ELEMENT_LUTRAM, "LUTRAM", P, none, none, false, 0.0f},
    {DEV_ELEMENT_IO_IBUF, "IO_IBUF", P, none, none, false, 0.0f},
    {DEV_ELEMENT_IO_OBUF, "IO_OBUF", P, none, none, false, 0.0f},
    {DEV_ELEMENT_IO_PAD, "IO_PAD", P, none, none, false, 0.0f},
    {DEV_ELEMENT_IO_IN_DELAY, "IO_IN_DELAY", P, none, none, false, 0.0f},
    {DEV_ELEMENT_IO_OUT_DELAY, "IO_OUT_DELAY", P, none, none, false, 0.0f},
    {DEV_ELEMENT_IO_IREG, "IO_IREG", P, none, none, false, 0.0f},
    {DEV_ELEMENT_IO_OREG, "IO_OREG", P, none, none, false, 0.0f},
    {DEV_ELEMENT_GCLK_DRIVER, "GCLK_DRIVER", T, none, none, false, 350.0f},
    {DEV_ELEMENT_ROW_CLOCK, "ROW_CLOCK", R, 12, none, false, 100.0f},
    {DEV_ELEMENT_CLK_CORE_END, "CLK_CORE_END", T, none, none, false, 30.0f},
    {DEV_ELEMENT_CLK_PERIPH_END, "CLK_PERIPH_END", T, none, none, false, 60.0f},
    {DEV_ELEMENT_PCLK_DRIVER, "PCLK_DRIVER", T, none, none, false, 230.0f},
    {DEV_ELEMENT_CLK_TAP, "CLK_TAP", T, none, none, false, 40.0f},
    {DEV_ELEMENT_DSP, "DSP", P, none, none, false, 0.0f},
    {DEV_ELEMENT_DSP_CHAIN_IN, "DSP_CHAIN_IN", R, 8, none, false, 30.0f},
    {DEV_ELEMENT_PERIPH_PORT, "PERIPH_PORT", R, 2, none, false, 80.0f},
    {DEV_ELEMENT_PERIPH_CHAIN, "PERIPH_CHAIN", R, 3, none, false, 70.0f},
    {DEV_ELEMENT_IO_CHAIN, "IO_CHAIN", R, 3, none, false, 90.0f},
    {DEV_ELEMENT_RAM, "RAM", P, none, none, false, 0.0f},
    {DEV_ELEMENT_PLL, "PLL", P, none, none, false, 0.0f},
    {DEV_ELEMENT_PLL_OUTPUT, "PLL_OUTPUT", R, 12, none, false, 150.0f},
    {DEV_ELEMENT_SCLK_GATE, "SCLK_GATE", P, none, none, false, 0.0f},
    {DEV_ELEMENT_NOC_INIU, "NOC_INIU", P, none, none, false, 0.0f},
    {DEV_ELEMENT_NOC_DRIVER_SITE, "NOC_DRIVER_SITE", R, 1, none, true, 30.0f},
    {DEV_ELEMENT_NOC_DRIVER, "NOC_DRIVER", R, 1, 8, false, 60.0f},
    {DEV_ELEMENT_UIB, "UIB", P, none, none, false, 0.0f},
    {DEV_ELEMENT_ESRAM, "ESRAM", P, none, none, false, 0.0f},
    {DEV_ELEMENT_RCLK_DRIVER, "RCLK_DRIVER", T, none, none, false, 280.0f},
    {DEV_ELEMENT_PERIPH_TEST_PORT, "PERIPH_TEST_PORT", R, 2, none, false, 80.0f},
    {DEV_ELEMENT_CLK_ROUTE_B, "CLK_ROUTE_B", T, none, none, false, 110.0f},
    {DEV_ELEMENT_CLK_ROUTE_A, "CLK_ROUTE_A", T, none, none, false, 120.0f},
    {DEV_ELEMENT_CLK_ROUTE_C, "CLK_ROUTE_C", T, none, none, false, 100.0f},
    {DEV_ELEMENT_PMUX, "PMUX", R, 12, none, false, 40.0f},
});

// The comparison is strict, so a kind entered twice fails the check just as a misplaced row does.
// A duplicate would otherwise let the later row silently replace the earlier one in ROW_OF_KIND.
constexpr bool catalogue_is_sorted() {
    for (size_t i = 1; i < CATALOGUE.size(); ++i)
        if (CATALOGUE[i - 1].kind >= CATALOGUE[i].kind) return false;
    // With the order proved, testing the two ends bounds every row: each kind lies between 1 and
    // DEV_ELEMENT_GENERIC - 1 and is therefore a valid index into ROW_OF_KIND.
    return CATALOGUE.front().kind > DEV_ELEMENT_INVALID && CATALOGUE.back().kind < DEV_ELEMENT_GENERIC;
}
static_assert(catalogue_is_sorted(), "the element catalogue is kept in ascending kind order");

// By kind below DEV_ELEMENT_GENERIC: its catalogue row plus one, 0 for a kind without a row, so
// that finding a kind's row is one read.
constexpr auto ROW_OF_KIND = [] {
    // Row numbers are stored plus one in a byte. At most 254 rows pass this check, so the largest
    // stored value is 254 and the conversion below can't wrap to 0, which means no row.
    static_assert(CATALOGUE.size() < UINT8_MAX);
    // The braces zero the whole array, so kinds that the loop doesn't reach read as having no row.
    std::array<uint8_t, DEV_ELEMENT_GENERIC> rows{};
    // DEV_ELEMENT_DSP_VIRTUAL (264) is row 0, so rows[264] becomes 1; DEV_ELEMENT_WIRE_SHORT (279)
    // is row 1, so rows[279] becomes 2.
    for (size_t i = 0; i < CATALOGUE.size(); ++i) rows[size_t(CATALOGUE[i].kind)] = uint8_t(i + 1);
    return rows;
}();

}  // namespace

std::span<const DEV_ELEMENT_KIND_INFO> dev_element_catalogue() { return CATALOGUE; }

const DEV_ELEMENT_KIND_INFO* dev_element_kind_info(DEV_ELEMENT_ENUM kind) {
    // This test must come before the array read, because a negative kind or one from 2000 up would
    // index outside ROW_OF_KIND.
    if (kind <= DEV_ELEMENT_INVALID || kind >= DEV_ELEMENT_GENERIC) return nullptr;
    const uint8_t row = ROW_OF_KIND[size_t(kind)];
    // Kind 281 reads 3 and yields CATALOGUE[2], the WIRE_LONG row; kind 280 has no row, reads 0
    // and yields null. The pointer refers to static storage, so callers may keep it.
    return row != 0 ? &CATALOGUE[row - 1u] : nullptr;
}

bool dev_element_is_clock_network(DEV_ELEMENT_ENUM kind) {
    const DEV_ELEMENT_KIND_INFO* info = dev_element_kind_info(kind);
    // An empty class compares unequal to 12, so kinds without a class answer false even when they
    // lie on a clock path: CLK_SEGMENT gives false, PLL_OUTPUT with class 12 gives true.
    return info && info->element_class == CLOCK_NETWORK_CLASS;
}

// Tells a stored 0 from a missing datum, which get_int_data alone can't do since it returns 0 for
// both.
bool DEV_ELEMENT_DESC::is_valid_int_enum(int datum) const {
    return std::any_of(m_int_data.begin(), m_int_data.end(), [&](const auto& entry) { return entry.first == datum; });
}

int DEV_ELEMENT_DESC::get_int_data(int datum) const {
    for (const auto& [key, value] : m_int_data)
        if (key == datum) return value;
    return 0;
}

// Overwrites an existing entry in place and appends only a new datum. This keeps one entry per
// datum, so the reader may stop at its first match; appending every time would leave the old value
// in front and make updates invisible.
void DEV_ELEMENT_DESC::set_int_data(int datum, int value) {
    for (auto& [key, stored] : m_int_data)
        if (key == datum) {
            stored = value;
            return;
        }
    m_int_data.emplace_back(datum, value);
}
