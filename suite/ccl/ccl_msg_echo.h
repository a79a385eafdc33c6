#pragma once
// Outside input echoed in a message, cut so that a huge value cannot flood the output: texts of
// at most MSG_ECHO_LIMIT bytes as they are, longer ones as their first MSG_ECHO_LIMIT bytes (never
// ending inside a UTF-8 character) followed by "... (<n> bytes)".
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t MSG_ECHO_LIMIT = 200;
std::string msg_echo(std::string_view text);
