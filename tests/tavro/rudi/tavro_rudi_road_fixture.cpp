/*
 * Prepares a complete design on which blackboxing can be started, and turns its outcome into text
 * and id lists that tests can compare. SetUp() clears the shared report and journal, builds the
 * design, marks its partitions, and then attaches a fitter environment and the chip bundle.
 * initialize() relies on all of that and is left to the test. A picture taken before and after a
 * step shows whether the step changed a partition.
 */
#include "tavro_rudi_road_fixture.h"

#include "tavro_run_reset.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_hdb_name.h"
#include "rudi/tavro_rudi.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>

void RUDI_ROAD_TEST::SetUp() {
    cfg_set_on("debug_msg");
    msg_get_default_report()->clear();
    journal_clear();
    d = make_rudi_test_design();
    for (KHD_PARTITION* partition : d.design->partitions()) preserve(partition, partition != d.sibling);
    request(d.grand, "AUTO");
    request(d.parent, "AUTO");
    set_design_snapshot("placed");
    facade = std::make_unique<TEST_CMP_FACADE>();
    // env is given a raw pointer to facade. Running SetUp() a second time needs TearDown() first,
    // since that releases env before a new facade replaces the old one.
    env = std::make_unique<FITCC_ENV>(facade.get(), 0, nullptr);
    env->get_chip_db_entry()->set_atom_netlist(d.top->get_netlist());
    load_chip_bundle(d.top->get_netlist(), &port_maps);
}

void RUDI_ROAD_TEST::TearDown() {
    tavro_rudi_shutdown();
    env.reset();
    tavro_close_run_and_reset_state();
    // This flag is static on the class and would otherwise carry over to the next test.
    CDB_ATOM_NODE::set_id_manipulation_forbidden(false);
}

void RUDI_ROAD_TEST::preserve(KHD_PARTITION* partition, bool preserved) {
    KDB_STATE& state = partition->get_state(KHD_PARTITION::s_unspecified)->get_kdb_state();
    state.get_current_snapshot().m_name = "final";
    KHD_UTILS::set_read_only_status(state, preserved);
}

void RUDI_ROAD_TEST::request(KHD_PARTITION* partition, const char* fast_preserve) {
    partition->get_instance_name()->set_option(1919, fast_preserve);
}

void RUDI_ROAD_TEST::set_design_snapshot(const std::string& name) {
    KHD_ROOT::get()->get_design("")->get_state()->get_kdb_state().get_current_snapshot().m_name = name;
}

bool RUDI_ROAD_TEST::initialize() {
    return tavro_rudi_initialize(KHD_SNAPSHOT::PLACED, false, false, DEV_FAMILY_HALVIK);
}

std::vector<unsigned> RUDI_ROAD_TEST::rudi_message_ids() {
    static const unsigned RUDI_IDS[] = {19492, 21911, 20734, 21645, 21646, 20800, 20572};
    std::vector<unsigned> ids;
    for (const MSG_RECORD& record : msg_get_default_report()->records())
        if (std::find(std::begin(RUDI_IDS), std::end(RUDI_IDS), record.id) != std::end(RUDI_IDS)) ids.push_back(record.id);
    return ids;
}

std::string RUDI_ROAD_TEST::design_picture() const {
    std::string text;
    for (const KHD_PARTITION* partition : d.design->partitions()) {
        // Every partition needs a netlist here, because its size and modifiability are read
        // without a test for null.
        const CDB_ATOM_NETLIST* netlist = partition->get_netlist();
        text += partition->get_name() + " states " + std::to_string(partition->get_num_states()) + " active " +
                std::to_string(int(*partition->get_active_state())) + " netlist " +
                std::to_string(reinterpret_cast<uintptr_t>(netlist)) + " size " + std::to_string(netlist->size()) +
                (netlist->is_modifiable() ? " modifiable" : " preserved") + "\n";
    }
    return text;
}

void RUDI_ROAD_TEST::tie_off_required_inputs() const {
    for (const KHD_PARTITION* partition : d.design->partitions()) {
        CDB_ATOM_NETLIST* netlist = partition->get_netlist();
        const bool modifiable = netlist->is_modifiable();
        // A preserved netlist is opened for the connections and gets its former flag back at the
        // end.
        netlist->set_modifiable(true);
        std::vector<CDB_ATOM_ITERM*> undriven;
        for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
            std::vector<DB_INPUT_PORT_TYPE> required;
            if (atom->is_ff()) required = {DB_PORT_D, DB_PORT_CLK};
            if (atom->is_ram()) required = {DB_PORT_CLK};
            for (DB_INPUT_PORT_TYPE port : required) {
                CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port);
                if (iterm == nullptr) iterm = atom->add_iterm(port);
                // The source is sought across the hierarchy, so an input driven from another
                // partition is left as it is.
                if (!iterm->get_source(CDB_TRAVERSE_HIERARCHY)) undriven.push_back(iterm);
            }
        }
        // Connecting waits until the walk over the nodes is finished, so no net is changed while
        // they are being iterated.
        for (CDB_ATOM_ITERM* iterm : undriven) netlist->connect(iterm, netlist->get_gnd_oterm());
        netlist->set_modifiable(modifiable);
    }
}
