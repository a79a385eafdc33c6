// Command definitions and the checking of a command call's option words.
#include "ccl/ccl_atcl.h"

#include "ccl/ccl_internal_error.h"


namespace {

constexpr const char* ATCL_MODULE = "ATCL";

// A row ends the table only when both fields are zero; a row with value 0 but a nonzero kind is
// still visited, so the constructor's assertion can catch it.
bool is_end_row(const ATCL_ARG_DEFINITION& row) { return row.value == 0 && row.kind == 0; }

template <typename VISIT>
void for_each_option(const ATCL_CMD_DEFINITION& definition, VISIT visit) {
    if (definition.arguments == nullptr) return;
    for (const ATCL_ARG_DEFINITION* row = definition.arguments; !is_end_row(*row); ++row) visit(*row);
}

std::string option_text(const ATCL_CMD_DEFINITION& definition, const ATCL_ARG_DEFINITION& option) {
    std::string text = std::string("-") + definition.name_function(option.value);
    return option.kind == ATCL_ARG_ONE_VALUE ? text + " <value>" : text;
}

// Prints through the interpreter's own `puts`, so that a script's redirection of it holds. The
// text is one word of the command, never parsed as script.
void print(Tcl_Interp* interp, const std::string& text) {
    if (interp == nullptr) return;
    Tcl_Obj* words[] = {Tcl_NewStringObj("puts", -1), Tcl_NewStringObj(text.data(), static_cast<int>(text.size()))};
    // New Tcl objects start with a reference count of zero, and Tcl_EvalObjv needs its words held
    // by the caller for the length of the call.
    for (Tcl_Obj* word : words) Tcl_IncrRefCount(word);
    Tcl_EvalObjv(interp, 2, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj* word : words) Tcl_DecrRefCount(word);
    // Drops whatever `puts` left as the result, an error message included, so the help request
    // itself ends with an empty result.
    Tcl_ResetResult(interp);
}

int reject(Tcl_Interp* interp, const std::string& reason) {
    if (interp) Tcl_SetObjResult(interp, Tcl_NewStringObj(reason.data(), static_cast<int>(reason.size())));
    return TCL_ERROR;
}

}  // namespace

ATCL_CMD::ATCL_CMD(const ATCL_CMD_DEFINITION& definition) : m_definition(definition) {
    CCL_ASSERT(ATCL_MODULE, definition.name != nullptr);
    CCL_ASSERT(ATCL_MODULE, definition.name_function != nullptr && definition.parse_function != nullptr);
    for_each_option(definition, [](const ATCL_ARG_DEFINITION& option) {
        CCL_ASSERT(ATCL_MODULE, option.value != 0 && (option.kind == ATCL_ARG_FLAG || option.kind == ATCL_ARG_ONE_VALUE));
    });
    // The help words go through the command's own parser once, here, and classify then compares
    // numbers only. A 0 stored here never matches, because classify returns on 0 before it looks
    // at these values.
    m_short_help_values = {definition.parse_function("h"), definition.parse_function("help")};
    m_long_help_value = definition.parse_function("long_help");
}

ATCL_CMD::WORD ATCL_CMD::classify(const char* word) const {
    const int value = word ? m_definition.parse_function(word) : 0;
    if (value == 0) return {};
    // Help values are tested before the option table, so a row that shares a value with a help
    // word is never reached.
    if (value == m_long_help_value) return {WORD_KIND::LONG_HELP};
    if (m_short_help_values.contains(value)) return {WORD_KIND::SHORT_HELP};
    WORD found;
    for_each_option(m_definition, [&found, value](const ATCL_ARG_DEFINITION& option) {
        // The pointer refers to the row in the definition's own table, which must therefore
        // outlive the returned WORD. A nonzero value with no row leaves `found` as the same
        // default WORD that value 0 gives.
        if (option.value == value) found = {WORD_KIND::OPTION, &option};
    });
    return found;
}

// For a command `foo` with a switch `all` and a value option `file`, the short form is "Usage: foo
// [-h | -help | -long_help] [-all] [-file <value>]"; the long form adds one line per option after
// it.
std::string ATCL_CMD::usage(std::string_view command_name, bool long_form) const {
    std::string text = "Usage: " + std::string(command_name) + " [-h | -help | -long_help]";
    for_each_option(m_definition, [&](const ATCL_ARG_DEFINITION& option) {
        text += " [" + option_text(m_definition, option) + "]";
    });
    if (!long_form) return text;
    text += "\nCommand " + std::string(m_definition.name) + " of package " +
            (m_definition.package ? m_definition.package : "") + ". Options:";
    text += "\n  -h, -help: this usage line";
    text += "\n  -long_help: this description";
    for_each_option(m_definition, [&](const ATCL_ARG_DEFINITION& option) {
        text += "\n  " + option_text(m_definition, option) +
                (option.kind == ATCL_ARG_ONE_VALUE ? ": takes one value" : ": a switch");
    });
    return text;
}

// TCL_OK alone does not mean that the command should run: the caller must also test `*help`, which
// is true when usage was printed instead. Results of an earlier call are cleared first, but after
// an error or a help word the options read up to that point stay stored.
int ATCL_ARGS::process_tcl_command_arguments(ATCL_CMD* cmd, bool* help, int objc, Tcl_Obj* const objv[]) {
    CCL_ASSERT(ATCL_MODULE, cmd != nullptr && help != nullptr);
    *help = false;
    m_flags.clear();
    m_values.clear();
    Tcl_Interp* interp = atcl_get_interpreter();
    const std::string command = objc > 0 ? Tcl_GetString(objv[0]) : cmd->definition().name;
    const std::string advice = " of command " + command + "; use -h for help";
    for (int i = 1; i < objc; ++i) {
        const std::string word = Tcl_GetString(objv[i]);
        if (word.empty() || word[0] != '-') return reject(interp, "Unexpected argument \"" + word + "\"" + advice);
        const ATCL_CMD::WORD classified = cmd->classify(word.c_str() + 1);
        if (classified.kind == ATCL_CMD::WORD_KIND::REJECTED)
            return reject(interp, "Unknown or ambiguous option \"" + word + "\"" + advice);
        if (classified.kind != ATCL_CMD::WORD_KIND::OPTION) {
            *help = true;
            print(interp, cmd->usage(command, classified.kind == ATCL_CMD::WORD_KIND::LONG_HELP));
            // Help ends the scan at once, so later words are not checked, while a bad word before
            // it has already been rejected.
            return TCL_OK;
        }
        const int value = classified.option->value;
        // Repeats are found by value, not by spelling, so two words that parse to the same option
        // also count as a repeat.
        if (m_flags.contains(value) || m_values.contains(value))
            return reject(interp, "Option \"" + word + "\" is given more than once" + advice);
        if (classified.option->kind == ATCL_ARG_FLAG) {
            m_flags.insert(value);
            continue;
        }
        if (i + 1 >= objc) return reject(interp, "Option \"" + word + "\" needs a value" + advice);
        // The next word is taken as the value whatever it looks like: `-file -all` stores "-all"
        // for `file` and does not set the switch.
        m_values[value] = Tcl_GetString(objv[++i]);
    }
    return TCL_OK;
}

bool ATCL_ARGS::get_no_arg_option(int value) const { return m_flags.contains(value); }

// An option that is absent and one given an empty value both yield "". A pointer to a stored value
// is good only until the next process_tcl_command_arguments call clears the map.
const char* ATCL_ARGS::get_one_arg_option(int value) const {
    const auto it = m_values.find(value);
    return it == m_values.end() ? "" : it->second.c_str();
}
