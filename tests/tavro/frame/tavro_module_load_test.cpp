/*
 * Checks what loading the module sets up and what unloading takes down: message ids, the memory
 * tag, the Tcl packages and a configuration switch. The first tests rely on the module being
 * loaded already and compare its tables with literal copies. The later ones unload it, or flip the
 * process-wide flags for the graphical interface and dynamic loading, and then have to load it
 * again and reset the flags, because the tests share one process state and one Tcl interpreter.
 */
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_mem.h"
#include "ccl/ccl_msg.h"
#include "frame/tavro_message_catalogue.h"
#include "frame/tavro_message_ids.h"
#include "frame/tavro_module_load.h"
#include "stand_in/stand_in_journal.h"
#include "tcl/tavro_tcl.h"
#include "tcl/tavro_tcl_static_package.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The registration list in its compact form: "number type", where "a-b type" stands for every
// number from a to b.
constexpr const char* required_registrations =
    "11164 E, 11165 I, 16607 I, 16557 I, 11166 E, 11167-11168 I, 11169 W, 11877 I, 12474 E, "
    "12475 E, 16142-16155 W, 16156 E, 16157 W, 16158 E, 16159 W, 16160 I, 16161 W, 16162 E, "
    "16163-16164 I, 16165 W, 16245 W, 20368 E, 20369 I, 20370 I, 16199 E, 16293 E, 16237 I, "
    "16238 I, 16239 I, 16246 I, 16240 I, 18268 I, 18269 I, 18270 I, 16656 W, 16657 W, 18276 W, "
    "18881 W, 16658 I, 18327 E, 19256 W, 19257 W, 18419 E, 18774 E, 18967 W, 18968 W, 18561 E, "
    "18821 I, 18822 I, 18864 E, 19306 E, 20777 E, 20776 E, 19492 I, 19493 I, 20734 I, 21911 I, "
    "20800 W, 20572 E, 21645 W, 21646 W, 20273 I, 184035 E, 184036 E, 184037 I, 184038 E, 184060 E, "
    "14704 E, 18728 E, 18797 I, 18729 W, 18730 E, 18798 I, 20483 E, 21756 W, 22312 I, 23166 W, "
    "23167 W, 23435 I, 23491 E";

// Ids that are registered although no catalogue row carries them. Adding a row for one of them
// means removing it here.
constexpr unsigned ids_without_message[] = {11164, 11166, 11167, 11168, 11169, 16142, 16143, 16144, 16145,
                                            16146, 16147, 16148, 16149, 16150, 16151, 16152, 16153, 16154,
                                            16155, 16162, 16163, 16164, 20483, 184038, 184060};

// The position is the reason code, from 0 for the first entry to 42 for "invalid inputs". Some
// texts occur twice because two codes share them, 19 and 20 for example, so dropping a repeat
// would shift the codes after it.
const char* const required_reason_texts[] = {
    "too many FF logic cells",
    "too many combinational logic cells",
    "LBLK does not support LUTRAMs",
    "ALM contains an illegally packed register",
    "carry chains are illegally placed in the ALM",
    "ALM is illegal",
    "ALM pins can not be routed",
    "ALM was determined to be illegal in an early check",
    "ALM zipi FFs are illegal",
    "ALM is illegal due to regions",
    "illegal ALE",
    "Illegal ALE template cache hit",
    "too many ALMs",
    "too many LAB line inputs",
    "carry chains are illegal placed in the LAB",
    "LAB is illegal",
    "illegal LAB",
    "LAB wide control signals are illegal",
    "too many distinct clock/clock enable pairs and synchronous load signals must be brought into a LAB",
    "too many distinct non-global signals (clock, synchronous load, asynchronous/synchronous clear, clock enable) must be brought into a LAB",
    "too many distinct non-global signals (clock, synchronous load, asynchronous/synchronous clear, clock enable) must be brought into a LAB",
    "too many distinct global signals must be brought into a LAB",
    "too many distinct global signals (not clock and not asynchronous clear) must be brought into a LAB",
    "too many distinct clock/clock enable pair signals",
    "too many distinct clock signals",
    "too many distinct asynchronous clear signals",
    "too many distinct synchronous clear signals",
    "too many distinct global synchronous clear signals",
    "too many distinct synchronous load and clear signals",
    "too many distinct synchronous load and clear signals",
    "too many distinct non-global clears and sclears must be brought into a LAB",
    "too many distinct clears and global sclears must be brought into a LAB",
    "too many distinct zipi clks must be brought into a LAB",
    "too many distinct non-global clks must be brought into a LAB",
    "Logic Element blocks in the LAB are part of different partitions",
    "A global control signal cannot drive FFs with different CLKs",
    "illegal region constraints",
    "There are multiple user macros in the same LAB",
    "The subloc defined by the user macro conflicts with the subloc in required by the LAB due to a different reason, perhaps due to being included in a carry chain",
    "part of a multi-LAB macro (e.g. a chain) is in the same LAB as an atom with a tight region constraint",
    "A virtual IO cannot form a LAB with a non-virtual IO LUT or a FF",
    "Atoms from multiple user macros cannot be clustered in to the same LAB",
    "invalid inputs",
};

struct REGISTRATION {
    unsigned id;
    MSG_POST_TYPE type;
    // Lets EXPECT_EQ compare whole vectors, in which order and length count as well.
    bool operator==(const REGISTRATION&) const = default;
};

// Reads pairs of words until none is left. "11167-11168 I" becomes two information entries, 11167
// and 11168, while "11169 W" has no hyphen and becomes one, because first and last are then equal.
std::vector<REGISTRATION> expand(const std::string& compact) {
    std::vector<REGISTRATION> registrations;
    std::istringstream words(compact);
    std::string ids, type;
    while (words >> ids >> type) {
        const size_t hyphen = ids.find('-');
        // Without a hyphen the length is npos, and substr returns the whole word.
        const unsigned first = std::stoul(ids.substr(0, hyphen));
        const unsigned last = hyphen == std::string::npos ? first : std::stoul(ids.substr(hyphen + 1));
        const MSG_POST_TYPE post_type =
            type[0] == 'E' ? MSG_POST_TYPE_ERROR : type[0] == 'W' ? MSG_POST_TYPE_WARNING : MSG_POST_TYPE_INFO;
        // The upper end is included. A range written backwards would add nothing.
        for (unsigned id = first; id <= last; ++id) registrations.push_back({id, post_type});
    }
    return registrations;
}

// The packages Tcl knows as loaded, static ones as "{} Name".
std::string eval_global(const char* script) {
    Tcl_Interp* interp = atcl_get_interpreter();
    EXPECT_EQ(atcl_tcl_eval(interp, script, true), TCL_OK) << script;
    // The result belongs to the interpreter and is replaced by the next evaluation, so it is
    // copied into the returned string.
    return Tcl_GetStringResult(interp);
}

std::string loaded_packages() {
    Tcl_Interp* interp = atcl_get_interpreter();
    EXPECT_EQ(atcl_tcl_eval(interp, "info loaded", false), TCL_OK);
    return Tcl_GetStringResult(interp);
}

MSG_POST_TYPE post_type_of(MSG_SEVERITY severity) {
    switch (severity) {
        case MSG_SEVERITY::ERROR: return MSG_POST_TYPE_ERROR;
        case MSG_SEVERITY::WARNING: return MSG_POST_TYPE_WARNING;
        case MSG_SEVERITY::INFO: return MSG_POST_TYPE_INFO;
    }
    // Not reached for the three enumerators; it gives the function a value on the remaining path.
    return MSG_POST_TYPE_INFO;
}

TEST(TavroModuleLoad, RegistersTheRequiredMessageIdsInOrder) {
    std::string compact = required_registrations;
    for (char& c : compact) if (c == ',') c = ' ';
    const std::vector<REGISTRATION> required = expand(compact);
    std::vector<REGISTRATION> listed;
    // Ids and types sit in two parallel arrays, so the same index must be used for both.
    for (size_t i = 0; i < TAVRO_REGISTERED_MESSAGE_COUNT; ++i)
        listed.push_back({tavro_registered_message_ids[i], tavro_registered_message_post_types[i]});
    EXPECT_EQ(listed, required);
    // The comparison above covers the module's own list; this loop asks the live registry whether
    // the entries arrived there with the right type.
    for (const REGISTRATION& registration : required) {
        MSG_POST_TYPE type{};
        EXPECT_TRUE(msg_registered_post_type(registration.id, &type)) << registration.id;
        EXPECT_EQ(type, registration.type) << registration.id;
    }
}

TEST(TavroModuleLoad, EveryCatalogueMessageIsRegisteredWithItsSeverity) {
    // Starts with all registered ids, and each catalogue row strikes out its own. What is left
    // must be exactly ids_without_message, so a registered id that lost its row is noticed, and so
    // is a row added for an id listed there.
    std::set<unsigned> without_message(tavro_registered_message_ids.begin(), tavro_registered_message_ids.end());
    for (const TAVRO_MESSAGE_ROW& row : tavro_message_catalogue) {
        MSG_POST_TYPE type{};
        EXPECT_TRUE(msg_registered_post_type(row.id, &type)) << tavro_message_id_name(row);
        EXPECT_EQ(type, post_type_of(row.severity)) << tavro_message_id_name(row);
        without_message.erase(row.id);
    }
    EXPECT_EQ(without_message, std::set<unsigned>(std::begin(ids_without_message), std::end(ids_without_message)));
}

TEST(TavroModuleLoad, IllegalityReasonTextsAreTheRequiredTexts) {
    const TAVRO_ILLEGALITY_REASON_TEXTS& texts = illegality_reason_texts();
    ASSERT_EQ(texts.size(), std::size(required_reason_texts));
    for (uint32_t code = 0; code < std::size(required_reason_texts); ++code) {
        // An ASSERT because at() on the next line would throw for a missing code.
        ASSERT_TRUE(texts.count(code)) << code;
        EXPECT_STREQ(texts.at(code), required_reason_texts[code]) << code;
    }
    // 43 is the first code past the table, and 0xFFFFFFFF is the largest value a uint32_t can
    // hold.
    EXPECT_EQ(texts.count(43), 0u);
    EXPECT_EQ(texts.count(0xFFFFFFFFu), 0u);
}

TEST(TavroModuleLoad, MemoryTagAndTclStaticPackagesAreRegisteredAtLoad) {
    EXPECT_TRUE(mem_is_tag_registered("TAVRO"));
    const std::string loaded = loaded_packages();
    // Tcl lists a static package with an empty file name, which prints as {} in front of the
    // package name.
    EXPECT_NE(loaded.find("{} Eco_fitter"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("{} Tavro"), std::string::npos) << loaded;
}

TEST(TavroModuleLoad, UnloadTakesEverythingDownAndALoadReadsTheSwitchesAgain) {
    // Needs the switch to have been off when the module was last loaded, so nothing that runs
    // earlier may turn it on and reload.
    EXPECT_FALSE(do_lcell_to_lm_conversion());
    cfg_set_on("do_lcell_to_lm_conversion");
    EXPECT_FALSE(do_lcell_to_lm_conversion()) << "read once, at load";
    // Puts the package's commands into the interpreter first, so that the check after the unload
    // can show that bsyn_resynthesis is still there.
    ASSERT_EQ(Eco_fitter_Init(atcl_get_interpreter()), TCL_OK);

    tavro_unload_module();
    EXPECT_FALSE(mem_is_tag_registered("TAVRO"));
    // 11164 is the first id in the registration list and 23491, checked after the reload, is the
    // last.
    EXPECT_FALSE(msg_is_registered_id(11164));
    EXPECT_EQ(eval_global("info commands bsyn_resynthesis"), "bsyn_resynthesis")
        << "no graphical interface: nothing to unregister";

    // Also restores the state that other tests expect, besides making the module read the switch
    // again.
    tavro_load_module();
    EXPECT_TRUE(do_lcell_to_lm_conversion());
    EXPECT_TRUE(mem_is_tag_registered("TAVRO"));
    EXPECT_TRUE(msg_is_registered_id(23491));
}

TEST(TavroModuleLoad, UnloadUnregistersBothCommandSetsUnderTheGraphicalInterface) {
    ASSERT_EQ(Eco_fitter_Init(atcl_get_interpreter()), TCL_OK);
    ASSERT_EQ(Tavro_Init(atcl_get_interpreter()), TCL_OK);
    // One command of each package records its deletion.
    eval_global("set ::deleted {}\n"
                "foreach command {bsyn_resynthesis tavro_do_dsp_sign_ext} {\n"
                "    trace add command $command delete {apply {{name args} {lappend ::deleted $name}}}\n"
                "}");
    // The flag is consulted during the unload, so it has to be set beforehand.
    gen_set_is_qt(true);
    tavro_unload_module();
    // Tcl passes the fully qualified name to a delete trace, hence the leading colons. The list
    // grows in order of deletion, so this also pins that the Tavro commands go before those of
    // Eco_fitter.
    EXPECT_EQ(eval_global("set ::deleted"), "::tavro_do_dsp_sign_ext ::bsyn_resynthesis");
    gen_set_is_qt(false);
    tavro_load_module();
}

struct STATIC_PACKAGE_CASE {
    const char* name;
    bool dynamically_loading;
    bool graphical_interface;
    // In the cases below this is the opposite of dynamically_loading, while unregistered equals
    // graphical_interface. The two are independent: the dynamic case is not registered, yet its
    // unregister function is called.
    bool registered;
    bool unregistered;
};
void PrintTo(const STATIC_PACKAGE_CASE& c, std::ostream* out) { *out << c.name; }

// The package takes a plain function, which cannot capture anything, so the count lives at
// namespace scope and each case resets it.
int s_unregister_calls = 0;
void count_unregister_call() { ++s_unregister_calls; }
int probe_init(Tcl_Interp*) { return TCL_OK; }

class TavroTclStaticPackage : public testing::TestWithParam<STATIC_PACKAGE_CASE> {};

TEST_P(TavroTclStaticPackage, RegistersUnlessDynamicAndUnregistersUnderTheGraphicalInterface) {
    const STATIC_PACKAGE_CASE& c = GetParam();
    atcl_set_dynamically_loading(c.dynamically_loading);
    gen_set_is_qt(c.graphical_interface);
    s_unregister_calls = 0;
    // Each case uses its own package name, because a package registered by an earlier case may
    // still be listed by Tcl.
    const std::string name = std::string("Probe_") + c.name;
    {
        // Lives in an inner block so that its destructor has run before the final count is
        // checked. The flags stay set until after the block, since the destructor's behaviour
        // depends on them.
        TAVRO_TCL_STATIC_PACKAGE package(name.c_str(), probe_init, count_unregister_call);
        const std::string loaded = loaded_packages();
        EXPECT_EQ(loaded.find("{} " + name) != std::string::npos, c.registered) << loaded;
        EXPECT_EQ(s_unregister_calls, 0);
    }
    EXPECT_EQ(s_unregister_calls, c.unregistered ? 1 : 0);
    gen_set_is_qt(false);
    atcl_set_dynamically_loading(false);
}

INSTANTIATE_TEST_SUITE_P(
    ModuleLoad, TavroTclStaticPackage,
    testing::Values(STATIC_PACKAGE_CASE{"Static", false, false, true, false},
                    STATIC_PACKAGE_CASE{"StaticWithGraphicalInterface", false, true, true, true},
                    STATIC_PACKAGE_CASE{"DynamicWithGraphicalInterface", true, true, false, true}),
    [](const testing::TestParamInfo<STATIC_PACKAGE_CASE>& info) { return std::string(info.param.name); });

}  // namespace
