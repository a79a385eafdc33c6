/*
 * Exercises two Tcl command packages end to end: their command tables, loading in either order,
 * registering and unregistering, and the checks made on command arguments. Expected commands come
 * from one hand-kept table, and helpers compare it with what the current interpreter knows. Tests
 * reach commands either by calling the init procedures directly or by announcing static packages
 * and then evaluating a load or package require script. Registrations outlive an interpreter
 * reset, so the fixture undoes them after each test.
 */
#include "tcl/tavro_tcl.h"
#include "tcl/tavro_tcl_args_auto.h"
#include "test_support.h"

#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "stand_in/stand_in_journal.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Uses the lowercase package name, while load and Tcl_StaticPackage use the capitalised one, as
// with eco_fitter and Eco_fitter.
struct REQUIRED_COMMAND {
    const char* package;
    const char* name;
    const char* definition;  // names the handler: the commands of one definition share it
};

// Both command tables in row order.
const REQUIRED_COMMAND REQUIRED_COMMANDS[] = {
    {"eco_fitter", "bsyn_resynthesis", "test_resynthesis"},
    {"eco_fitter", "test_resynthesis", "test_resynthesis"},
    {"eco_fitter", "bsyn_retiming", "test_retiming"},
    {"eco_fitter", "test_retiming", "test_retiming"},
    {"eco_fitter", "bsyn_reroute", "test_reroute"},
    {"eco_fitter", "test_reroute", "test_reroute"},
    {"eco_fitter", "bsyn_replace", "test_replace"},
    {"eco_fitter", "test_replace", "test_replace"},
    {"eco_fitter", "bsyn_bypass_removal", "test_bypass_removal"},
    {"eco_fitter", "test_bypass_removal", "test_bypass_removal"},
    {"eco_fitter", "bsyn_useful_skew", "test_useful_skew"},
    {"eco_fitter", "test_useful_skew", "test_useful_skew"},
    {"eco_fitter", "bsyn_remove_wireluts", "test_remove_wireluts"},
    {"eco_fitter", "test_remove_wireluts", "test_remove_wireluts"},
    {"eco_fitter", "bsyn_post_route", "test_post_route_physical_synthesis"},
    {"eco_fitter", "test_post_route_physical_synthesis", "test_post_route_physical_synthesis"},
    {"eco_fitter", "tavro_irspar", "test_route_hold_fixup"},
    {"eco_fitter", "test_route_hold_fixup", "test_route_hold_fixup"},
    {"eco_fitter", "optimize_tbff", "test_tbff"},
    {"eco_fitter", "test_tbff", "test_tbff"},
    {"eco_fitter", "clear_tbff", "clear_tbff"},
    {"eco_fitter", "port_translation", "port_translation"},
    {"eco_fitter", "apl_place", "tavro_apl"},
    {"eco_fitter", "tavro_apl", "tavro_apl"},
    {"eco_fitter", "tavro_part", "tavro_part"},
    {"eco_fitter", "fit_part", "tavro_part"},
    {"eco_fitter", "tavro_pre_place", "tavro_pre_place"},
    {"eco_fitter", "pre_place", "tavro_pre_place"},
    {"eco_fitter", "tavro_pca", "tavro_pca"},
    {"tavro", "tavro_do_dsp_sign_ext", "tavro_do_dsp_sign_ext"},
    {"tavro", "tavro_do_ram_op", "tavro_do_ram_op"},
};

// Keeps the row order, which the table test relies on when it compares by index. A misspelt
// package gives an empty list, and expect_commands would then pass without checking anything.
std::vector<const char*> command_names(const char* package) {
    std::vector<const char*> names;
    for (const REQUIRED_COMMAND& command : REQUIRED_COMMANDS)
        if (std::string(command.package) == package) names.push_back(command.name);
    return names;
}

// Each test starts with debug messages on and an empty journal, and works on the shared current
// interpreter rather than one of its own.
class TavroTclTest : public testing::Test {
protected:
    void SetUp() override {
        cfg_set_value("debug_msg", "on");
        msg_clear_debug_lines();
        journal_clear();
    }
    void TearDown() override {
        // Unregistering raises an internal error without an interpreter, so a test that ended with
        // none set gets one first. Both packages must be unregistered before the reset below,
        // because a new interpreter receives the commands that are still registered.
        if (atcl_get_interpreter() == nullptr) atcl_reset_interpreter();
        tavro_eco_fitter_unregister_tcl();
        tavro_tavro_unregister_tcl();
        atcl_reset_interpreter();
        cfg_clear_values();
    }
    static Tcl_Interp* interp() { return atcl_get_interpreter(); }
    static int eval(const std::string& script) { return atcl_tcl_eval(interp(), script.c_str(), true); }
    // Copies the text, since the next evaluation in the interpreter replaces its result.
    static std::string result() { return Tcl_GetStringResult(interp()); }
    static bool command_exists(const char* name) {
        Tcl_CmdInfo info;
        return Tcl_GetCommandInfo(interp(), name, &info) != 0;
    }
    // Tcl leaves info unfilled when the command is unknown, so the lookup's return value decides
    // whether objProc may be read.
    static Tcl_ObjCmdProc* handler_of(const char* name) {
        Tcl_CmdInfo info;
        return Tcl_GetCommandInfo(interp(), name, &info) ? info.objProc : nullptr;
    }
    // Requires the package's commands to be all present or all absent. EXPECT lets the loop go on,
    // so one run names every command in the wrong state.
    static void expect_commands(const char* package, bool exist) {
        for (const char* name : command_names(package)) EXPECT_EQ(command_exists(name), exist) << name;
    }
    // What the module's load does unless the suite loads packages itself.
    static void register_static_packages() {
        // The null interpreter tells Tcl that the package is linked in but not yet loaded
        // anywhere, so a later load still runs the init procedure.
        Tcl_StaticPackage(nullptr, "Eco_fitter", Eco_fitter_Init, nullptr);
        Tcl_StaticPackage(nullptr, "Tavro", Tavro_Init, nullptr);
    }
};

TEST_F(TavroTclTest, CommandTablesHoldTheRequiredRowsInOrder) {
    const std::vector<std::pair<const char*, const ATCL_CALLBACK*>> tables = {
        {"eco_fitter", tavro_eco_fitter_command_table()}, {"tavro", tavro_tavro_command_table()}};
    for (const auto& [package, table] : tables) {
        const std::vector<const char*> names = command_names(package);
        size_t row = 0;
        // The table carries no length: a row with a null name ends it.
        for (; table[row].name != nullptr; ++row) {
            // Stops a table that is too long before names[row] reads past the end; the count check
            // after the loop catches one that is too short.
            ASSERT_LT(row, names.size()) << package;
            EXPECT_STREQ(table[row].name, names[row]);
            EXPECT_EQ(table[row].client_data, nullptr);
            EXPECT_NE(table[row].handler, nullptr);
        }
        EXPECT_EQ(row, names.size()) << package;
        // The closing row must be null in its other fields too, not just in its name.
        EXPECT_EQ(table[row].client_data, nullptr);
        EXPECT_EQ(table[row].handler, nullptr);
    }
}

TEST_F(TavroTclTest, CommandsOfOneDefinitionShareItsHandler) {
    register_static_packages();
    ASSERT_EQ(eval("load {} Eco_fitter; load {} Tavro"), TCL_OK) << result();
    std::map<std::string, Tcl_ObjCmdProc*> handler_by_definition;
    for (const REQUIRED_COMMAND& command : REQUIRED_COMMANDS) {
        SCOPED_TRACE(command.name);
        Tcl_ObjCmdProc* handler = handler_of(command.name);
        ASSERT_NE(handler, nullptr);
        // emplace keeps an existing entry and returns it. For example, bsyn_resynthesis stores the
        // handler under test_resynthesis, then the command test_resynthesis finds that entry and
        // must have the same handler.
        const auto [known, added] = handler_by_definition.emplace(command.definition, handler);
        EXPECT_EQ(known->second, handler) << "an alias with another handler";
    }
    // The 31 rows above collapse to 18 distinct definitions, so a definition added on one side
    // only changes one of the counts and fails here.
    EXPECT_EQ(handler_by_definition.size(), tavro_auto_command_definitions().size());
}

// Holds both spellings of each package: the capitalised one for load and the lowercase one for
// looking up its commands.
struct LOAD_ORDER {
    const char* first;
    Tcl_PackageInitProc* first_init;
    const char* first_package;
    const char* second;
    const char* second_package;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of
// LOAD_ORDER; otherwise failures would show the parameter as raw bytes.
void PrintTo(const LOAD_ORDER& order, std::ostream* out) { *out << order.first << " first"; }

class TavroTclLoadOrderTest : public TavroTclTest, public testing::WithParamInterface<LOAD_ORDER> {};

TEST_P(TavroTclLoadOrderTest, LoadingEitherPackageMakesTheOtherLoadable) {
    const LOAD_ORDER& order = GetParam();
    // Only the first package is a known static package (each case runs in a fresh process); its
    // init procedure makes the second one known.
    Tcl_StaticPackage(nullptr, order.first, order.first_init, nullptr);
    ASSERT_EQ(eval(atcl_merge_command({"load", "", order.first})), TCL_OK) << result();
    expect_commands(order.first_package, true);
    // Making the second package known must not load it: its commands appear only after its own
    // load below.
    expect_commands(order.second_package, false);
    ASSERT_EQ(eval(atcl_merge_command({"load", "", order.second})), TCL_OK) << result();
    expect_commands(order.first_package, true);
    expect_commands(order.second_package, true);
}

// The last argument builds the case names, Eco_fitterFirst and TavroFirst. GoogleTest needs them
// unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothOrders, TavroTclLoadOrderTest,
                         testing::Values(LOAD_ORDER{"Eco_fitter", Eco_fitter_Init, "eco_fitter", "Tavro", "tavro"},
                                         LOAD_ORDER{"Tavro", Tavro_Init, "tavro", "Eco_fitter", "eco_fitter"}),
                         [](const auto& info) { return std::string(info.param.first) + "First"; });

TEST_F(TavroTclTest, PackageRequireLoadsThePackage) {
    register_static_packages();
    // No load comes first, so package require itself has to bring in the commands; its result is
    // the version provided.
    ASSERT_EQ(eval("package require ::kormund::eco_fitter"), TCL_OK) << result();
    EXPECT_EQ(result(), "1.0");
    expect_commands("eco_fitter", true);
    ASSERT_EQ(eval("package require ::kormund::tavro 1.0"), TCL_OK) << result();
    expect_commands("tavro", true);
    // Unlike package require, package present never loads anything, so it succeeds only because
    // the package is already there.
    EXPECT_EQ(eval("package present ::kormund::tavro"), TCL_OK);
}

TEST_F(TavroTclTest, InitFailsWhenAnotherVersionIsProvided) {
    register_static_packages();
    // Tcl allows one provided version of a package per interpreter, so claiming 2.0 first makes
    // the init's own provide fail. The three calls below reach that failure by direct
    // registration, by the init procedure and by load.
    ASSERT_EQ(eval("package provide ::kormund::eco_fitter 2.0"), TCL_OK);
    EXPECT_EQ(tavro_eco_fitter_register_tcl(), TCL_ERROR);
    EXPECT_EQ(Eco_fitter_Init(interp()), TCL_ERROR);
    EXPECT_EQ(eval("load {} Eco_fitter"), TCL_ERROR);
    EXPECT_NE(result().find("conflicting versions"), std::string::npos) << result();
    // The conflict concerns one package only, so the other still initialises in the same
    // interpreter.
    EXPECT_EQ(Tavro_Init(interp()), TCL_OK);
}

TEST_F(TavroTclTest, UnregisteringRemovesOnlyThatPackagesCommands) {
    ASSERT_EQ(Eco_fitter_Init(interp()), TCL_OK);
    ASSERT_EQ(Tavro_Init(interp()), TCL_OK);
    tavro_eco_fitter_unregister_tcl();
    expect_commands("eco_fitter", false);
    expect_commands("tavro", true);
    // Removes the commands through the unload entry point, where the step above called the
    // unregister function directly.
    EXPECT_EQ(Tavro_Unload(interp(), 0), TCL_OK);
    expect_commands("tavro", false);
    ASSERT_EQ(tavro_eco_fitter_register_tcl(), TCL_OK);  // any number of times
    expect_commands("eco_fitter", true);
    EXPECT_EQ(Eco_fitter_Unload(interp(), 0), TCL_OK);
    expect_commands("eco_fitter", false);
}

TEST_F(TavroTclTest, RegistrationNeedsAnInterpreter) {
    atcl_set_interpreter(nullptr);
    EXPECT_INTERNAL_ERROR(tavro_eco_fitter_register_tcl(),
                          "A Tcl interpreter must exist before registering ::kormund::eco_fitter!");
    EXPECT_INTERNAL_ERROR(tavro_tavro_register_tcl(), "A Tcl interpreter must exist before registering ::kormund::tavro!");
    EXPECT_INTERNAL_ERROR(tavro_tavro_unregister_tcl(),
                          "A Tcl interpreter must exist before unregistering ::kormund::tavro!");
    // The newest report is the one from the unregister call just above.
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports().back().file, "fitter/tavro/tavro_tcl_args_auto");
    // The commands were handed over before the error, and the failed unregistration kept them.
    atcl_reset_interpreter();
    expect_commands("eco_fitter", true);
    expect_commands("tavro", true);
}

TEST_F(TavroTclTest, ArgumentsAreCheckedBeforeTheHandlerRuns) {
    struct CASE {
        const char* script;
        int code;
        const char* bin;  // the profile bin of the handler that ran, "" for none
    };
    // Options may be shortened while they stay unambiguous: -cr and -cu are accepted, but -c fits
    // both -create_regions_from_hierarchy and -cuts and is refused. On bsyn_remove_wireluts, -ho
    // selects the hold guard, while -h and -he succeed without running the handler. A missing
    // value, another command's option, a stray word and a lone dash are errors.
    const CASE cases[] = {
        {"tavro_part -cr -cu {X 1}", TCL_OK, "TAVRO_PART"},
        {"fit_part -create_regions_from_hierarchy", TCL_OK, "TAVRO_PART"},
        {"tavro_part -c x", TCL_ERROR, ""},
        {"tavro_part -cuts", TCL_ERROR, ""},
        {"bsyn_remove_wireluts -ho 5 -s 7", TCL_OK, "ECO Remove Wireluts on Core to Peripharal path"},
        {"bsyn_remove_wireluts -h", TCL_OK, ""},
        {"bsyn_remove_wireluts -he", TCL_OK, ""},
        {"bsyn_resynthesis -cuts 1", TCL_ERROR, ""},
        {"bsyn_resynthesis -l", TCL_OK, ""},
        {"test_tbff -long_hel", TCL_OK, ""},
        {"bsyn_post_route -e -i 3", TCL_OK, "ECO Post Route Physical Synthesis"},
        {"tavro_do_ram_op extra", TCL_ERROR, ""},
        {"tavro_do_dsp_sign_ext -", TCL_ERROR, ""},
    };
    register_static_packages();
    ASSERT_EQ(eval("load {} Eco_fitter; load {} Tavro"), TCL_OK) << result();
    for (const CASE& c : cases) {
        // Without the reset, front() would still show the handler of an earlier case.
        GEN_PROFILE_BINS::reset();
        EXPECT_EQ(eval(c.script), c.code) << c.script << ": " << result();
        const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
        EXPECT_EQ(events.empty() ? "" : events.front().name, c.bin) << c.script;
    }
}

// Integer options are checked against their kind before the handler runs; text left to the
// handler (a guardband's non-numeric text, the cuts) passes.
TEST_F(TavroTclTest, OptionValuesMustFitTheirKind) {
    struct CASE {
        const char* script;
        const char* refused;  // the option and value named by the error, "" when accepted
    };
    // The limits are exact: 2147483648 is one too many, while -2147483648 passes and is not
    // mistaken for an option. For -iterations, 12x is refused, but a guardband accepts it because
    // its leading number is in range; the text { -99999999999x} is refused because its leading
    // number is not, despite the space and the trailing letter.
    const CASE cases[] = {
        {"bsyn_post_route -iterations abc", "-iterations\" needs a whole number from -2147483648 to 2147483647, not \"abc"},
        {"bsyn_post_route -iterations 12x", "-iterations\" needs a whole number from -2147483648 to 2147483647, not \"12x"},
        {"bsyn_post_route -i 2147483648", "-iterations\" needs a whole number from -2147483648 to 2147483647, not \"2147483648"},
        {"bsyn_post_route -iterations -2147483648", ""},
        {"bsyn_remove_wireluts -setup_guard 3 -hold_guard 99999999999",
         "-hold_guard\" needs a whole number from -2147483648 to 2147483647, not \"99999999999"},
        {"bsyn_remove_wireluts -setup_guard { -99999999999x}",
         "-setup_guard\" needs a whole number from -2147483648 to 2147483647, not \" -99999999999x"},
        {"bsyn_remove_wireluts -hold_guard NaN -setup_guard 12x", ""},
        {"tavro_part -cuts 2^200", ""},
    };
    register_static_packages();
    ASSERT_EQ(eval("load {} Eco_fitter; load {} Tavro"), TCL_OK) << result();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.script);
        GEN_PROFILE_BINS::reset();
        const bool refused = *c.refused != '\0';
        EXPECT_EQ(eval(c.script), refused ? TCL_ERROR : TCL_OK) << result();
        if (refused) {
            // The table holds only the middle of the message. For abc the whole reads: Option
            // "-iterations" needs a whole number from -2147483648 to 2147483647, not "abc".
            EXPECT_EQ(result(), std::string("Option \"") + c.refused + "\"");
        }
        // Works both ways: a refused value must leave no profile event, and an accepted one must
        // reach the handler.
        EXPECT_EQ(GEN_PROFILE_BINS::events().empty(), refused);
    }
}

}  // namespace
