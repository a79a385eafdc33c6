// The expansion of one keep set: sweeps of every pass until a sweep adds nothing, ten at most.
#include "rudi/tavro_rudi_expand_passes.h"
#include "rudi/tavro_rudi_keep_lookups.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "frame/tavro_debug.h"

#include <algorithm>

namespace {

constexpr size_t SWEEPS = 10;
constexpr int LOGIC_MODULE_ITERATIONS = 1000;  // the loop stops with an internal error when it reaches this

bool has_logic_modules(CDB_ATOM_NETLIST* netlist) {
    const auto atoms = netlist->nodes(CDB_TRAVERSE_THIS_NETLIST);
    return std::any_of(atoms.begin(), atoms.end(), [](const CDB_ATOM_NODE* atom) { return atom->is_logic_module(); });
}

// The two logic-module passes, both in every iteration, until neither adds.
void expand_logic_modules(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set, const RUDI_ALM_LOCATION& get_alm_location) {
    // The counter rises before the passes run, so the iteration numbered 1000 raises the error and
    // at most 999 do any work.
    int count = 0;
    bool added = true;
    while (added) {
        if (++count >= LOGIC_MODULE_ITERATIONS) RUDI_EXPANSION_ERROR(RUDI_TEXT::LOGIC_MODULE_LOOP);
        // Both results are stored before they are combined: writing the two calls directly around
        // the || would skip the ALM pass whenever the chain pass added something.
        const bool chains = expand_logic_module_chains(netlist, keep_set);
        const bool alms = expand_logic_module_alms(netlist, keep_set, get_alm_location);
        added = chains || alms;
    }
}

}  // namespace

void expand_nodes_to_keep(KHD_PARTITION* partition, CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set,
                          const RUDI_ALM_LOCATION& get_alm_location) {
    // Looked up once for all sweeps, since the passes grow the keep set and not the netlist.
    const bool logic_modules = has_logic_modules(netlist);
    for (size_t sweep = 0; sweep < SWEEPS; ++sweep) {
        // Passes only add, so an equal size at the end of a sweep means an unchanged set. One pass
        // can give another new work, such as a register kept by expand_chains whose clock driver
        // expand_ffs then keeps, hence the repeated sweeps. Running out of sweeps ends the
        // expansion without an error.
        const size_t before = keep_set.size();
        expand_peripheral(netlist, keep_set);
        expand_chains(netlist, keep_set);
        expand_wide_luts(netlist, keep_set);
        expand_lutram_fanout(netlist, keep_set);
        expand_lutram_slices(netlist, keep_set);
        expand_ram_slices(netlist, keep_set);
        expand_qfbk(netlist, keep_set);
        if (logic_modules) expand_logic_modules(netlist, keep_set, get_alm_location);
        expand_ffs(netlist, keep_set);
        expand_bypassed_ffs(netlist, keep_set);
        expand_hierarchical(partition, netlist, keep_set);
        rudi_expand_global_fanout(netlist, keep_set);
        const size_t after = keep_set.size();
        if (after == before) return;
        tavro_debug(RUDI_TEXT::EXPANSION_SWEEP, partition->get_name(), sweep, before, static_cast<unsigned>(after));
    }
}

// Keeps at most one load per output, and none if a load is kept already, so later sweeps do not
// pile up loads. Taking the highest id makes the choice independent of fanout order: with unkept
// loads 12, 40 and 31 it inserts 40, and the next call finds 40 kept and returns false. Ports and
// blackboxes neither qualify nor count as a kept load.
bool keep_one_fanout(CDB_ATOM_OTERM* oterm, RUDI_NODE_SET& keep_set) {
    CDB_ATOM_NODE* highest = nullptr;
    for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE_THIS_NETLIST)) {
        CDB_ATOM_NODE* atom = load->get_my_node();
        if (atom->is_port() || atom->is_blackbox()) continue;
        if (keep_set.contains(atom)) return false;
        if (highest == nullptr || atom->get_id() > highest->get_id()) highest = atom;
    }
    // False as well when the output has no load other than ports and blackboxes.
    return highest != nullptr && keep_set.insert(highest);
}
