/*
 * Keeps the reason texts as a constant list and copies them into an ordered map on request. Each
 * call builds a new map, which belongs to the caller. The map holds pointers to string literals,
 * which last as long as the module is loaded, so nothing has to be freed.
 */
#include "frame/tavro_illegality_reasons.h"

#include <utility>

namespace {

// Codes 19 and 20 share this text, so a reader of the message alone cannot tell them apart.
constexpr const char* NON_GLOBAL_SIGNALS_TEXT =
    "too many distinct non-global signals (clock, synchronous load, asynchronous/synchronous clear, clock enable) must be brought into a LAB";
// The shared text of codes 28 and 29.
constexpr const char* SYNCHRONOUS_LOAD_AND_CLEAR_TEXT = "too many distinct synchronous load and clear signals";

// The code stands in each row and is not taken from the row's position, so rows may be moved
// without changing a text.
constexpr std::pair<uint32_t, const char*> reason_texts[] = {
    {0, "too many FF logic cells"},
    {1, "too many combinational logic cells"},
    {2, "LBLK does not support LUTRAMs"},
    {3, "ALM contains an illegally packed register"},
    {4, "carry chains are illegally placed in the ALM"},
    {5, "ALM is illegal"},
    {6, "ALM pins can not be routed"},
    {7, "ALM was determined to be illegal in an early check"},
    {8, "ALM zipi FFs are illegal"},
    {9, "ALM is illegal due to regions"},
    {10, "illegal ALE"},
    {11, "Illegal ALE template cache hit"},
    {12, "too many ALMs"},
    {13, "too many LAB line inputs"},
    {14, "carry chains are illegal placed in the LAB"},
    {15, "LAB is illegal"},
    {16, "illegal LAB"},
    {17, "LAB wide control signals are illegal"},
    {18,
     "too many distinct clock/clock enable pairs and synchronous load signals must be brought into a LAB"},
    {19, NON_GLOBAL_SIGNALS_TEXT},
    {20, NON_GLOBAL_SIGNALS_TEXT},
    {21, "too many distinct global signals must be brought into a LAB"},
    {22,
     "too many distinct global signals (not clock and not asynchronous clear) must be brought into a LAB"},
    {23, "too many distinct clock/clock enable pair signals"},
    {24, "too many distinct clock signals"},
    {25, "too many distinct asynchronous clear signals"},
    {26, "too many distinct synchronous clear signals"},
    {27, "too many distinct global synchronous clear signals"},
    {28, SYNCHRONOUS_LOAD_AND_CLEAR_TEXT},
    {29, SYNCHRONOUS_LOAD_AND_CLEAR_TEXT},
    {30, "too many distinct non-global clears and sclears must be brought into a LAB"},
    {31, "too many distinct clears and global sclears must be brought into a LAB"},
    {32, "too many distinct zipi clks must be brought into a LAB"},
    {33, "too many distinct non-global clks must be brought into a LAB"},
    {34, "Logic Element blocks in the LAB are part of different partitions"},
    {35, "A global control signal cannot drive FFs with different CLKs"},
    {36, "illegal region constraints"},
    {37, "There are multiple user macros in the same LAB"},
    {38,
     "The subloc defined by the user macro conflicts with the subloc in required by the LAB due to a different reason, perhaps due to being included in a carry chain"},
    {39,
     "part of a multi-LAB macro (e.g. a chain) is in the same LAB as an atom with a tight region constraint"},
    {40, "A virtual IO cannot form a LAB with a non-virtual IO LUT or a FF"},
    {41, "Atoms from multiple user macros cannot be clustered in to the same LAB"},
    {42, "invalid inputs"},
};

}  // namespace

TAVRO_ILLEGALITY_REASON_TEXTS tavro_build_illegality_reason_texts() {
    TAVRO_ILLEGALITY_REASON_TEXTS texts;
    // A repeated code keeps its first text.
    for (const auto& [code, text] : reason_texts) texts.insert({code, text});
    // The rows give 43 entries, one for each code from 0 to 42. Look codes up with find: on this
    // map operator[] would insert an unknown code, such as 43, with a null text.
    return texts;
}
