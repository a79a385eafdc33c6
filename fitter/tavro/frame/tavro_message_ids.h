#pragma once
// The message IDs that the module registers when it is loaded, with their post types, in
// registration order: the IDs of the message catalogue and 25 more that no message of this module
// uses. Two parallel arrays, as the message-ID registrar takes them.
#include "ccl/ccl_msg.h"

#include <array>

inline constexpr size_t TAVRO_REGISTERED_MESSAGE_COUNT = 95;
extern const std::array<unsigned, TAVRO_REGISTERED_MESSAGE_COUNT> tavro_registered_message_ids;
extern const std::array<MSG_POST_TYPE, TAVRO_REGISTERED_MESSAGE_COUNT> tavro_registered_message_post_types;
