/*
 * Merges MACs that can share a DSP location, working on a grid of the device's DSP locations that
 * the constructor builds. do_transformation then gathers the MACs, pairs those that may merge,
 * places them on trial and checks the fit. Unless density is preferred, it spreads overlapping
 * MACs out again before the merges are performed. Each step runs only if the one before succeeded,
 * and a failure makes the whole operation return false. Having nothing to merge, or merging being
 * switched off, counts as success.
 */
#include "dsp/tavro_mac_merge_physical.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_facade.h"
#include "db/db_cut_atom_dumper.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "dsp/tavro_kdsp_merge_util_families.h"
#include "fitter/fit/fit_trace.h"
#include "fitter/fitcc/fitter_fitcc_device.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_location_checks.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

namespace {

constexpr int PHYSICAL_MERGE_OFF = 3;
constexpr const char* PROFILE_BIN = "Physical DSP merging op: main";

}  // namespace

// With merging disabled the constructor stops before it looks up the design, the die or the merge
// utility, so no other step may run on such an instance.
TAVRO_MAC_MERGE_PHYSICAL_OP::TAVRO_MAC_MERGE_PHYSICAL_OP(FITCC_ENV* env)
    : m_env(env), m_dsp_location_type(DEV_ELEMENT_DSP), m_merge_enabled(merge_enabled()) {
    if (!m_env) TAVRO_INTERNAL_ERROR("m_env != nullptr");
    if (!m_merge_enabled) return;
    m_max_dsps_to_list_in_errors = cfg_get_int_value("tavro_max_dsps_to_list_in_errors", 10);
    // The default of -1 means no threshold was given; do_transformation tests for 0 or more.
    m_distance_threshold = cfg_get_int_value("tavro_physical_merge_distance_threshold", -1);
    m_design = m_env->get_design();
    if (!m_design) TAVRO_INTERNAL_ERROR("m_design != nullptr");
    const TAVRO_DSP_DIE die = tavro_current_dsp_die();
    m_die_info = die.die_info;
    m_place_info = die.place_info;

    m_grid_area = m_place_info->get_num_cols() * m_place_info->get_num_rows();
    m_merge_util = tavro_create_kdsp_merge_util(m_env);
    m_num_cols = m_place_info->get_num_cols();
    m_num_rows = m_place_info->get_num_rows();
    m_debug = cfg_is_on("tavro_mac_merge_debug", false);
    m_debug_verbose = cfg_is_on("tavro_mac_merge_debug_verbose", false);
    if (m_debug_verbose) {
        tavro_debug("m_num_cols=%d", m_num_cols);
        tavro_debug("m_num_rows=%d", m_num_rows);
    }
    const TAVRO_DSP_COUNTS counts = tavro_dsp_counts(DMGR_UTILITY::get_current_device()->get_basic_info());
    m_num_dsp_blocks_available = counts.blocks_available;
    m_dsp_location_height = tavro_dsp_location_height(m_die_info, m_place_info);
    m_num_dsp_locations = counts.locations;
    // Comes last because it reads the row and column counts and the location height set above.
    alloc_2d_array_of_dsp_floorplan();
}

TAVRO_MAC_MERGE_PHYSICAL_OP::~TAVRO_MAC_MERGE_PHYSICAL_OP() = default;

bool TAVRO_MAC_MERGE_PHYSICAL_OP::merge_enabled() { return !cfg_is_on("tavro_force_disable_physical_mac_merge", false); }

void TAVRO_MAC_MERGE_PHYSICAL_OP::alloc_2d_array_of_dsp_floorplan() {
    if (!((m_num_rows > 0) && (m_num_cols > 0))) TAVRO_INTERNAL_ERROR("(m_num_rows > 0) && (m_num_cols > 0)");
    const FITCC_DEVICE* device = m_env->get_device();
    for (int x = 0; x < m_num_cols; ++x) {
        const std::vector<int> dsp_rows = tavro_dsp_rows(device, x, m_num_rows);
        // A column is added even where there are no DSP locations and then stays empty, so that
        // the index into m_dsp_floorplan is always the device's x.
        std::vector<TAVRO_PHYSICAL_DSP_CELL>& column = m_dsp_floorplan.emplace_back();
        if (!(m_dsp_floorplan.size() == static_cast<size_t>(x) + 1)) TAVRO_INTERNAL_ERROR("m_dsp_floorplan.size() == (i + 1)");
        if (dsp_rows.empty()) continue;
        column.resize(static_cast<size_t>(m_num_rows));
        if (!(column.size() == static_cast<size_t>(m_num_rows))) TAVRO_INTERNAL_ERROR("m_dsp_floorplan[i].size() == m_num_rows");
        // The column has a cell for every row, and this flag tells the DSP locations from the
        // rest: with DSP rows 2 and 5 of 8, only cells 2 and 5 are marked.
        for (const int y : dsp_rows) column[static_cast<size_t>(y)].is_dsp_location = true;
        tavro_append_dsp_runs(x, dsp_rows, m_dsp_location_height, m_dsp_segments);
    }
}

void TAVRO_MAC_MERGE_PHYSICAL_OP::dump_netlist(const char* file_name) {
    CUT_ATOM_DUMPER(m_env->get_chip_db_entry()).dump_current_atom_netlist(FIO_PATH(file_name), true, true);
}

bool TAVRO_MAC_MERGE_PHYSICAL_OP::do_transformation() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, PROFILE_BIN, BIN_LEVEL);
    // Must precede everything that uses the design, the grid or the merge utility, which a
    // disabled instance never obtained.
    if (!m_merge_enabled) {
        tavro_debug_text("Physical DSP merging disabled");
        return true;
    }
    CMP_FACADE* cmp_facade = FMAIN_ENV::get_cmp_facade();
    // A null facade is tolerated up to here and merely skips the option; once there are MACs to
    // merge it is an internal error below.
    if (cmp_facade && tavro_mac_merge_option_is(cmp_facade, PHYSICAL_MERGE_OFF)) {
        tavro_debug_text("PMERGE: DSP merging disabled with KSF");
        return true;
    }
    FIT::get_trace_singleton()->phase("Physical MAC Merging");
    tavro_debug_text("TAVRO_MAC_MERGE_PHYSICAL: Performing Physical MAC Merging.");
    if (m_debug) dump_netlist("tavro_physical_mac_pre_merge.echo");
    if (m_num_dsp_locations == 0) return true;

    const bool gathered = gather_mac_info();
    if (m_mac_atom_info.empty()) {
        tavro_debug_text("No MAC atom. Skipping physical DSP merging.");
        return true;
    }
    int count = 0;
    // The chain stops at the first failure, so count is still 0 in the closing message if the fit
    // check was not reached.
    bool placed = gathered && make_mergeable_pairs() && trial_placement() && check_floorplan(count);
    if (!cmp_facade) TAVRO_INTERNAL_ERROR("cmp_facade != nullptr");
    // A threshold of 0 or more asks for splitting even in density mode; at the default of -1 the
    // density option alone decides.
    const bool splitting_wanted = m_distance_threshold >= 0 || !tavro_mac_merge_for_density(cmp_facade);
    if (splitting_wanted && placed) placed = spread_overlap_macs(count);
    // Written before the merges and also after a failed placement, so the dump shows the state
    // that led to the outcome.
    if (m_debug) dump_debug_info_to_file();
    const bool result = placed && perform_merges();
    tavro_debug_braces("TAVRO_MAC_PHYSICAL_MERGE: Using {} DSP blocks whereas the total number of DSPs coming in is {}.", count, m_mac_atom_info.size());
    if (m_debug) dump_netlist("tavro_physical_mac_post_merge.echo");
    if (m_debug_verbose) tavro_debug("Whole operation is %d", static_cast<int>(result));
    // Runs only after a successful merge. A failed location check is just logged and does not
    // change the result.
    if (result && !cfg_is_on("tavro_mac_location_check_skip", false) && !FITCC_MAC_LOCATION_CHECK(m_env, "physical").work(true))
        tavro_debug_text("MAC_LOCATION_CHECK after Physical DSP Merging failed");
    return result;
}
