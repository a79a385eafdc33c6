#pragma once
// Outside text placed into a Tcl script that the module writes.
#include <string>
#include <string_view>

// The text with every character that Tcl would read as syntax escaped by a backslash, white
// space and control characters as backslash sequences, so that it reads back as exactly the
// same characters as a bare word, inside double quotes, and joined to other text in one word.
// Bytes from 128 up (UTF-8) stay as they are.
std::string tavro_tcl_escape(std::string_view text);
