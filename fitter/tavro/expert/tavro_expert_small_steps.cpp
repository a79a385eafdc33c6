// Short steps of the stage driver, each forwarding to one operation of another subsystem or of
// the suite: LUTRAM conversion, user logic duplication, I/O current strengths, port translation,
// register placement on periphery-core transfers and the U2B2 prefit model.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_u2b2_cdb.h"
#include "db/db_u2b2_cfg.h"
#include "ddb/ddb_dbcm.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rapid_recompile.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_workaround_notes.h"
#include "legality/legality_lab.h"
#include "legality/legality_lale.h"
#include "periph/periph_cio.h"
#include "periphery/tavro_periphery_to_core_placement.h"
#include "periphery/tavro_port_translation.h"
#include "plan/tavro_lutram_conversion_at_plan.h"

namespace {

// Only these base families translate atom ports to routing-graph ports.
bool translates_ports(DEV_FAMILY_ENUM base_family) {
    return base_family == DEV_FAMILY_OBDANA || base_family == DEV_FAMILY_PELKOR;
}

}  // namespace

bool TAVRO_EXPERT::convert_lutram() { return TAVRO_LUTRAM_CONVERSION_AT_PLAN(m_env).run(); }

bool TAVRO_EXPERT::perform_user_logic_duplication() { return FITCC_USER_ATOM_DUP(m_env).work(); }

bool TAVRO_EXPERT::cio_translate_current_strengths() { return CIO::translate_current_strengths(true); }

// Success also stands for nothing to do: another base family or the option turned off returns
// true. The profiling bin opens only after both tests, so a skipped call leaves no entry.
bool TAVRO_EXPERT::perform_port_translation() {
    if (!translates_ports(m_env->get_base_family_code())) return true;
    if (!cfg_is_on("tavro_perform_port_translation", true)) return true;
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Port Translation", 0x7fffffff, "VPR - Other");
    TAVRO_PORT_TRANSLATION(m_env).run();
    return true;
}

// When every partition can skip the fitter, the earlier model is kept and only the atom locations
// are set again from the chip database entry. Otherwise the legality code is initialised first and
// the environment then builds the model.
bool TAVRO_EXPERT::run_u2b2_prefit() {
    if (FITCC_RAPID_RECOMPILE_UTILITY::all_partitions_can_skip_fitter()) {
        tavro_debug_text("DUZEZ EVAREVIRO is skipping TAVRO_EXPERT::run_u2b2_prefit and re-using previous U2B2 model");
        U2B2_CONFIG_CREATOR_MODULE::set_atom_locations(m_env->get_chip_db_entry());
        return true;
    }
    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::LALE_INITIALIZATION>(
        "fit_lale", 0, "Move the LALE initialization somewhere better");
    // Runs on each call that is not skipped; the once above concerns the note, not the
    // initialisation.
    lale_initialize_threads();
    lab_dummy();
    return m_env->run_u2b2_prefit();
}

// Both early exits, a full skip and the option turned off, count as success and come before the
// bundle is required, so those cases work without a loaded chip.
bool TAVRO_EXPERT::perform_p2c() {
    if (FITCC_RAPID_RECOMPILE_UTILITY::all_partitions_can_skip_fitter()) return true;
    if (!cfg_is_on("tavro_perform_p2c_c2p_auto", true)) return true;
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    if (!bundle) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "DBCM chip must be loaded before running p2c flow");
    const U2B2_PORT_MAP_DB* port_maps = bundle->get_port_map_db();
    // A missing or empty port map is taken as the sign that the prefit model has not been built
    // yet, so it is built here before placement. A filled map saves the second run.
    if (!port_maps || port_maps->empty()) {
        tavro_debug_text("running u2b2 for p2c");
        run_u2b2_prefit();
    }
    TAVRO_PERIPHERY_TO_CORE_PLACEMENT placement(m_env);
    // The order matters through the short circuit: the register placement starts only when
    // uib_esram_c2p() succeeded.
    return placement.uib_esram_c2p() && placement.p2c_c2p_register_placement();
}
