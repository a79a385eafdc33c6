// One resynthesis run: its set-up, the iterations of analyse, export, resynthesize and import, the
// timing-only analysis and the dumps around the engine.
#include "netlist_ops/tavro_resyn.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_csu.h"
#include "db/db_cut_atom_dumper.h"
#include "db/db_cut_dev.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_khd_wirelut.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "frame/tavro_debug.h"
#include "netlist_ops/tavro_resyn_texts.h"
#include "pti/pti_dem.h"
#include "synth/synth_vlgo.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <memory>

namespace {

constexpr uint32_t RESYN_LUT_INPUTS = 6;
constexpr ACF_ENUM_VALUE_ENUM TARGET_AREA = 58;
constexpr ACF_ENUM_VALUE_ENUM TARGET_BALANCED = 33;

// RACAD is considered for these two families alone; the constructor still asks for the surge
// settings before it switches RACAD on.
bool racad_family(DEV_FAMILY_ENUM family) { return family == DEV_FAMILY_OBDANA || family == DEV_FAMILY_HALVIK; }

// Serves the step line of the debug output; a target that is neither of the two constants prints
// as speed.
const char* target_name(ACF_ENUM_VALUE_ENUM target) {
    return target == TARGET_AREA ? "area" : target == TARGET_BALANCED ? "balanced" : "speed";
}

// The report command: the user's, else every clock's or the plain report when the engine's debug
// output asks for one; enclosing double quotes are dropped.
std::string report_command(std::string command, bool watm_debug) {
    if (command.empty()) {
        // The debug flag is the default of this setting, so with debug on and the setting absent
        // the all-clocks report wins. The plain report is reached when the setting is switched off
        // while debug is on. A command given by the user is kept.
        if (cfg_is_on(RESYN_TEXT::REPORT_ALL_CLOCKS, watm_debug)) command = RESYN_TEXT::ALL_CLOCKS_COMMAND;
        else if (watm_debug) command = RESYN_TEXT::REPORT_TIMING_COMMAND;
    }
    // A command that is one lone quote has it as both front and back, and the size test turns it
    // into an empty string. For "ab" in quotes the size is 4, so 2 characters from index 1 remain.
    if (!command.empty() && command.front() == '"' && command.back() == '"')
        command = command.size() >= 2 ? command.substr(1, command.size() - 2) : std::string();
    return command;
}

// The dump directory, created when missing.
std::string get_synth_dumps_dir() {
    if (!FIO_FILE_SYSTEM::exists(RESYN_TEXT::DUMPS_DIR) && !FIO_FILE_SYSTEM::create(RESYN_TEXT::DUMPS_DIR))
        TAVRO_INTERNAL_ERROR(RESYN_TEXT::CREATE_DUMPS_DIR_FAILED);
    return RESYN_TEXT::DUMPS_DIR;
}

// The atom dump and the Verilog netlist of the top partition around the engine.
struct RESYN_DUMPS {
    // The members are filled by position in resynthesize_netlist, so a change of their order must
    // be made there too.
    CUT_ATOM_DUMPER dumper;
    CDB_ATOM_NETLIST* atoms;
    CDB_ATOM_NETLIST* top_netlist;
    std::string design_name;

    // atom_file is a format that receives the dump directory; asking for the directory also
    // creates it, so nothing has to be prepared before a dump.
    void write(const char* atom_file, const char* verilog_suffix) {
        const std::string path = tavro_format(atom_file, get_synth_dumps_dir().c_str());
        dumper.dump_atom_netlist(FIO_PATH(path), atoms, true, true);
        VLGO_NETLIST_WRITER::write(top_netlist, RESYN_TEXT::VERILOG_FLAVOUR, design_name + verilog_suffix);
    }
};

// The iteration count; a negative value runs none.
int max_iterations() {
    // An absent setting gives one iteration. With 0 the loop in resynthesize_netlist is skipped,
    // while its first analysis and closing clean-up still run.
    const int iterations = cfg_get_int_value(RESYN_TEXT::MAX_ITERATIONS, 1);
    if (iterations >= 0) return iterations;
    tavro_debug(RESYN_TEXT::NEGATIVE_ITERATIONS, iterations);
    return 0;
}

// The FSYN setting overrides the rest. Otherwise the last iteration recovers area and the earlier
// ones map for timing alone: of 3 iterations, 1 and 2 are pure timing and 3 recovers area. A
// single iteration is also the last one, so it recovers area.
WATM_RESYN_TYPE iteration_mode(int iteration, int iterations) {
    if (cfg_is_on(RESYN_TEXT::FSYN_RESYN)) return WATM_RESYN_FSYN;
    if (iteration < iterations && !cfg_is_on(RESYN_TEXT::ALL_ITERATIONS_RECOVER_AREA, false))
        return WATM_RESYN_MAP_PURE_TIMING;
    return WATM_RESYN_MAP_AREA_RECOVERY;
}

// Wire LUTs on the design's dangling ports; nothing once an earlier completion failed.
bool complete_dangling_ports(KHD_DESIGN* design, bool result) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RESYN_TEXT::BIN_INSERT_WIRELUTS, BIN_LEVEL);
    if (!cfg_is_on(RESYN_TEXT::INSERT_WIRELUTS, true)) return result;
    // Short-circuiting keeps a failure sticky: once result is false neither pass runs again, and a
    // failed output pass skips the input pass.
    return result && FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design(design) &&
           FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design(design);
}

}  // namespace

TAVRO_RESYN::TAVRO_RESYN(CMP_FACADE* cmp, FITCC_ENV* env, bool physical)
    : m_cmp(cmp), m_env(env), m_sta_cmd(cfg_get_value(RESYN_TEXT::STA_CMD)) {
    CDB_LUTMASK::set_max_num_inputs(RESYN_LUT_INPUTS);
    // Must be known before report_command below, which uses it to pick a default for the raw
    // command read in the initializer list.
    m_watm_debug = watm_debug_is_on();
    m_tdc_accessories = tdc_get_accessories();
    m_amu = env->get_algorithm_independent_amu();
    m_atom_netlist = env->get_atom_netlist();

    m_sta_cmd = report_command(std::move(m_sta_cmd), m_watm_debug);
    tavro_debug(RESYN_TEXT::TCL_COMMAND, m_sta_cmd.c_str());

    // Without a project facade the family is invalid, so racad_family fails and RACAD stays off.
    const DEV_FAMILY_ENUM family = cmp ? cmp->get_device_family() : DEV_FAMILY_INVALID;
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    m_ic_timing_model = new CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES>();
    // The device number falls back to 0 when there is no current device or it has no basic
    // information.
    m_ic_timing_model->initialize(family, device && device->get_basic_info() ? int(device->get_basic_info()->get_device_enum()) : 0, false, false, false);

    // RACAD stays off unless the setting, the family and both surge options agree. The surge
    // options are asked in turn and the first one missing is logged.
    if (cfg_is_on(RESYN_TEXT::ENABLE_RACAD, true)) {
        if (racad_family(family)) {
            if (!CUT_DEV_ZIPI_UTIL::is_surge_aware_optimize_timing_enabled(cmp))
                tavro_debug_text(RESYN_TEXT::RACAD_NO_SURGE_AWARE);
            else if (!CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(cmp))
                tavro_debug_text(RESYN_TEXT::RACAD_NO_SURGE_RETIMER);
            else
                m_racad_enabled = true;
        }
        tavro_debug(RESYN_TEXT::RACAD_STATE, m_racad_enabled ? "ON" : "OFF");
    }
    // Otherwise both pointers stay null: the engine then gets no delay estimation, and
    // get_atom_fit_info adds no coordinates.
    if (physical) {
        m_dem = PTI_DEM::get_instance(cmp, 0);
        m_vpr_facade = FMAIN_ENV::get_vpr_facade();
    }
    // The old state has to be read before the switch below, because the destructor restores from
    // it.
    m_re_crpr_was_disabled = env->is_re_crpr_disabled();
    env->set_re_crpr_status(false);
}

TAVRO_RESYN::~TAVRO_RESYN() {
    // The getter reports disabled while the setter takes enabled, hence the negation. The
    // environment must outlive this object.
    m_env->set_re_crpr_status(!m_re_crpr_was_disabled);
    delete m_ic_timing_model;
}

// The timing utility and the skew table carry the state from step to step: an analysis fills them,
// the next export reads them, and the import makes a new analysis necessary before another export.
bool TAVRO_RESYN::resynthesize_netlist() {
    const bool reuse_export = cfg_is_on(RESYN_TEXT::REUSE_TDB_FOR_EXPORT, true);
    const bool reuse_import = cfg_is_on(RESYN_TEXT::REUSE_TDB_FOR_IMPORT, true);
    const KHD_ROOT* root = KHD_ROOT::get();
    KHD_DESIGN* design = root->get_design("");
    const KHD_PARTITION* top = design ? design->get_top_partition() : nullptr;
    RESYN_DUMPS dumps{CUT_ATOM_DUMPER(m_env->get_chip_db_entry()), m_atom_netlist, top ? top->get_netlist() : nullptr,
                      root->get_name()};
    FITCC_DESIGN* fitter_design = m_env->get_design();

    FITCC_TDC_UTILITY* timing = create_timing(reuse_export);
    if (!timing || timing->get_had_tdc_init_errors()) return false;
    perform_timing_analysis(timing, RESYN_TEXT::STEP_BEFORE, nullptr, reuse_export);
    // Read after the first analysis, since get_skews takes its values from the timing netlist.
    // Null stands for RACAD off, which the later tests of skews rely on.
    std::unique_ptr<TAVRO_RESYN_SKEW_TABLE> skews(is_racad_enabled() ? get_skews() : nullptr);

    const auto engine = std::make_unique<WATM_ENV>(m_cmp, m_atom_netlist, m_amu, m_dem);
    const uint64_t cookie_before = fitter_design ? fitter_design->get_cookie() : 0;
    tavro_debug_braces(RESYN_TEXT::COOKIE_BEFORE, cookie_before);
    engine->report_stats(RESYN_TEXT::STATS_BEFORE);
    if (cfg_is_on(RESYN_TEXT::DUMP) || cfg_is_on(RESYN_TEXT::DUMP_BEFORE))
        dumps.write(RESYN_TEXT::DUMP_BEFORE_FILE, RESYN_TEXT::VERILOG_GOLDEN);

    // Within the loop only complete_dangling_ports changes this. A failure does not end the loop,
    // and an engine call that returns false leaves it as it is.
    bool result = true;
    WATM_FIT_INFO_TABLE fit_info;
    std::vector<CDB_ATOM_NODE*> created, removed, changed;
    const int iterations = max_iterations();
    for (int i = 1; i <= iterations; ++i) {
        const bool last = i == iterations;
        const std::string step = last ? RESYN_TEXT::STEP_LAST : tavro_format_braces(RESYN_TEXT::STEP_ITERATION, i);
        const WATM_RESYN_TYPE mode = iteration_mode(i, iterations);
        get_atom_fit_info(&fit_info, skews.get());
        engine->export_netlist(timing, &fit_info);
        const ACF_ENUM_VALUE_ENUM target = m_cmp ? m_cmp->get_optimization_target(m_atom_netlist->get_instance_name())
                                                 : TARGET_BALANCED;
        tavro_debug(RESYN_TEXT::STEP_LINE, step.c_str(), RESYN_TEXT::MODE_NAMES[mode], target_name(target));
        // On false the import and the new analysis are both skipped, so the next iteration exports
        // with the timing it already has.
        if (engine->resynthesize(mode, target)) {
            engine->import_netlist(&created, &removed, &changed);
            // With reuse the last import keeps the present timing netlist, so the saved clock
            // delays are zeroed in it here.
            if (last && reuse_import && skews) set_or_reset_skews(skews.get(), true);
            // The environment hears of the modified atoms before insert_atoms and delete_atoms
            // change the fitter's design.
            for (const auto* atoms : {&created, &removed, &changed})
                for (const CDB_ATOM_NODE* atom : *atoms)
                    if (atom) m_env->indicate_that_atom_netlist_is_modified(atom->get_id(), false, false);
            insert_atoms(&created);
            delete_atoms(&removed);
            if (cfg_is_on(RESYN_TEXT::DISCONNECT_LUTRAM_INPUTS, true)) disconnect_rom_lutram_inputs();
            result = complete_dangling_ports(design, result);
            engine->report_stats(RESYN_TEXT::STATS_AFTER);
            tavro_debug_braces(RESYN_TEXT::COOKIE_AFTER, fitter_design ? fitter_design->get_cookie() : 0);
            if (cfg_is_on(RESYN_TEXT::DUMP) || cfg_is_on(RESYN_TEXT::DUMP_AFTER))
                dumps.write(RESYN_TEXT::DUMP_AFTER_FILE, RESYN_TEXT::VERILOG_REVISED);

            // The last iteration is analysed again for debug output alone; without debug it gets
            // at most a new timing utility. Earlier iterations need the full analysis, because the
            // next export reads it.
            if (last && m_watm_debug) {
                timing = create_timing(reuse_import);
                perform_timing_analysis(timing, step.c_str(), skews.get(), false);
            } else if (last) {
                if (!reuse_import) timing = create_timing(false);
            } else {
                timing = create_timing(reuse_import);
                perform_timing_analysis(timing, step.c_str(), nullptr, false);
                // The skews are read again just before the last iteration: with 3 iterations this
                // happens at i = 2, so iteration 2 itself still works with the skews of the first
                // analysis.
                if (skews && i == iterations - 1) skews.reset(get_skews());
            }
        }
        // The lists are shared by the iterations, so they are emptied to let the next import start
        // afresh.
        created.clear();
        removed.clear();
        changed.clear();
    }

    // Each branch ends in a clean-up: with reuse for import the RACAD timing is removed, without
    // it clear_timing runs. The extra analysis serves the debug output.
    if (is_racad_enabled() && m_watm_debug) {
        tavro_debug_text(RESYN_TEXT::FINAL_RACAD_ANALYSIS);
        clear_timing(skews.get());
        perform_timing_analysis(timing, RESYN_TEXT::STEP_FINAL, nullptr, false);
        // Refreshed before the reset below, because set_or_reset_skews touches only edges whose
        // clock terminal is in the table.
        if (skews) skews.reset(get_skews());
        if (reuse_import) {
            if (skews) set_or_reset_skews(skews.get(), true);
            remove_racad_timing();
        } else {
            clear_timing(skews.get());
        }
    } else if (reuse_import) {
        remove_racad_timing();
    } else {
        clear_timing(skews.get());
    }
    return result;
}

bool TAVRO_RESYN::run_timing_analysis_only() {
    FITCC_TDC_UTILITY* timing = create_timing(false);
    if (!timing || timing->get_had_tdc_init_errors()) return false;
    perform_timing_analysis(timing, RESYN_TEXT::STEP_FINAL, nullptr, false);
    const std::unique_ptr<TAVRO_RESYN_SKEW_TABLE> skews(is_racad_enabled() ? get_skews() : nullptr);
    // This engine exports and resynthesizes nothing; it is there for the statistics, so it gets no
    // delay estimation.
    const WATM_ENV engine(m_cmp, m_atom_netlist, m_amu, nullptr);
    if (m_watm_debug) engine.report_stats(RESYN_TEXT::STATS_AFTER);
    remove_racad_timing();
    // The skews and then the interconnect delays are reset after the analysis; the table had to be
    // read before this point to know which clock edges to zero.
    if (skews) set_or_reset_skews(skews.get(), true);
    set_or_reset_ic_delays(false, false);
    return true;
}
