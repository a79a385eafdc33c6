// The two exports that the host calls around its stages without the stage driver: the per-stage
// timing-driven compile switch and the intermediate-snapshot decision.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "comp/comp_rapid.h"
#include "db/db_hdb_option.h"
#include "expert/tavro_export_guard.h"
#include "expert/tavro_snapshot_decision.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "tavro_exports.h"

#include <array>
#include <string_view>

namespace {

// Project options that ask for intermediate snapshots.
constexpr ACF_VARIABLE_TYPE_ENUM FAST_FORWARD_OPTION = 1287;
// Each option is named by its number alone, and the same numbers appear in the order given beside
// the declarations, so the two places must be changed together.
constexpr ACF_VARIABLE_TYPE_ENUM FORMAL_VERIFICATION_OPTION = 657;
constexpr ACF_VARIABLE_TYPE_ENUM INTERMEDIATE_SNAPSHOTS_OPTION = 1237;

// The switches of a run that the host starts stage by stage.
constexpr std::array<std::string_view, 6> STAGE_SWITCHES = {"--plan", "--place", "--route",
                                                            "--retime", "--final", "--fastforward"};

// An option that is not found reads as off, the same as one that is found with the value off.
bool is_project_option_on(const HDB_OPTION_INTERFACE* options, ACF_VARIABLE_TYPE_ENUM variable) {
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(options, variable, true);
    return option && option->get_value();
}

// This is a plain substring search, so a switch counts wherever it stands in the line:
// "--place=fast" matches through "--place".
bool has_stage_switch(const std::string& command_line) {
    for (std::string_view stage_switch : STAGE_SWITCHES)
        if (command_line.find(stage_switch) != std::string::npos) return true;
    return false;
}

void post_snapshot_message(const char* outcome, const std::string& reason) {
    msg_post_and_delete(ITAVRO_INTERMEDIATE_FIT_SNAPSHOT(outcome, reason), msg_get_default_report());
}

// INI tavro_disable_tdc_per_stage, read once per process.
bool tdc_per_stage_switch_on() {
    static const bool on = cfg_is_on("tavro_disable_tdc_per_stage", false);
    return on;
}

// The project options of the current design; null when there is no design.
const HDB_OPTION_INTERFACE* current_design_options() {
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    return design ? design->get_state()->get_option_interface() : nullptr;
}

}  // namespace

// Any one of the five conditions is enough to commit, so their order settles only which reason is
// given. With options 1287 and 1237 both on, the reason is the Fast Forward one. The closing "is
// disabled" text is reached only after all five have failed.
TAVRO_SNAPSHOT_DECISION tavro_intermediate_snapshot_reason(const HDB_OPTION_INTERFACE* options) {
    if (is_project_option_on(options, FAST_FORWARD_OPTION))
        return {true, "Surge-Retimer Fast Forward analysis is being enabled"};
    if (is_project_option_on(options, FORMAL_VERIFICATION_OPTION))
        return {true, "Formal Verification support is being enabled"};
    if (RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow()) return {true, "Duzez Evareviro is being enabled"};
    if (cfg_is_on("fit2_force_intermediate_snapshot_write", false)) return {true, "it is enabled by internal ini"};
    if (is_project_option_on(options, INTERMEDIATE_SNAPSHOTS_OPTION))
        return {true, "ENABLE_INTERMEDIATE_SNAPSHOTS KSF assignment is enabled"};
    return {false, "ENABLE_INTERMEDIATE_SNAPSHOTS KSF assignment is disabled"};
}

TAVRO_SNAPSHOT_DECISION tavro_intermediate_snapshot_decision(const HDB_OPTION_INTERFACE* options,
                                                             const std::string& command_line) {
    TAVRO_SNAPSHOT_DECISION decision = tavro_intermediate_snapshot_reason(options);
    // A commit is announced whatever the command line holds, while a refusal is announced only
    // without a stage switch. With "--route" and no reason to commit, nothing is posted, yet the
    // caller still gets commit false and its reason.
    if (decision.commit)
        post_snapshot_message("be committed", decision.reason);
    else if (!has_stage_switch(command_line))
        post_snapshot_message("not be committed", decision.reason);
    return decision;
}

void tavro_toggle_timing_driven_compile_per_stage(const std::string& stage) {
    tavro_guard_export(__func__, [&stage] {
        FITCC_ENV* env = FITCC_ENV::get_env();
        // This test comes before the switch is read, so a missing environment is an internal error
        // even in a run that does not use the per-stage switch.
        if (!env) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_MAIN_SOURCE, "FITCC_ENV::get_env() != NULL");
        // With the switch off the environment is not called, so its timing-driven setting stays as
        // it is.
        if (!tdc_per_stage_switch_on()) return;
        // The stage text goes into the INI name unchanged: "place" gives
        // "tavro_disable_tdc_in_place".
        const std::string option = "tavro_disable_tdc_in_" + stage;
        if (cfg_is_on(option, false)) {
            tavro_debug("Disabling tdc in stage: %s due to ini: %s", stage, option);
            env->set_tdc_setting_at_start_of_stage(true, false);
        } else {
            tavro_debug("Restoring tdc-setting in stage: %s", stage);
            // A stage without its own INI still makes this call, so that a disabling done for an
            // earlier stage does not carry over into it.
            env->set_tdc_setting_at_start_of_stage(false, true);
        }
    });
}

bool tavro_write_intermediate_snapshot(std::string* reason) {
    return tavro_guard_export(__func__, [reason] {
        const HDB_OPTION_INTERFACE* options = current_design_options();
        const std::string command_line = gen_get_command_line();
        // The initialiser runs at the first call that gets here, so the message is posted once and
        // later calls repeat the first answer, even if the design or its options have changed
        // since. If the initialiser throws, the static stays unset and the next call decides
        // again.
        static const TAVRO_SNAPSHOT_DECISION decision = tavro_intermediate_snapshot_decision(options, command_line);
        if (reason && reason != &decision.reason) *reason = decision.reason;
        return decision.commit;
    });
}
