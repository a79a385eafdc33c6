// The prefit netlist check: the netlist check first, the LUTRAM checks only after it passed on a
// family with the LUTRAM trait, and the debug lines that tell the outcome.
#include "ccl/ccl_cfg_ini.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_prefit_netlist_check_op.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the operation against scripted outcomes of its two stages and compares the returned result,
// the journaled calls and the debug text. These two names serve both as expected journal entries
// and as the operations told to fail. Each table case resets the state, builds a facade and an
// environment, and then clears the journal and the debug lines, so that set-up leaves no trace in
// the comparison.
constexpr const char* NETLIST_CHECK = "FSAC_NETLIST_CHECK_OP::netlist_is_ok";
constexpr const char* LUTRAM_CHECKS = "FSAC_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks";

struct TavroPrefitNetlistCheck : testing::Test {
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

TEST_F(TavroPrefitNetlistCheck, NetlistCheckThenLutramChecksOnFamiliesWithTheTrait) {
    const std::string ok_lines =
        "TAVRO_PREFIT_NETLIST_CHECK_OP: Starting...\nTAVRO_PREFIT_NETLIST_CHECK_OP: Netlist is OK.\n"
        "TAVRO_PREFIT_NETLIST_CHECK_OP: Done.\n";
    const std::string broken_lines =
        "TAVRO_PREFIT_NETLIST_CHECK_OP: Starting...\nTAVRO_PREFIT_NETLIST_CHECK_OP: Netlist is broken.\n"
        "TAVRO_PREFIT_NETLIST_CHECK_OP: We can rebuild it. We have the technology.\nNetlist consistency check failed.\n"
        "TAVRO_PREFIT_NETLIST_CHECK_OP: Done.\n";
    const struct {
        const char* name;
        DEV_FAMILY_ENUM family;  // DEV_FAMILY_INVALID has no LUTRAM trait
        const char* failing;
        std::vector<std::string> calls;
        bool result;
    } cases[] = {
        {"trait, both pass", DEV_FAMILY_OBDANA, "", {NETLIST_CHECK, LUTRAM_CHECKS}, true},
        {"trait, LUTRAM checks decide", DEV_FAMILY_OBDANA, LUTRAM_CHECKS, {NETLIST_CHECK, LUTRAM_CHECKS}, false},
        {"no trait, no LUTRAM checks", DEV_FAMILY_INVALID, "", {NETLIST_CHECK}, true},
        {"failed netlist check stops", DEV_FAMILY_PELKOR, NETLIST_CHECK, {NETLIST_CHECK}, false},
    };
    for (const auto& c : cases) {
        tavro_close_run_and_reset_state();
        cfg_set_on("debug_msg");
        TEST_CMP_FACADE facade(c.family);
        FITCC_ENV env(&facade, 0, nullptr);
        journal_clear();
        msg_clear_debug_lines();
        // A scripted operation still appears in the journal. With LUTRAM_CHECKS failing, both
        // calls are expected, while a failing NETLIST_CHECK must leave the LUTRAM call out.
        if (*c.failing) journal_script_failure(c.failing);
        EXPECT_EQ(TAVRO_PREFIT_NETLIST_CHECK_OP(&env).work(), c.result) << c.name;
        EXPECT_EQ(journal_operations(), c.calls) << c.name;
        // The text follows the result alone: a failed LUTRAM check prints the same lines as a
        // failed netlist check, so the journal is what separates them.
        EXPECT_EQ(debug_text(), c.result ? ok_lines : broken_lines) << c.name;
    }
}

TEST_F(TavroPrefitNetlistCheck, NullEnvironmentIsAnInternalError) {
    // work() is not called, so construction alone must trip the check.
    EXPECT_INTERNAL_ERROR(TAVRO_PREFIT_NETLIST_CHECK_OP(nullptr), "m_env!=0");
}

}  // namespace
