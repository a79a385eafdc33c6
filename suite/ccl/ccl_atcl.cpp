/*
 * One process-wide GLUE object holds the interpreter in use and the command rows that each package
 * registered. A package calls atcl_begin_package_setup, then atcl_register_callbacks or
 * atcl_unregister_package, then atcl_end_package_setup. Registered rows are recorded whether or
 * not an interpreter exists, and are replayed into one that is created or set later, so the order
 * of the two does not matter.
 */
#include "ccl/ccl_atcl.h"

#include "ccl/ccl_internal_error.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

constexpr const char* MODULE = "ATCL";

// A null interp has two meanings that `chosen` tells apart: not made yet, so the next request
// creates one, or set to none by the host, so requests return null. Only an `owned` interpreter is
// deleted by the glue.
struct INTERPRETER_STATE {
    Tcl_Interp* interp = nullptr;
    bool chosen = false;  // created, or set by the host (possibly to none)
    bool owned = false;
};

struct SETUP_BRACKET {
    bool open = false;
    bool unregistering = false;
    std::string package;
};

struct GLUE {
    INTERPRETER_STATE interpreter;
    SETUP_BRACKET setup;
    std::map<std::string, std::vector<ATCL_CALLBACK>> packages;  // package -> its commands
};

// Built on the first call, so code that runs during static initialisation can use it too.
GLUE& glue() {
    static GLUE instance;
    return instance;
}

std::atomic<bool> g_dynamically_loading{false};

// The suite's package index: the packages that suite libraries provide as Tcl static packages,
// with the static package that `package require` loads for each.
struct STATIC_PACKAGE {
    const char* package;
    const char* version;
    const char* static_name;
};
constexpr STATIC_PACKAGE PACKAGE_INDEX[] = {
    {"::kormund::eco_fitter", "1.0", "Eco_fitter"},
    {"::kormund::tavro", "1.0", "Tavro"},
};

void declare_package_index(Tcl_Interp* interp) {
    for (const STATIC_PACKAGE& entry : PACKAGE_INDEX) {
        // The load command is merged first so that it enters the second command as one word: for
        // Tavro the result is `package ifneeded ::kormund::tavro 1.0 {load {} Tavro}`.
        const std::string load = atcl_merge_command({"load", "", entry.static_name});
        const std::string command = atcl_merge_command({"package", "ifneeded", entry.package, entry.version, load});
        Tcl_EvalEx(interp, command.c_str(), -1, TCL_EVAL_GLOBAL);
    }
    Tcl_ResetResult(interp);
}

// Tcl needs this call before its other functions. Both create_interpreter and atcl_merge_command
// make it, as words may be merged before there is an interpreter.
void initialize_tcl_library() {
    static std::once_flag once;
    std::call_once(once, [] { Tcl_FindExecutable(nullptr); });
}

// All three fields must be null: a command with null client_data is still a row, and a half-filled
// row reaches the assertion in atcl_register_callbacks.
bool is_end_row(const ATCL_CALLBACK& row) {
    return row.client_data == nullptr && row.name == nullptr && row.handler == nullptr;
}

// The null last argument means that Tcl runs no clean-up when the command goes, so client_data
// stays the registering side's to keep valid and release.
void create_command(Tcl_Interp* interp, const ATCL_CALLBACK& row) {
    Tcl_CreateObjCommand(interp, row.name, row.handler, row.client_data, nullptr);
}

void create_registered_commands(Tcl_Interp* interp) {
    for (const auto& [package, commands] : glue().packages)
        for (const ATCL_CALLBACK& row : commands) create_command(interp, row);
}

// The recorded packages are kept, so the next interpreter gets their commands again.
void delete_owned_interpreter() {
    INTERPRETER_STATE& state = glue().interpreter;
    if (state.owned) Tcl_DeleteInterp(state.interp);
    state = {};
}

Tcl_Interp* create_interpreter() {
    initialize_tcl_library();
    Tcl_Interp* interp = Tcl_CreateInterp();
    // Without the script library only `package require` of script packages is missing; the core
    // commands and static packages work, so a failed library set-up is not fatal.
    if (Tcl_Init(interp) != TCL_OK) Tcl_ResetResult(interp);
    declare_package_index(interp);
    return interp;
}

}  // namespace

Tcl_Interp* atcl_get_interpreter() {
    INTERPRETER_STATE& state = glue().interpreter;
    if (!state.chosen) {
        state = {create_interpreter(), true, true};
        create_registered_commands(state.interp);
    }
    return state.interp;
}

void atcl_set_interpreter(Tcl_Interp* interp) {
    delete_owned_interpreter();
    glue().interpreter = {interp, true, false};
    if (interp == nullptr) return;
    declare_package_index(interp);
    create_registered_commands(interp);
}

void atcl_reset_interpreter() { delete_owned_interpreter(); }

int atcl_tcl_eval(Tcl_Interp* interp, const char* script, bool global) {
    if (interp == nullptr || script == nullptr) return TCL_ERROR;
    // With flag 0 the script runs in the current call frame and sees the local variables of the
    // procedure being run.
    return Tcl_EvalEx(interp, script, -1, global ? TCL_EVAL_GLOBAL : 0);
}

bool atcl_get_int_result(Tcl_Interp* interp, int* value) {
    // The null interpreter keeps Tcl from writing a conversion error over the very result being
    // read.
    return interp && value && Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), value) == TCL_OK;
}

std::string atcl_merge_command(std::initializer_list<std::string_view> words) {
    initialize_tcl_library();
    // A string_view need not end in a null character, so the words are copied; argv points into
    // these copies, which must stay unchanged until Tcl_Merge returns.
    const std::vector<std::string> texts(words.begin(), words.end());
    std::vector<const char*> argv;
    for (const std::string& text : texts) argv.push_back(text.c_str());
    char* merged = Tcl_Merge(static_cast<int>(argv.size()), argv.data());
    std::string command(merged);
    // Tcl allocated the merged text, so it must go back through Tcl_Free, after the copy above.
    Tcl_Free(merged);
    return command;
}

bool atcl_is_dynamically_loading() { return g_dynamically_loading.load(); }

void atcl_set_dynamically_loading(bool on) { g_dynamically_loading.store(on); }

void atcl_begin_package_setup(const char* package, const char*, const char*, const char*, bool unregistering) {
    CCL_ASSERT(MODULE, package != nullptr);
    // Brackets do not nest, because there is a single slot for the current package.
    CCL_ASSERT(MODULE, !glue().setup.open);
    glue().setup = {true, unregistering, package};
}

void atcl_register_callbacks(const ATCL_CALLBACK* table) {
    const SETUP_BRACKET& setup = glue().setup;
    CCL_ASSERT(MODULE, setup.open && !setup.unregistering);
    CCL_ASSERT(MODULE, table != nullptr);
    std::vector<ATCL_CALLBACK>& commands = glue().packages[setup.package];
    for (const ATCL_CALLBACK* row = table; !is_end_row(*row); ++row) {
        CCL_ASSERT(MODULE, row->name != nullptr && row->handler != nullptr);
        // Registering a package again replaces its rows of the same name.
        std::erase_if(commands, [row](const ATCL_CALLBACK& known) { return std::string_view(known.name) == row->name; });
        // The row is copied but its name and client_data remain pointers, so what they point to
        // must outlive the registration.
        commands.push_back(*row);
        // Reads the field rather than calling atcl_get_interpreter, so that registering alone
        // never creates an interpreter.
        if (Tcl_Interp* interp = glue().interpreter.interp) create_command(interp, *row);
    }
}

void atcl_unregister_package(Tcl_Interp* interp) {
    CCL_ASSERT(MODULE, glue().setup.open);
    const auto package = glue().packages.find(glue().setup.package);
    if (package == glue().packages.end()) return;
    for (const ATCL_CALLBACK& row : package->second) {
        Tcl_CmdInfo info;
        // The command is still the package's own if its handler is the registered one; a script
        // procedure of the same name has another. With a null interpreter nothing is deleted, yet
        // the rows are still forgotten below.
        if (interp && Tcl_GetCommandInfo(interp, row.name, &info) && info.objProc == row.handler)
            Tcl_DeleteCommand(interp, row.name);
    }
    glue().packages.erase(package);
}

void atcl_end_package_setup() {
    CCL_ASSERT(MODULE, glue().setup.open);
    glue().setup = {};
}
