#pragma once
// The FIT partitioner: places the nodes of a gathered state over the device's sectors by min-cut
// partitioning, with optional cut lines, and writes the positions into the state's placement.
//
// Construction reads the tavro_part_* options and sets up what every run shares (port classes,
// seed, cost functions, timing engine, inverse placement map, chain ports). A run builds the
// problem grid and its capacities, the part nodes (groups of FIT nodes that move together) and
// their demand per resource dimension, solves, and frees what it built.
#include "fitter/fit/fit_ids.h"
#include "fitter/fit/fit_timing.h"
#include "fitter/fmain/fitter_fmain_interfaces.h"
#include "expert/tavro_ini_scope_guard.h"
#include "fitter/part/fitter_part.h"
#include "legality/legality_lab.h"
#include "partitioner/tavro_part_netlist_queries.h"
#include "partitioner/tavro_part_options.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace FIT {
struct STATE;
class TIMING_ENGINE_BASE;
}  // namespace FIT
class CDB_ATOM_NETLIST;
class FITCC_ENV;
class FIT_API;
class FTI_NETLIST_LIFETIME_HANDLE;
class TAVRO_PART_NODE_NAMES;

class TAVRO_PART {
public:
    using CUT_LIST = std::vector<std::pair<PARTITIONER::PROBLEM::CUT, PARTITIONER::PROBLEM::CUT_DETAILS>>;

    // Edge classes; the index selects the weight in m_net_weights.
    enum EDGE_TYPE : int {
        EDGE_DEFAULT, EDGE_DEDICATED, EDGE_LAB_CLK, EDGE_LAB_CLR, EDGE_LAB_DATA, EDGE_LAB_EN,
        EDGE_TIMING, EDGE_REGION, EDGE_CLK_LOGIC, EDGE_RAM_LOGIC, EDGE_MACRO, EDGE_UNSET
    };
    static constexpr int NUM_EDGE_TYPES = EDGE_UNSET;

    enum PART_NODE_KIND : int {
        PART_NODE_NORMAL, PART_NODE_GLOBAL_NET, PART_NODE_FULL_LAB, PART_NODE_MACRO, PART_NODE_ALE_MACRO
    };

    enum DETAIL_KIND : int { DETAIL_FIT_TYPE, DETAIL_CLK_TYPE, DETAIL_LAB_TYPE, DETAIL_ALE_TYPE };

    // The key of one resource dimension: a FIT node type, within a region constraint or not, or one
    // of the virtual clock, LAB and ALE kinds (type 0xffff).
    struct NODE_TYPE_DETAILS {
        uint16_t type = 0xffff;
        int32_t constraint = -1;
        int32_t kind = DETAIL_FIT_TYPE;
        bool operator==(const NODE_TYPE_DETAILS&) const = default;
        // "FIT Type (%3d): %12s, FIT Constraint (%2d): %30s", or the virtual kind right-aligned in
        // 81 columns; another kind is an internal error.
        std::string describe(const FIT::STATE& state) const;
    };
    // Kind ascending, then type and constraint descending.
    struct SORT_NODE_TYPE_DETAILS {
        bool operator()(const NODE_TYPE_DETAILS& a, const NODE_TYPE_DETAILS& b) const;
    };
    using NODE_TYPE_MAP = std::map<NODE_TYPE_DETAILS, int32_t, SORT_NODE_TYPE_DETAILS>;

    // One vertex of the partitioner netlist: FIT nodes that move together.
    struct PART_NODE {
        std::vector<double> util;     // target utilisation per dimension
        std::vector<int64_t> bloat;   // extra demand per dimension; empty: none
        std::vector<uint32_t> nodes;  // FIT node ids, in the order gathered
        int id = 0;                   // index in m_nodes and of the partitioner's node
        int num_ales = 0;
        int kind = PART_NODE_NORMAL;
    };

    // One multi-pin edge between part nodes: FIT node ids; driver -1: none (for EDGE_CLK_LOGIC the
    // driver is the index of the global-net part node).
    struct PART_EDGE {
        std::vector<uint32_t> sinks;
        int64_t weight = 0;
        int driver = -1;
        int type = EDGE_UNSET;
        int num_pins() const { return int(sinks.size()) + (driver != -1 ? 1 : 0); }
    };

    // The timing result of one edge build and, for the slack-based criticality, the worst slack,
    // the slack at the percentile (both in whole picoseconds) and the scale between them.
    struct TIMING_BOOKKEEPING {
        FIT::TIMING timing;
        double crit_scale = 1.0;
        int target_slack = 0;
        int worst_slack = (1 << 30) - 1;
    };

    // The callback of a solve: region legality, wire cost, trace and timing refresh.
    class SOLVE_CALLBACK;

    // The statistics of one part, summed over parts.
    struct FIT_PRINT_STATS {
        int32_t ext_input_all = 0;
        int32_t ext_input_clk = 0;
        int32_t ext_input_clr = 0;
        int32_t ext_input_en = 0;
        int32_t ext_input_data = 0;
        int32_t ext_output = 0;
        int32_t num_parts = 0;
        int32_t num_ff = 0;
        int32_t num_lut = 0;
        int32_t num_ram = 0;
        int32_t num_dsp = 0;
        int32_t num_other = 0;
        int32_t cluster_estimate = 0;
        FIT_PRINT_STATS& operator+=(const FIT_PRINT_STATS& other);
    };

    explicit TAVRO_PART(FIT::STATE& state);
    ~TAVRO_PART();
    TAVRO_PART(const TAVRO_PART&) = delete;
    TAVRO_PART& operator=(const TAVRO_PART&) = delete;

    // One partitioning; true on success. No cuts: the partitioner chooses them all. A failed run
    // returns false (the trace flushed); only "tavro_part_exit_at_end" ends the process (exit 1).
    bool go(const CUT_LIST& cuts);
    // The result hierarchy of the last go (an empty one when nothing was solved); null before.
    PARTITIONER::SOLVE::HIERARCHY* get_hierarchy() const { return m_hierarchy.get(); }

    // The type unchanged.
    static FIT::TYPE_ID remap_type(FIT::TYPE_ID type) { return type; }
    // The key of an edge class in its weight option name ("def", ...); another index is an
    // internal error.
    static const char* edge_class_option_key(int index);
    // The display name of an edge type ("Default", ...); another value is an internal error.
    static std::string edge_type_name(int type);

protected:
    void setup();
    // The FIT state summary: node and net counts, device size; per cell and port tables at debug 6.
    void print_fit() const;
    // Frees the part nodes and edges of a run and gives back what the run set in the INI store.
    void cleanup();
    void cleanup_nodes();
    void cleanup_edges();
    // True when, in every summed dimension, the parts can take what the nodes occupy.
    bool can_fit_capacity(const PARTITIONER::NETLIST& netlist, const PARTITIONER::PROBLEM& problem) const;
    // The cell x + y * nx, which must lie in m_fitdev_to_part_map.
    int get_fitdev_idx(int x, int y) const;

    // The problem grid, its cut lines and capacities; null when the device cannot be divided.
    std::unique_ptr<PARTITIONER::PROBLEM> build_problem_initial(const CUT_LIST& cuts);
    void compute_capacities(const PARTITIONER::PROBLEM& problem, NODE_TYPE_MAP& capacities) const;
    // The cut lines of the cuts file into the problem's cut table.
    void load_cuts_file(PARTITIONER::PROBLEM& problem) const;
    // Seeds the float placement of every node without a location: its lock, else its grid
    // location on the device, else its atom's early placement on the device.
    void copy_fit_placement();
    // Moves every unlocked node of an assigned part node to its part's centre (locks stay or are
    // placed) and rebuilds the xy map; false, with nothing written, when switched off.
    bool update_placement(const PARTITIONER::NETLIST& netlist, const PARTITIONER::PROBLEM& problem);
    // The solve's timing refresh: positions written back, edges rebuilt from new timing and given
    // to the netlist. True without work when timing or the write-back is off.
    bool update_timing(PARTITIONER::NETLIST& netlist, const PARTITIONER::PROBLEM& problem);

    // The solver's hierarchy with FIT node ids and device boxes; null when it has no bucket.
    std::unique_ptr<PARTITIONER::SOLVE::HIERARCHY> convert_hierarchy(const PARTITIONER::NETLIST& netlist,
                                                                     const PARTITIONER::PROBLEM& problem,
                                                                     const PARTITIONER::SOLVE::HIERARCHY* solved) const;
    // One bucket with every FIT node that passes the node filter.
    std::unique_ptr<PARTITIONER::SOLVE::HIERARCHY> create_empty_hierarchy() const;
    // LABs the LUTs and registers of the nodes take, packed greedily.
    int estimate_num_clusters(const std::vector<uint32_t>& nodes) const;
    int estimate_num_clusters(const PARTITIONER::SOLVE::HIERARCHY::BUCKET& bucket) const;
    // True for a node the hierarchies hold: any node, or with "tavro_part_use_nzero_occ" only the
    // non-zero-occupancy types.
    bool passes_node_filter(uint32_t node) const;

    // Reports a netlist that fails its own check and goes on; two node-type classes on one
    // dimension stop the run.
    void sanity(const PARTITIONER::NETLIST& netlist, const PARTITIONER::PROBLEM& problem) const;
    // Leaf bucket summary of the result hierarchy; per leaf fill at debug 2.
    void print_hierarchy() const;
    // The place rate and the per-part statistics of the run.
    void print_stats(const PARTITIONER::PROBLEM& problem) const;
    // Adds one part's statistics; false, nothing added, for no nodes.
    bool print_stats(const std::vector<uint32_t>& nodes, FIT_PRINT_STATS& stats) const;

    // The trace packets of a run (only while the FIT trace is enabled).
    void write_trace_start() const;
    void write_trace_device() const;
    void write_trace_netlist() const;
    void write_trace_constraints() const;
    void write_trace_placement(std::string label) const;
    void write_trace_partition(const SOLVE_CALLBACK* callback,
                               const std::vector<PARTITIONER::SOLVE::HIERARCHY::BUCKET>& buckets) const;
    // The dense trace type index: the fixed names first, then types by first use in the node list.
    void write_trace_compute_type_map(std::map<FIT::TYPE_ID, int>& node_types_map,
                                      std::map<int, FIT::TYPE_ID>& node_types_rev_map) const;

    // The part nodes; the count of unfixed single-node part nodes.
    int build_netlist_nodes(const PARTITIONER::PROBLEM& problem);
    // A part node of the gathered nodes (null for none), which are then emptied.
    PART_NODE* build_netlist_nodes_push(std::vector<uint32_t>& gathered, int kind);
    bool is_fixed(uint32_t node, int& x, int& y) const;
    bool is_dsp_head(uint32_t node) const;
    bool is_adder(uint32_t node) const;
    bool is_carry_head(uint32_t node) const;

    // Numbers the resource dimensions of the part nodes afresh.
    void rebuild_node_type_map();
    void compute_demand(PARTITIONER::NBUILDER::VNODE* vnode, std::vector<int64_t>& demand, PART_NODE& part_node);
    void compute_demand_bloat(PART_NODE& part_node, const std::vector<int64_t>& demand) const;
    int count_num_inputs(uint32_t node) const;

    // The full hierarchical name of a FIT node; its id when it has no hierarchy entry.
    std::string node_text(FIT::NODE_ID node) const;

    // Runs the timing engine into the bookkeeping; false when timing is off or no slack is usable.
    bool compute_timing(TIMING_BOOKKEEPING& bookkeeping);
    // The criticality of one connection, blended with the history of its two nodes; a critical
    // connection gets an EDGE_TIMING edge. Updates the history.
    void build_netlist_edges_timing(const TIMING_BOOKKEEPING& bookkeeping, uint32_t driver, uint32_t sink,
                                    const FIT::OTERM& driver_term, const FIT::ITERM& sink_term);
    // A new history entry; an existing one is an internal error.
    void timing_crit_history_add(uint32_t driver, uint32_t sink, double criticality);
    // The stored criticality of the two nodes, or null.
    double* timing_crit_history_find(uint32_t driver, uint32_t sink);

    // The edges between the part nodes, afresh: nets, dedicated links, LAB control and data nets,
    // critical connections, then logical-RAM, region and macro ties; statistics at debug 1.
    void build_netlist_edges();
    void build_netlist_edges_ram_logical();
    void build_netlist_edges_region();
    void build_netlist_edges_macros();
    // Checks that every edge has two pins and prints the type counts and the pin histogram; at
    // debug 5 also the output terminals that are not the driver of a kept default edge.
    void print_netlist_edges_stats(const std::set<std::pair<uint32_t, uint16_t>>& default_drivers) const;

    // The partitioner's builder of the part nodes and edges, owned by the caller. With rebuild the
    // dimensions are numbered afresh and every node gets its demand; without, only connections.
    PARTITIONER::NBUILDER* build_netlist_helper(bool rebuild);
    // Capacities per part and dimension, area handling, utilisation and bloat per node, and the
    // parts of the nodes locked to a location. Always true.
    bool build_constraints(PARTITIONER::NETLIST& netlist, PARTITIONER::PROBLEM& problem) const;

public:
    // A diagnostic that nothing in the module calls: prints the nodes that no forward walk from a
    // node without ordinary inputs reaches, then ends the process with exit code 1.
    [[noreturn]] void build_netlist_edges_forests();

protected:
    // Stamps every node reached from the start over ordinary connections (forward: to non-global
    // sinks with a part node; backward: to drivers of the inputs the forest table lets through)
    // whose stamp is lower.
    void dfs(uint32_t start, std::vector<int>& visit, int stamp, bool forward,
             const TAVRO_PART_FOREST_TABLE& forest) const;

private:
    void build_macro_part_nodes();
    void build_dsp_chain_part_nodes();
    void build_global_net_part_nodes();
    // True for a node with a part node, or one outside the node map.
    bool has_part_node(uint32_t node) const;
    // An ALE count above the ALEs of a LAB stops the run.
    void check_ale_limit(int ales) const;

protected:

    std::vector<std::unique_ptr<PART_EDGE>> m_edges;
    std::vector<int32_t> m_fitdev_to_part_map;
    NODE_TYPE_MAP m_part_capacity;
    NODE_TYPE_MAP m_cell_capacity;
    std::vector<std::unique_ptr<PART_NODE>> m_nodes;
    std::vector<int32_t> m_node_map;
    NODE_TYPE_MAP m_node_type_map;
    std::set<uint16_t> m_nzero_types;
    std::vector<std::array<int32_t, 4>> m_part_rects;  // x min, x max, y min, y max; -1 without cells
    int32_t m_seed = 0;
    std::vector<std::pair<uint16_t, uint16_t>> m_dsp_chain_ports;  // (chain-in, chain-out)
    std::set<uint16_t> m_lab_clock_ports;
    std::set<uint16_t> m_lab_clear_ports;
    std::set<uint16_t> m_lab_data_ports;
    std::set<uint16_t> m_lab_enable_ports;
    FMAIN_WIRE_COST_FUNCTION m_user_x_cost = nullptr;
    FMAIN_WIRE_COST_FUNCTION m_user_y_cost = nullptr;
    std::vector<std::map<uint32_t, double>> m_timing_crit_history;
    std::vector<int64_t> m_net_weights;
    TAVRO_PART_OPTIONS m_opts;
    std::unique_ptr<PARTITIONER::SOLVE::HIERARCHY> m_hierarchy;
    FMAIN_VPR_FACADE* m_vpr_facade = nullptr;
    FIT_API* m_fitapi = nullptr;
    FIT::STATE& m_state;
    std::unique_ptr<FIT::TIMING_ENGINE_BASE> m_timing_engine;
    LBLK_OPTS m_lblk_opts;
    std::unique_ptr<FTI_NETLIST_LIFETIME_HANDLE> m_fti_hold;
    FITCC_ENV* m_env = nullptr;
    CDB_ATOM_NETLIST* m_atoms = nullptr;
    // What a run sets in the INI store, given back by cleanup.
    std::optional<TAVRO_INI_SCOPE_GUARD> m_drop_cut_prio;
    mutable std::unique_ptr<TAVRO_PART_NODE_NAMES> m_node_names;  // built on first use
};
