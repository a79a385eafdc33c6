#pragma once
// The context of one periphery-core transfer run: placement of the unplaced core registers on
// periphery-to-core (P2C) and core-to-periphery (C2P) transfers. It borrows the device, routing
// and netlist services of the fitter environment, holds the run's switches, the default slow
// timing model with its scaling factors, and the tables the steps of the run fill and read:
// slack estimates and windows, transfer discovery and groups, the switch-delay cache, the
// usable-wire table and the occupied and blocked resources.
//
// Built, used and destroyed on the host's thread within one call of the stage driver; only the
// switch-delay cache fill runs in parallel.
#include "ccl/ccl_big.h"
#include "fitter/fitcc/fitter_fitcc_c2p_search.h"
#include "fitter/fmain/fitter_fmain_location_constraint.h"
#include "kgl_forest.h"
#include "ktl_hash_lite.h"
#include "ktl_hash_set_lite.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class A2C_INTERFACE;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class CDB_RE_ROUTING;
class CDB_RE_ROUTING_MODIFIER;
class DBCM_DEVICE;
class DEV_BASIC_INFO;
class DYGR_BLACKLISTING;
class DYGR_ROUTE_NODE;
struct CDB_ATOM_LOGICAL_PORT;
class DEV_DEVICE;
class DYGR_PLACE_INFO;
class DYGR_ROUTE_GRAPH;
class DYGR_ROUTE_INFO;
class FDI_TIMING_MODEL;
class FITCC_ENV;
class FITCC_TDC_UTILITY;
class PFLOW_ENV;
class U2B2_PORT_MAP_DB;

// "No delay limit": -1 ps. A matrix whose two delays are unset is limited by wire counts only.
extern const BIG_TIME P2C_UNSET_MAX_DELAY;
extern const BIG_TIME P2C_UNSET_MIN_DELAY;

// A solution forest: one chain of route-node ids per served destination.
using TAVRO_P2C_FOREST = KGL::FOREST<int32_t, int32_t>;
// The number of its trees: the destinations it serves.
int p2c_tree_count(const TAVRO_P2C_FOREST& forest);

// A delay in picoseconds as seconds for the solver; the invalid delay -2147483647 gives -3.0e38.
float tsm_delay_to_seconds(int delay);
// The block-connectivity port of a LAB output name "…LABOUT…[n]" (n below 20): b0leout[0],
// b0leout[1], b1leout[0], b1leout[1] by n mod 4; any other name is an internal error.
std::string get_c2p_bcm_port_name(const std::string& labout);
// A wire node of the routing whose element is `element` (bit 31 ignored on both sides).
bool tavro_routing_is_wire_of(const CDB_RE_ROUTING& routing, int32_t node, int element);
// An atom the transfers treat as periphery: one that must sit there, or a periphery register.
bool tavro_p2c_is_periphery_atom(const CDB_ATOM_NODE* atom);
// The value of a transfer's enumerated placement assignment that asks for it.
inline constexpr int P2C_ASSIGNED = 2;

// What the LAB output of local index k (0-39, counted from 94) of the logic cells' window stands
// for: the cell's sub-location z, the LAB half, the output index within the half and the LAB
// port name "b<half>leout[<output>]". The device's half-cell and half-output counts (int data 34
// and 33) default to 4 and 2.
struct TAVRO_LAB_OUTPUT_SLOT {
    int z;
    int half;
    int output;
    std::string port;
};
TAVRO_LAB_OUTPUT_SLOT tavro_lab_output_slot(int k, const DEV_BASIC_INFO& basic);

// Clock domains ordered by (atom id, port, literal index) of the clock source.
struct TAVRO_LOGICAL_PORT_ORDER {
    bool operator()(const CDB_ATOM_LOGICAL_PORT& a, const CDB_ATOM_LOGICAL_PORT& b) const;
};
// Per clock source, the destinations (periphery port far ends) of its UIB/ESRAM registers.
using TAVRO_UIB_CLOCK_DOMAINS = std::map<CDB_ATOM_LOGICAL_PORT, std::vector<int>, TAVRO_LOGICAL_PORT_ORDER>;

struct TAVRO_P2C_MATRIX;
// Where a group's constraint puts its registers, as the messages word it.
std::string get_constraint_range_text(const TAVRO_P2C_MATRIX& matrix);

// The constraints of one transfer, and of a group of transfers that share them.
struct TAVRO_P2C_MATRIX {
    int m_max_wire = -1;
    int m_min_wire = -1;
    BIG_TIME m_max_delay = P2C_UNSET_MAX_DELAY;
    BIG_TIME m_min_delay = P2C_UNSET_MIN_DELAY;
    bool m_lock_routing = false;
    int m_partition_id = -1;
    std::tuple<int, int, int> m_location{-1, -1, -1};
    std::shared_ptr<FMAIN_LOCKED_CONSTRAINT> region_constraint;

    // Differ in a scalar, in the location, in having a region, or in the region's box.
    bool operator!=(const TAVRO_P2C_MATRIX& other) const;
    // An exact location or a region.
    bool is_constrained() const;
    bool is_wire_based() const { return m_max_delay == P2C_UNSET_MAX_DELAY && m_min_delay == P2C_UNSET_MIN_DELAY; }
};

// One recorded transfer: P2C {register's data input, register, periphery atom}; C2P {periphery
// input, periphery atom, register}.
struct TAVRO_P2C_TRANSFER {
    CDB_ATOM_ITERM* m_sink_iterm;
    CDB_ATOM_NODE* m_sink;
    CDB_ATOM_NODE* m_source;
};

// A delay window in picoseconds: minimum (first), maximum (second).
struct SLACK_WINDOW {
    int first = 0;
    int second = 0;
    bool operator==(const SLACK_WINDOW&) const = default;
};

// Clock delays in picoseconds to a register at the periphery (first) and in the core (second).
using GLOBAL_CLOCK_DELAY = std::pair<int, int>;

// A transfer by atom ids: (source, destination).
using TAVRO_P2C_KEY = std::pair<int, int>;
using TAVRO_P2C_SLACK_MAP = KTL_HASH_LITE<TAVRO_P2C_KEY, int>;
using TAVRO_P2C_WINDOW_MAP = KTL_HASH_LITE<TAVRO_P2C_KEY, SLACK_WINDOW>;

class TAVRO_PERIPHERY_TO_CORE_PLACEMENT {
public:
    enum TA_TYPE : int { SETUP = 0, HOLD = 1 };

    // Fatal internal errors without the block-connectivity bundle, the chip entry, the
    // atom-metadata interface or a loaded default timing model.
    explicit TAVRO_PERIPHERY_TO_CORE_PLACEMENT(FITCC_ENV* env);
    ~TAVRO_PERIPHERY_TO_CORE_PLACEMENT();
    TAVRO_PERIPHERY_TO_CORE_PLACEMENT(const TAVRO_PERIPHERY_TO_CORE_PLACEMENT&) = delete;
    TAVRO_PERIPHERY_TO_CORE_PLACEMENT& operator=(const TAVRO_PERIPHERY_TO_CORE_PLACEMENT&) = delete;

    // The core-to-periphery registers of UIB and ESRAM blocks, after the LCELL periphery router:
    // false when a register could not be placed (its constraint is reported).
    bool uib_esram_c2p();
    // Records the unplaced registers marked for UIB/ESRAM transfers under their clock domain;
    // always true.
    bool find_uib_esram_c2p_candidates(TAVRO_UIB_CLOCK_DOMAINS& domains);
    // The core registers of periphery-core transfers.
    bool p2c_c2p_register_placement();

    // ---- Construction steps ----------------------------------------------------------------
    // Base family 52 and the INI switch, or optimisation mode 2 or 57 on the project or an atom.
    bool need_slack_estimation() const;
    // The loaded slow model; a model fit only for scaling factors is replaced by the part's
    // default slow corner.
    std::shared_ptr<const FDI_TIMING_MODEL> load_default_timing_model() const;
    void compute_scaling_factors();
    // Routing nodes in the core fabric and the sites of placed zipi registers.
    void collect_occupied_routing();
    // Weight 1 (short and long wires) or 0 (other usable classes) per route element.
    void build_usable_wire_weight_cache();

    // ---- Slack estimation and windows ------------------------------------------------------
    // False when skipped (timing-driven compile off, or another base family than 52).
    bool perform_slack_estimation();
    void compute_global_clock_average_delays();
    void annotate_core_clock_delay_on_tdb_netlist(TA_TYPE ta_type);
    void compute_slack_window(TA_TYPE ta_type);
    void compute_p2c_slack_windows();
    void compute_c2p_slack_windows();

    // ---- Switch delays ---------------------------------------------------------------------
    // Built once per context, in parallel over the die's route elements.
    void build_switch_delay_cache();

    // ---- Port resolution -------------------------------------------------------------------
    // The block port of a periphery terminal with exactly one port mapping; -1 otherwise.
    int get_single_oterm_port_gid(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm) const;
    int get_single_iterm_port_gid(const CDB_ATOM_NODE* atom, const CDB_ATOM_ITERM* iterm) const;
    // The outermost port of the stitched network: descending for P2C, climbing for C2P; -1.
    int get_most_top_level_port_gid(int gid, bool p2c);
    void build_stitched_port_map();
    // Node id of the far end of the dedicated path from a port; -1 when there is none.
    int get_siso_end_node_id(unsigned gid, bool fanout) const;

    // ---- LCELL periphery router -------------------------------------------------------------
    // Places each unplaced wire LUT with LCELL_PERIPHERY_ROUTER that drives one periphery input at
    // a LAB output that reaches the input's port through free routing, and routes it.
    void place_and_route_c2p_lcell();
    // True when the wire LUT was placed at that LAB output (a routing gid) and routed to the port.
    bool place_and_route_wire_lut_at_lab_output(CDB_ATOM_NODE* wire_lut, unsigned lab_output, unsigned port,
                                                CDB_ATOM_ITERM* input, CDB_RE_ROUTING_MODIFIER& modifier,
                                                const DYGR_BLACKLISTING* blacklist);
    // The element's gid is neither occupied nor blacklisted.
    bool is_usable_route_node(const DYGR_ROUTE_NODE& node) const;

    // ---- Discovery and groups --------------------------------------------------------------
    // Records the transfers, groups them and blacklists fixed locations; always true.
    bool find_p2c_c2p_destinations(std::vector<std::vector<int>>& p2c_groups, std::vector<std::vector<int>>& c2p_groups,
                                   std::vector<TAVRO_P2C_MATRIX>& p2c_matrices,
                                   std::vector<TAVRO_P2C_MATRIX>& c2p_matrices);
    // Whether the atom has assignments of that direction; fills the matrix when given one.
    bool have_p2c_assignment(CDB_ATOM_NODE* atom, TAVRO_P2C_MATRIX* matrix) const;
    bool have_c2p_assignment(CDB_ATOM_NODE* atom, TAVRO_P2C_MATRIX* matrix) const;
    // Mode 2 or 57 on the periphery atom, else on the register, else 3.
    int get_p2c_optimization_mode(const CDB_ATOM_NODE* periphery, const CDB_ATOM_NODE* reg) const;
    bool core_ff_output_drives_periphery(const CDB_ATOM_NODE* reg) const;
    bool core_ff_input_driven_by_periphery(const CDB_ATOM_NODE* reg) const;
    static bool have_same_control_signals(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b);

    // ---- Group solve, register placement, publication and report ----------------------------
    // The group's solution: a first solve, then up to `effort_level` passes that retry the
    // leftovers alone (tough) and re-solve the rest with them; one chain per served destination.
    TAVRO_P2C_FOREST solve_group(bool p2c, const std::vector<int>& destinations, const TAVRO_P2C_MATRIX& matrix,
                                 int effort_level);
    // Place, lock and record the register of each chain; a chain whose location the register's
    // constraints refuse is erased (C2P: its register goes to `unplaced`). `routed` also writes
    // the register's port mapping. Both return the number placed.
    int place_c2p_core_registers(TAVRO_P2C_FOREST& forest, std::vector<CDB_ATOM_NODE*>& unplaced, bool routed);
    int place_p2c_core_registers(TAVRO_P2C_FOREST& forest, bool routed);
    // {wire LUT disabled, register location gid} of the register a LEIM feeds.
    std::pair<bool, unsigned> get_p2c_ff_location(int leim) const;
    // The block-connectivity port of a LEIM name, by family.
    std::string get_p2c_bcm_port_name(const std::string& leim) const;
    // Writes each chain into the chip routing through the modifier; then marks the leaves hard
    // (INI tavro_p2c_mark_routing_hard, default `hard`).
    void publish_routing(const TAVRO_P2C_FOREST& forest, CDB_RE_ROUTING_MODIFIER& modifier, bool hard = true);
    // One report row per placed transfer.
    void report_p2c_c2p_actions();

    // ---- Read access for the steps that follow and for checks -------------------------------
    bool is_verbose() const { return m_verbose; }
    bool publishes_routing() const { return m_publish_routing; }
    bool publishes_routing_for_wire_based() const { return m_publish_routing_for_wire_based; }
    bool disallows_partial_placement() const { return m_disallow_partial_placement; }
    bool performs_slack_estimation() const { return m_perform_slack_estimation; }
    bool uses_two_corners() const { return m_use_two_corners; }
    bool checks_core_ff_constrained_on_both_sides() const { return m_check_core_ff_constrained_on_both_sides; }
    const std::shared_ptr<const FDI_TIMING_MODEL>& default_timing_model() const { return m_default_timing_model; }
    float delay_scaling_factor() const { return m_delay_scaling_factor; }
    float hold_min_scaling_factor() const { return m_hold_min_scaling_factor; }
    float hold_max_scaling_factor() const { return m_hold_max_scaling_factor; }
    const std::unordered_map<int, GLOBAL_CLOCK_DELAY>& global_clock_min_delays() const { return m_global_clock_min_delays; }
    const std::unordered_map<int, GLOBAL_CLOCK_DELAY>& global_clock_max_delays() const { return m_global_clock_max_delays; }
    TAVRO_P2C_SLACK_MAP& p2c_max_delay_map() { return m_nodes_p2c_max_delay_map; }
    TAVRO_P2C_SLACK_MAP& p2c_min_delay_map() { return m_nodes_repuired_p2c_min_delay_map; }
    TAVRO_P2C_SLACK_MAP& c2p_max_delay_map() { return m_nodes_c2p_max_delay_map; }
    TAVRO_P2C_SLACK_MAP& c2p_min_delay_map() { return m_nodes_repuired_c2p_min_delay_map; }
    const TAVRO_P2C_WINDOW_MAP& p2c_slack_window_map() const { return m_p2c_slack_window_map; }
    const TAVRO_P2C_WINDOW_MAP& c2p_slack_window_map() const { return m_c2p_slack_window_map; }
    // Windows set before discovery (slack estimation fills them in a run).
    TAVRO_P2C_WINDOW_MAP& p2c_slack_window_map() { return m_p2c_slack_window_map; }
    const std::unordered_map<int, int>& stitched_port_map() const { return m_stitched_port_map; }
    const KTL_HASH_LITE<int, CDB_ATOM_NODE*>& port_to_core_ff() const { return m_port_to_core_ff; }
    // Transfers set without discovery (discovery fills the table in a run).
    KTL_HASH_LITE<int, CDB_ATOM_NODE*>& port_to_core_ff() { return m_port_to_core_ff; }
    KTL_HASH_LITE<std::string, unsigned>& p2c_status() { return m_p2c_status; }
    std::vector<TAVRO_P2C_TRANSFER>& p2c_transfers() { return m_p2c_transfers; }
    std::vector<TAVRO_P2C_TRANSFER>& c2p_transfers() { return m_c2p_transfers; }
    KTL_HASH_LITE<std::string, unsigned>& c2p_status() { return m_c2p_status; }
    FITCC_C2P_BLOCKED_LOCATIONS& blocked_locations() { return m_blocked_locations; }
    bool a2c_mapping_changed() const { return m_a2c_mapping_changed; }
    const KTL_HASH_LITE<std::string, unsigned>& p2c_status() const { return m_p2c_status; }
    const KTL_HASH_LITE<std::string, unsigned>& c2p_status() const { return m_c2p_status; }
    const std::vector<TAVRO_P2C_TRANSFER>& p2c_transfers() const { return m_p2c_transfers; }
    const std::vector<TAVRO_P2C_TRANSFER>& c2p_transfers() const { return m_c2p_transfers; }
    const FITCC_C2P_SWITCH_DELAY_CACHE& switch_delay_cache() const { return m_switch_delay_cache; }
    bool switch_delay_cache_built() const { return m_switch_delay_cache_built; }
    const std::unordered_map<int, int>& usable_wire_weights() const { return m_usable_wire_weights; }
    std::unordered_set<unsigned>& occupied_location_gids() { return m_occupied_location_gids; }
    const KTL_HASH_SET_LITE<int>& occupied_route_nodes() const { return m_occupied_route_nodes; }
    const FITCC_C2P_BLOCKED_LOCATIONS& blocked_locations() const { return m_blocked_locations; }

private:
    // One direction of the slack windows.
    struct WINDOW_DIRECTION;
    void compute_slack_windows(const WINDOW_DIRECTION& direction);
    void record_p2c_slack(TA_TYPE ta_type, const TAVRO_P2C_KEY& key, int slack, const CDB_ATOM_NODE* reg);
    void record_c2p_slack(TA_TYPE ta_type, const TAVRO_P2C_KEY& key, int slack, const CDB_ATOM_NODE* reg);
    class DISCOVERY;
    friend class DISCOVERY;

    // Where a chain puts its register: the location, the chain's LAB element and (P2C) the flag.
    struct P2C_SITE {
        unsigned location_gid;
        int lab_element;
        bool wire_lut_disabled;
    };
    bool place_register(CDB_ATOM_NODE* reg, const P2C_SITE& site, bool p2c, bool routed);
    // The loop of both register placements: a refused chain leaves the forest, its register added
    // to `unplaced` when given.
    int place_chain_registers(TAVRO_P2C_FOREST& forest, bool p2c, bool routed, std::vector<CDB_ATOM_NODE*>* unplaced);
    // The register of a chain and the site its routing ends at.
    std::pair<CDB_ATOM_NODE*, P2C_SITE> chain_register_site(const TAVRO_P2C_FOREST& forest, int32_t root, bool p2c);
    void write_bcm_mapping(CDB_ATOM_NODE* reg, const P2C_SITE& site, bool p2c);
    // The routing node that already stands for the element's port; -1.
    int32_t stitched_node(int element) const;
    // Inserts the dedicated path from the register's top-level port above `t`; returns the new
    // source end (`s` unchanged without a path).
    int32_t publish_port_path(CDB_RE_ROUTING_MODIFIER& modifier, const CDB_ATOM_NODE* reg, const CDB_ATOM_OTERM* source,
                              int destination, int32_t s, int32_t t);
    // The UIB/ESRAM solve of one clock domain: a first solve, and when it leaves a tough set, the
    // rest re-solved without it and the tough set solved alone; both answers together.
    TAVRO_P2C_FOREST solve_uib_esram_domain(const std::vector<int>& destinations);
    // Posts the unsupported-constraint error listing each failed register under its box.
    void report_uib_esram_failures(const std::vector<CDB_ATOM_NODE*>& failed) const;
    // Adds the atom to the solver's blacklist at its location when its constraint fixes one (an
    // exact location, or one box of one location).
    void blacklist_fixed_location(CDB_ATOM_NODE* atom);
    // One direction of the driver: its groups, then the finish message; false on a contradiction.
    struct DIRECTION;
    bool place_direction(const DIRECTION& direction, CDB_RE_ROUTING_MODIFIER& modifier);

    DYGR_PLACE_INFO* m_place_info = nullptr;
    DYGR_ROUTE_INFO* m_route_info = nullptr;
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    U2B2_PORT_MAP_DB* m_port_map_db = nullptr;
    DEV_DEVICE* m_device = nullptr;
    DBCM_DEVICE* m_dbcm_device = nullptr;
    CDB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
    const DYGR_ROUTE_GRAPH* m_route_graph = nullptr;
    bool m_verbose = false;
    bool m_publish_routing = false;
    bool m_publish_routing_for_wire_based = false;
    bool m_disallow_partial_placement = false;
    bool m_perform_slack_estimation = false;
    bool m_a2c_mapping_changed = false;
    bool m_use_two_corners = false;
    bool m_check_core_ff_constrained_on_both_sides = false;
    bool m_stitched_port_map_built = false;
    KTL_HASH_LITE<int, CDB_ATOM_NODE*> m_port_to_core_ff;
    FITCC_ENV* m_env = nullptr;
    PFLOW_ENV* m_pflow_env = nullptr;
    A2C_INTERFACE* m_a2c = nullptr;
    std::unordered_map<int, int> m_stitched_port_map;
    FITCC_TDC_UTILITY* m_tdc_utility = nullptr;
    std::shared_ptr<const FDI_TIMING_MODEL> m_default_timing_model;
    float m_delay_scaling_factor = 1.0f;
    float m_hold_min_scaling_factor = 1.0f;
    float m_hold_max_scaling_factor = 1.0f;
    std::unordered_map<int, GLOBAL_CLOCK_DELAY> m_global_clock_min_delays;
    std::unordered_map<int, GLOBAL_CLOCK_DELAY> m_global_clock_max_delays;
    TAVRO_P2C_SLACK_MAP m_nodes_repuired_p2c_min_delay_map;
    TAVRO_P2C_SLACK_MAP m_nodes_p2c_max_delay_map;
    TAVRO_P2C_SLACK_MAP m_nodes_repuired_c2p_min_delay_map;
    TAVRO_P2C_SLACK_MAP m_nodes_c2p_max_delay_map;
    TAVRO_P2C_WINDOW_MAP m_p2c_slack_window_map;
    TAVRO_P2C_WINDOW_MAP m_c2p_slack_window_map;
    int m_p2c_min_setup_slack = 2147483647;
    int m_c2p_min_setup_slack = 2147483647;
    int m_p2c_max_hold_requirement = 0;
    int m_c2p_max_hold_requirement = 0;
    KTL_HASH_LITE<std::string, unsigned> m_p2c_status;
    KTL_HASH_LITE<std::string, unsigned> m_c2p_status;
    std::vector<TAVRO_P2C_TRANSFER> m_p2c_transfers;
    std::vector<TAVRO_P2C_TRANSFER> m_c2p_transfers;
    FITCC_C2P_SWITCH_DELAY_CACHE m_switch_delay_cache;
    std::unordered_map<int, int> m_usable_wire_weights;
    bool m_switch_delay_cache_built = false;
    std::unordered_set<unsigned> m_occupied_location_gids;
    KTL_HASH_SET_LITE<int> m_occupied_route_nodes;
    FITCC_C2P_BLOCKED_LOCATIONS m_blocked_locations;
};
