#include "frame/tavro_placeholder.h"

#include "frame/tavro_debug.h"
#include "stand_in/stand_in_journal.h"

bool tavro_not_built_yet(const char* component, std::string arguments) {
    tavro_debug("not built yet: %s", component);
    return journal_record(component, std::move(arguments)).as_bool();
}

std::string tavro_flags_text(std::initializer_list<bool> flags) {
    std::string text;
    // The text is empty only before the first flag, so no separator leads.
    for (bool flag : flags) text += std::string(text.empty() ? "" : ", ") + (flag ? "true" : "false");
    return text;
}
