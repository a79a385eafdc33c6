#pragma once
// Hand-built timing graphs for the slack allocator: arc nodes stand for the single input terminal
// of an atom of their own, keepers are register nodes, other nodes are bare. The allocator's arc
// table, reroute forest and edge slacks are filled by the test.
#include "ccl/ccl_cfg_ini.h"
#include "ddb/ddb_dmgr.h"
#include "frame/tavro_module_load.h"
#include "hold_repair/tavro_spar_slack_alloc.h"
#include "project/project_netlist_builder.h"
#include "test_support.h"
#include "tsm/tsm_tdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

class SLACK_ALLOC_FIXTURE : public ::testing::Test {
protected:
    static constexpr std::pair<int, int> PLAIN_SLACKS{500, 700};  // (hold, setup) of a plain edge

    void SetUp() override {
        m_first_folder = std::filesystem::current_path();
        std::filesystem::current_path(test_temp_folder());
        use_part("KO804-6");
    }
    // The current device, whose base family decides the delay-chasm filter.
    static void use_part(const char* part) {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name(part), 6, 5));
    }
    // Cases may share a process: the switches go back to their defaults.
    void TearDown() override {
        cfg_set_off("debug_msg");
        set_switches({{"tavro_spar_debug_slalloc", false},
                      {"tavro_spar_slalloc_dump_connected_component", false},
                      {"tavro_spar_ie_on_slack_discontinuity", true}});
        std::filesystem::current_path(m_first_folder);
        DMGR_UTILITY::set_current_device(nullptr);
    }

    // Sets INI switches and reloads the module so that the allocator reads them.
    static void set_switches(const std::vector<std::pair<const char*, bool>>& switches) {
        for (const auto& [name, on] : switches) on ? cfg_set_on(name) : cfg_set_off(name);
        tavro_unload_module();
        tavro_load_module();
    }
    static void debug_on(bool ie_on_discontinuity = true) {
        cfg_set_on("debug_msg");
        set_switches(
            {{"tavro_spar_debug_slalloc", true}, {"tavro_spar_ie_on_slack_discontinuity", ie_on_discontinuity}});
        msg_clear_debug_lines();
    }

    // A timing node standing for a fresh input terminal.
    int arc_node(const std::string& name) {
        CDB_ATOM_OTERM* none = nullptr;
        CDB_ATOM_ITERM* iterm = b.lut(name, std::span<CDB_ATOM_OTERM* const>(&none, 1), 0x2)
                                    ->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]);
        const int node = tdb.add_node(TDB_NODE_ATOM_ITERM, TDB_STA_INPUT, iterm, nullptr);
        iterm_of[node] = iterm;
        return node;
    }
    int plain_node() { return tdb.add_node(0, TDB_STA_OUTPUT, nullptr, nullptr); }
    int keeper_node() { return tdb.add_node(TDB_NODE_REGISTER, TDB_STA_OUTPUT, nullptr, nullptr); }
    int edge(int src, int dst, uint32_t flags = TDB_EDGE_KIND_DATA) {
        auto found = iterm_of.find(dst);
        return tdb.add_edge(flags, src, dst, found == iterm_of.end() ? nullptr : found->second);
    }

    // A chosen arc with its slacks (by default those of a plain edge, so that no slack
    // discontinuity arises); selected 2 marks it examined and not chosen.
    ARC_INFO& choose(int node, int hold = PLAIN_SLACKS.first, int setup = PLAIN_SLACKS.second,
                     uint8_t selected = ARC_INFO::SELECTED) {
        ARC_INFO& arc = arcs[iterm_of.at(node)];
        arc.hold_slack = hold;
        arc.setup_slack = setup;
        arc.min_delay = 1000;
        arc.max_delay = 1000;
        arc.selected = selected;
        return arc;
    }
    // Forest nodes: a root, or a child of a forest node; the record learns its index. A tree of
    // one is its own same-TLP ring.
    int forest_node(int timing_node, int parent = -1) {
        CDB_ATOM_ITERM* iterm = iterm_of.at(timing_node);
        const int index = parent == -1 ? forest.allocate_node(iterm) : forest.append_child(parent, iterm);
        ARC_INFO& arc = arcs[iterm];
        arc.node_id = index;
        if (parent == -1) arc.next_same_tlp_node = index;
        return index;
    }
    // Links forest nodes into one same-TLP ring, in the order given.
    void ring(const std::vector<int>& indices) {
        for (size_t i = 0; i < indices.size(); ++i)
            arcs[forest.nodes[indices[i]].value].next_same_tlp_node = indices[(i + 1) % indices.size()];
    }

    TAVRO_SPAR_SLACK_ALLOC allocator(TAVRO_IR_UTILS* utils = nullptr) {
        tdb.finish_structure();
        return TAVRO_SPAR_SLACK_ALLOC(
            &tdb, place_info, &arcs, &forest,
            [this](TDB_EDGE* e) {
                auto found = edge_slacks.find(e->get_id());
                return found == edge_slacks.end() ? PLAIN_SLACKS : found->second;
            },
            [](CDB_ATOM_ITERM*, int) -> const ARC_INFO* { return nullptr; }, 0.5f, utils);
    }

    ARC_INFO& arc(int node) { return arcs[iterm_of.at(node)]; }
    CDB_ATOM_ITERM* iterm(int node) const { return iterm_of.at(node); }

    CDB_ATOM_NETLIST netlist{"top"};
    PROJECT_NETLIST_BUILDER b{&netlist};
    TDB_NETLIST tdb{&netlist};
    TAVRO_SPAR_SLACK_ALLOC::ARC_TABLE arcs;
    DYGR_PLACE_INFO* place_info = nullptr;
    TAVRO_SPAR_SLACK_ALLOC::REROUTE_FOREST forest;
    std::map<int, std::pair<int, int>> edge_slacks;  // timing edge id -> (hold, setup)
    std::map<int, CDB_ATOM_ITERM*> iterm_of;         // timing node id -> iterm

private:
    std::filesystem::path m_first_folder;
};
