// The two drivers of the timing-driven selection: step 8 on the current (estimated) delays, and
// the same after a full delay re-annotation with its time use reported. Each direction runs a
// quick setup and a quick hold analysis, collects the records, writes the best settings and
// forgets the records.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_facade.h"
#include "db/db_hdb_namespace.h"
#include "db/db_hdb_option.h"
#include "ddb/ddb_dev_family.h"
#include "delay_chains/tavro_delay_chain_op.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_reannotate.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_dump_files.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <cmath>
#include <fstream>

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM AUTO_DELAY_CHAIN_OPTION = 967;
constexpr int TIMING_MODEL_DEFAULTS = 5;
constexpr int FAMILY_TRAIT_FINAL_INVOKE = 158;

// Project option 967 of the default section of the compiler facade's assignments.
bool auto_delay_chain_option_on(FITCC_ENV* env) {
    CMP_FACADE* cmp = env->get_cmp();
    // The assertion below needs a section, so both drivers require a compiler facade even when
    // timing-driven compile is off: they read the option before they test for that.
    const HDB_SECTION* default_section = cmp ? HDB_SECTION::find_section(cmp->get_hdb_namespace(), ACF_SECTION_TYPE_DEFAULT, "") : nullptr;
    TAVRO_ASSERT(default_section != 0);
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(default_section, AUTO_DELAY_CHAIN_OPTION, true);
    // A null option counts as off.
    return option && option->get_value();
}

void dump_atoms_when_asked(TAVRO_DELAY_CHAIN_OP* op) {
    if (cfg_is_on("tavro_delay_chain_atom_dump")) op->dump_atoms();
}

// Rounds down, so a lap of 2.9 seconds is reported as 2.
int whole_seconds(GEN_STOPWATCH& watch) { return int(std::floor(watch.lap_sec(1))); }

}  // namespace

// Both collectors read the same edge->get_slack(), and its meaning depends on the analysis that
// ran last. Each collection therefore has to follow its own analysis directly: setup first, then
// hold. Swapping the two would store hold slacks as setup slacks.
bool TAVRO_DELAY_CHAIN_OP::process_direction(std::vector<TDB_EDGE*>& edges, TAVRO_OPT_ELEMENT_GROUP_TYPE group) {
    FITCC_TDC_UTILITY* utility = m_env->get_tdc_utility_ptr();
    utility->perform_quick_timing_analysis();
    const bool found = collect_tsu_slack(edges, group);
    utility->perform_quick_min_timing_analysis();
    // When the setup pass added records, the hold pass completes those with their hold side;
    // otherwise it starts from an empty map and adds records that have a hold side only.
    const bool th_found = collect_th_slack(edges, group, found);
    const bool processed = process_delay_chain_setting();
    // Records are keyed by atom and chain type, not by direction, so any left over would mix their
    // slacks into those of the next direction.
    delete_slack_info_map();
    return th_found ? processed : true;
}

bool TAVRO_DELAY_CHAIN_OP::resolve_using_estimate_timing() {
    GEN_STOPWATCH watch(true, 2);
    const bool use_filter = cfg_is_on("tavro_auto_delay_chain_uses_ia2t_and_sta_filter", true);
    const bool option_on = auto_delay_chain_option_on(m_env);
    bool result = m_env->tdc_is_on();
    if (option_on && m_env->tdc_is_on()) {
        // The delay tables must exist before a direction is processed: a record whose chain has no
        // table is skipped and its setting stays as it is.
        build_auto_delay_chain_vec();
        FITCC_TDC_UTILITY* tdc_utility = m_env->get_tdc_utility_or_create_if_necessary(
            FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 2, TIMING_MODEL_DEFAULTS, true, false, false, false, nullptr, false, false);
        TAVRO_ASSERT(tdc_utility != NULL);
        init_tdb_edges_for_processing(tdc_get_accessories(), use_filter);
        tavro_debug_text("********  Collect and process core to pin edges  **********");
        // A refused core-to-pin write fails the step as a pin-to-core one does.
        const bool core_to_pin_ok = process_direction(m_core_to_pin_edges, TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN);
        tavro_debug_text("********  Collect and process pin to core edges  **********");
        const bool pin_to_core_ok = process_direction(m_pin_to_core_edges, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN);
        // Both directions have already run at this point. Joining the two calls themselves with &&
        // would skip pin-to-core whenever a core-to-pin write was refused.
        result = core_to_pin_ok && pin_to_core_ok;
    } else if (m_env->tdc_is_on()) {
        tavro_debug_text("AUTO DELAY CHAIN turned OFF by user");
    }
    // Reached on every path, so a requested dump is written even when the selection was off and
    // changed nothing.
    dump_atoms_when_asked(this);
    tavro_debug("Seconds spent in (fitter) AUTO DELAY CHAIN: %s", watch.lap_str(1).c_str());
    return result;
}

bool TAVRO_DELAY_CHAIN_OP::resolve_using_timing_req() {
    GEN_STOPWATCH total(true, 2);
    GEN_STOPWATCH annotation(false, 2);
    GEN_STOPWATCH analysis(false, 2);
    GEN_STOPWATCH processing(false, 2);
    double annotation_sec = 0;
    double analysis_sec = 0;
    double processing_sec = 0;
    const bool use_filter = cfg_is_on("tavro_auto_delay_chain_uses_ia2t_and_sta_filter", true);
    const bool option_on = auto_delay_chain_option_on(m_env);
    bool result = m_env->tdc_is_on();
    CMP_FACADE* cmp = m_env->get_cmp();
    if (option_on && m_env->tdc_is_on()) {
        tavro_debug_text("* START TIMING TAN *");
        build_auto_delay_chain_vec();
        int invoke_mode = 2;
        bool first_flag = true;
        // Families with this trait skip the re-annotation, so their annotation time stays 0. They
        // create the utility with mode 3 and take the first flag from the facade, or false when
        // there is none. The others re-annotate with routing information first and use mode 2 with
        // the flag set.
        if (DEV_FAMILY_MANAGER().test_trait_of(static_cast<DEV_FAMILY_ENUM>(m_family), FAMILY_TRAIT_FINAL_INVOKE)) {
            invoke_mode = 3;
            first_flag = cmp && cmp->get_tdc_request_flag();
        } else {
            annotation.start();
            fitcc_re_annotate_delay_with_full_routing_information(m_env, true);
            annotation_sec += annotation.lap_sec(1);
        }
        // Has to come before the utility is requested, because that request asks for one that
        // reflects netlist changes.
        if (!use_filter) m_env->indicate_that_atom_netlist_is_modified();
        GEN_STOPWATCH creation(true, 2);
        FITCC_TDC_UTILITY* tdc_utility = m_env->get_tdc_utility_or_create_if_necessary(
            FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, invoke_mode, TIMING_MODEL_DEFAULTS, first_flag, false, true, false,
            nullptr, false, false);
        TAVRO_ASSERT(tdc_utility != NULL);
        TDC_ACCESSORIES* accessories = tdc_get_accessories();
        // The filter replaces any earlier one only once the edges are known.
        if (use_filter && accessories->has_through_edge_filter()) accessories->clear_through_edge_filter();
        tavro_debug("**** Seconds spent creating TDC UTILITY: %s", creation.lap_str(1).c_str());
        init_tdb_edges_for_processing(accessories, use_filter);

        const char* const analysis_lines[] = {
            "**** Seconds spent in 1st call to tdc timing analysis for TSU slack: %d",
            "**** Seconds spent in 2nd call to tdc timing analysis for TH slack: %d",
            "**** Seconds spent in 3rd call to tdc timing analysis for TSU slack: %d",
            "**** Seconds spent in 4th call to tdc timing analysis for TH slack: %d",
        };
        // Picks the report line by call order: core-to-pin setup and hold, then pin-to-core setup
        // and hold. The array has four entries, so a fifth analysis would need a fifth line.
        int call = 0;
        const auto analyse = [&](bool setup) {
            analysis.start();
            if (setup) tdc_utility->perform_quick_timing_analysis();
            else tdc_utility->perform_quick_min_timing_analysis();
            analysis_sec += analysis.lap_sec(1);
            tavro_debug(analysis_lines[call++], whole_seconds(analysis));
        };
        // Follows the same sequence as process_direction, with the time of the analyses and of the
        // writes added up separately; a change to the order in one belongs in the other. The time
        // spent collecting slacks is in neither sum and shows only in the total.
        const auto run_direction = [&](std::vector<TDB_EDGE*>& edges, TAVRO_OPT_ELEMENT_GROUP_TYPE group, bool& th_found) {
            analyse(true);
            const bool found = collect_tsu_slack(edges, group);
            analyse(false);
            th_found = collect_th_slack(edges, group, found);
            processing.start();
            const bool processed = process_delay_chain_setting();
            delete_slack_info_map();
            processing_sec += processing.lap_sec(1);
            return th_found ? processed : true;
        };
        bool th_found = false;
        tavro_debug_text("********  Collect and process core to pin edges  **********");
        const bool core_to_pin_ok = run_direction(m_core_to_pin_edges, TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, th_found);
        tavro_debug_text("********  Collect and process pin to core edges  **********");
        const bool pin_to_core_ok = run_direction(m_pin_to_core_edges, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, th_found);
        result = core_to_pin_ok && pin_to_core_ok;
        // The facade is told once, after both directions, and also when a write was refused.
        if (cmp) cmp->notify_timing_netlist_rebuilt(true);
    } else if (m_env->tdc_is_on()) {
        tavro_debug_text("AUTO DELAY CHAIN turned OFF by user");
    }
    const double total_sec = total.lap_sec(1);
    if (cfg_is_on("tavro_write_auto_delay_chain_time_file")) {
        // Append mode keeps the figures of earlier runs. A file that cannot be opened is passed
        // over without affecting the result.
        std::ofstream file(tavro_dump_file_path("auto_delay_time"), std::ios::app);
        if (file) file << "Time spent in AUTO DELAY CHAIN: " << total_sec;
    }
    // These lines are printed even when the selection did not run; the three partial sums are then
    // 0.
    tavro_debug("AUTO DELAY CHAIN: finishes in %s (single-corner optimization)", total.lap_str(1).c_str());
    tavro_debug("AUTO DELAY CHAIN: Seconds spent in delay chain processing: %s", std::to_string(processing_sec).c_str());
    tavro_debug("AUTO DELAY CHAIN: Seconds spent in delay annotation: %s", std::to_string(annotation_sec).c_str());
    tavro_debug("AUTO DELAY CHAIN: Seconds spent in timing analysis: %s", std::to_string(analysis_sec).c_str());
    dump_atoms_when_asked(this);
    return result;
}
