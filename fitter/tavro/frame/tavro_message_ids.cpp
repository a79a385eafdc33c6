/*
 * Keeps each ID beside its post type in one private table and splits the table at compile time
 * into the two public arrays. Index i therefore means the same row in both.
 */
#include "frame/tavro_message_ids.h"

namespace {

struct REGISTERED_ID {
    unsigned id;
    MSG_POST_TYPE post_type;
};

constexpr MSG_POST_TYPE E = MSG_POST_TYPE_ERROR;
constexpr MSG_POST_TYPE I = MSG_POST_TYPE_INFO;
constexpr MSG_POST_TYPE W = MSG_POST_TYPE_WARNING;

// Row order becomes registration order and is not numeric: 16607 and 16557 stand before 11166.
constexpr REGISTERED_ID registered_ids[] = {
    {11164, E}, {11165, I}, {16607, I}, {16557, I}, {11166, E}, {11167, I}, {11168, I}, {11169, W},
    {11877, I}, {12474, E}, {12475, E}, {16142, W}, {16143, W}, {16144, W}, {16145, W}, {16146, W},
    {16147, W}, {16148, W}, {16149, W}, {16150, W}, {16151, W}, {16152, W}, {16153, W}, {16154, W},
    {16155, W}, {16156, E}, {16157, W}, {16158, E}, {16159, W}, {16160, I}, {16161, W}, {16162, E},
    {16163, I}, {16164, I}, {16165, W}, {16245, W}, {20368, E}, {20369, I}, {20370, I}, {16199, E},
    {16293, E}, {16237, I}, {16238, I}, {16239, I}, {16246, I}, {16240, I}, {18268, I}, {18269, I},
    {18270, I}, {16656, W}, {16657, W}, {18276, W}, {18881, W}, {16658, I}, {18327, E}, {19256, W},
    {19257, W}, {18419, E}, {18774, E}, {18967, W}, {18968, W}, {18561, E}, {18821, I}, {18822, I},
    {18864, E}, {19306, E}, {20777, E}, {20776, E}, {19492, I}, {19493, I}, {20734, I}, {21911, I},
    {20800, W}, {20572, E}, {21645, W}, {21646, W}, {20273, I}, {184035, E}, {184036, E}, {184037, I},
    {184038, E}, {184060, E}, {14704, E}, {18728, E}, {18797, I}, {18729, W}, {18730, E}, {18798, I},
    {20483, E}, {21756, W}, {22312, I}, {23166, W}, {23167, W}, {23435, I}, {23491, E}
};
// Adding or removing a row fails here until the count in the header is changed too.
static_assert(std::size(registered_ids) == TAVRO_REGISTERED_MESSAGE_COUNT);

// The member pointer selects the field and fixes the element type: for id the first value is
// 11164, for post_type it is the error type.
template <typename FIELD>
constexpr auto column(FIELD REGISTERED_ID::*field) {
    std::array<FIELD, TAVRO_REGISTERED_MESSAGE_COUNT> values{};
    for (size_t i = 0; i < values.size(); ++i) values[i] = registered_ids[i].*field;
    return values;
}

}  // namespace

// The extern declarations in the header give these constants external linkage; without them they
// would be local to this source.
constexpr std::array<unsigned, TAVRO_REGISTERED_MESSAGE_COUNT> tavro_registered_message_ids =
    column(&REGISTERED_ID::id);
constexpr std::array<MSG_POST_TYPE, TAVRO_REGISTERED_MESSAGE_COUNT> tavro_registered_message_post_types =
    column(&REGISTERED_ID::post_type);
