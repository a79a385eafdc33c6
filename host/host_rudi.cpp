/*
 * Starts the module's partition blackboxing, prints how far each partition shrank, and wraps the
 * module's reporting object in a scope. Both parts look up the design themselves and accept that
 * there is none. The scope lets the module construct its object in storage held by the scope, so
 * that the matching destroy call runs on every way out of a block.
 */
#include "host_rudi.h"

#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "host_module.h"
#include "host_transcript.h"

#include <fmt/format.h>

namespace {

// Non-port, non-blackbox atoms of the state's own netlist.
size_t state_atoms(const KHD_PARTITION& partition, KHD_PARTITION::STATE_ENUM state) {
    // Any missing link on the way (no such state, no netlist model, a model of another type, no
    // netlist) gives a count of 0, not an error.
    const KHD_STATE* holder = partition.get_state(state);
    const KDB_MODEL* model = holder ? holder->get_kdb_state().get_model("netlist") : nullptr;
    const auto* netlist_model = dynamic_cast<const CDB_ATOM_KDB_MODEL*>(model);
    CDB_ATOM_NETLIST* netlist = netlist_model ? netlist_model->get_netlist() : nullptr;
    size_t atoms = 0;
    if (netlist)
        for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) atoms += !atom->is_port() && !atom->is_blackbox();
    return atoms;
}

}  // namespace

bool host_rudi_initialize(const HOST_MODULE& module, CMP_FACADE* cmp) {
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    // Without a design the module is still called, with an invalid snapshot; a null cmp likewise
    // gives an invalid family.
    const KHD_SNAPSHOT snapshot = design ? KHD_DATABASE_UTILS(design).get_current_snapshot() : KHD_SNAPSHOT(KHD_SNAPSHOT::INVALID);
    const DEV_FAMILY_ENUM family = cmp ? cmp->get_device_family() : DEV_FAMILY_INVALID;
    if (!module.tavro_rudi_initialize(snapshot, false, false, family)) return false;
    if (design == nullptr) return true;
    for (const KHD_PARTITION* partition : design->partitions()) {
        // Only a partition that was reduced has this state, and its DEFAULT state supplies the
        // count before the reduction.
        if (!partition->has_state(KHD_PARTITION::RUDI_DEPOPULATED)) continue;
        host_print_line(fmt::format("Blackboxed partition {}: {} atoms, {} after the reduction", partition->get_name(),
                                    state_atoms(*partition, KHD_PARTITION::DEFAULT),
                                    state_atoms(*partition, KHD_PARTITION::RUDI_DEPOPULATED)));
    }
    return true;
}

HOST_RUDI_REPORT_SCOPE::HOST_RUDI_REPORT_SCOPE(const HOST_MODULE& module) : m_module(module) {
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (design == nullptr) return;
    auto* report = reinterpret_cast<TAVRO_RUDI_REPORT*>(m_storage);
    m_module.construct_rudi_report(report, *design);
    // Set only after the module has constructed the object, so a null m_report tells the
    // destructor that there is nothing to destroy.
    m_report = report;
}

HOST_RUDI_REPORT_SCOPE::~HOST_RUDI_REPORT_SCOPE() {
    if (m_report) m_module.destroy_rudi_report(m_report);
}
