// The command handlers: the INI overrides around resynthesis, the guardbands, the results of the
// placement, RAM, DSP, port-translation and hold-repair commands, the commands without a fitter
// environment, the cut text of the partitioner command, help and rejected options, and the
// profile bins.
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_mac.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "expert/tavro_place_fixture.h"
#include "hold_repair/tavro_spar_fixture.h"
#include "postroute/tavro_finalize_support.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "stand_in/stand_in_journal.h"
#include "tcl/tavro_tcl.h"
#include "tcl/tavro_tcl_args_auto.h"
#include "tcl/tavro_tcl_integer.h"
#include "tcl/tavro_tcl_texts.h"
#include "test_support.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The commands by name, from both tables.
Tcl_ObjCmdProc* handler_named(const std::string& name) {
    // Both tables end with a row whose name is null. The first match wins, with the eco_fitter
    // table searched first, and an unknown name gives a null handler.
    for (const ATCL_CALLBACK* table : {tavro_eco_fitter_command_table(), tavro_tavro_command_table()})
        for (const ATCL_CALLBACK* row = table; row->name; ++row)
            if (name == row->name) return row->handler;
    return nullptr;
}

// Lets tests run over the real tables, so a command added to either one is covered without a
// change here.
std::vector<std::string> every_command_name() {
    std::vector<std::string> names;
    for (const ATCL_CALLBACK* table : {tavro_eco_fitter_command_table(), tavro_tavro_command_table()})
        for (const ATCL_CALLBACK* row = table; row->name; ++row) names.push_back(row->name);
    return names;
}

// Calls the command's handler with these words, each one word of data as Tcl would pass it.
int tcl_call(const std::vector<std::string>& words) {
    // The first word is the command's name, as in Tcl, so the list must not be empty.
    Tcl_ObjCmdProc* handler = handler_named(words.at(0));
    EXPECT_NE(handler, nullptr) << words.at(0);
    std::vector<Tcl_Obj*> objv;
    for (const std::string& word : words) {
        objv.push_back(Tcl_NewStringObj(word.data(), int(word.size())));
        // Holds a reference of the test's own, so the objects outlive whatever the handler does
        // with its arguments.
        Tcl_IncrRefCount(objv.back());
    }
    // Releases the words in a destructor because the handler may leave by an exception, which the
    // tests with scripted throws bring about on purpose.
    struct RELEASE {
        std::vector<Tcl_Obj*>& objects;
        ~RELEASE() {
            for (Tcl_Obj* object : objects) Tcl_DecrRefCount(object);
        }
    } release{objv};
    // Handlers are called directly and not through Tcl's evaluation, so the result of the command
    // before must be cleared here.
    Tcl_ResetResult(atcl_get_interpreter());
    return handler(nullptr, atcl_get_interpreter(), int(objv.size()), objv.data());
}

std::string tcl_result() { return Tcl_GetStringResult(atcl_get_interpreter()); }

// The run's utilities, device and INI store are reset after each case (tavro_run_reset.h); a
// case that needs a fitter environment opens a run of its own.
class TavroTclHandlers : public TAVRO_PLACE_FIXTURE {
protected:
    void SetUp() override {
        // Debug lines are recorded from here on; tests look for them to see which steps ran.
        cfg_set_on("debug_msg");
        msg_clear_debug_lines();
        msg_get_default_report()->clear();
        journal_clear();
        GEN_PROFILE_BINS::reset();
    }
    void TearDown() override {
        // The fixture closes its run before the interpreter is reset.
        TAVRO_PLACE_FIXTURE::TearDown();
        atcl_reset_interpreter();
    }
    // Opens a run on the family and keeps debug output on (the run's reset cleared the store).
    void open_run(DEV_FAMILY_ENUM family, int width = 8) {
        start(family, width, width);
        cfg_set_on("debug_msg");
        // Drops the lines and profile events that opening the run produced, so a test sees only
        // those of its command.
        msg_clear_debug_lines();
        GEN_PROFILE_BINS::reset();
    }

    static int call(const std::vector<std::string>& words) { return tcl_call(words); }
    static std::string result() { return tcl_result(); }
    // Searches all the text since the last clear, so a test that makes several calls has to clear
    // in between or look only at the text added.
    static bool printed(const std::string& text) { return debug_text().find(text) != std::string::npos; }
    // The arguments of each bsyn call so far.
    static std::vector<std::string> bsyn_calls() {
        std::vector<std::string> calls;
        for (const JOURNAL_ENTRY& entry : journal_entries())
            if (entry.operation == "bsyn") calls.push_back(entry.arguments);
        return calls;
    }
    // Counts by the message's id name, so other messages in the report don't matter.
    static int warnings_posted(const std::string& id_name) {
        int count = 0;
        for (const MSG_RECORD& record : msg_get_default_report()->records()) count += record.id_name == id_name;
        return count;
    }
};

// ---- Resynthesis commands ------------------------------------------------------------------

// The INI values that resynthesis reports, in its order.
const std::vector<std::string> BSYN_SETTING_NAMES = {
    "bsyn_irtm", "bsyn_lut_rot", "bsyn_pr_resyn", "bsyn_wirelut_removal", "bsyn_post_route_zipi_tricks",
    "bsyn_run_post_route_skewopt", "bsyn_post_route_max_iteration", "bsyn_run_post_route_zipi_flow",
    "set_bsyn_remove_wirelut_setup_guard", "bsyn_remove_wirelut_setup_guard", "set_bsyn_remove_wirelut_hold_guard",
    "bsyn_remove_wirelut_hold_guard"};

// What resynthesis sees: the strategy, the options record, and each setting's override or else
// the value it had before.
std::string seen_by_bsyn(int strategy, const std::map<std::string, std::string>& overrides, const std::string& before) {
    // The strategy changes between commands, while the options record is expected to be the same
    // for all of them.
    std::string text = "strategy=" + std::to_string(strategy) + " options=0,0,0,0,0,1";
    // Follows the order of the name list, because the whole line is compared as one string.
    for (const std::string& name : BSYN_SETTING_NAMES) {
        const auto found = overrides.find(name);
        // An override of "" counts as found and prints an empty value; only a setting without an
        // entry falls back to its earlier value.
        text += " " + name + "=" + (found != overrides.end() ? found->second : before);
    }
    return text;
}

// The expected effect of one command: the strategy handed to resynthesis and the settings changed
// while it runs. Settings not listed must still show the value they had before.
struct BSYN_COMMAND {
    std::vector<std::string> words;
    int strategy;
    std::map<std::string, std::string> overrides;  // "" reads as unset
};

// All four settings are off in this base, bsyn_wirelut_removal among them; several commands add
// one setting of their own to it.
const std::map<std::string, std::string> ALL_OFF_BUT_REMOVAL_OFF = {
    {"bsyn_irtm", "off"}, {"bsyn_lut_rot", "off"}, {"bsyn_pr_resyn", "off"}, {"bsyn_wirelut_removal", "off"}};

// Works on a copy of the base, so the shared constant stays as it is for the next row.
std::map<std::string, std::string> with(std::map<std::string, std::string> base, const std::string& name,
                                        const std::string& value) {
    base[name] = value;
    return base;
}

// Without a fitter environment useful skew is off.
const std::vector<BSYN_COMMAND> BSYN_COMMANDS = {
    {{"bsyn_resynthesis"}, 32,
     {{"bsyn_irtm", "off"}, {"bsyn_lut_rot", "on"}, {"bsyn_pr_resyn", "on"}, {"bsyn_wirelut_removal", "off"}}},
    {{"test_retiming"}, 32,
     {{"bsyn_irtm", "on"}, {"bsyn_lut_rot", "off"}, {"bsyn_pr_resyn", "off"}, {"bsyn_wirelut_removal", "off"}}},
    {{"bsyn_reroute"}, 32, with(ALL_OFF_BUT_REMOVAL_OFF, "bsyn_post_route_zipi_tricks", "incr_route")},
    {{"test_replace"}, 32, with(ALL_OFF_BUT_REMOVAL_OFF, "bsyn_post_route_zipi_tricks", "pr_mdup")},
    {{"bsyn_bypass_removal"}, 32, with(ALL_OFF_BUT_REMOVAL_OFF, "bsyn_post_route_zipi_tricks", "bypass_remove")},
    {{"test_useful_skew"}, 32, with(ALL_OFF_BUT_REMOVAL_OFF, "bsyn_run_post_route_skewopt", "on")},
    {{"bsyn_remove_wireluts"}, 32,
     {{"bsyn_run_post_route_skewopt", "off"}, {"bsyn_irtm", "off"}, {"bsyn_lut_rot", "off"}, {"bsyn_pr_resyn", "off"},
      {"bsyn_wirelut_removal", "on"}}},
    {{"bsyn_post_route"}, 32,
     {{"bsyn_post_route_max_iteration", ""}, {"bsyn_run_post_route_skewopt", "off"}, {"bsyn_post_route_zipi_tricks", ""},
      {"bsyn_run_post_route_zipi_flow", "1"}}},
    {{"test_post_route_physical_synthesis", "-early_zipi", "-iterations", "5"}, 128, {}},
};

TEST_F(TavroTclHandlers, ResynthesisRunsUnderTheCommandsOverridesAndEveryOptionReadsAsBeforeAfterwards) {
    enum ANSWER { SUCCEEDS, FAILS, THROWS };
    for (const BSYN_COMMAND& command : BSYN_COMMANDS) {
        for (const ANSWER answer : {SUCCEEDS, FAILS, THROWS}) {
            // The empty text stands for an option that is unset. With nine commands and three
            // answers this makes 108 runs.
            for (const std::string before : {"", "on", "off", "7"}) {
                SCOPED_TRACE(command.words.front() + " answer " + std::to_string(answer) + " before \"" + before + "\"");
                journal_clear();
                GEN_PROFILE_BINS::reset();
                // Each setting starts from the same value, so any override left behind by the
                // command stands out. With "7", bsyn_reroute must run with the four settings off
                // and bsyn_post_route_zipi_tricks as incr_route, while the other seven settings
                // show 7.
                for (const std::string& name : BSYN_SETTING_NAMES) cfg_set_value(name, before);
                // A failing resynthesis is still expected to answer TCL_OK; the command does not
                // pass that failure on.
                if (answer == FAILS) journal_script_failure("bsyn");
                if (answer == THROWS) journal_script_throw("bsyn");
                bool thrown = false;
                try {
                    EXPECT_EQ(call(command.words), TCL_OK);
                } catch (const JOURNAL_SCRIPTED_ERROR&) {
                    thrown = true;
                }
                EXPECT_EQ(thrown, answer == THROWS);
                // Exactly one call, in all three outcomes: the journal holds the arguments even
                // when the call then throws.
                EXPECT_EQ(bsyn_calls(), std::vector<std::string>{seen_by_bsyn(command.strategy, command.overrides, before)});
                for (const std::string& name : BSYN_SETTING_NAMES) {
                    // The value alone is not enough, since an unset option and one set to an empty
                    // text read alike. An option that was unset before must be unset again.
                    EXPECT_EQ(cfg_is_set(name), !before.empty()) << name;
                    EXPECT_EQ(cfg_get_value(name), before) << name;
                }
                // The profile bin must be closed on the throwing path too, so its closing cannot
                // depend on a normal return.
                EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
                EXPECT_EQ(result(), "");
            }
        }
    }
}

TEST_F(TavroTclHandlers, PostRouteIterationsArePassedAsGivenAndCheckedFirst) {
    struct CASE {
        std::vector<std::string> words;
        std::optional<std::string> seen;  // none: the command is refused and resynthesis does not run
    };
    // -1 is passed on unchanged, so the command checks only that the text is a whole number, not
    // its range; "1e9" is refused although it is a number in other notations.
    const CASE cases[] = {
        {{"bsyn_post_route", "-iterations", "-1"}, "-1"},
        {{"bsyn_post_route"}, ""},
        {{"bsyn_post_route", "-iterations", "abc"}, std::nullopt},
        {{"bsyn_post_route", "-iterations", "1e9"}, std::nullopt},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.words.size() > 2 ? c.words[2] : "absent");
        journal_clear();
        // Gives the option an earlier value. Without -iterations the resynthesis must see an empty
        // value and not this 7, and afterwards the 7 must be back, also when the command was
        // refused.
        cfg_set_value(TCL_TEXT::OPTION_MAX_ITERATION, "7");
        EXPECT_EQ(call(c.words), c.seen ? TCL_OK : TCL_ERROR);
        const std::vector<std::string> calls = bsyn_calls();
        ASSERT_EQ(calls.size(), c.seen ? 1u : 0u);
        if (c.seen) {
            // The blanks on both sides make the match exact: without the last one, -1 would also
            // be found in -10.
            EXPECT_NE(calls[0].find(" bsyn_post_route_max_iteration=" + *c.seen + " "), std::string::npos) << calls[0];
        }
        EXPECT_EQ(cfg_get_value(TCL_TEXT::OPTION_MAX_ITERATION), "7");
    }
}

TEST_F(TavroTclHandlers, PostRouteUsefulSkewOnlyOnBaseFamily29UnlessSwitchedOff) {
    struct CASE {
        DEV_FAMILY_ENUM family;  // DEV_FAMILY_INVALID: no fitter environment
        const char* enable;      // "" unset
        const char* skew;
    };
    // Only the Obdana rows expect useful skew, and there an unset option counts as on. For Pelkor
    // even an explicit "on" has no effect.
    const CASE cases[] = {
        {DEV_FAMILY_OBDANA, "", "on"},        {DEV_FAMILY_OBDANA, "on", "on"},  {DEV_FAMILY_OBDANA, "off", "off"},
        {DEV_FAMILY_CORVANE, "", "off"},      {DEV_FAMILY_PELKOR, "on", "off"}, {DEV_FAMILY_INVALID, "", "off"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + " enable \"" + c.enable + "\"");
        // Opening a run clears the INI store, so it has to come before the option is set.
        if (c.family != DEV_FAMILY_INVALID) open_run(c.family, 0);
        journal_clear();
        cfg_set_value(TCL_TEXT::OPTION_ENABLE_SKEW_OPT, c.enable);
        EXPECT_EQ(call({"bsyn_post_route"}), TCL_OK);
        const std::vector<std::string> calls = bsyn_calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NE(calls[0].find(std::string(" bsyn_run_post_route_skewopt=") + c.skew + " "), std::string::npos) << calls[0];
        // Ends the environment after each case; the last one depends on there being none.
        tavro_close_run_and_reset_state();
    }
}

// A guardband given as a number is set for good; other text switches that guardband off (so the
// default applies, as the warning says) and warns once per call; digits beyond 32 bits refuse the
// command before anything runs.
TEST_F(TavroTclHandlers, GuardbandTextsSetTheLastingGuardbandsOrSwitchThemOffWithOneWarning) {
    struct GUARD_TEXT {
        std::optional<std::string> text;  // none: the option is not given
        std::optional<std::string> value;  // the guardband set, none when not a number
    };
    // "12x" counts as the number 12, because only the leading integer is read. "abc" is bad text
    // and "99999999999" is refused; both have no value here and are told apart by the two helpers
    // below.
    const GUARD_TEXT texts[] = {{"20", "20"},  {"abc", std::nullopt}, {"12x", "12"}, {" -5", "-5"},
                                {"+7", "7"},   {"99999999999", std::nullopt}, {std::nullopt, std::nullopt}};
    // An option that was not given compares unequal to the text, so it is neither refused nor bad.
    const auto is_refused = [](const GUARD_TEXT& t) { return t.text == "99999999999"; };
    const auto is_bad = [&](const GUARD_TEXT& t) { return t.text && !t.value && !is_refused(t); };
    // The lasting state: {switch, value} of a guardband after the call, from "on"/"55".
    const auto after = [&](const GUARD_TEXT& t, bool refused) -> std::pair<std::string, std::string> {
        if (refused || !t.text) return {"on", "55"};
        if (t.value) return {"on", *t.value};
        return {"off", "55"};
    };
    const std::string warning = "WTAVRO_TAVRO_REMOVEWIRELUT_ECO_TCL_ARG_TYPE_FAILED";
    // All 49 pairs are tried because the two texts must be judged separately: "abc" for setup with
    // "20" for hold ends with setup at off and 55, and hold at on and 20.
    for (const GUARD_TEXT& setup : texts) {
        for (const GUARD_TEXT& hold : texts) {
            SCOPED_TRACE("setup " + setup.text.value_or("absent") + ", hold " + hold.text.value_or("absent"));
            journal_clear();
            msg_get_default_report()->clear();
            msg_clear_debug_lines();
            // Starts each pair from "on" and 55, so the lasting effect of the pair before is not
            // taken for this one's.
            for (const char* name : {TCL_TEXT::OPTION_SETUP_GUARD_SWITCH, TCL_TEXT::OPTION_HOLD_GUARD_SWITCH})
                cfg_set_value(name, "on");
            for (const char* name : {TCL_TEXT::OPTION_SETUP_GUARD, TCL_TEXT::OPTION_HOLD_GUARD}) cfg_set_value(name, "55");
            std::vector<std::string> words = {"bsyn_remove_wireluts"};
            if (setup.text) words.insert(words.end(), {"-setup_guard", *setup.text});
            if (hold.text) words.insert(words.end(), {"-hold_guard", *hold.text});
            // One refused text is enough to refuse the whole command.
            const bool refused = is_refused(setup) || is_refused(hold);

            EXPECT_EQ(call(words), refused ? TCL_ERROR : TCL_OK);
            const auto [setup_switch, setup_value] = after(setup, refused);
            const auto [hold_switch, hold_value] = after(hold, refused);
            EXPECT_EQ(cfg_get_value(TCL_TEXT::OPTION_SETUP_GUARD_SWITCH), setup_switch);
            EXPECT_EQ(cfg_get_value(TCL_TEXT::OPTION_SETUP_GUARD), setup_value);
            EXPECT_EQ(cfg_get_value(TCL_TEXT::OPTION_HOLD_GUARD_SWITCH), hold_switch);
            EXPECT_EQ(cfg_get_value(TCL_TEXT::OPTION_HOLD_GUARD), hold_value);
            // A single warning is expected even when both texts are bad, and none when the command
            // is refused.
            const bool bad = !refused && (is_bad(setup) || is_bad(hold));
            EXPECT_EQ(warnings_posted(warning), bad ? 1 : 0);
            for (const MSG_RECORD& record : msg_get_default_report()->records()) {
                if (record.id_name != warning) continue;
                EXPECT_EQ(record.text, "Illegal argument type for setup guardband or hold guardband. The Fitter is "
                                       "using the default value for setup guardband (100) and hold guardband (100).");
            }
            EXPECT_EQ(printed("bsyn_test_remove_wireluts exception invalid stoi argument"), bad);
            // Bad text does not stop the command: resynthesis still runs, with that guardband
            // switched off.
            EXPECT_EQ(bsyn_calls().size(), refused ? 0u : 1u);

            // A later command sees the lasting guardbands.
            journal_clear();
            // This command has no guardband override of its own, so what resynthesis sees here
            // comes from the INI store and proves that the guardbands outlived the command that
            // set them.
            EXPECT_EQ(call({"bsyn_resynthesis"}), TCL_OK);
            const std::vector<std::string> later = bsyn_calls();
            ASSERT_EQ(later.size(), 1u);
            const std::string lasting = " set_bsyn_remove_wirelut_setup_guard=" + setup_switch +
                                        " bsyn_remove_wirelut_setup_guard=" + setup_value +
                                        " set_bsyn_remove_wirelut_hold_guard=" + hold_switch +
                                        " bsyn_remove_wirelut_hold_guard=" + hold_value;
            // The four guardband settings are the last of the reported names, so the line must end
            // with them.
            EXPECT_TRUE(later[0].ends_with(lasting)) << later[0];
        }
    }
}

// ---- Commands with a fitter environment ------------------------------------------------------

TEST_F(TavroTclHandlers, PlacementCheckAnswersWhetherThePlacementPasses) {
    open_run(DEV_FAMILY_CORVANE);
    // Each atom on a logic-cell site of its own passes; unplaced atoms fail.
    EXPECT_EQ(call({"tavro_pca"}), TCL_ERROR);
    std::vector<const DYGR_PLACE_BLOCK*> sites;
    const DYGR_PLACE_INFO& grid = *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    // Collects the logic-cell sites only; the pointers refer to blocks held by the device's grid.
    for (const DYGR_PLACE_BLOCK& block : grid.get_place_blocks())
        if (block.get_element_enum() == DEV_ELEMENT_LCELL_COMB) sites.push_back(&block);
    size_t next = 0;
    // Each atom takes the next unused site, so no two share one. The assertion stops the test if
    // the grid has fewer sites than the netlist has atoms.
    for (CDB_ATOM_NODE* atom : facade.netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        ASSERT_LT(next, sites.size());
        atom->set_location_index(int32_t(sites[next++]->get_gid()));
    }
    EXPECT_EQ(call({"tavro_pca"}), TCL_OK);
    EXPECT_EQ(result(), "");
}

TEST_F(TavroTclHandlers, RamOperationsRegisterANewPackingCheckOnlyAfterGrounding) {
    struct CASE {
        const char* failing;  // the operation scripted to fail, or null
        int code;
        bool registered;
    };
    // The order of the work shows in the failures: when grounding fails no new check is
    // registered, and when duplicating the data fails the new check is already in place and stays.
    const CASE cases[] = {
        {"FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work", TCL_ERROR, false},
        {"FSAC_RAM_DUP_DATA_OP::work", TCL_ERROR, true},
        {nullptr, TCL_OK, true},
    };
    open_run(DEV_FAMILY_CORVANE, 0);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.failing ? c.failing : "both succeed");
        journal_clear();
        if (c.failing) journal_script_failure(c.failing);
        // Only the address matters: a different one after the command means that a new check was
        // registered.
        const FMAIN_RAM_PACKING_CHECK* held = FMAIN_ENV::get_fmain_ram_packer();
        EXPECT_EQ(call({"tavro_do_ram_op"}), c.code);
        EXPECT_EQ(FMAIN_ENV::get_fmain_ram_packer() != held, c.registered);
        // The new check is built and one is destroyed before the data is duplicated. The list is
        // compared in order, so it also shows that nothing runs after a failed grounding.
        std::vector<std::string> expected = {"FSAC_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP::work"};
        if (c.registered)
            expected.insert(expected.end(), {"FSAC_RAM_PACKING_CHECK_BODY::FSAC_RAM_PACKING_CHECK_BODY",
                                             "FSAC_RAM_PACKING_CHECK_BODY::~FSAC_RAM_PACKING_CHECK_BODY",
                                             "FSAC_RAM_DUP_DATA_OP::work"});
        std::vector<std::string> calls;
        for (const std::string& operation : journal_operations())
            if (operation.starts_with("FSAC_") || operation == "FMAIN_ENV::set_fmain_ram_packer") calls.push_back(operation);
        std::erase(calls, "FMAIN_ENV::set_fmain_ram_packer");
        EXPECT_EQ(calls, expected);
    }
}

// Shut-down deletes the one check left; the sanitizer build reports a leak otherwise.
TEST_F(TavroTclHandlers, RamOperationsTwiceThenShutDownLeaveNoCheckBehind) {
    open_run(DEV_FAMILY_CORVANE, 0);
    EXPECT_EQ(call({"tavro_do_ram_op"}), TCL_OK);
    EXPECT_EQ(call({"tavro_do_ram_op"}), TCL_OK);
    tavro_shutdown_fitter();
    EXPECT_EQ(FMAIN_ENV::get_fmain_ram_packer(), nullptr);
    const std::vector<std::string> calls = journal_operations();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FSAC_RAM_PACKING_CHECK_BODY::FSAC_RAM_PACKING_CHECK_BODY"), 2);
    // Each command builds one check and destroys one, as the test above expects, which makes two
    // of each; shut-down destroys the one still registered and brings the count to three.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FSAC_RAM_PACKING_CHECK_BODY::~FSAC_RAM_PACKING_CHECK_BODY"), 3);
}

TEST_F(TavroTclHandlers, StageDriverCommandsAnswerTheStepsResult) {
    struct CASE {
        std::vector<std::string> words;
        // Two ways of failing are needed because the first step is journaled and can be scripted,
        // while the other two are made to fail by a setting.
        const char* failing;  // the step scripted to fail, or an INI option that fails it ("name=value")
        std::vector<std::string> options;  // INI options set on
        std::vector<std::string> lines;  // debug lines; "{}" stands for the result
    };
    const CASE cases[] = {
        {{"tavro_pre_place"}, "FITCC_ENV::get_tdc_utility_or_create_if_necessary", {"watm_resyn"}, {}},
        {{"apl_place"}, "tavro_part_target_util_lut=0.001", {"part_instead_of_apl_ble"},
         {"Calling ZOV URE standalone from TAVRO", "ZOV URE returned result={}"}},
        {{"fit_part"}, "tavro_part_target_util_lut=0.001", {},
         {"Calling FIT Partitioner from TAVRO", "FIT Partitioner returned result={}"}},
    };
    for (const CASE& c : cases) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(c.words[0] + (fails ? " fails" : " succeeds"));
            // A new run for each variant, so the failing setting of one does not reach the next.
            // The options are set afterwards, since opening a run clears the store.
            open_run(DEV_FAMILY_CORVANE);
            for (const std::string& option : c.options) cfg_set_on(option);
            const std::string failing = c.failing;
            // "tavro_part_target_util_lut=0.001" is split at the equals sign into the option's
            // name and the value 0.001.
            if (fails && failing.find('=') != std::string::npos)
                cfg_set_value(failing.substr(0, failing.find('=')), failing.substr(failing.find('=') + 1));
            else if (fails)
                journal_script_failure(c.failing);
            EXPECT_EQ(call(c.words), fails ? TCL_ERROR : TCL_OK);
            // A failure is told by the return code and the debug line; the Tcl result stays empty.
            EXPECT_EQ(result(), "");
            for (std::string line : c.lines) {
                // The line is a copy, so the placeholder can be filled in without touching the
                // table used by the next round.
                if (const size_t at = line.find("{}"); at != std::string::npos) line.replace(at, 2, fails ? "false" : "true");
                EXPECT_TRUE(printed(line)) << line;
            }
            tavro_close_run_and_reset_state();
        }
    }
}

TEST_F(TavroTclHandlers, PartitionerCutTextIsCheckedBeforeThePartitionerRuns) {
    struct CASE {
        std::vector<std::string> words;
        const char* printed_cut;  // the cut line the run printed ("" for none), or null when it did not run
    };
    // 1,048,576 characters, to check that very long text is refused like other bad text and comes
    // back whole in the error message.
    const std::string megabyte(1 << 20, 'X');
    // An empty text means the same as no -cuts at all. "X" is refused because no position follows
    // it. "[exit 3]" must be treated as plain text: if it were evaluated as Tcl, the command
    // inside the brackets would run.
    const CASE cases[] = {
        {{"tavro_part"}, ""},
        {{"tavro_part", "-cuts", ""}, ""},
        {{"tavro_part", "-cuts", "X 3 2 1"}, "X-cut at: 3"},
        {{"tavro_part", "-cuts", "garbage"}, nullptr},
        {{"tavro_part", "-cuts", "X"}, nullptr},
        {{"tavro_part", "-cuts", "[exit 3]"}, nullptr},
        {{"tavro_part", "-cuts", megabyte}, nullptr},
    };
    open_run(DEV_FAMILY_CORVANE);  // a device the partitioner divides
    for (const CASE& c : cases) {
        // When there is no text the reference is bound to a temporary empty string, which lives as
        // long as the reference does.
        const std::string& text = c.words.size() > 2 ? c.words[2] : "";
        SCOPED_TRACE(text.substr(0, 20));
        journal_clear();
        // The debug text keeps growing over the cases, so only the part behind this mark belongs
        // to the current call.
        const size_t mark = debug_text().size();
        EXPECT_EQ(call(c.words), c.printed_cut ? TCL_OK : TCL_ERROR);
        const std::string lines = debug_text().substr(mark);
        // The partitioner's first line must be missing for refused text, which shows that the
        // check comes before any partitioning work.
        EXPECT_EQ(lines.find("Beginning FIT <=> Partitioner integration") != std::string::npos, c.printed_cut != nullptr);
        if (c.printed_cut && *c.printed_cut) {
            EXPECT_NE(lines.find(c.printed_cut), std::string::npos);
        }
        EXPECT_EQ(result(), c.printed_cut ? "" : "Invalid cuts " + text);
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
    }
    msg_clear_debug_lines();
    EXPECT_EQ(call({"tavro_part", "-create_regions_from_hierarchy"}), TCL_OK);
    EXPECT_TRUE(printed("FIT Partitioner - #regions created: "));
}

TEST_F(TavroTclHandlers, SignExtensionAnswersWhetherEveryMacWasExtended) {
    open_run(DEV_FAMILY_PELKOR, 0);
    // The design as opened has no MAC that fails to extend, so the same command succeeds before
    // the broken one is added.
    EXPECT_EQ(call({"tavro_do_dsp_sign_ext"}), TCL_OK);
    // A signed port without a sign bit to copy.
    CDB_ATOM_NODE* mac = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_MAC, true);
    mac->set_instance_name("broken");
    facade.netlist.add_node(mac);
    CUT_MAC_UNIFIED_UTIL mac_util(nullptr);
    mac_util.set_signed_input_port(mac, DB_PORT_MAC_AX, true);
    // A width of 18 against a natural width of 27 leaves nine upper bits to be filled with the
    // sign, and the port has no signal to take it from.
    mac_util.set_input_port_width(mac, DB_PORT_MAC_AX, 18);
    mac_util.set_input_port_natural_width(mac, DB_PORT_MAC_AX, 27);
    // One MAC that cannot be extended is enough to fail the command, though the Tcl result stays
    // empty.
    EXPECT_EQ(call({"tavro_do_dsp_sign_ext"}), TCL_ERROR);
    EXPECT_EQ(result(), "");
}

TEST_F(TavroTclHandlers, PortTranslationRunsOnlyForItsFamiliesAndAlwaysSucceeds) {
    for (const DEV_FAMILY_ENUM family : {DEV_FAMILY_OBDANA, DEV_FAMILY_PELKOR, DEV_FAMILY_CORVANE, DEV_FAMILY_HALVIK}) {
        SCOPED_TRACE(family);
        open_run(family);
        // Switched on after the run is opened, because opening it clears the INI store; the line
        // looked for below is then expected for each family but Halvik.
        cfg_set_on("tavro_verbose_port_translation");
        EXPECT_EQ(call({"port_translation"}), TCL_OK);
        EXPECT_EQ(printed("Port translation begins"), family != DEV_FAMILY_HALVIK);
        tavro_close_run_and_reset_state();
    }
}

// Adds nothing to the fixture; the name of its own keeps these tests in a suite apart from
// TavroTclHandlers.
class TavroTclHoldRepair : public TAVRO_SPAR_FIXTURE {};

// The route stage's hold repair runs on the routed design, skipped unless the project asks for
// it; the command succeeds either way.
TEST_F(TavroTclHoldRepair, RunsTheRouteStagesRepairAndAlwaysSucceeds) {
    open(true);
    // The refusal has to be tested first, since nothing in the loop takes the permission back once
    // it is given.
    for (const bool allowed : {false, true}) {
        if (allowed) allow_hold_repair();
        // With no iterations allowed the repair only has to start, and the 0 shows up in the line
        // that is looked for below.
        cfg_set_int_value("tavro_spar_num_iter", 0);
        // Two names for the same work, so both must behave alike.
        for (const char* command : {"tavro_irspar", "test_route_hold_fixup"}) {
            SCOPED_TRACE(std::string(command) + (allowed ? " allowed" : ""));
            msg_clear_debug_lines();
            GEN_PROFILE_BINS::reset();
            EXPECT_EQ(tcl_call({command}), TCL_OK);
            const std::string debug = debug_text();
            EXPECT_EQ(debug.find("Skipping IRSPAR since OPTIMIZE_HOLD_TIMING != ALL_PATHS") != std::string::npos, !allowed);
            EXPECT_EQ(debug.find("IRSPAR Max iters 0") != std::string::npos, allowed);
            // The bin is expected in both rounds: it opens before the decision to skip, so a
            // skipped repair is still profiled.
            const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.front().name, TCL_TEXT::BIN_IRSPAR);
            EXPECT_EQ(events.front().category, "");
            EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        }
    }
}

// ---- Without a fitter environment ------------------------------------------------------------

TEST_F(TavroTclHandlers, WithoutAFitterEnvironmentOnlyResynthesisRunsAndThreeCommandsFail) {
    // These three need the environment and have to say so in the Tcl result; the others succeed
    // with an empty result.
    const std::map<std::string, std::string> failing = {
        {"tavro_pca", "tavro_pca: no fitter environment"},
        {"tavro_do_ram_op", "tavro_do_ram_op: no fitter environment"},
        {"tavro_do_dsp_sign_ext", "tavro_do_dsp_sign_ext: no fitter environment"},
    };
    for (const std::string& name : every_command_name()) {
        SCOPED_TRACE(name);
        journal_clear();
        const auto fails = failing.find(name);
        EXPECT_EQ(call({name}), fails != failing.end() ? TCL_ERROR : TCL_OK);
        EXPECT_EQ(result(), fails != failing.end() ? fails->second : "");
        std::vector<std::string> expected;
        // The names that start with test_ are mostly second names of resynthesis commands. The two
        // left out belong to hold repair and time borrowing, so they must leave the journal empty
        // here.
        if (name.starts_with("bsyn_") || (name.starts_with("test_") && name != "test_route_hold_fixup" && name != "test_tbff"))
            expected = {"bsyn"};
        EXPECT_EQ(journal_operations(), expected);
    }
    // The interpreter must still work after all these calls, the failing ones included.
    EXPECT_EQ(atcl_tcl_eval(atcl_get_interpreter(), "expr {6 * 7}", true), TCL_OK);
    EXPECT_EQ(result(), "42");
}

// After finalize has unloaded the placer facade with the router, the command loads it again.
TEST_F(TavroTclHandlers, StandalonePlacementAfterThePlacerFacadeWasUnloadedLoadsItAgain) {
    open_run(DEV_FAMILY_CORVANE);
    // Takes the facade away while the run stays open; the assertion makes sure that the command
    // starts without it.
    tavro_unload_vpr();
    ASSERT_EQ(FMAIN_ENV::get_vpr_facade(), nullptr);
    // Everything journaled from here on comes from the command, so a facade registration found
    // below was made by it and not by opening the run.
    journal_clear();
    EXPECT_EQ(call({"tavro_apl"}), TCL_OK) << result();
    EXPECT_NE(FMAIN_ENV::get_vpr_facade(), nullptr);
    const std::vector<std::string> calls = journal_operations();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FMAIN_ENV::set_vpr20k_facade"), calls.end());
    EXPECT_TRUE(printed("ZOV URE returned result=true"));
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

// ---- Help, rejected options and profile bins ---------------------------------------------------

TEST_F(TavroTclHandlers, HelpOrARejectedOptionRunsNothing) {
    struct CASE {
        const char* word;
        int code;
    };
    const CASE cases[] = {{"-h", TCL_OK}, {"-help", TCL_OK}, {"-long_help", TCL_OK}, {"-no_such_option", TCL_ERROR}};
    // The environment is open, so a command that did start its work would leave journal entries or
    // profile events. An empty record therefore comes from the help or the rejected option.
    open_run(DEV_FAMILY_CORVANE, 0);
    for (const std::string& name : every_command_name()) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(name + " " + c.word);
            journal_clear();
            GEN_PROFILE_BINS::reset();
            EXPECT_EQ(call({name, c.word}), c.code);
            EXPECT_TRUE(journal_entries().empty());
            // No bin may open either: the options have to be read before the profile bin is
            // entered.
            EXPECT_TRUE(GEN_PROFILE_BINS::events().empty());
        }
    }
}

TEST_F(TavroTclHandlers, EachBinOpensWithItsGroupAndClosesAlsoWhenTheWorkThrows) {
    struct CASE {
        const char* command;
        const char* bin;
        const char* group;  // "" for none
        // Null where no throw is scripted; such a command gets only the normal round.
        const char* thrown_by;  // an operation of the work scripted to throw
    };
    const CASE cases[] = {
        {"tavro_apl", TCL_TEXT::BIN_APL, TCL_TEXT::GROUP, nullptr},
        {"tavro_part", TCL_TEXT::BIN_PART, TCL_TEXT::GROUP, "flabs_run"},
        {"tavro_pre_place", TCL_TEXT::BIN_PRE_PLACE, TCL_TEXT::GROUP, nullptr},
        {"tavro_pca", TCL_TEXT::BIN_PCA, TCL_TEXT::GROUP, nullptr},
        {"port_translation", TCL_TEXT::BIN_PORT_TRANSLATION, TCL_TEXT::GROUP, nullptr},
        {"bsyn_resynthesis", TCL_TEXT::BIN_RESYNTHESIS, "", "bsyn"},
        {"bsyn_retiming", TCL_TEXT::BIN_RETIMING, "", "bsyn"},
        {"bsyn_reroute", TCL_TEXT::BIN_REROUTE, "", "bsyn"},
        {"bsyn_replace", TCL_TEXT::BIN_REPLACE, "", "bsyn"},
        {"bsyn_bypass_removal", TCL_TEXT::BIN_BYPASS_REMOVAL, "", "bsyn"},
        {"bsyn_useful_skew", TCL_TEXT::BIN_USEFUL_SKEW, "", "bsyn"},
        {"bsyn_remove_wireluts", TCL_TEXT::BIN_REMOVE_WIRELUTS, "", "bsyn"},
        {"bsyn_post_route", TCL_TEXT::BIN_POST_ROUTE, "", "bsyn"},
    };
    for (const CASE& c : cases) {
        for (const bool throws : {false, true}) {
            if (throws && !c.thrown_by) continue;
            SCOPED_TRACE(std::string(c.command) + (throws ? " throwing" : ""));
            open_run(DEV_FAMILY_CORVANE);
            // Scripted after the run is open, so that the throw is meant for the command and not
            // for the set-up.
            if (throws) journal_script_throw(c.thrown_by);
            try {
                // The return code is ignored, since only the bins matter here: tavro_pca answers
                // TCL_ERROR while the atoms are unplaced.
                call({c.command});
                // Reached only when nothing was thrown, so a scripted throw that was swallowed
                // fails here.
                EXPECT_FALSE(throws);
            } catch (const JOURNAL_SCRIPTED_ERROR&) {
                EXPECT_TRUE(throws);
            }
            const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
            ASSERT_FALSE(events.empty());
            // The command's bin must be the first to open and the last to close; bins opened by
            // the work itself may lie in between.
            EXPECT_EQ(events.front().kind, GEN_PROFILE_EVENT::OPEN);
            EXPECT_EQ(events.front().module, "TAVRO");
            EXPECT_EQ(events.front().name, c.bin);
            EXPECT_EQ(events.front().category, c.group);
            EXPECT_EQ(events.back().kind, GEN_PROFILE_EVENT::CLOSE);
            EXPECT_EQ(events.back().name, c.bin);
            EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
            tavro_close_run_and_reset_state();
        }
    }
}

// The time-borrowing commands run the optimisation or its revert in their own profile bin, around
// the operation's bin, and always succeed.
TEST_F(TavroTclHoldRepair, TimeBorrowingCommandsRunTheOptimisationOrItsRevert) {
    open(true);
    // The operation's own bin is null for the revert, which is then checked only for the command's
    // bin and for balance.
    const struct {
        const char* command;
        const char* bin;
        const char* operation_bin;
    } cases[] = {{"optimize_tbff", TCL_TEXT::BIN_OPTIMIZE_TBFF, "tavro_optimize_tbff"},
                 {"test_tbff", TCL_TEXT::BIN_OPTIMIZE_TBFF, "tavro_optimize_tbff"},
                 {"clear_tbff", TCL_TEXT::BIN_CLEAR_TBFF, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Without this the first event would still be the one of the command before.
        GEN_PROFILE_BINS::reset();
        EXPECT_EQ(tcl_call({c.command}), TCL_OK);
        const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().name, c.bin);
        if (c.operation_bin) {
            EXPECT_TRUE(profile_bin_opened(c.operation_bin));
        }
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
    }
}

TEST(TavroTclTexts, AreTheRequiredOnes) {
    // The texts are written out because other tests compare through the TCL_TEXT constants and
    // would not notice a changed one. The spelling is fixed as it stands here.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {TCL_TEXT::GROUP, "TAVRO_TCL"},
        {TCL_TEXT::BIN_APL, "TAVRO_APL"},
        {TCL_TEXT::BIN_PART, "TAVRO_PART"},
        {TCL_TEXT::BIN_PRE_PLACE, "TAVRO_PRE_PLACE"},
        {TCL_TEXT::BIN_PCA, "TAVRO_PCA"},
        {TCL_TEXT::BIN_PORT_TRANSLATION, "Port Translation"},
        {TCL_TEXT::BIN_IRSPAR, "ECO Route Hold Fixup (IRSPAR)"},
        {TCL_TEXT::BIN_OPTIMIZE_TBFF, "ECO Optimize TBFF and PW"},
        {TCL_TEXT::BIN_CLEAR_TBFF, "ECO Clear TBFF and PW"},
        {TCL_TEXT::BIN_RESYNTHESIS, "ECO Incremental Resynthesis"},
        {TCL_TEXT::BIN_RETIMING, "ECO Incremental Retiming"},
        {TCL_TEXT::BIN_REROUTE, "ECO Incremental Reroute"},
        {TCL_TEXT::BIN_REPLACE, "ECO Incremental Replace"},
        {TCL_TEXT::BIN_BYPASS_REMOVAL, "ECO Incremental Bypass Removal"},
        {TCL_TEXT::BIN_USEFUL_SKEW, "ECO Incremental Useful Skew"},
        {TCL_TEXT::BIN_REMOVE_WIRELUTS, "ECO Remove Wireluts on Core to Peripharal path"},
        {TCL_TEXT::BIN_POST_ROUTE, "ECO Post Route Physical Synthesis"},
        {TCL_TEXT::OPTION_ENABLE_SKEW_OPT, "tavro_tcl_enable_skew_opt"},
        {TCL_TEXT::OPTION_SETUP_GUARD_SWITCH, "set_bsyn_remove_wirelut_setup_guard"},
        {TCL_TEXT::OPTION_SETUP_GUARD, "bsyn_remove_wirelut_setup_guard"},
        {TCL_TEXT::OPTION_HOLD_GUARD_SWITCH, "set_bsyn_remove_wirelut_hold_guard"},
        {TCL_TEXT::OPTION_HOLD_GUARD, "bsyn_remove_wirelut_hold_guard"},
        {TCL_TEXT::CALLING_APL, "Calling ZOV URE standalone from TAVRO"},
        {TCL_TEXT::APL_RETURNED, "ZOV URE returned result={}"},
        {TCL_TEXT::CALLING_PARTITIONER, "Calling FIT Partitioner from TAVRO"},
        {TCL_TEXT::PARTITIONER_RETURNED, "FIT Partitioner returned result={}"},
        {TCL_TEXT::GUARD_EXCEPTION, "bsyn_test_remove_wireluts exception %s"},
        {TCL_TEXT::NO_ENVIRONMENT, "{}: no fitter environment"},
        {TCL_TEXT::INVALID_CUTS, "Invalid cuts {}"},
    };
    for (const auto& [text, required] : texts) EXPECT_EQ(text, required);
    // The warning about illegal guardband text names the value 100 twice, so these numbers and
    // that text have to change together.
    EXPECT_EQ(TCL_TEXT::DEFAULT_SETUP_GUARD, 100);
    EXPECT_EQ(TCL_TEXT::DEFAULT_HOLD_GUARD, 100);
}

}  // namespace

namespace {

TEST(TavroTclStoi, ReadsTheLeadingIntegerOrThrowsTheStandardTexts) {
    struct CASE {
        const char* text;
        std::optional<int> value;
        const char* error;  // when there is no value
    };
    // Leading white space and a sign are accepted and text behind the digits is ignored. The
    // smallest int is written as a subtraction because 2147483648 does not fit an int literal. One
    // step beyond either end of the range counts as out of range, not as invalid, also when other
    // text follows the digits.
    const CASE cases[] = {
        {"20", 20, ""},
        {" \t-5", -5, ""},
        {"+7", 7, ""},
        {"12x", 12, ""},
        {"-2147483648", -2147483647 - 1, ""},
        {"abc", std::nullopt, "invalid stoi argument"},
        {"-", std::nullopt, "invalid stoi argument"},
        {"", std::nullopt, "invalid stoi argument"},
        {"2147483648", std::nullopt, "stoi argument out of range"},
        {"-99999999999x", std::nullopt, "stoi argument out of range"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const int value = tavro_tcl_stoi(c.text);
            // Comparing as optionals makes a returned number fail when the case expects an error.
            EXPECT_EQ(std::optional<int>(value), c.value);
        } catch (const std::exception& error) {
            // The other direction: an exception fails the case if a number was expected.
            EXPECT_FALSE(c.value);
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

}  // namespace
