#pragma once
// Device-aware netlist utilities: the retimer (Surge) and zipi settings of the compile. They are
// process-wide settings that the host or a test fills; all are off until set, and the retimer
// state is 1 (disabled).
class CMP_FACADE;
class CDB_ATOM_NETLIST;

struct CUT_DEV_ZIPI_SETTINGS {
    int surge_retimer_state = 1;  // 0 enabled, 1 disabled
    bool early_retiming = false;
    bool rfpar = false;
    bool surge_aware_optimize_timing = false;
    bool debugging_flow = false;
    bool fast_forward_emulate = false;
    bool zipi_depopulation = false;
    bool zipi_depopulation_by_instance = false;
};

CUT_DEV_ZIPI_SETTINGS& cut_dev_zipi_settings();

class CUT_DEV_ZIPI_UTIL {
public:
    static int get_surge_retimer_state(const CMP_FACADE* cmp);
    static bool is_surge_retimer_enabled(const CMP_FACADE* cmp);  // the state is not 1
    static bool is_early_retiming_enabled(const CMP_FACADE* cmp);
    static bool is_rfpar_enabled(const CMP_FACADE* cmp, const CDB_ATOM_NETLIST* netlist);
    static bool is_surge_aware_optimize_timing_enabled(const CMP_FACADE* cmp);
    static bool is_surge_retimer_debugging_flow_enabled();
    static bool is_surge_retimer_fast_forward_emulate_enabled();
    static bool is_zipi_depopulation_enabled(const CMP_FACADE* cmp, const CDB_ATOM_NETLIST* netlist);
    static bool is_zipi_depopulation_enabled_by_instance(const CMP_FACADE* cmp, const CDB_ATOM_NETLIST* netlist);
};
