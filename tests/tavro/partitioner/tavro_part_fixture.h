#pragma once
// A hand-made FIT state for the partitioner: the node types and ports it names, a device of
// cells whose resources a test sets, nodes and connections added one by one, and a probe that
// opens the partitioner's protected steps and members to the tests.
#include "fitter/fit/fit_state.h"
#include "partitioner/tavro_part.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// Node type ids of the fixture's symbol table.
enum PART_FIXTURE_TYPE : uint16_t { LCELL, LOGIC_MODULE, FF_LAB, FF_ZIPI, LUTRAM, RAM, MAC, FP_MAC, TYPE_COUNT };
// Port type ids; input and output ports share the numbering of their own tables.
enum PART_FIXTURE_IPORT : uint16_t { DATAA, DATAB, DATAC, DATAD, DATAE, DATAF, CLK, ENA, ACLR, CIN, CHAIN_IN, IPORT_COUNT };
enum PART_FIXTURE_OPORT : uint16_t { COMBOUT, COUT, Q, CHAINOUT, OPORT_COUNT };

struct PART_STATE {
    PART_STATE(int nx, int ny);
    FIT::STATE state;
    // Every cell gets these resources (one site per listed type).
    void fill_cells(std::initializer_list<PART_FIXTURE_TYPE> types);
    // The cell (x, y) gets these resources.
    void set_cell(int x, int y, std::initializer_list<PART_FIXTURE_TYPE> types);
    uint32_t add_node(PART_FIXTURE_TYPE type, const std::string& name = {});
    // A connection from the driver's output port to the sink's input port; call finish() after
    // the last one.
    void connect(uint32_t driver, PART_FIXTURE_OPORT out, uint32_t sink, PART_FIXTURE_IPORT in);
    // Builds the fanout lists from the connections.
    void finish();
    // A region constraint (true) or an exact point lock (false) on the nodes.
    int32_t constrain(std::initializer_list<uint32_t> nodes, bool region, short x = 0, short y = 0, short z = -1);

private:
    struct CONNECTION {
        uint32_t driver;
        PART_FIXTURE_OPORT out;
        uint32_t sink;
        PART_FIXTURE_IPORT in;
    };
    std::vector<CONNECTION> m_connections;
};

// The partitioner with its protected steps and members open.
struct PART_PROBE : TAVRO_PART {
    using TAVRO_PART::TAVRO_PART;
    using TAVRO_PART::build_constraints;
    using TAVRO_PART::build_netlist_edges;
    using TAVRO_PART::build_netlist_edges_timing;
    using TAVRO_PART::build_netlist_helper;
    using TAVRO_PART::build_netlist_nodes;
    using TAVRO_PART::build_netlist_nodes_push;
    using TAVRO_PART::build_problem_initial;
    using TAVRO_PART::can_fit_capacity;
    using TAVRO_PART::cleanup;
    using TAVRO_PART::compute_demand;
    using TAVRO_PART::compute_demand_bloat;
    using TAVRO_PART::compute_timing;
    using TAVRO_PART::convert_hierarchy;
    using TAVRO_PART::create_empty_hierarchy;
    using TAVRO_PART::estimate_num_clusters;
    using TAVRO_PART::print_hierarchy;
    using TAVRO_PART::print_stats;
    using TAVRO_PART::sanity;
    using TAVRO_PART::update_timing;
    using TAVRO_PART::write_trace_compute_type_map;
    using TAVRO_PART::write_trace_constraints;
    using TAVRO_PART::write_trace_device;
    using TAVRO_PART::write_trace_netlist;
    using TAVRO_PART::write_trace_partition;
    using TAVRO_PART::write_trace_placement;
    using TAVRO_PART::write_trace_start;
    using TAVRO_PART::copy_fit_placement;
    using TAVRO_PART::count_num_inputs;
    using TAVRO_PART::get_fitdev_idx;
    using TAVRO_PART::is_adder;
    using TAVRO_PART::is_carry_head;
    using TAVRO_PART::is_dsp_head;
    using TAVRO_PART::is_fixed;
    using TAVRO_PART::load_cuts_file;
    using TAVRO_PART::m_atoms;
    using TAVRO_PART::m_cell_capacity;
    using TAVRO_PART::m_dsp_chain_ports;
    using TAVRO_PART::m_edges;
    using TAVRO_PART::m_fitdev_to_part_map;
    using TAVRO_PART::m_fti_hold;
    using TAVRO_PART::m_lab_clear_ports;
    using TAVRO_PART::m_lab_clock_ports;
    using TAVRO_PART::m_lab_data_ports;
    using TAVRO_PART::m_lab_enable_ports;
    using TAVRO_PART::m_lblk_opts;
    using TAVRO_PART::m_net_weights;
    using TAVRO_PART::m_node_map;
    using TAVRO_PART::m_node_type_map;
    using TAVRO_PART::m_nodes;
    using TAVRO_PART::m_nzero_types;
    using TAVRO_PART::m_opts;
    using TAVRO_PART::m_part_capacity;
    using TAVRO_PART::m_part_rects;
    using TAVRO_PART::m_seed;
    using TAVRO_PART::m_timing_crit_history;
    using TAVRO_PART::m_timing_engine;
    using TAVRO_PART::node_text;
    using TAVRO_PART::print_netlist_edges_stats;
    using TAVRO_PART::rebuild_node_type_map;
    using TAVRO_PART::timing_crit_history_add;
    using TAVRO_PART::timing_crit_history_find;
    using TAVRO_PART::update_placement;
    using TAVRO_PART::TIMING_BOOKKEEPING;
};

// A timing engine that answers every run with the same result.
struct FIXED_TIMING_ENGINE : FIT::TIMING_ENGINE_BASE {
    FIT::TIMING timing;
    FIT::TIMING run(const FIT::TIMING_OPTIONS&) override { return timing; }
};

// Every test starts with an empty INI store and debug output on, and leaves the store empty.
class PART_TEST : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
