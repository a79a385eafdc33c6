/*
 * Formats each banner line with brace placeholders, sends it to the debug log, and records the
 * note in one process-wide flag array indexed by the enum value. The header's once-wrapper reads
 * that flag before it calls the print function, which does not test it itself, so a direct call
 * prints the banner again.
 */
#include "frame/tavro_workaround_notes.h"

#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

#include <iterator>

namespace {

bool g_shown[std::size(tavro_workaround_places)] = {};

// One banner line, only when debug output is on at level 2.
template <typename... ARGS>
void print_banner_line(const char* format, const ARGS&... args) {
    if (!tavro_debug_enabled(MSG_D_LEVEL_2)) return;
    const std::string text = tavro_format_braces(format, args...);
    // The text goes in as a %s argument, so a percent sign in an author or description is not read
    // as a format directive.
    msg_local_vdebug_no_checking_impl(TAVRO_MODULE_TAG, "%s", text.c_str());
}

}  // namespace

bool tavro_workaround_note_shown(TAVRO_WORKAROUND_NOTE note) { return g_shown[static_cast<int>(note)]; }

void tavro_print_workaround_banner(TAVRO_WORKAROUND_NOTE note, const TAVRO_WORKAROUND_PLACE& place,
                                   std::string_view author, unsigned long long case_number,
                                   std::string_view description) {
    print_banner_line("****** HACK WARNING ******");
    print_banner_line("\t{}({}) contains a hack by {} and is tracked by case {}", place.source_file, place.line,
                      author, case_number);
    print_banner_line("\tDescription: {}.", description);
    print_banner_line("**** END HACK WARNING ****");
    g_shown[static_cast<int>(note)] = true;
}
