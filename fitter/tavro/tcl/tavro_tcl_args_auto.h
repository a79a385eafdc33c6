#pragma once
// The Tcl commands' options and tables: the option enumeration and its names, one command
// definition per handler with its option-word parser and its argument processing, the command
// tables of the packages ::kormund::eco_fitter and ::kormund::tavro, and their registration with
// the suite's Tcl glue.
#include "ccl/ccl_atcl.h"
#include "tavro_exports.h"

#include <cstdint>
#include <span>

enum TAVRO_AUTO_ARGUMENT_ENUM : int32_t {
    TAVRO_AUTO_ARGUMENT_NO_MATCH = 0,  // a parser's answer for an unknown or ambiguous word
    TAVRO_AUTO_ARGUMENT_H = 1,
    TAVRO_AUTO_ARGUMENT_HELP = 2,
    TAVRO_AUTO_ARGUMENT_LONG_HELP = 3,
    TAVRO_AUTO_ARGUMENT_CREATE_REGIONS_FROM_HIERARCHY = 4,
    TAVRO_AUTO_ARGUMENT_CUTS = 5,
    TAVRO_AUTO_ARGUMENT_EARLY_ZIPI = 6,
    TAVRO_AUTO_ARGUMENT_HOLD_GUARD = 7,
    TAVRO_AUTO_ARGUMENT_ITERATIONS = 8,
    TAVRO_AUTO_ARGUMENT_SETUP_GUARD = 9,
    TAVRO_AUTO_ARGUMENT_EMPTY_WORD = 10,  // a parser's answer for a null or empty word
};

// The option's name without its "-" for the values 1 to 9; any other value is an internal error.
const char* tavro_auto_argument_name(int value);

// The command definitions, in the order of their command-cache slots.
std::span<const ATCL_CMD_DEFINITION> tavro_auto_command_definitions();

// Option-word parsers, one per definition: the word (without its "-") gives the option value when
// it is the full name or a unique prefix of an option the command accepts (the help options 1 to
// 3 and the definition's own), TAVRO_AUTO_ARGUMENT_EMPTY_WORD for a null or empty word, else
// TAVRO_AUTO_ARGUMENT_NO_MATCH. A full name is never read as a prefix: "h" is always the help.
//
// Argument processing, one per definition: checks the command call's words with the glue through
// the definition's command object (made on the command's first call and kept) and returns the
// glue's code: 0 when accepted, *help set when the call only asked for help. A null `args` is an
// internal error. The values of accepted options are then checked against their kind before any
// handler work: -iterations must be a whole 32-bit number, the leading digits of -hold_guard and
// -setup_guard must fit 32 bits (other text is left to the handler); a value that does not fit
// is TCL_ERROR with "Option "-<name>" needs a whole number from -2147483648 to 2147483647, not
// "<value>"" as the interpreter's result.
#define TAVRO_AUTO_DECLARE_COMMAND(definition)                                                        \
    int tavro_auto_parse_##definition(const char* word);                                              \
    int tavro_auto_process_##definition(ATCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]);
TAVRO_AUTO_DECLARE_COMMAND(tavro_do_dsp_sign_ext)
TAVRO_AUTO_DECLARE_COMMAND(tavro_do_ram_op)
TAVRO_AUTO_DECLARE_COMMAND(test_resynthesis)
TAVRO_AUTO_DECLARE_COMMAND(test_retiming)
TAVRO_AUTO_DECLARE_COMMAND(test_reroute)
TAVRO_AUTO_DECLARE_COMMAND(test_replace)
TAVRO_AUTO_DECLARE_COMMAND(test_bypass_removal)
TAVRO_AUTO_DECLARE_COMMAND(test_useful_skew)
TAVRO_AUTO_DECLARE_COMMAND(test_remove_wireluts)
TAVRO_AUTO_DECLARE_COMMAND(test_post_route_physical_synthesis)
TAVRO_AUTO_DECLARE_COMMAND(test_route_hold_fixup)
TAVRO_AUTO_DECLARE_COMMAND(test_tbff)
TAVRO_AUTO_DECLARE_COMMAND(clear_tbff)
TAVRO_AUTO_DECLARE_COMMAND(port_translation)
TAVRO_AUTO_DECLARE_COMMAND(tavro_apl)
TAVRO_AUTO_DECLARE_COMMAND(tavro_part)
TAVRO_AUTO_DECLARE_COMMAND(tavro_pre_place)
TAVRO_AUTO_DECLARE_COMMAND(tavro_pca)
#undef TAVRO_AUTO_DECLARE_COMMAND

// The command tables, each ended by a row of zeros.
const ATCL_CALLBACK* tavro_eco_fitter_command_table();
const ATCL_CALLBACK* tavro_tavro_command_table();

extern "C" {
// Hand the package's commands to the glue and provide the package (version "1.0") in the
// suite's interpreter; the result is that of providing it. Without an interpreter the commands
// are handed over and then the internal error is raised.
TAVRO_EXPORT int tavro_eco_fitter_register_tcl();
TAVRO_EXPORT int tavro_tavro_register_tcl();
// Remove the package's commands from the suite's interpreter; without one, an internal error.
TAVRO_EXPORT void tavro_eco_fitter_unregister_tcl();
TAVRO_EXPORT void tavro_tavro_unregister_tcl();
}
