#pragma once
// A logical MAC merge on a small generated device of base family 52: mergeable MACs on shared
// clocks, their location constraints and regions, and the operation's steps opened for tests.
#include "atm/atm_cga.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_mac.h"
#include "dsp/tavro_mac_merge.h"
#include "fitter/fitcc/fitter_fitcc_device.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class OPEN_MAC_MERGE_OP : public TAVRO_MAC_MERGE_OP {
public:
    using TAVRO_MAC_MERGE_OP::TAVRO_MAC_MERGE_OP;
    using TAVRO_MAC_MERGE_OP::check_floorplan;
    using TAVRO_MAC_MERGE_OP::dump_debug_info_to_file;
    using TAVRO_MAC_MERGE_OP::find_placement_for_given_mac;
    using TAVRO_MAC_MERGE_OP::gather_mac_info;
    using TAVRO_MAC_MERGE_OP::m_debug;
    using TAVRO_MAC_MERGE_OP::m_dsp_floorplan;
    using TAVRO_MAC_MERGE_OP::m_mac_infos;
    using TAVRO_MAC_MERGE_OP::m_num_chains;
    using TAVRO_MAC_MERGE_OP::m_num_cols;
    using TAVRO_MAC_MERGE_OP::m_num_dsp_locations;
    using TAVRO_MAC_MERGE_OP::m_num_rows;
    using TAVRO_MAC_MERGE_OP::print_constraints_on_atom_for_debug;
    using TAVRO_MAC_MERGE_OP::spread_macs;

    TAVRO_MAC_MERGE_MAC_INFO* info_of(const CDB_ATOM_NODE* atom) const {
        for (const auto& info : m_mac_infos)
            if (info->atom == atom) return info.get();
        return nullptr;
    }
    // The MACs in the slots of the location, null for an empty slot.
    std::vector<const CDB_ATOM_NODE*> slots_at(std::pair<int, int> location) {
        std::vector<const CDB_ATOM_NODE*> atoms;
        for (const TAVRO_MAC_MERGE_MAC_INFO* info : m_dsp_floorplan->at(location.first, location.second).slots)
            atoms.push_back(info ? info->atom : nullptr);
        return atoms;
    }
    // Places every gathered MAC first-fit; true when all found a location.
    bool place_gathered() {
        bool placed = true;
        for (const auto& info : m_mac_infos) placed = find_placement_for_given_mac(info.get(), true) && placed;
        return placed;
    }
    bool place_all() {
        gather_mac_info();
        return place_gathered();
    }
};

class TAVRO_MAC_MERGE_FIXTURE : public testing::Test {
protected:
    TAVRO_MAC_MERGE_FIXTURE() : facade(DEV_FAMILY_PELKOR) {
        // What earlier tests of the process posted, printed and recorded is not this test's.
        msg_get_default_report()->clear();
        msg_clear_debug_lines();
        journal_clear();
        make_small_device_current(DEV_FAMILY_PELKOR, 10, 10);
        env = std::make_unique<FITCC_ENV>(&facade, 0, fsac_device_factory_fn);
        clock = atom(CDB_ATOM_TYPE_LCELL_COMB, "clk");
        for (int x = 0; x < env->get_device()->get_nx(); ++x)
            for (int y = 0; y < env->get_device()->get_ny(); ++y)
                if (env->get_device()->get_physical_location_type(x, y, 0) == DEV_ELEMENT_DSP) dsp_locations.emplace_back(x, y);
    }
    ~TAVRO_MAC_MERGE_FIXTURE() override {
        env.reset();
        tavro_close_run_and_reset_state();
    }

    CDB_ATOM_NODE* atom(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* node = CDB_ATOM_FACTORY::create_node(type, true);
        node->set_instance_name(name);
        facade.netlist.add_node(node);
        return node;
    }
    // An 18x18 MAC clocked by the source; MACs on one clock may merge.
    CDB_ATOM_NODE* mac(const std::string& name, CDB_ATOM_NODE* clock_source = nullptr) {
        CDB_ATOM_NODE* node = atom(CDB_ATOM_TYPE_MAC, name);
        CDB_ATOM_ITERM* clk = node->get_input_term_by_type(DB_PORT_CLK, 0);
        facade.netlist.connect(clk ? clk : node->add_iterm(DB_PORT_CLK, 0), (clock_source ? clock_source : clock)->get_single_oterm());
        mac_util.set_basic_mode(node, CDB_MAC_MODE_M18X18_FULL);
        for (DB_INPUT_PORT_TYPE port : {DB_PORT_MAC_AX, DB_PORT_MAC_AY}) {
            mac_util.set_input_port_width(node, port, 18);
            mac_util.set_input_port_clock(node, port, 1);
        }
        mac_util.set_output_port_clock(node, DB_OPORT_MAC_RESULTA, 1);
        cga_current_interface()->set_bool_data(node, 489, false);
        return node;
    }
    // A MAC that cannot merge (another basic mode).
    CDB_ATOM_NODE* lone_mac(const std::string& name) {
        CDB_ATOM_NODE* node = mac(name);
        mac_util.set_basic_mode(node, CDB_MAC_MODE_M27X27);
        return node;
    }
    // Output 0 of `from` drives input 0 of `to` on the two ports.
    void chain(CDB_ATOM_NODE* from, DB_OUTPUT_PORT_TYPE out_port, CDB_ATOM_NODE* to, DB_INPUT_PORT_TYPE in_port) {
        CDB_ATOM_OTERM* oterm = from->get_output_term_by_type(out_port, 0);
        CDB_ATOM_ITERM* iterm = to->get_input_term_by_type(in_port, 0);
        facade.netlist.connect(iterm ? iterm : to->add_iterm(in_port, 0), oterm ? oterm : from->add_oterm(out_port, 0));
    }
    // Locks the MAC to the box (a single location when the corners are equal).
    void lock(const CDB_ATOM_NODE* node, int xmin, int ymin, int xmax, int ymax) {
        const FMAIN_LOCKED_CONSTRAINT locked = xmin == xmax && ymin == ymax ? FMAIN_LOCKED_CONSTRAINT::at(xmin, ymin, 0)
                                                                            : FMAIN_LOCKED_CONSTRAINT(xmin, ymin, xmax, ymax);
        FMAIN_LOCATION_CONSTRAINT constraint(locked, FMAIN_CONSTRAINT_SOURCE(TAVRO_MAC_LOCKED_SOURCE));
        constraint.add_locked_constraint(FMAIN_CONSTRAINT_SOURCE(TAVRO_MAC_LOCATION_SOURCE), locked);
        env->get_design()->add_atom_location_constraint(node->get_id(), constraint, FMAIN_CONSTRAINT_SOURCE(TAVRO_MAC_LOCKED_SOURCE));
    }
    void confine(const CDB_ATOM_NODE* node, int region_id) {
        env->get_design()->add_atom_location_constraint(node->get_id(), FMAIN_LOCATION_CONSTRAINT::in_zorvel_region(region_id, FMAIN_CONSTRAINT_SOURCE_USER),
                                                        FMAIN_CONSTRAINT_SOURCE_USER);
    }
    std::unique_ptr<OPEN_MAC_MERGE_OP> merge_op(bool estimate_only = false) { return std::make_unique<OPEN_MAC_MERGE_OP>(env.get(), estimate_only); }
    int macs_in_netlist() {
        int count = 0;
        for (const CDB_ATOM_NODE* node : facade.netlist.nodes(CDB_TRAVERSE_HIERARCHY)) count += node->is_mac();
        return count;
    }

    TEST_CMP_FACADE facade;
    std::unique_ptr<FITCC_ENV> env;
    CDB_ATOM_NODE* clock = nullptr;
    CUT_MAC_UNIFIED_UTIL mac_util{nullptr};
    std::vector<std::pair<int, int>> dsp_locations;  // scan order: column, then row
};
