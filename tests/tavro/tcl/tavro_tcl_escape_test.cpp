/*
 * Checks that escaped text is written as expected and that Tcl reads it back as the original. The
 * first test fixes the exact output for chosen texts; the second evaluates it as a script, so both
 * the form and its meaning are covered.
 */
#include "tcl/tavro_tcl_escape.h"
#include "test_support.h"

#include "ccl/ccl_atcl.h"

#include <string>
#include <vector>

namespace {

TEST(TavroTclEscape, SyntaxWhiteSpaceAndControlCharactersAreEscaped) {
    struct CASE {
        const char* text;
        const char* escaped;
    };
    // Control characters without a short form get three octal digits, so a digit that follows is
    // not drawn in: byte 1 and then "7" become \0017.
    const CASE cases[] = {
        {"", ""},
        {"verdane10", "verdane10"},
        {"a b", "a\\ b"},
        {"$x[y]", "\\$x\\[y\\]"},
        {"{\"};\\", "\\{\\\"\\}\\;\\\\"},
        {"\t\n\r\f\v", "\\t\\n\\r\\f\\v"},
        {"\x01" "7\x7f", "\\0017\\177"},
        {"#*?~", "#*?~"},
        {"\xC3\x89", "\xC3\x89"},
    };
    for (const CASE& c : cases) EXPECT_EQ(tavro_tcl_escape(c.text), c.escaped) << c.text;
}

// Every ASCII character, alone and between letters, reads back unchanged as a bare word, inside
// double quotes and joined to other text.
TEST(TavroTclEscape, EscapedTextReadsBackUnchangedInAnyPlaceOfAWord) {
    std::vector<std::string> texts = {"a \"b\" [c] {d} $e; f\\", "\xC3\x89t\xC3\xA9"};
    // Starts at 1 because a null would end the script text early.
    for (int c = 1; c < 128; ++c) {
        texts.emplace_back(1, static_cast<char>(c));
        // The "0" behind the character would show an octal escape that reads too far.
        texts.push_back(std::string("x") + static_cast<char>(c) + "0");
    }
    Tcl_Interp* interp = atcl_get_interpreter();
    for (const std::string& text : texts) {
        const std::string escaped = tavro_tcl_escape(text);
        const std::string forms[][2] = {
            {"set v " + escaped, text},
            {"set v \"" + escaped + "\"", text},
            {"set v pre/" + escaped + "/*.vo", "pre/" + text + "/*.vo"},
        };
        for (const auto& [script, expected] : forms) {
            ASSERT_EQ(atcl_tcl_eval(interp, script.c_str(), true), TCL_OK) << script;
            EXPECT_EQ(Tcl_GetStringResult(interp), expected) << script;
        }
    }
}

}  // namespace
