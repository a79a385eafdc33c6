#include "tcl/tavro_tcl_escape.h"

#include <fmt/format.h>

namespace {

// Characters that start substitution, quoting, a new word or a new command.
constexpr std::string_view TCL_SYNTAX = "\\$[]{}\"; ";

const char* whitespace_sequence(char c) {
    switch (c) {
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\f': return "\\f";
        case '\v': return "\\v";
        default: return nullptr;
    }
}

}  // namespace

std::string tavro_tcl_escape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 128 up would be negative, pass the test below 0x20 and
        // be wrongly escaped as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (TCL_SYNTAX.find(c) != std::string_view::npos) {
            escaped += '\\';
            escaped += c;
        } else if (const char* sequence = whitespace_sequence(c)) {
            escaped += sequence;
        } else if (byte < 0x20 || byte == 0x7f) {
            escaped += fmt::format("\\{:03o}", byte);  // three digits: never joins a following digit
        } else {
            escaped += c;
        }
    }
    return escaped;
}
