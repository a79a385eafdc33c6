#include "test_support.h"

std::string debug_text() {
    std::string text;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines()) text += line.text + "\n";
    return text;
}
