#pragma once
// Timing-driven resynthesis before placement. TAVRO_RESYN_WRAPPER::run decides whether and how the
// suite's resynthesis engine runs; one TAVRO_RESYN per run owns its timing set-up (a table model of
// interconnect delays, RACAD through the retiming utility, the registers' clock skews) and drives
// the iterations of analyse, export, resynthesize and import. Host thread only.
#include "ktl_hash_lite.h"
#include "synth/synth_watm.h"
#include "tavro_exports.h"

#include <cstdint>
#include <string>
#include <vector>

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CMP_FACADE;
class FITCC_ENV;
class FITCC_TDC_UTILITY;
class FMAIN_VPR_FACADE;
class PTI_DEM;
class TDB_EDGE;
class TDC_ACCESSORIES;
struct CSU_ATOM_NETLIST_TYPES;
template <class TYPES>
class CSU_TABLE_TIMING_MODEL;

// The saved delays of one register clock edge, picoseconds: the first, third, second and fourth
// value of TDB_EDGE::get_4_delays in this order. The first is the register's clock skew.
struct TAVRO_RESYN_DELAY_STRUCT {
    int32_t skew = 0;
    int32_t third = 0;
    int32_t second = 0;
    int32_t fourth = 0;
};

// Saved clock-edge delays by the register's clock input terminal.
using TAVRO_RESYN_SKEW_TABLE = KTL_HASH_LITE<CDB_ATOM_ITERM*, TAVRO_RESYN_DELAY_STRUCT>;

class TAVRO_EXPORT TAVRO_RESYN_WRAPPER {
public:
    // The pre-placement step: resynthesis when the project setting (or INI watm_resyn) asks for
    // it, else the timing-only analysis when asked, else the engine's statistics. True unless
    // resynthesis or the timing-only analysis fails.
    static bool run(CMP_FACADE* cmp, FITCC_ENV* env, bool physical);

    // Nothing to assign: the class has no data.
    TAVRO_RESYN_WRAPPER& operator=(const TAVRO_RESYN_WRAPPER&) { return *this; }
    TAVRO_RESYN_WRAPPER& operator=(TAVRO_RESYN_WRAPPER&&) { return *this; }

private:
    friend struct TAVRO_RESYN_ACCESS;
    static bool is_netlist_placed(CDB_ATOM_NETLIST* netlist);
    static void clear_placement(CDB_ATOM_NETLIST* netlist);
};

class TAVRO_EXPORT TAVRO_RESYN {
public:
    // Switches the environment's re-CRPR off for the life of the object and sets the run up:
    // report command, table model, RACAD, physical mode (delay estimation and placer facade).
    TAVRO_RESYN(CMP_FACADE* cmp, FITCC_ENV* env, bool physical);
    // Restores re-CRPR unless it was disabled before construction.
    ~TAVRO_RESYN();
    // The object owns its table model: it is never copied.
    TAVRO_RESYN(const TAVRO_RESYN&) = delete;
    TAVRO_RESYN& operator=(const TAVRO_RESYN&) = delete;

    // The resynthesis iterations (INI tavro_resyn_max_iterations, negative counts as 0). False when
    // the timing utility reports initialisation errors (nothing changed) or a wire-LUT
    // completion failed (every iteration still ran).
    bool resynthesize_netlist();
    // One analysis with the run's timing set-up and its clean-up; false on initialisation errors.
    bool run_timing_analysis_only();

private:
    friend struct TAVRO_RESYN_ACCESS;
    bool is_racad_enabled() const { return m_racad_enabled; }
    bool is_physical() const { return m_dem && m_vpr_facade; }

    // ---- Timing model ----
    FITCC_TDC_UTILITY* create_timing(bool reuse);
    void remove_timing();
    void remove_racad_timing();
    void clear_timing(TAVRO_RESYN_SKEW_TABLE* skews);
    bool perform_timing_analysis(FITCC_TDC_UTILITY* timing, const char* step_name, TAVRO_RESYN_SKEW_TABLE* skews,
                                 bool zero_global);
    void run_racad_analysis(TAVRO_RESYN_SKEW_TABLE* skews);
    void set_or_reset_ic_delays(bool set, bool zero_global);
    int get_ic_delay(CDB_ATOM_ITERM* sink, int* physical_count, int* table_count);
    TAVRO_RESYN_SKEW_TABLE* get_skews();
    bool set_or_reset_skews(TAVRO_RESYN_SKEW_TABLE* skews, bool reset);
    CDB_ATOM_ITERM* get_tdb_edge_iterm(TDB_EDGE* edge) const;
    std::string get_tdb_edge_string(TDB_EDGE* edge) const;
    bool is_global_iterm(const CDB_ATOM_ITERM* iterm) const;

    // ---- Netlist exchange ----
    void get_atom_fit_info(WATM_FIT_INFO_TABLE* fit_info, const TAVRO_RESYN_SKEW_TABLE* skews);
    void insert_atoms(const std::vector<CDB_ATOM_NODE*>* atoms);
    void delete_atoms(const std::vector<CDB_ATOM_NODE*>* atoms);
    void disconnect_rom_lutram_inputs();

    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    CMP_FACADE* m_cmp = nullptr;
    FITCC_ENV* m_env = nullptr;
    AMM_ATOM_MOD_UTILITY* m_amu = nullptr;
    TDC_ACCESSORIES* m_tdc_accessories = nullptr;
    CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES>* m_ic_timing_model = nullptr;
    bool m_racad_enabled = false;
    bool m_re_crpr_was_disabled = false;
    PTI_DEM* m_dem = nullptr;
    FMAIN_VPR_FACADE* m_vpr_facade = nullptr;
    std::string m_sta_cmd;
    bool m_watm_debug = false;
};
