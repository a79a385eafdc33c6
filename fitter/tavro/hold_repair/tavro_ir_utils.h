#pragma once
// The incremental-routing utilities shared by the hold repair and the timing tamer: the record of
// one timing arc (ARC_INFO: the interconnect edge ending at a sink iterm), and TAVRO_IR_UTILS,
// which owns a slack calculator, keeps the worst setup slack of every clock domain, fills arc
// records, answers whether a connection can be re-routed, names terminals, and writes the slack
// dumps and the worst-hold-slack report table.
//
// Calling order: construct; after every full timing update `create_slack_calculator`, then
// `calc_setup_ws_per_domain`; then any number of queries and dumps. The const queries
// (init_arc_timing, the routing predicates, route ids, names) are safe from many threads at once
// on one object; everything else runs on the stage's thread.
#include "db/db_cdb_atom_term.h"
#include "ddb/ddb_dev.h"
#include "ktl_dense_hash.h"
#include "tsm/tsm_tdb_model.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDB_RE_ROUTING;
class DYGR_ROUTE_INFO;
class RDB_TABLE_ELEMENT;
class STA_SLACK_CALCULATOR;
class STA_SLACK_CALCULATOR_HELPER;
class TDB_EDGE;
class TDB_NETLIST;
namespace HYDRA {
class IR_DELAY_UTILS;
}

// What the hold repair wants of an arc.
enum class ARC_GOAL : uint8_t {
    INVALID = 0,
    FIX_HOLD = 1,
    FIX_SETUP = 2,
    RELAX_HOLD = 3,
    MAINTAIN = 4,
    FALLBACK = 5,
    IGNORE = 6,
};

// One timing arc. Value-initialisation (and init_arc_timing) gives the start values below;
// INT_MAX means none for every slack, delay and budget, -1 none for ids.
struct ARC_INFO {
    // Slack-allocation filter verdicts (filter_state).
    static constexpr uint8_t UNDECIDED = 0;
    static constexpr uint8_t REROUTE = 1;
    static constexpr uint8_t NO_REROUTE = 2;
    // Values of `selected`: 1 chosen for the current pass, 2 examined and not chosen.
    static constexpr uint8_t NOT_SELECTED = 0;
    static constexpr uint8_t SELECTED = 1;
    static constexpr uint8_t EXAMINED = 2;

    int32_t node_id = -1;             // the arc's node in the pass's re-route forest
    int32_t next_same_tlp_node = -1;  // next forest node of the ring sharing the sink's TLP
    int32_t hold_slack = INT_MAX;     // smallest scaled hold slack of the edge
    int32_t setup_slack = INT_MAX;    // scaled setup slack of the relation kept below
    int32_t norm_setup_slack = INT_MAX;  // that slack less min(0, its clock domain's worst)
    int32_t src_clock_id = -1;        // launch clock of that relation
    int32_t dst_clock_id = -1;        // latch clock of that relation
    int32_t min_delay = INT_MAX;      // STA delays of the edge at the utilities' delay corner
    int32_t max_delay = INT_MAX;
    int32_t min_delay_budget = INT_MAX;
    int32_t max_delay_budget = INT_MAX;
    int32_t achieved_min_delay = INT_MAX;
    int32_t achieved_max_delay = INT_MAX;
    CDB_ATOM_ITERM* failing_iterm = nullptr;  // the failing arc whose re-route affects this one
    ARC_GOAL goal = ARC_GOAL::INVALID;
    uint8_t filter_state = UNDECIDED;
    uint8_t selected = NOT_SELECTED;
    uint8_t max_attempts = 0;
    uint8_t attempts_left = 0;
    float criticality = 0.0f;

    std::pair<int, int> clock_domain() const { return {src_clock_id, dst_clock_id}; }
    bool is_selected() const { return selected == SELECTED; }
    // Ignored, or refused a re-route by the slack allocation.
    bool is_filtered() const { return goal == ARC_GOAL::IGNORE || filter_state == NO_REROUTE; }
};

// The order of terminals named by value: atom id, then port, then literal, each unsigned.
struct LOGICAL_PORT_ORDER {
    bool operator()(const CDB_ATOM_LOGICAL_PORT& a, const CDB_ATOM_LOGICAL_PORT& b) const {
        if (a.atom_id != b.atom_id) return a.atom_id < b.atom_id;
        if (a.port != b.port) return a.port < b.port;
        return a.literal < b.literal;
    }
};

// A (launch clock id, latch clock id) pair.
using CLOCK_DOMAIN = std::pair<int, int>;
using ARC_SLACK_CALLBACK = std::function<void(const STA_SLACK_CALCULATOR_HELPER&)>;

class TAVRO_IR_UTILS {
public:
    TAVRO_IR_UTILS(DEV_DEVICE_ENUM device, int part, const CDB_RE_ROUTING* routing, const DYGR_ROUTE_INFO* route_info,
                   TDB_NETLIST* tdb_netlist, std::vector<TDB_TIMING_MODEL> timing_models, const TDB_CORNER* delay_corner,
                   unsigned analysis_types);
    TAVRO_IR_UTILS(TAVRO_IR_UTILS&&) noexcept;
    TAVRO_IR_UTILS& operator=(TAVRO_IR_UTILS&&) noexcept;
    TAVRO_IR_UTILS(const TAVRO_IR_UTILS&) = delete;
    TAVRO_IR_UTILS& operator=(const TAVRO_IR_UTILS&) = delete;
    ~TAVRO_IR_UTILS();

    // ---- Timing ------------------------------------------------------------------------------
    // Replaces the slack calculator by a new one of the timing analyser, set up for the mask and
    // the models.
    void create_slack_calculator();
    // Refills the worst scaled setup slack of every clock domain over all timing endpoints.
    void calc_setup_ws_per_domain();
    // The stored worst setup slack of the domain; 0 when the table has none.
    int get_setup_ws_for_domain(CLOCK_DOMAIN domain) const;
    // The whole table: every clock domain of the timing endpoints with its worst setup slack.
    const KTL::DENSE_HASH<CLOCK_DOMAIN, int>& get_setup_ws_per_domain() const { return m_setup_ws_per_domain; }
    // min(0, smallest scaled hold slack over all timing endpoints and clock domains).
    int calc_hold_ws_all_domains() const;
    // The arc record of an interconnect edge: the worst hold slack, the setup relation of the
    // smallest normalised slack, the STA delays; every other field its start value. The callback
    // (may be empty) sees every slack the calculator presents for the edge.
    ARC_INFO init_arc_timing(const TDB_EDGE* edge, ARC_SLACK_CALLBACK callback) const;

    // ---- Routing -----------------------------------------------------------------------------
    // The connection exists in the routing (a global iterm never does; one on a routing-element
    // atom always does).
    bool has_iterm_routing(CDB_ATOM_ITERM* iterm) const;
    // The connection may be re-routed; expects has_iterm_routing.
    bool is_iterm_reroutable(CDB_ATOM_ITERM* iterm) const;
    // The TLP global id right above the iterm's routing node; -1 when none.
    int get_iterm_virtual_route_id(CDB_ATOM_ITERM* iterm) const;
    // The outermost global id of the run right above the iterm's routing node; -1 when none.
    int get_outer_virtual_route_id(CDB_ATOM_ITERM* iterm) const;

    // ---- Names -------------------------------------------------------------------------------
    static std::string iterm_to_string(const CDB_ATOM_ITERM* iterm);
    static std::string oterm_to_string(const CDB_ATOM_OTERM* oterm);
    static std::string iterm_name(const CDB_ATOM_ITERM* iterm);
    static std::string oterm_name(const CDB_ATOM_OTERM* oterm);
    static const char* arc_goal_name(ARC_GOAL goal);
    static CDB_ATOM_LOGICAL_PORT logical_port_of(const CDB_ATOM_ITERM* iterm) { return CDB_ATOM_LOGICAL_PORT(iterm); }

    // ---- Dumps and reports -------------------------------------------------------------------
    // Histogram of the setup slacks of the re-routable arcs, per clock domain above its worst
    // slack; nothing unless tavro_dump_slack_histogram was on at load.
    void write_slack_histogram(std::string file_name) const;
    void write_histogram(const std::string& file_name,
                         const KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<int>>& slacks) const;
    // The worst setup arc of every TLP, with the optional "_ITERM_MAP" file.
    void write_slacks_by_tlp_csv(const std::string& file_name, bool with_mindr, bool write_iterm_map) const;
    // The stored worst setup slack of every clock domain.
    void write_wns_by_clock_domain_csv(const std::string& file_name) const;
    // Replaces the finalize folder's table of that name by the `limit` connections of smallest
    // hold slack.
    void report_worst_hold_slacks(KTL::DENSE_HASH<CDB_ATOM_ITERM*, int> hold_slacks, int limit,
                                  const char* table_name) const;
    // Debug lines of a connection; with a row, its four name cells appended.
    void dump_connection(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm, std::vector<RDB_TABLE_ELEMENT*>* row) const;

private:
    friend class HOLD_WNS_VISITOR;
    friend class SETUP_WNS_VISITOR;
    friend class ARC_SLACK_VISITOR;

    const STA_SLACK_CALCULATOR& slack_calculator() const;
    // The parent routing node of the iterm's node; -1 when the iterm or its parent has none.
    int32_t parent_route_node(CDB_ATOM_ITERM* iterm) const;
    // The routing graph's name of a global id taken from a routing node's element.
    std::string gid_name(int gid) const;

    const CDB_RE_ROUTING* m_routing;
    const DYGR_ROUTE_INFO* m_route_info;
    TDB_NETLIST* m_tdb_netlist;
    std::shared_ptr<HYDRA::IR_DELAY_UTILS> m_ir_delay_utils;
    std::unique_ptr<STA_SLACK_CALCULATOR> m_slack_calculator;
    const TDB_CORNER* m_delay_corner;
    KTL::DENSE_HASH<CLOCK_DOMAIN, int> m_setup_ws_per_domain;
    unsigned m_analysis_types;
    std::vector<TDB_TIMING_MODEL> m_timing_models;
};
