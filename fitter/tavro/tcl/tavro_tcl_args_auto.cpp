/*
 * Turns the option words of the module's Tcl commands into option values, checks the values given
 * with them, and registers the two command packages. A command is known by its slot, one number
 * shared by its row in DEFINITIONS, its cached command object and its macro line near the end. The
 * slot's parser maps a word to an option, and its process function runs the suite's argument
 * processing and then the value check. Separate callback tables tie command names to handlers, and
 * several names may lead to one handler. Name maps and command objects are built on first use and
 * kept in function-level statics.
 */
#include "tcl/tavro_tcl_args_auto.h"

#include "frame/tavro_format.h"
#include "tavro_internal_error.h"
#include "tcl/tavro_auto_option_map.h"
#include "tcl/tavro_tcl_handlers.h"
#include "tcl/tavro_tcl_integer.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// ---- Option names and command definitions --------------------------------------------------

// Names by option value; the values 0 and 10 have none.
constexpr std::array<const char*, 10> ARGUMENT_NAMES = {
    "", "h", "help", "long_help", "create_regions_from_hierarchy", "cuts", "early_zipi", "hold_guard", "iterations",
    "setup_guard",
};
// These bounds are used as indexes into ARGUMENT_NAMES, so the enum's values must run in the order
// of that array. A new option needs a name, a value kind and, if it comes last, a new upper bound.
constexpr int FIRST_NAMED_ARGUMENT = TAVRO_AUTO_ARGUMENT_H;
constexpr int LAST_NAMED_ARGUMENT = TAVRO_AUTO_ARGUMENT_SETUP_GUARD;
constexpr const char* ILLEGAL_ARGUMENT = "The calling function has passed an illegal TAVRO_AUTO_ARGUMENT_ENUM";
// The source lines that the name function's two range errors report, wherever the code sits.
constexpr int ARGUMENT_ABOVE_RANGE_LINE = 312;
constexpr int ARGUMENT_BELOW_RANGE_LINE = 313;

// What an option's value must be, by option value. The iteration count becomes an INI integer, so
// it is a whole 32-bit number. A guardband is read by its leading digits, other text being the
// handler's own warning, so only digits beyond the 32-bit range are refused. Cuts are text.
enum class VALUE_KIND { NONE, TEXT, WHOLE_INT32, LEADING_INT32 };
// Positions match ARGUMENT_NAMES: 5 is cuts, 7 and 9 are the two guards and 8 is iterations.
// Options that take no value stay NONE.
constexpr std::array<VALUE_KIND, 10> VALUE_KINDS = {
    VALUE_KIND::NONE, VALUE_KIND::NONE, VALUE_KIND::NONE, VALUE_KIND::NONE, VALUE_KIND::NONE,
    VALUE_KIND::TEXT, VALUE_KIND::NONE, VALUE_KIND::LEADING_INT32, VALUE_KIND::WHOLE_INT32, VALUE_KIND::LEADING_INT32,
};
constexpr const char* VALUE_OUT_OF_KIND = "Option \"-%s\" needs a whole number from -2147483648 to 2147483647, not \"%s\"";

constexpr ATCL_ARG_DEFINITION option_row(TAVRO_AUTO_ARGUMENT_ENUM value, ATCL_ARG_KIND kind) {
    return {value, kind, 0, 1, nullptr};
}
// The empty row has value 0, and the loops over a definition's options stop there. Each list
// therefore needs one at its end, and value 0 cannot serve as a real option.
constexpr ATCL_ARG_DEFINITION NO_OPTIONS[] = {{}};
constexpr ATCL_ARG_DEFINITION PART_OPTIONS[] = {
    option_row(TAVRO_AUTO_ARGUMENT_CREATE_REGIONS_FROM_HIERARCHY, ATCL_ARG_FLAG),
    option_row(TAVRO_AUTO_ARGUMENT_CUTS, ATCL_ARG_ONE_VALUE), {}};
constexpr ATCL_ARG_DEFINITION POST_ROUTE_OPTIONS[] = {
    option_row(TAVRO_AUTO_ARGUMENT_EARLY_ZIPI, ATCL_ARG_FLAG),
    option_row(TAVRO_AUTO_ARGUMENT_ITERATIONS, ATCL_ARG_ONE_VALUE), {}};
constexpr ATCL_ARG_DEFINITION REMOVE_WIRELUTS_OPTIONS[] = {
    option_row(TAVRO_AUTO_ARGUMENT_HOLD_GUARD, ATCL_ARG_ONE_VALUE),
    option_row(TAVRO_AUTO_ARGUMENT_SETUP_GUARD, ATCL_ARG_ONE_VALUE), {}};

// The definition's name is used twice, as the text of the row and as part of its parser's name, so
// the two cannot drift apart.
#define TAVRO_AUTO_DEFINITION(package, definition, options)                                            \
    ATCL_CMD_DEFINITION {                                                                             \
        package, #definition, tavro_auto_argument_name, tavro_auto_parse_##definition, nullptr, nullptr, \
            options, nullptr, nullptr                                                                 \
    }
// In the order of the command-cache slots.
constexpr ATCL_CMD_DEFINITION DEFINITIONS[] = {
    TAVRO_AUTO_DEFINITION("tavro", tavro_do_dsp_sign_ext, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("tavro", tavro_do_ram_op, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", test_resynthesis, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", test_retiming, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", test_reroute, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", test_replace, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", test_bypass_removal, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", test_useful_skew, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", test_remove_wireluts, REMOVE_WIRELUTS_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", test_post_route_physical_synthesis, POST_ROUTE_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", test_route_hold_fixup, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", test_tbff, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", clear_tbff, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", port_translation, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", tavro_apl, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", tavro_part, PART_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", tavro_pre_place, NO_OPTIONS),
    TAVRO_AUTO_DEFINITION("eco_fitter", tavro_pca, NO_OPTIONS),
};
#undef TAVRO_AUTO_DEFINITION
// Sizes the command cache, so a new row gets its cache slot without further change; it still needs
// its own macro line near the end.
constexpr size_t COMMAND_COUNT = std::size(DEFINITIONS);

// ---- Option-word parsing -------------------------------------------------------------------

bool is_help_option(int value) { return value >= TAVRO_AUTO_ARGUMENT_H && value <= TAVRO_AUTO_ARGUMENT_LONG_HELP; }

// Every command accepts the help options; a definition adds its own.
bool accepts(const ATCL_CMD_DEFINITION& definition, int value) {
    if (is_help_option(value)) return true;
    for (const ATCL_ARG_DEFINITION* row = definition.arguments; row->value != 0; ++row)
        if (row->value == value) return true;
    return false;
}

std::unique_ptr<const TAVRO_AUTO_OPTION_MAP> build_full_name_map() {
    auto map = std::make_unique<TAVRO_AUTO_OPTION_MAP>();
    // Starting at the first named value keeps the empty name of value 0 out of the map.
    for (int value = FIRST_NAMED_ARGUMENT; value <= LAST_NAMED_ARGUMENT; ++value) map->insert(ARGUMENT_NAMES[value], value);
    return map;
}

const TAVRO_AUTO_OPTION_MAP& full_name_map() {
    // Built once, on the first call, and shared by all commands. Whether a command accepts the
    // option found is decided by the caller.
    static const std::unique_ptr<const TAVRO_AUTO_OPTION_MAP> map = build_full_name_map();
    return *map;
}

// Every proper prefix of an accepted option's name that starts no other accepted name (and so is
// no accepted name itself), mapped to that option; options in name order, short prefixes first.
std::unique_ptr<const TAVRO_AUTO_OPTION_MAP> build_prefix_map(const ATCL_CMD_DEFINITION& definition) {
    std::vector<int> accepted;
    for (int value = FIRST_NAMED_ARGUMENT; value <= LAST_NAMED_ARGUMENT; ++value)
        if (accepts(definition, value)) accepted.push_back(value);
    const auto name_of = [](int value) { return std::string_view(ARGUMENT_NAMES[value]); };
    // Sorting fixes the order in which words reach the map. It has no influence on which prefixes
    // are chosen.
    std::ranges::sort(accepted, {}, name_of);
    std::vector<std::pair<std::string, int>> words;
    for (int value : accepted) {
        const std::string_view name = name_of(value);
        for (size_t length = 1; length < name.size(); ++length) {
            const std::string_view prefix = name.substr(0, length);
            const auto starts_with_prefix = [&](int other) { return name_of(other).starts_with(prefix); };
            // The name itself is counted too, so 1 means that no other accepted name starts this
            // way. With hold_guard and setup_guard added to the help options, "h" starts three
            // names and is left out, while "ho" means hold_guard, "he" means help and "s" means
            // setup_guard.
            if (std::ranges::count_if(accepted, starts_with_prefix) == 1) words.emplace_back(prefix, value);
        }
    }
    auto map = std::make_unique<TAVRO_AUTO_OPTION_MAP>();
    // In that same example there are 28 words, so room is asked for 56. This wants 70 buckets,
    // more than the 61 of a new map, and the table grows once before the inserts rather than
    // during them.
    map->reserve(static_cast<uint32_t>(2 * words.size()));  // room to spare keeps the chains short
    for (const auto& [word, value] : words) map->insert(word, value);
    return map;
}

// A null pointer has to be caught here, because a std::string_view must not be made from one.
bool is_empty_word(const char* word) { return word == nullptr || *word == '\0'; }

template <size_t SLOT>
int parse_option_word(const char* word) {
    const ATCL_CMD_DEFINITION& definition = DEFINITIONS[SLOT];
    if (!is_empty_word(word)) {
        // A full name is tried first, which is why "h" works although it also starts help. A full
        // name that this command does not accept, such as "cuts" for test_tbff, falls through to
        // the prefixes and ends as no match.
        const std::optional<int> value = full_name_map().find(word);
        if (value && accepts(definition, *value)) return *value;
    }
    // Each slot is its own instantiation of the template and so has its own static map, built from
    // that command's options on the first word not settled above.
    static const std::unique_ptr<const TAVRO_AUTO_OPTION_MAP> prefixes = build_prefix_map(definition);
    // An empty word gets its own result, so that the caller can tell it from a word that matched
    // nothing.
    if (is_empty_word(word)) return TAVRO_AUTO_ARGUMENT_EMPTY_WORD;
    return prefixes->find(word).value_or(TAVRO_AUTO_ARGUMENT_NO_MATCH);
}

// ---- Argument processing -------------------------------------------------------------------

bool value_fits(VALUE_KIND kind, std::string_view text) {
    // For example, "12ab" is refused as an iteration count but accepted as a guard, which reads
    // the 12. "abc" has no digits and passes as a guard, leaving the warning to the handler.
    // "3000000000" is beyond 32 bits and is refused for both.
    const TAVRO_TCL_LEADING_INTEGER number = tavro_tcl_leading_integer(text);
    switch (kind) {
        case VALUE_KIND::WHOLE_INT32: return number.is_whole_text && number.fits_int32;
        case VALUE_KIND::LEADING_INT32: return !number.has_digits || number.fits_int32;
        default: return true;
    }
}

// TCL_OK when every value given fits its option's kind; else a Tcl error naming the first option.
int check_option_values(const ATCL_CMD_DEFINITION& definition, const ATCL_ARGS& args) {
    // Rows are checked in the order of the definition, not of the command line: if both guards are
    // bad, hold_guard is the one reported.
    for (const ATCL_ARG_DEFINITION* row = definition.arguments; row->value != 0; ++row) {
        if (row->kind != ATCL_ARG_ONE_VALUE) continue;
        const char* text = args.get_one_arg_option(row->value);
        // An empty text counts as no value and is not checked. The row's value also serves as the
        // index into VALUE_KINDS.
        if (*text == '\0' || value_fits(VALUE_KINDS[size_t(row->value)], text)) continue;
        const std::string reason = tavro_format(VALUE_OUT_OF_KIND, ARGUMENT_NAMES[size_t(row->value)], text);
        // Without an interpreter the message has nowhere to go, but the caller still gets the
        // error code.
        if (Tcl_Interp* interp = atcl_get_interpreter())
            Tcl_SetObjResult(interp, Tcl_NewStringObj(reason.data(), static_cast<int>(reason.size())));
        return TCL_ERROR;
    }
    return TCL_OK;
}

// The command object of each definition, made on the command's first call.
std::array<std::unique_ptr<ATCL_CMD>, COMMAND_COUNT>& command_cache() {
    // The slots start out empty and the objects made for them are reused by later calls, so a
    // command object must not hold anything that belongs to a single call.
    static std::array<std::unique_ptr<ATCL_CMD>, COMMAND_COUNT> cache;
    return cache;
}

template <size_t SLOT>
int process_arguments(ATCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]) {
    if (args == nullptr) TAVRO_INTERNAL_ERROR("args != 0");
    // Held by reference, so that the assignment on the next line fills the cache and not a local
    // copy.
    std::unique_ptr<ATCL_CMD>& command = command_cache()[SLOT];
    if (!command) command = std::make_unique<ATCL_CMD>(DEFINITIONS[SLOT]);
    const int result = args->process_tcl_command_arguments(command.get(), help, objc, objv);
    // The value check is skipped when processing failed, which keeps its error message, and when
    // help was asked for, so that a bad value does not hide the help. The help pointer is read
    // here and must not be null.
    if (result != TCL_OK || *help) return result;
    return check_option_values(DEFINITIONS[SLOT], *args);
}

// ---- Packages ------------------------------------------------------------------------------

constexpr ATCL_CALLBACK ECO_FITTER_COMMANDS[] = {
    {nullptr, "bsyn_resynthesis", tavro_tcl_resynthesis},
    {nullptr, "test_resynthesis", tavro_tcl_resynthesis},
    {nullptr, "bsyn_retiming", tavro_tcl_retiming},
    {nullptr, "test_retiming", tavro_tcl_retiming},
    {nullptr, "bsyn_reroute", tavro_tcl_reroute},
    {nullptr, "test_reroute", tavro_tcl_reroute},
    {nullptr, "bsyn_replace", tavro_tcl_replace},
    {nullptr, "test_replace", tavro_tcl_replace},
    {nullptr, "bsyn_bypass_removal", tavro_tcl_bypass_removal},
    {nullptr, "test_bypass_removal", tavro_tcl_bypass_removal},
    {nullptr, "bsyn_useful_skew", tavro_tcl_useful_skew},
    {nullptr, "test_useful_skew", tavro_tcl_useful_skew},
    {nullptr, "bsyn_remove_wireluts", tavro_tcl_remove_wireluts},
    {nullptr, "test_remove_wireluts", tavro_tcl_remove_wireluts},
    {nullptr, "bsyn_post_route", tavro_tcl_post_route},
    {nullptr, "test_post_route_physical_synthesis", tavro_tcl_post_route},
    {nullptr, "tavro_irspar", tavro_tcl_irspar},
    {nullptr, "test_route_hold_fixup", tavro_tcl_irspar},
    {nullptr, "optimize_tbff", tavro_tcl_optimize_tbff},
    {nullptr, "test_tbff", tavro_tcl_optimize_tbff},
    {nullptr, "clear_tbff", tavro_tcl_clear_tbff},
    {nullptr, "port_translation", tavro_tcl_port_translation},
    {nullptr, "apl_place", tavro_tcl_apl},
    {nullptr, "tavro_apl", tavro_tcl_apl},
    {nullptr, "tavro_part", tavro_tcl_part},
    {nullptr, "fit_part", tavro_tcl_part},
    {nullptr, "tavro_pre_place", tavro_tcl_pre_place},
    {nullptr, "pre_place", tavro_tcl_pre_place},
    {nullptr, "tavro_pca", tavro_tcl_pca},
    {nullptr, nullptr, nullptr},
};

// The row of nulls ends the table; it is passed on as a bare pointer without a length, so it must
// stay last.
constexpr ATCL_CALLBACK TAVRO_COMMANDS[] = {
    {nullptr, "tavro_do_dsp_sign_ext", tavro_tcl_do_dsp_sign_ext},
    {nullptr, "tavro_do_ram_op", tavro_tcl_do_ram_op},
    {nullptr, nullptr, nullptr},
};

struct PACKAGE {
    const char* name;
    const ATCL_CALLBACK* commands;
    const char* prefix;  // of the package's exported register and unregister functions
};
constexpr PACKAGE ECO_FITTER_PACKAGE = {"::kormund::eco_fitter", ECO_FITTER_COMMANDS, "tavro_eco_fitter"};
constexpr PACKAGE TAVRO_PACKAGE = {"::kormund::tavro", TAVRO_COMMANDS, "tavro_tavro"};
constexpr const char* PACKAGE_VERSION = "1.0";
// This name and the package's prefix are handed over only when unregistering; registering passes
// null for both.
constexpr const char* LIBRARY_NAME = "fitter_tavro";

Tcl_Interp* required_interpreter(const PACKAGE& package, const char* action) {
    Tcl_Interp* interp = atcl_get_interpreter();
    if (interp == nullptr) {
        // The action is worded to fit the sentence: "registering" gives "A Tcl interpreter must
        // exist before registering ::kormund::tavro!".
        const std::string text = std::string("A Tcl interpreter must exist before ") + action + " " + package.name + "!";
        TAVRO_INTERNAL_ERROR(text.c_str());
    }
    return interp;
}

int register_package(const PACKAGE& package) {
    // The callbacks go in between the begin and end calls. The package is provided last, once its
    // commands are registered, and Tcl's answer to that is the result.
    atcl_begin_package_setup(package.name, PACKAGE_VERSION, nullptr, nullptr, false);
    atcl_register_callbacks(package.commands);
    atcl_end_package_setup();
    return Tcl_PkgProvideEx(required_interpreter(package, "registering"), package.name, PACKAGE_VERSION, nullptr);
}

void unregister_package(const PACKAGE& package) {
    // Fetched first, so that a missing interpreter is reported before a package setup has been
    // opened.
    Tcl_Interp* interp = required_interpreter(package, "unregistering");
    atcl_begin_package_setup(package.name, PACKAGE_VERSION, LIBRARY_NAME, package.prefix, true);
    atcl_unregister_package(interp);
    atcl_end_package_setup();
}

}  // namespace

const char* tavro_auto_argument_name(int value) {
    full_name_map();
    // These two checks guard the array index below: 10 and above stops at the first, 0 and below
    // at the second.
    if (value > LAST_NAMED_ARGUMENT) tavro_internal_error(ILLEGAL_ARGUMENT, TAVRO_SOURCE_FILE, ARGUMENT_ABOVE_RANGE_LINE);
    if (value < FIRST_NAMED_ARGUMENT) tavro_internal_error(ILLEGAL_ARGUMENT, TAVRO_SOURCE_FILE, ARGUMENT_BELOW_RANGE_LINE);
    return ARGUMENT_NAMES[value];
}

// The span views a constexpr array with static storage, so a caller may keep it.
std::span<const ATCL_CMD_DEFINITION> tavro_auto_command_definitions() { return DEFINITIONS; }

// Each definition's parser and argument processing, bound to its command-cache slot.
#define TAVRO_AUTO_DEFINE_COMMAND(definition, slot)                                                  \
    static_assert(DEFINITIONS[slot].parse_function == &tavro_auto_parse_##definition);              \
    int tavro_auto_parse_##definition(const char* word) { return parse_option_word<slot>(word); }   \
    int tavro_auto_process_##definition(ATCL_ARGS* args, bool* help, int objc, Tcl_Obj* const objv[]) { \
        return process_arguments<slot>(args, help, objc, objv);                                     \
    }
// The number must be the row's position in DEFINITIONS. The static_assert compares the parser
// stored in that row with the one named here, so a wrong number fails to build instead of giving a
// command the options of another.
TAVRO_AUTO_DEFINE_COMMAND(tavro_do_dsp_sign_ext, 0)
TAVRO_AUTO_DEFINE_COMMAND(tavro_do_ram_op, 1)
TAVRO_AUTO_DEFINE_COMMAND(test_resynthesis, 2)
TAVRO_AUTO_DEFINE_COMMAND(test_retiming, 3)
TAVRO_AUTO_DEFINE_COMMAND(test_reroute, 4)
TAVRO_AUTO_DEFINE_COMMAND(test_replace, 5)
TAVRO_AUTO_DEFINE_COMMAND(test_bypass_removal, 6)
TAVRO_AUTO_DEFINE_COMMAND(test_useful_skew, 7)
TAVRO_AUTO_DEFINE_COMMAND(test_remove_wireluts, 8)
TAVRO_AUTO_DEFINE_COMMAND(test_post_route_physical_synthesis, 9)
TAVRO_AUTO_DEFINE_COMMAND(test_route_hold_fixup, 10)
TAVRO_AUTO_DEFINE_COMMAND(test_tbff, 11)
TAVRO_AUTO_DEFINE_COMMAND(clear_tbff, 12)
TAVRO_AUTO_DEFINE_COMMAND(port_translation, 13)
TAVRO_AUTO_DEFINE_COMMAND(tavro_apl, 14)
TAVRO_AUTO_DEFINE_COMMAND(tavro_part, 15)
TAVRO_AUTO_DEFINE_COMMAND(tavro_pre_place, 16)
TAVRO_AUTO_DEFINE_COMMAND(tavro_pca, 17)
#undef TAVRO_AUTO_DEFINE_COMMAND

const ATCL_CALLBACK* tavro_eco_fitter_command_table() { return ECO_FITTER_COMMANDS; }
const ATCL_CALLBACK* tavro_tavro_command_table() { return TAVRO_COMMANDS; }

// The names of these four functions are a package's prefix followed by _register_tcl or
// _unregister_tcl, so renaming one means changing the prefix in its PACKAGE too.
int tavro_eco_fitter_register_tcl() { return register_package(ECO_FITTER_PACKAGE); }
int tavro_tavro_register_tcl() { return register_package(TAVRO_PACKAGE); }
void tavro_eco_fitter_unregister_tcl() { unregister_package(ECO_FITTER_PACKAGE); }
void tavro_tavro_unregister_tcl() { unregister_package(TAVRO_PACKAGE); }
