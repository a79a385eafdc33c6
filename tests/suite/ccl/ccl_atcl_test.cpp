/*
 * Exercises the glue between the host and Tcl: evaluation, the current interpreter, command
 * registration and argument parsing. A small demo command set goes through the same path as a real
 * module: its table is registered between a begin and an end call, a Tcl command reaches a
 * handler, and the handler parses its words against a definition and answers through the
 * interpreter's result. The glue keeps the interpreter and the registered tables across calls, so
 * each test ends by unregistering the demo package and then resetting the interpreter.
 */
#include "ccl/ccl_atcl.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

// A small command set in the shape the module gives the glue: options 1 to 3 are the help words,
// 4 a switch and 5 a value option; the parser takes full names and unique prefixes.
enum DEMO_OPTION : int { DEMO_H = 1, DEMO_HELP, DEMO_LONG_HELP, DEMO_CREATE, DEMO_CUTS, DEMO_EMPTY_WORD = 10 };
// Indexed by option value, with slot 0 as padding. DEMO_EMPTY_WORD lies beyond the end, so it must
// not be used as an index.
const char* const DEMO_NAMES[] = {"", "h", "help", "long_help", "create", "cuts"};

const char* demo_option_name(int value) { return DEMO_NAMES[value]; }

// Returns the option value, or 0 for a word that is unknown or ambiguous: "cu" gives DEMO_CUTS,
// while "c" fits both create and cuts and gives 0.
int demo_parse(const char* word) {
    const std::string text = word ? word : "";
    // Every name starts with the empty text, so without this test an empty word would look
    // ambiguous instead of getting its own value.
    if (text.empty()) return DEMO_EMPTY_WORD;
    int found = 0, matches = 0;
    for (int value = DEMO_H; value <= DEMO_CUTS; ++value) {
        const std::string name = DEMO_NAMES[value];
        // A full name wins over prefixes: "h" is also the start of "help" but must mean DEMO_H.
        if (name == text) return value;
        if (name.starts_with(text)) found = value, ++matches;
    }
    return matches == 1 ? found : 0;
}

// The empty row ends the list.
const ATCL_ARG_DEFINITION DEMO_ARGS[] = {{DEMO_CREATE, ATCL_ARG_FLAG, 0, 1, nullptr},
                                         {DEMO_CUTS, ATCL_ARG_ONE_VALUE, 0, 1, nullptr},
                                         {}};
const ATCL_ARG_DEFINITION NO_ARGS[] = {{}};
const ATCL_CMD_DEFINITION DEMO_PART = {"demo", "demo_part", demo_option_name, demo_parse, nullptr, nullptr,
                                       DEMO_ARGS, nullptr, nullptr};
// Shares the parser with demo_part but lists no options, so a word can parse and still not belong
// to the command.
const ATCL_CMD_DEFINITION DEMO_PLAIN = {"demo", "demo_plain", demo_option_name, demo_parse, nullptr, nullptr,
                                        NO_ARGS, nullptr, nullptr};

// Answers "create=<0|1> cuts=<text>" after accepted arguments.
int demo_part_handler(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // Built on the first call and used by later ones, including calls made as bsyn_part.
    static ATCL_CMD command(DEMO_PART);
    ATCL_ARGS args;
    bool help = false;
    const int code = args.process_tcl_command_arguments(&command, &help, objc, objv);
    // After a rejection the result already holds the message, and after help the usage has been
    // printed; in neither case are the arguments to be used.
    if (code != 0 || help) return code;
    const std::string text = "create=" + std::to_string(args.get_no_arg_option(DEMO_CREATE)) +
                             " cuts=<" + args.get_one_arg_option(DEMO_CUTS) + ">";
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_OK;
}

// Only its address matters: the handler answers 1 when it receives that address as client data.
int g_tag = 0;
int demo_tag_handler(ClientData data, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    Tcl_SetObjResult(interp, Tcl_NewIntObj(data == &g_tag ? 1 : 0));
    return TCL_OK;
}

// The first field of a row is the client data for its handler; the row of nulls ends the table.
const ATCL_CALLBACK DEMO_TABLE[] = {{nullptr, "demo_part", demo_part_handler},
                                    {nullptr, "bsyn_part", demo_part_handler},
                                    {&g_tag, "demo_tag", demo_tag_handler},
                                    {nullptr, nullptr, nullptr}};

// Registration is valid only between the begin and end calls. The last argument of begin is false
// here and true for unregistering, and the glue checks it against the call that follows.
void register_demo(const ATCL_CALLBACK* table = DEMO_TABLE) {
    atcl_begin_package_setup("::demo::pkg", "1.0", nullptr, nullptr, false);
    atcl_register_callbacks(table);
    atcl_end_package_setup();
}

void unregister_demo(Tcl_Interp* interp) {
    atcl_begin_package_setup("::demo::pkg", "1.0", "demo_lib", "demo_pkg", true);
    atcl_unregister_package(interp);
    atcl_end_package_setup();
}

class AtclTest : public testing::Test {
protected:
    // Unregistering comes first, so the interpreter created for the next test does not get the
    // demo commands again.
    void TearDown() override {
        unregister_demo(nullptr);
        atcl_reset_interpreter();
    }
    // Evaluates and returns the result text; the code goes to `code`.
    static std::string eval(const std::string& script, int* code = nullptr) {
        // Fetched on every call, so the helper follows a test that changes the current
        // interpreter.
        Tcl_Interp* interp = atcl_get_interpreter();
        const int result = atcl_tcl_eval(interp, script.c_str(), false);
        if (code) *code = result;
        return Tcl_GetStringResult(interp);
    }
    static bool command_exists(const char* name) {
        // "info commands" answers with the name itself when the command exists and with an empty
        // text otherwise.
        return eval(atcl_merge_command({"info", "commands", name})) == name;
    }
};

TEST_F(AtclTest, EvaluationGivesTheCodeAndTheIntegerResult) {
    struct CASE {
        const char* script;
        int code;
        bool is_int;
        int value;
    };
    // The second row shows why success and value are separate: 0 is a proper integer result.
    const CASE cases[] = {
        {"expr {6 * 7}", TCL_OK, true, 42},
        {"set x 0", TCL_OK, true, 0},
        {"set x abc", TCL_OK, false, 0},
        {"error boom", TCL_ERROR, false, 0},
    };
    Tcl_Interp* interp = atcl_get_interpreter();
    for (const CASE& c : cases) {
        EXPECT_EQ(atcl_tcl_eval(interp, c.script, false), c.code) << c.script;
        // Starts at a value no row expects, so a conversion that reports success without writing
        // is caught.
        int value = -1;
        EXPECT_EQ(atcl_get_int_result(interp, &value), c.is_int) << c.script;
        if (c.is_int) {
            EXPECT_EQ(value, c.value);
        }
    }
    // A null script or a null interpreter is an ordinary Tcl error, not a crash.
    EXPECT_EQ(atcl_tcl_eval(interp, nullptr, false), TCL_ERROR);
    EXPECT_EQ(atcl_tcl_eval(nullptr, "expr 1", false), TCL_ERROR);
    EXPECT_FALSE(atcl_get_int_result(nullptr, nullptr));
}

// A command that evaluates "set where inner" through the glue, at global level or not.
int eval_in_caller(ClientData global, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    // The client data serves as a flag: any non-null pointer asks for global level.
    return atcl_tcl_eval(interp, "set where inner", global != nullptr);
}

TEST_F(AtclTest, GlobalEvaluationIgnoresTheCallersFrame) {
    Tcl_Interp* interp = atcl_get_interpreter();
    static int global_marker;
    Tcl_CreateObjCommand(interp, "eval_local", eval_in_caller, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "eval_global", eval_in_caller, &global_marker, nullptr);
    // Local evaluation runs in the frame of p and overwrites its variable, so p returns "inner".
    EXPECT_EQ(eval("proc p {cmd} {set where outer; $cmd; return $where}; p eval_local"), "inner");
    // Has to be asked before the global variant runs, since that one creates ::where.
    EXPECT_EQ(eval("info exists ::where"), "0");
    // Global evaluation leaves the variable of p alone, so p returns "outer" and the new value
    // lands in ::where.
    EXPECT_EQ(eval("p eval_global"), "outer");
    EXPECT_EQ(eval("set ::where"), "inner");
}

TEST_F(AtclTest, InterpreterIsCreatedOnceOrSetByTheHost) {
    Tcl_Interp* created = atcl_get_interpreter();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(atcl_get_interpreter(), created);
    register_demo();
    atcl_set_interpreter(nullptr);
    // An interpreter set to null stays null; asking for it does not create another.
    EXPECT_EQ(atcl_get_interpreter(), nullptr);
    Tcl_Interp* host = Tcl_CreateInterp();
    atcl_set_interpreter(host);
    EXPECT_EQ(atcl_get_interpreter(), host);
    EXPECT_TRUE(command_exists("demo_part"));  // registered before the host's interpreter came
    eval("set ::mark host");
    atcl_reset_interpreter();  // forgets the host's interpreter without deleting it
    // The old pointer still evaluates scripts after the reset, which shows that the host keeps
    // ownership and has to delete it itself.
    EXPECT_EQ(atcl_tcl_eval(host, "set ::mark", false), TCL_OK);
    Tcl_DeleteInterp(host);
    // After a reset, the next request creates a new interpreter. It lacks the host's variable but
    // has the registered commands.
    ASSERT_NE(atcl_get_interpreter(), nullptr);
    EXPECT_EQ(eval("info exists ::mark"), "0");
    EXPECT_TRUE(command_exists("bsyn_part"));
}

TEST_F(AtclTest, EveryInterpreterKnowsThePackageIndex) {
    const auto expect_index = [](const char* where) {
        // An empty file name makes Tcl's load look for a package linked into the program instead
        // of a library on disk.
        EXPECT_EQ(eval("package ifneeded ::kormund::eco_fitter 1.0"), "load {} Eco_fitter") << where;
        EXPECT_EQ(eval("package ifneeded ::kormund::tavro 1.0"), "load {} Tavro") << where;
    };
    expect_index("a created interpreter");
    Tcl_Interp* host = Tcl_CreateInterp();
    atcl_set_interpreter(host);
    expect_index("the host's interpreter");
    // The glue lets go of the interpreter before it is deleted, so it does not keep a dangling
    // pointer.
    atcl_reset_interpreter();
    Tcl_DeleteInterp(host);
}

TEST_F(AtclTest, RegistrationCreatesEveryRowAndUnregistrationDeletesThem) {
    Tcl_Interp* interp = atcl_get_interpreter();
    register_demo();
    for (const char* name : {"demo_part", "bsyn_part", "demo_tag"}) EXPECT_TRUE(command_exists(name)) << name;
    EXPECT_EQ(eval("demo_part -cr"), "create=1 cuts=<>");
    EXPECT_EQ(eval("bsyn_part -cuts {X 1 2 3}"), "create=0 cuts=<X 1 2 3>");
    EXPECT_EQ(eval("demo_tag"), "1");  // the row's first field reaches its handler
    // Replaces the registered command with a script procedure of the same name. Unregistering must
    // notice that the command is no longer its own.
    eval("proc demo_tag {} {return script}");
    unregister_demo(interp);
    EXPECT_FALSE(command_exists("demo_part"));
    EXPECT_FALSE(command_exists("bsyn_part"));
    EXPECT_EQ(eval("demo_tag"), "script");  // a script's own command stays
    // The package can be registered again after it was removed.
    register_demo();
    EXPECT_TRUE(command_exists("demo_part"));
}

// The expected texts are the conditions the glue checks. The first three calls come with no
// bracket open; the later ones fail inside an open bracket.
TEST_F(AtclTest, SetUpBracketIsChecked) {
    EXPECT_INTERNAL_ERROR(atcl_register_callbacks(DEMO_TABLE), "setup.open && !setup.unregistering");
    EXPECT_INTERNAL_ERROR(atcl_unregister_package(nullptr), "glue().setup.open");
    EXPECT_INTERNAL_ERROR(atcl_end_package_setup(), "glue().setup.open");
    const ATCL_CALLBACK no_handler[] = {{nullptr, "broken", nullptr}, {nullptr, nullptr, nullptr}};
    atcl_begin_package_setup("::demo::broken", "1.0", nullptr, nullptr, false);
    EXPECT_INTERNAL_ERROR(atcl_register_callbacks(no_handler), "row->name != nullptr && row->handler != nullptr");
    // Brackets do not nest: the one opened above is still open after the failed registration.
    EXPECT_INTERNAL_ERROR(atcl_begin_package_setup("::demo::other", "1.0", nullptr, nullptr, false),
                          "!glue().setup.open");
    // Closes the bracket so that the unregistration in TearDown can open its own.
    atcl_end_package_setup();
}

TEST_F(AtclTest, ArgumentWordsAreAcceptedRejectedOrAnsweredWithHelp) {
    struct CASE {
        std::vector<const char*> words;  // after the command name
        int code;
        bool help;
        bool create;
        const char* cuts;
        const char* message;  // part of the interpreter's result after a rejection
    };
    // Words are taken in order. In "-cu -5" the second word is the value in spite of its dash. "-x
    // -h" fails at -x before help is seen, while "-l -x" answers with help and does not reject -x.
    const CASE cases[] = {
        {{}, TCL_OK, false, false, "", ""},
        {{"-create"}, TCL_OK, false, true, "", ""},
        {{"-cu", "-5"}, TCL_OK, false, false, "-5", ""},
        {{"-cuts", "a b", "-cr"}, TCL_OK, false, true, "a b", ""},
        {{"-c"}, TCL_ERROR, false, false, "", "Unknown or ambiguous option \"-c\""},
        {{"-x"}, TCL_ERROR, false, false, "", "Unknown or ambiguous option \"-x\""},
        {{"-"}, TCL_ERROR, false, false, "", "Unknown or ambiguous option \"-\""},
        {{"plain"}, TCL_ERROR, false, false, "", "Unexpected argument \"plain\""},
        {{"-cuts"}, TCL_ERROR, false, false, "", "Option \"-cuts\" needs a value"},
        {{"-create", "-cr"}, TCL_ERROR, false, false, "", "Option \"-cr\" is given more than once"},
        {{"-x", "-h"}, TCL_ERROR, false, false, "", "Unknown or ambiguous option \"-x\""},
        {{"-h"}, TCL_OK, true, false, "", ""},
        {{"-he"}, TCL_OK, true, false, "", ""},
        {{"-l", "-x"}, TCL_OK, true, false, "", ""},
        {{"-long_help"}, TCL_OK, true, false, "", ""},
    };
    Tcl_Interp* interp = atcl_get_interpreter();
    eval("proc puts {text} {}");  // help output is checked elsewhere
    ATCL_CMD command(DEMO_PART);
    for (const CASE& c : cases) {
        std::vector<Tcl_Obj*> objv = {Tcl_NewStringObj("demo_part", -1)};
        for (const char* word : c.words) objv.push_back(Tcl_NewStringObj(word, -1));
        // A new Tcl object has a reference count of zero. Holding a reference keeps it alive if
        // the parser takes and drops one of its own.
        for (Tcl_Obj* obj : objv) Tcl_IncrRefCount(obj);
        // Without this, a message left by an earlier row could satisfy the search below.
        Tcl_ResetResult(interp);
        ATCL_ARGS args;
        bool help = false;
        const std::string label = c.words.empty() ? "(none)" : c.words[0];
        EXPECT_EQ(args.process_tcl_command_arguments(&command, &help, static_cast<int>(objv.size()), objv.data()),
                  c.code) << label;
        EXPECT_EQ(help, c.help) << label;
        // Option values have a meaning only after the words were accepted and no help was asked
        // for.
        if (c.code == TCL_OK && !c.help) {
            EXPECT_EQ(args.get_no_arg_option(DEMO_CREATE), c.create) << label;
            EXPECT_STREQ(args.get_one_arg_option(DEMO_CUTS), c.cuts) << label;
        }
        // An empty message is found in any text, so rows without one pass this check.
        EXPECT_NE(std::string(Tcl_GetStringResult(interp)).find(c.message), std::string::npos)
            << label << ": " << Tcl_GetStringResult(interp);
        for (Tcl_Obj* obj : objv) Tcl_DecrRefCount(obj);
    }
}

TEST_F(AtclTest, OptionOfAnotherCommandIsRejected) {
    ATCL_CMD plain(DEMO_PLAIN);
    // The shared parser knows "cuts", but this command does not list it; the help words need no
    // listing.
    EXPECT_EQ(plain.classify("cuts").kind, ATCL_CMD::WORD_KIND::REJECTED);
    EXPECT_EQ(plain.classify("help").kind, ATCL_CMD::WORD_KIND::SHORT_HELP);
    ATCL_ARGS args;
    // Before any parsing, the getters answer with the empty text and false.
    EXPECT_STREQ(args.get_one_arg_option(DEMO_CUTS), "");
    EXPECT_FALSE(args.get_no_arg_option(DEMO_CREATE));
    // Kind 7 is neither a switch nor a value option, so building a command from this definition
    // must fail.
    const ATCL_ARG_DEFINITION bad_kind[] = {{DEMO_CUTS, 7, 0, 1, nullptr}, {}};
    const ATCL_CMD_DEFINITION broken = {"demo", "broken", demo_option_name, demo_parse, nullptr, nullptr,
                                        bad_kind, nullptr, nullptr};
    EXPECT_INTERNAL_ERROR(ATCL_CMD{broken},
                          "option.value != 0 && (option.kind == ATCL_ARG_FLAG || option.kind == ATCL_ARG_ONE_VALUE)");
}

TEST_F(AtclTest, HelpWordsPrintTheUsageThroughPuts) {
    register_demo();
    // Collects each printed text in a list, so the usage can be read back by its position.
    eval("set ::printed {}; rename puts real_puts; proc puts {text} {lappend ::printed $text}");
    int code = -1;
    EXPECT_EQ(eval("demo_part -help", &code), "");
    EXPECT_EQ(code, TCL_OK);
    EXPECT_EQ(eval("lindex $::printed 0"), "Usage: demo_part [-h | -help | -long_help] [-create] [-cuts <value>]");
    eval("bsyn_part -lo");
    const std::string long_help = eval("lindex $::printed 1");
    // Searching backwards from position 0 can match only at the start. The usage names the command
    // as it was called, although both commands share one definition.
    EXPECT_EQ(long_help.rfind("Usage: bsyn_part ", 0), 0u) << long_help;
    EXPECT_NE(long_help.find("-cuts <value>: takes one value"), std::string::npos) << long_help;
    EXPECT_NE(long_help.find("-create: a switch"), std::string::npos) << long_help;
}

TEST_F(AtclTest, MergedCommandKeepsEveryWordAsData) {
    // Each word holds something Tcl would interpret if it were pasted in unquoted. The third would
    // close the command and set ::pwned, which is checked at the end.
    const char* const words[] = {"plain", "two words", "x]; set ::pwned 1; [list", "$::env(HOME)", "{unbalanced",
                                 "\"quoted\"", "back\\slash", "", "semi;colon\nnewline"};
    for (const char* word : words) {
        int code = -1;
        // "set" returns the value it stored, so the result must equal the word character for
        // character.
        EXPECT_EQ(eval(atcl_merge_command({"set", "value", word}), &code), word);
        EXPECT_EQ(code, TCL_OK) << word;
    }
    EXPECT_EQ(eval("info exists ::pwned"), "0");
}

int g_demo_init_calls = 0;
// Called by Tcl when the package is loaded. It registers the commands and then declares the
// package; without that last step "package present" would fail.
int Demo_Init(Tcl_Interp* interp) {
    ++g_demo_init_calls;
    register_demo();
    return Tcl_PkgProvideEx(interp, "::demo::pkg", "1.0", nullptr);
}

TEST_F(AtclTest, StaticPackageLoadsIntoTheInterpreter) {
    EXPECT_FALSE(atcl_is_dynamically_loading());
    // The null interpreter means the package is linked in but not yet loaded anywhere, so the load
    // command below runs Demo_Init.
    Tcl_StaticPackage(nullptr, "Demo", Demo_Init, nullptr);
    int code = -1;
    eval("load {} Demo", &code);
    EXPECT_EQ(code, TCL_OK) << Tcl_GetStringResult(atcl_get_interpreter());
    EXPECT_EQ(g_demo_init_calls, 1);
    EXPECT_EQ(eval("package present ::demo::pkg"), "1.0");
    EXPECT_EQ(eval("demo_part -cuts 3"), "create=0 cuts=<3>");
    atcl_set_dynamically_loading(true);
    EXPECT_TRUE(atcl_is_dynamically_loading());
}

}  // namespace
