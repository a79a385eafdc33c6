/*
 * Reads a leading decimal integer by hand-scanned bounds and from_chars, reporting what it found
 * in flags; the stoi variant turns those flags into exceptions. "-12ab" gives -12 with
 * is_whole_text false.
 */
#include "tcl/tavro_tcl_integer.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

TAVRO_TCL_LEADING_INTEGER tavro_tcl_leading_integer(std::string_view text) {
    TAVRO_TCL_LEADING_INTEGER found;
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const size_t number_start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const size_t digits_start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A lone sign, or two signs as in "+-5", ends here without digits.
    if (at == digits_start) return found;
    found.has_digits = true;
    // Leading white space also makes this false: " 5" has a value but is not whole.
    found.is_whole_text = number_start == 0 && at == text.size();
    // from_chars takes a minus sign but no plus sign.
    const char* begin = text.data() + number_start + (text[number_start] == '+' ? 1 : 0);
    found.fits_int32 = std::from_chars(begin, text.data() + at, found.value).ec == std::errc();
    // A number out of range keeps has_digits set, which lets tavro_tcl_stoi tell it from text
    // without a number.
    if (!found.fits_int32) found.value = 0;
    return found;
}

int tavro_tcl_stoi(std::string_view text) {
    const TAVRO_TCL_LEADING_INTEGER number = tavro_tcl_leading_integer(text);
    if (!number.has_digits) throw std::invalid_argument("invalid stoi argument");
    if (!number.fits_int32) throw std::out_of_range("stoi argument out of range");
    return number.value;
}
