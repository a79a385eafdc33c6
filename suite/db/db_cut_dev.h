#pragma once
// Device-aware netlist utilities: the retimer (Surge) and zipi settings of the compile. Those that
// take a compiler facade answer from the project's assignments (db_acf.h, ACF_ZIPI_*); without an
// assignment the retimer and depopulation are on for zipi families and everything else is off.
// The debugging flow and the fast-forward emulation are process-wide settings that a test fills
// (off until set).
class CMP_FACADE;
class CDB_ATOM_NETLIST;

struct CUT_DEV_ZIPI_SETTINGS {
    bool debugging_flow = false;
    bool fast_forward_emulate = false;
};

CUT_DEV_ZIPI_SETTINGS& cut_dev_zipi_settings();

class CUT_DEV_ZIPI_UTIL {
public:
    static int get_surge_retimer_state(const CMP_FACADE* cmp);    // 0 enabled, 1 disabled
    static bool is_surge_retimer_enabled(const CMP_FACADE* cmp);  // the state is not 1
    static bool is_early_retiming_enabled(const CMP_FACADE* cmp);
    static bool is_rfpar_enabled(const CMP_FACADE* cmp, const CDB_ATOM_NETLIST* netlist);
    static bool is_surge_aware_optimize_timing_enabled(const CMP_FACADE* cmp);
    static bool is_surge_retimer_debugging_flow_enabled();
    static bool is_surge_retimer_fast_forward_emulate_enabled();
    static bool is_zipi_depopulation_enabled(const CMP_FACADE* cmp, const CDB_ATOM_NETLIST* netlist);
    static bool is_zipi_depopulation_enabled_by_instance(const CMP_FACADE* cmp, const CDB_ATOM_NETLIST* netlist);
};
