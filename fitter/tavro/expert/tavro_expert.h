#pragma once
// The stage driver: the one object that carries a fitter run between the host's exported calls.
// It holds the compiler facade, the fitter environment and design, the change-compile flags, the
// fitter-API object loaded at run time from the suite's library "fitter_fitapi", the three
// finalize switches read once per run, and what the timing tamer keeps from one of its runs to
// the next. Host thread only.
#include "ccl/ccl_thr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMP_FACADE;
class FITCC_ENV;
class FITCC_DESIGN;
class FIT_API;
class FMAIN_VPR_FACADE;
class FITCC_INCREMENTAL_UTILITY;
class IRTT_COMPILE_MEMORY;
class TDB_TIMING_MODEL;
namespace FIT {
struct STATE;
}
namespace PCA {
class DEVICE_DATA;
}
// The placement-check device data, released through the function it came with.
using TAVRO_PCA_DEVICE_HOLDER = std::unique_ptr<PCA::DEVICE_DATA, void (*)(PCA::DEVICE_DATA*)>;

class TAVRO_EXPERT {
public:
    using FITAPI_FACTORY = FIT_API* (*)(FITCC_ENV* env);
    using FITAPI_DELETE = void (*)(FIT_API* fit_api);

    // Internal error "!exists()" when one exists already.
    static void create(CMP_FACADE* cmp, FITCC_ENV* env);
    static bool exists();
    // Internal error "exists()" when none exists.
    static TAVRO_EXPERT* get();
    // Deletes the expert when one exists.
    static void destroy();

    TAVRO_EXPERT(const TAVRO_EXPERT&) = delete;
    TAVRO_EXPERT& operator=(const TAVRO_EXPERT&) = delete;

    bool is_eco_compile() const { return m_is_eco_compile; }
    bool skip_vpr() const { return m_skip_vpr; }
    CMP_FACADE* get_cmp() const { return m_cmp; }
    FITCC_ENV* get_env() const { return m_env; }
    FITCC_DESIGN* get_design() const { return m_design; }
    FIT_API* get_fit_api() const { return m_fit_api; }
    bool finalize_irspar() const { return m_finalize_irspar; }
    bool finalize_spar_flow() const { return m_finalize_spar_flow; }
    bool force_run_spar_and_parasitics() const { return m_force_run_spar_and_parasitics; }
    int32_t initial_error_count() const { return m_initial_error_count; }
    // Shared with each timing-tamer run of the compile.
    const std::shared_ptr<IRTT_COMPILE_MEMORY>& irtt_compile_memory() const { return m_irtt_compile_memory; }
    void set_initial_error_count(int32_t count) { m_initial_error_count = count; }

    // The stages.
    bool process_design_without_device();
    bool check_constraint_legality();
    bool run_u2b2_prefit();
    bool perform_port_translation();
    bool perform_p2c();
    bool perform_user_logic_duplication();
    bool cio_translate_current_strengths();
    bool place();
    bool global_route();
    bool route();
    // Route stage: LEIM zipi repopulation after the prototype router, PTI dump, post-fit assignments.
    bool leim_zipi_repop();
    void generate_single_pti_dump_design_snapshot();
    bool apply_postfit_veskal_assignments();
    void check_and_report(bool enabled, bool full_check);
    bool bsyn(const char* step_name);
    bool bsyn_post_route_fixup_iter(bool first, bool second, bool& out1, bool& out2);
    bool retime();
    bool fastforward();
    bool convert_lutram();
    bool finalize();

    // The one entry to the placer and router facade: exactly one of route, finalize and place is
    // acted on, in that order of precedence; place mode 1 or 2.
    bool run_vpr(bool route, bool finalize, bool place, int place_mode);
    // The post-route operations after the router; their result is the route stage's.
    bool fitter_post_operations(bool ok);
    // The step shared by the post-route and the post-finalize operations.
    void do_common_post_route_post_finalize_ops(bool ok);
    // The post-finalize operations, given the finalize stage's success so far.
    void do_post_finalize_ops(bool ok);
    // Finalize support steps, and post-route physical synthesis (gate, preparation, run).
    bool post_fit_dat_refresh();
    bool cleanup_dangling_lpclk_routing();
    bool post_route_bsyn_gate(bool& wirelut_only);
    bool prepare_post_route_bsyn();
    void run_post_route_bsyn();
    // The read-only checks that registers sit in the nearest zipi locations; an internal error
    // when one does not, true whenever they return.
    bool check_final_lutram_placement();
    bool check_final_p2c2p_zipi_placement();
    bool write_out_tdb_netlist(bool zipi_write, bool forced_write);
    // The early-analysis flow: for the fast-forward snapshot INI fit_ffc_force_ea_flow (default
    // on); false before the retimed snapshot; else whether the retimer's debugging flow is on.
    bool is_ea_flow() const;
    // The retime stage's steps: the retiming utility's run with the netlist cookies around it,
    // the debugging RACAD run in place of retiming, the retimed view written to the fast-forward
    // snapshot, and the timing models the retimer analyses.
    bool do_retime();
    void do_debug_racad();
    void write_rtm_view_to_disk();
    std::vector<TDB_TIMING_MODEL> get_retimer_timing_models();

    // The DNC hook: when an outside partition flow is configured (INI dnc_id or
    // post_apl_partition_flow, or project option 1924), evaluates its command of the suite's
    // eco_advanced package for the stage (null: "begin") and answers whether the stage goes on
    // (the script's integer result is not 0). True when no such flow is configured.
    bool run_dnc_flow_stage(const char* stage);

    // The two halves of the place stage: the netlist preparation before placement, and the
    // placer flow, which owns the placement-check device data from then on.
    bool place_pre_vpr();
    bool run_place(TAVRO_PCA_DEVICE_HOLDER pca_device);
    // Steps of the prefit operations and the placer flow (each true on success).
    bool process_delay_chains();
    bool run_mac_operations();
    bool prepare_kic();
    bool adjust_ram_ports();
    bool count_lcells_after_prefit();
    bool check_raw_iopll();
    // Closes the preparation phase given its result: status value, constraints written, cookie,
    // dumps, the elapsed-time message; false also when errors were posted since initialisation.
    bool end_fitter_preparation(bool prepared);
    bool run_place_flow(TAVRO_PCA_DEVICE_HOLDER pca_device);
    // Shared with the route stages: the set-up before the placer and router, and the close after.
    bool vpr_prelude(FITCC_INCREMENTAL_UTILITY* netlist_reuse);
    void vpr_postlude(bool result, FITCC_INCREMENTAL_UTILITY* netlist_reuse);
    // Resynthesis of the netlist operations (a placeholder until they land).
    bool run_resyn();

    // The standalone placement of a gathered state: loads the state file named by INI
    // apl_ble_load_state instead of placing (the atoms take its placement; a file that does not
    // load, holds another netlist or places nodes where this device has no site leaves the state
    // alone and fails with an error naming the file and the reason), or places it by the
    // partitioner (INI part_instead_of_apl_ble) or the facade; writes a successful placement back
    // to the netlist's early placement, and saves the state with its text twin when INI
    // apl_ble_save_state names a file, also after a failure (a failed save is a warning).
    bool run_apl_ble_standalone(FIT::STATE& state, FMAIN_VPR_FACADE* facade);

    // Dumps the atom netlist under the compiler facade's dump path base + "." + name: as JSON
    // (base.name.json) whenever INI debug_dump_netlist_to_json is on (read once per process), and
    // through the suite's writers (base.name and base.name.atm) when the option is empty or on.
    void dump_netlist(const std::string& option, const std::string& name);
    // Under INI fitcc_dump_final_placement or vpr_print_placement_echo_files: the placement
    // annotated on the atoms ("fitcc_final_placement.echo"), then the dump "post_place".
    void dump_final_placement();

    // Partitioner runs, the design without a device, compiler-placed regions, LUT-ROM fix-up.
    // Clustering of a gathered state: hints into its guided hints, RAM packing and network-on-chip
    // unit macros, then the suite's clustering with options from INI flabs_disable_synch_chains
    // and flabs_apl_ble_elective_macros; false when a step fails (no clustering after a failed
    // packing or macro step).
    bool run_flabs(FIT::STATE& state, bool make_single_macro_for_multicbe);
    // Gathers a state, clusters it and runs the FIT partitioner with the cut lines of the text (an
    // empty text: none; a text without any cut line is an internal error, so outside text is
    // checked with tavro_cut_list_from_text first). On success with create_regions and a modifiable
    // netlist its leaf regions replace the netlist's compiler-placed regions. The placement is
    // written back to the early placement in every case. The partitioner's result.
    bool run_fit_partitioner(bool create_regions, const std::string& cut_text);
    // The steps of process_design_without_device: the initial netlist's cookie and dump; the
    // latch sanity check (internal error when it fails), the migration report and, under INI
    // amm_run_post_fit_check with timing-driven compile on, the atom-modification checker's set-up.
    void log_initial_netlist();
    bool check_design_without_device();
    // The device-independent changes in their order; the first failing operation skips the rest.
    // Skipped (true) when every partition of a user incremental flow skips to finalize.
    bool modify_design_without_device();
    // Ties each blackbox input that no signal drives to ground (one tied high is an internal
    // error); blackboxes that may not be changed are passed over.
    bool ground_unsourced_blackbox_iterms();
    // Constrains each unplaced, modifiable core atom whose early placement lies in a compiler-placed
    // region (kind 2) to that region's box (constraint source 17); an atom in a Zorvel region
    // elsewhere gets the region holding that region's first corner, or nothing. Always true.
    bool constrain_to_compiler_placed_regions();
    // On families of project option 1233 with the option on and INI
    // tavro_perform_lutram_conversion_at_plan on: disconnects the write side of the LUTRAMs the
    // fitter created as ROMs, deletes zipi-marked registers left without loads, and dumps the netlist
    // before and after under INI dump_lutrom_fixup. Always true.
    bool fix_up_lutroms();

    // Where port translation runs: before placement (in the prefit operations) for base families
    // 50 and 52 and under INI tavro_port_translation_before_placement (default off), else after
    // the placement check under INI tavro_port_translation_post_pca (default on), else after
    // placement. Both switches are read on every call.
    enum PORT_TRANSLATION_ORDER : int {
        PORT_TRANSLATION_BEFORE_PLACEMENT = 0,
        PORT_TRANSLATION_AFTER_PLACEMENT_CHECK = 1,
        PORT_TRANSLATION_AFTER_PLACEMENT = 2,
    };
    int get_port_translation_order();

private:
    TAVRO_EXPERT(CMP_FACADE* cmp, FITCC_ENV* env);
    virtual ~TAVRO_EXPERT();

    void load_fitapi();
    // Deletes the fitter-API object and unloads its library, whichever exists.
    void release_fitapi();

    bool m_is_eco_compile = false;
    bool m_skip_vpr = false;
    CMP_FACADE* m_cmp;
    FITCC_ENV* m_env;
    FITCC_DESIGN* m_design = nullptr;
    int64_t m_stage_start_time = 0;  // seconds; 0 = the preparation has not started
    int32_t m_initial_error_count = 0;
    THR_DRL_HANDLE m_fitapi_library = nullptr;
    FITAPI_FACTORY m_fitapi_factory = nullptr;
    FITAPI_DELETE m_fitapi_delete = nullptr;
    FIT_API* m_fit_api = nullptr;
    bool m_finalize_irspar = true;
    bool m_finalize_spar_flow = true;
    bool m_force_run_spar_and_parasitics = false;
    std::shared_ptr<IRTT_COMPILE_MEMORY> m_irtt_compile_memory;
};
