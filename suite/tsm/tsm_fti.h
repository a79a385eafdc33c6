#pragma once
// The FTI timing flow over the timing analyser: per timing edge the raw setup slack (with the
// guardband applied), the slack ratio (slack over the clock relation of its worst path; NaN off
// timing paths), whether the edge belongs to a clock network, and a domain figure of merit; and
// the netlist lifetime manager that counts who holds the timing netlist. Host thread only.
#include "tsm/tsm_tdb.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <variant>
#include <vector>

class RTM_UTILITY;

namespace FTI_NETLIST_INTERNAL {
class FTI_NETLIST_LIFETIME_MANAGER_BASE {
public:
    static FTI_NETLIST_LIFETIME_MANAGER_BASE* get_inst();
    // Registers one holder of a kind (kept, selects nothing); returns its id.
    uint32_t acquire(int kind);
    // Releases a holder; an id not held is an internal error.
    void release(uint32_t id);
    size_t held_count() const { return m_held.size(); }
    int last_acquired_kind() const { return m_last_kind; }

private:
    std::set<uint32_t> m_held;
    int m_last_kind = -1;
    uint32_t m_next = 1;
};
}  // namespace FTI_NETLIST_INTERNAL

// The RACAD guardband override: the RACAD guardband flag and the retiming utility it consults.
class FTI_RACAD_GB_OVERRIDE_SYS {
public:
    static std::unique_ptr<FTI_RACAD_GB_OVERRIDE_SYS> make_instance(bool racad_guardband, RTM_UTILITY* rtm);
    bool racad_guardband() const { return m_racad_guardband; }

private:
    FTI_RACAD_GB_OVERRIDE_SYS(bool racad_guardband, RTM_UTILITY* rtm) : m_racad_guardband(racad_guardband), m_rtm(rtm) {}
    bool m_racad_guardband;
    RTM_UTILITY* m_rtm;
};

// Guardband parameters; every setter call is recorded in the call journal. The stand-in applies
// the guardband (fifth setter) to the raw slacks; the other values are kept.
class FTI_SLACK_GUARDBAND_PARAMS_SYS {
public:
    static std::unique_ptr<FTI_SLACK_GUARDBAND_PARAMS_SYS> make_instance();
    virtual ~FTI_SLACK_GUARDBAND_PARAMS_SYS() = default;
    virtual void set_slack_offset(int32_t offset_ps, int index, bool hold);                 // first
    virtual void set_slack_scale(float scale, int index, bool hold, bool minimum);          // second
    virtual void set_relative_guardband(float share, int index, bool hold);                 // third
    virtual void set_clock_weight(float weight, int index, bool hold);                      // fourth
    virtual void set_guardband(int32_t guardband_ps);                                       // fifth
    // Sixth: takes the override (true) unless one is held already (false: the caller keeps it).
    virtual bool set_racad_override(std::unique_ptr<FTI_RACAD_GB_OVERRIDE_SYS>& override_gb);
    int32_t get_guardband() const { return m_guardband_ps; }

private:
    int32_t m_guardband_ps = 0;
    std::unique_ptr<FTI_RACAD_GB_OVERRIDE_SYS> m_override;
};

class FTI_SYS {
public:
    struct FLOW_OPTIONS {
        FLOW_OPTIONS();
        // Ten flags; the stand-in honours the third (annotate every loaded corner first).
        uint8_t m_read_constraints = 0;
        uint8_t m_use_cached_netlist = 0;
        uint8_t m_full_analysis = 0;
        uint8_t m_compute_raw_slack = 1;
        uint8_t m_compute_slack_ratio = 1;
        uint8_t m_compute_clock_network = 1;
        uint8_t m_compute_domain_fom = 1;
        uint8_t m_all_setup_corners = 1;
        uint8_t m_incremental = 0;
        uint8_t m_parallel = 1;
        std::unique_ptr<FTI_SLACK_GUARDBAND_PARAMS_SYS> m_guardband_params;
        uint8_t m_report_slacks = 1;
        uint8_t m_report_paths = 0;
        uint8_t m_report_clocks = 1;
        uint8_t m_report_borrow = 0;
        uint8_t m_report_summary = 1;
        int32_t m_racad_mode = 0;
        // The edges to report: empty for the whole netlist (entry i = edge id i).
        std::vector<TDB_EDGE*> m_edge_list;
    };
    struct FLOW_RESULT {
        std::variant<const TDB_NETLIST*, std::vector<TDB_EDGE*>> m_edges;
        std::vector<int32_t> m_raw_slack_vec;  // INT_MAX: no setup path
        std::vector<float> m_slack_ratio_vec;  // NaN: no setup path
        std::unique_ptr<std::vector<uint8_t>> m_edge_is_in_clk_network;
        // The geometric mean over the clocks with register paths of their Fmax in the slow-hot
        // (first setup) corner, in MHz x 10^12; INT64_MIN when there is none.
        int64_t m_domain_figure_of_merit = INT64_MIN;
    };
    // Runs the flow on the process's timing netlist. Empty vectors (the skip path) without a
    // netlist or when a failure is scripted for "FTI_SYS::run_flow".
    static FLOW_RESULT run_flow(const FLOW_OPTIONS& options);
};
