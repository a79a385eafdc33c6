#pragma once
// The incremental-recompile state manager's switch and the incremental-compile report.
class KTK_RR_STATE_MANAGER {
public:
    static bool is_rapid_recompile_enabled();  // off until set
    static void set_rapid_recompile_enabled(bool enabled);
};

class KTK_KIC_RPT {
public:
    // Writes the incremental-compile report; recorded in the call journal.
    static void flush_kic_report();
};
