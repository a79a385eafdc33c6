/*
 * Runs the netlist checks in sequence and folds them into one result, tracing each outcome as
 * debug text. The object keeps only the environment pointer, so work() holds no state from one
 * call to the next.
 */
#include "netlist_ops/tavro_prefit_netlist_check_op.h"

#include "ddb/ddb_dev_family.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_netlist_check.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

TAVRO_PREFIT_NETLIST_CHECK_OP::TAVRO_PREFIT_NETLIST_CHECK_OP(FITCC_ENV* env) : m_env(env) {
    if (!m_env) TAVRO_INTERNAL_ERROR("m_env!=0");
}

bool TAVRO_PREFIT_NETLIST_CHECK_OP::work() {
    tavro_debug_text("TAVRO_PREFIT_NETLIST_CHECK_OP: Starting...");
    FSAC_NETLIST_CHECK_OP check(m_env);
    bool ok = check.netlist_is_ok();
    // The LUTRAM checks run only after the general check has passed, and their result then
    // replaces it. The family comes from the global environment, not from m_env.
    if (ok && DEV_FAMILY_MANAGER().test_trait_of(FITCC_ENV::get_env()->get_internal_family_code(), DEV_FAMILY_TRAIT_LUTRAM))
        ok = FSAC_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks();
    if (ok) {
        tavro_debug_text("TAVRO_PREFIT_NETLIST_CHECK_OP: Netlist is OK.");
    } else {
        tavro_debug_text("TAVRO_PREFIT_NETLIST_CHECK_OP: Netlist is broken.");
        tavro_debug_text("TAVRO_PREFIT_NETLIST_CHECK_OP: We can rebuild it. We have the technology.");
        tavro_debug_text("Netlist consistency check failed.");
    }
    tavro_debug_text("TAVRO_PREFIT_NETLIST_CHECK_OP: Done.");
    return ok;
}
