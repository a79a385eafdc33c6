#pragma once
// A fitter run ready for the place stage: a compiler facade of the chosen family whose netlist
// holds LUTs feeding registers, a small generated device made current with its chip bundle, and
// the call journal cleared after the run opened; closed with every process-wide state reset (tavro_run_reset.h).
#include "db/db_cdb_atom_factory.h"
#include "db/db_u2b2_cdb.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

inline void add_lut_register_pairs(CDB_ATOM_NETLIST& netlist, int pairs) {
    for (int i = 0; i < pairs; ++i) {
        CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
        lut->set_instance_name("lut" + std::to_string(i));
        reg->set_instance_name("reg" + std::to_string(i));
        netlist.add_node(lut);
        netlist.add_node(reg);
        netlist.connect(reg->get_input_term_by_type(DB_PORT_D), lut->get_output_term_by_type(DB_OPORT_COMBOUT));
    }
}

class TAVRO_PLACE_FIXTURE : public testing::Test {
protected:
    TEST_CMP_FACADE facade;
    U2B2_PORT_MAP_DB port_maps;
    bool design_added = false;

    // Opens the run on the family with a device of width x height tiles (none: 0). The design is
    // added at the first start; a test may close the run (TearDown) and start again.
    void start(DEV_FAMILY_ENUM family, int width = 8, int height = 8) {
        facade.set_device_family(family);
        if (!design_added) add_lut_register_pairs(facade.netlist, 3);
        design_added = true;
        if (width > 0) {
            make_small_device_current(family, width, height);
            load_chip_bundle(&facade.netlist, &port_maps);
        }
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    TAVRO_EXPERT* expert() const { return TAVRO_EXPERT::get(); }

    // The journal's operations that are among the given ones, in call order.
    static std::vector<std::string> calls_among(const std::vector<std::string>& wanted) {
        std::vector<std::string> found;
        for (const std::string& operation : journal_operations())
            if (std::find(wanted.begin(), wanted.end(), operation) != wanted.end()) found.push_back(operation);
        return found;
    }
    static int calls_of(const std::string& operation) {
        const std::vector<std::string> all = journal_operations();
        return int(std::count(all.begin(), all.end(), operation));
    }
    static bool was_posted(const std::string& id_name) {
        for (const MSG_RECORD& record : msg_get_default_report()->records())
            if (record.id_name == id_name) return true;
        return false;
    }
    // Closes the run and opens it again with the change-compile settings.
    void restart_as_change_compile(bool skip_vpr) {
        FITCC_ENV* env = expert()->get_env();
        env->get_eco()->set_eco_compile(true);
        env->get_eco()->set_eco_skip_vpr(skip_vpr);
        TAVRO_EXPERT::destroy();
        TAVRO_EXPERT::create(&facade, env);
        journal_clear();
    }
    bool every_core_atom_placed() const {
        for (const CDB_ATOM_NODE* atom : facade.netlist.cnodes(CDB_TRAVERSE_HIERARCHY))
            if ((atom->is_lcell() || atom->is_ff()) && atom->get_location_index() == -1) return false;
        return true;
    }
};
