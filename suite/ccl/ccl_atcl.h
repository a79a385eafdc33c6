#pragma once
// The Tcl glue over the Tcl 8.6 library: the process's interpreter, evaluation, command packages
// and the checking of command arguments. Everything here runs on the interpreter's thread.
//
// Text built here for evaluation never splices outside text into a script: commands are built
// as lists of words (atcl_merge_command, Tcl_EvalObjv), so every word stays one word of data.
#include <tcl.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>

// ---- The interpreter ----------------------------------------------------------------------
// The process's interpreter: the one the host set, else one created on first use. Null only
// after the host (or a test) set none. Either way it knows the suite's package index: `package
// require` of a package that a suite library provides as a Tcl static package loads that static
// package (`load {} <name>`).
Tcl_Interp* atcl_get_interpreter();
// Hands the glue the host's interpreter (not owned), or none (null). Commands of the packages
// registered so far are created in it.
void atcl_set_interpreter(Tcl_Interp* interp);
// Deletes an interpreter the glue created (forgets one the host set) and returns to creating
// one on first use.
void atcl_reset_interpreter();

// Evaluates a script (at global level when `global`); returns the Tcl code, the result is
// readable with Tcl_GetObjResult. A null interpreter or script gives TCL_ERROR.
int atcl_tcl_eval(Tcl_Interp* interp, const char* script, bool global);
// The interpreter's result as an integer; false when it is not one.
bool atcl_get_int_result(Tcl_Interp* interp, int* value);
// One command from its words, each quoted so that it stays a single word of data.
std::string atcl_merge_command(std::initializer_list<std::string_view> words);

// True when the suite loads Tcl packages itself (off unless the host turns it on).
bool atcl_is_dynamically_loading();
void atcl_set_dynamically_loading(bool on);

// ---- Command packages ---------------------------------------------------------------------
// One row of a package's command table; a table ends with a row of zeros. `client_data` is
// handed to the handler.
struct ATCL_CALLBACK {
    void* client_data;
    const char* name;
    Tcl_ObjCmdProc* handler;
};

// A set-up bracket names the package that the calls inside it act on. The version, library
// name and prefix are accepted; the glue finds a package's commands by its name alone.
void atcl_begin_package_setup(const char* package, const char* version, const char* library, const char* prefix,
                              bool unregistering);
// Creates one Tcl command per row (in the interpreter when there is one, else when one is set)
// that calls the row's handler; the commands belong to the package being set up.
void atcl_register_callbacks(const ATCL_CALLBACK* table);
// Deletes the package's commands from the interpreter (a command that a script has redefined
// since is left alone) and forgets the package.
void atcl_unregister_package(Tcl_Interp* interp);
void atcl_end_package_setup();

// ---- Command definitions and argument checking --------------------------------------------
enum ATCL_ARG_KIND : int32_t { ATCL_ARG_FLAG = 0, ATCL_ARG_ONE_VALUE = 1 };

// One option of a command; a list ends with a row of zeros.
struct ATCL_ARG_DEFINITION {
    int32_t value;  // the option's enumeration value
    int32_t kind;   // ATCL_ARG_KIND
    uint8_t reserved_flag_a;
    uint8_t reserved_flag_b;
    const void* reserved;
};

using ATCL_ARG_NAME_FUNCTION = const char* (*)(int value);   // option value -> name without "-"
using ATCL_ARG_PARSE_FUNCTION = int (*)(const char* word);  // word without "-" -> value, 0 if none

// Static definition of one command, filled as an aggregate in this field order.
struct ATCL_CMD_DEFINITION {
    const char* package;  // the package's short name
    const char* name;
    ATCL_ARG_NAME_FUNCTION name_function;
    ATCL_ARG_PARSE_FUNCTION parse_function;
    const void* reserved_a;
    const void* reserved_b;
    const ATCL_ARG_DEFINITION* arguments;
    const void* reserved_c;
    const void* reserved_d;
};

// A command made from its definition, which must outlive it (definitions are static data). Its
// parser must accept the help words "h", "help" and "long_help" (and may accept prefixes); an
// option word is valid when the parser maps it to one of the definition's options. A definition
// without its functions or with an option row of value 0 or of an unknown kind is an internal
// error.
class ATCL_CMD {
public:
    explicit ATCL_CMD(const ATCL_CMD_DEFINITION& definition);

    enum class WORD_KIND { REJECTED, SHORT_HELP, LONG_HELP, OPTION };
    struct WORD {
        WORD_KIND kind = WORD_KIND::REJECTED;
        const ATCL_ARG_DEFINITION* option = nullptr;
    };
    WORD classify(const char* word) const;  // the word without its "-"
    std::string usage(std::string_view command_name, bool long_form) const;
    const ATCL_CMD_DEFINITION& definition() const { return m_definition; }

private:
    const ATCL_CMD_DEFINITION& m_definition;
    std::set<int> m_short_help_values;
    int m_long_help_value;
};

// The options of one command call.
class ATCL_ARGS {
public:
    // 0 when the words were accepted. A help word (-h, -help, -long_help and what the parser
    // takes for them) sets *help, prints the usage with `puts` and gives TCL_OK. A rejected word,
    // a value option without its value or an option given twice gives TCL_ERROR with the reason
    // as the interpreter's result.
    int process_tcl_command_arguments(ATCL_CMD* cmd, bool* help, int objc, Tcl_Obj* const objv[]);
    bool get_no_arg_option(int value) const;          // the flag was given
    const char* get_one_arg_option(int value) const;  // the option's text, "" when absent

private:
    std::set<int> m_flags;
    std::map<int, std::string> m_values;
};
