/*
 * Turns a numeric delay chain type into the text shown for it. The lookup is a binary search over
 * one constant table, so the table must stay in ascending order of type. The array size is written
 * out, so it must change with the number of rows: a size that is too large would leave zero
 * entries with null names at the end and break the order.
 */
#include "delay_chains/tavro_delay_chain_op.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Sorted by chain type; 15 and 294 share their name.
constexpr std::array<std::pair<CGA_UINT_DATA_ENUM, const char*>, 40> CHAIN_TYPE_NAMES = {{
    {12, "Pad to Core 0"},
    {13, "Pad to Core 1"},
    {14, "TCO Chain"},
    {15, "Pad to Input Register"},
    {16, "TCOE Chain"},
    {17, "DQS Local Clock Delay Chain"},
    {18, "NDQS Local Clock Delay Chain"},
    {19, "DQS Out Delay Chain"},
    {144, "D1 Delay Chain"},
    {145, "D2 Delay Chain"},
    {146, "D3_0 Delay Chain"},
    {147, "D3_1 Delay Chain 1"},
    {148, "T4 (DDIO_MUX) Delay Chain"},
    {149, "D4 Delay Chain"},
    {150, "T8_0 (DQS) Delay Chain"},
    {151, "T8_1 (NDQS) Delay Chain"},
    {152, "D5 Delay Chain"},
    {153, "D6 Delay Chain"},
    {154, "D5_OCT Delay Chain"},
    {155, "D6_OCT Delay Chain"},
    {156, "T11 (Postamble) Delay Chain"},
    {157, "T11_0 (Postamble Gating) Delay Chain"},
    {158, "T11_1 (Postamble Ungating) Delay Chain"},
    {294, "Pad to Input Register"},
    {295, "DQS Enable Delay Chain"},
    {296, "Pad to DDIO Register"},
    {298, "D5_OE Delay Chain"},
    {299, "D6_OE Delay Chain"},
    {300, "D1 Fine Delay Chain"},
    {301, "D6 Fine Delay Chain"},
    {302, "T11 (Postamble) Fine Delay Chain"},
    {303, "D6_OE Fine Delay Chain"},
    {304, "D4 Fine Delay Chain"},
    {305, "D5 Fine Delay Chain"},
    // The output, output-enable and input chains of the families that set several chains per path.
    {430, "Output Delay Chain"},
    {431, "Output Enable Delay Chain"},
    {446, "Input Delay Chain"},
    {447, "Input Delay Chain 1"},
    {448, "Input Delay Chain 2"},
    {449, "Input Fine Delay Chain"},
}};

}  // namespace

// Returns a pointer to a string literal, which the caller must not free.
const char* TAVRO_DELAY_CHAIN_OP::get_delay_chain_type_name(CGA_UINT_DATA_ENUM type) {
    // The search gives the first entry not below the type, so it still needs an equality test.
    // Type 297 lands on the 298 row and gives "Illegal"; type 500 reaches the end, which is tested
    // before the entry is read.
    const auto it = std::lower_bound(CHAIN_TYPE_NAMES.begin(), CHAIN_TYPE_NAMES.end(), type,
                                     [](const auto& entry, CGA_UINT_DATA_ENUM key) { return entry.first < key; });
    return it != CHAIN_TYPE_NAMES.end() && it->first == type ? it->second : "Illegal";
}
