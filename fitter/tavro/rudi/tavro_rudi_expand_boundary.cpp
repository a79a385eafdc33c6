// Expansion toward the periphery and across the partition boundary: pads and their partners,
// periphery cones, drivers of global nets, ports and blackboxes.
#include "rudi/tavro_rudi_expand_passes.h"
#include "rudi/tavro_rudi_keep_lookups.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "frame/tavro_debug.h"

#include <cstdint>
#include <limits>

namespace {

// The atom that the pad's partner parameter names in the pad's netlist; null when the parameter
// is absent or names no atom.
CDB_ATOM_NODE* pad_partner(const CDB_ATOM_NODE* pad) {
    // Held in 64 bits so that the range can be tested before narrowing; 4294967296 would otherwise
    // become id 0 and name an unrelated atom.
    int64_t id = -1;
    if (!cga_current_interface()->get_value(pad->get_id(), CGA_UINT_PAD_PARTNER, &id)) return nullptr;
    if (id < 0 || id > std::numeric_limits<uint32_t>::max()) return nullptr;
    return pad->get_parent_netlist()->get_atom_by_id(static_cast<uint32_t>(id));
}

// The partner is kept for pads of every direction, but loads are followed only from bidirectional
// and input pads, and only as far as peripheral atoms one connection away.
void keep_pad_neighbours(const CDB_ATOM_NODE* pad, RUDI_NODE_SET& keep_set) {
    if (CDB_ATOM_NODE* partner = pad_partner(pad)) keep_set.insert(partner);
    if (!pad->is_bidir() && !pad->is_input_pad()) return;
    for (CDB_ATOM_OTERM* oterm : pad->oterms())
        for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE_THIS_NETLIST))
            if (load->get_my_node()->is_peripheral()) keep_set.insert(load->get_my_node());
}

// The trace grows the keep set directly. The boundary set is local and dropped, so an atom that
// the trace records only there is not kept by this call.
void keep_fanin_cone(CDB_ATOM_NODE* atom, RUDI_NODE_SET& keep_set) {
    RUDI_NODE_SET boundary;
    trace_fanin_local(atom, keep_set, boundary);
}

void keep_fanout_cone(CDB_ATOM_NODE* atom, RUDI_NODE_SET& keep_set) {
    RUDI_NODE_SET boundary;
    trace_fanout_local(atom, keep_set, boundary);
}

// Some load of the atom's main output, across the hierarchy, passes the test.
template <class TEST>
bool some_load_of_main_output(const CDB_ATOM_NODE* atom, TEST passes) {
    const CDB_ATOM_OTERM* output = atom->get_preferred_oterm();
    // An atom without a main output counts as having no matching load.
    if (output == nullptr) return false;
    for (const CDB_ATOM_ITERM* load : output->cfanout(CDB_TRAVERSE_HIERARCHY))
        if (passes(load)) return true;
    return false;
}

bool feeds_output_buffer(const CDB_ATOM_NODE* reg) {
    return some_load_of_main_output(reg, [](const CDB_ATOM_ITERM* load) { return load->get_my_node()->is_io_obuf(); });
}

bool drives_global_net(const CDB_ATOM_NODE* cell) {
    return some_load_of_main_output(cell, [](const CDB_ATOM_ITERM* load) { return load->is_global(); });
}

// The cell and its driving cone up to the first registers, traced on its own so that atoms kept
// already do not stop it.
void keep_global_driver_cone(CDB_ATOM_NODE* cell, RUDI_NODE_SET& keep_set) {
    // The cell goes in first, so it is kept even when the trace finds nothing behind it.
    RUDI_NODE_SET cone, boundary;
    cone.insert(cell);
    trace_fanin_local(cell, cone, boundary);
    for (CDB_ATOM_NODE* atom : cone.m_nodes) keep_set.insert(atom);
}

}  // namespace

void expand_peripheral(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    if (!cfg_is_on(RUDI_TEXT::EXPAND_PERIPHERAL_INI, true)) return;
    // The walk is over the netlist, so inserting into the keep set is harmless here. An atom kept
    // on the way is handled in this same walk if it comes later in netlist order, otherwise in the
    // next sweep. The four tests are independent, and one atom can trigger several of them.
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (!keep_set.contains(atom)) continue;
        if (atom->is_io_pad()) keep_pad_neighbours(atom, keep_set);
        if (CUT_ATOM_UTIL::must_be_in_periphery(atom)) keep_fanin_cone(atom, keep_set);
        if (atom->is_periphery_source()) keep_fanout_cone(atom, keep_set);
        if (atom->is_ff() && feeds_output_buffer(atom)) keep_fanin_cone(atom, keep_set);
    }
    // Unlike the loop above, this one does not ask whether the cell is kept: a logic cell that
    // drives a global net brings in its cone even if the keep set was empty.
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST))
        if (atom->is_lcell() && drives_global_net(atom)) keep_global_driver_cone(atom, keep_set);
}

void expand_hierarchical(const KHD_PARTITION* partition, CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set) {
    const bool top = partition->is_top();
    // Only the top partition's port grab keeps every top port; without it an unkept port is fine.
    const bool top_ports_all_kept = top && cfg_is_on(RUDI_TEXT::TOP_GRAB_PORTS_INI, true);
    const bool skip_globals = rudi_excludes_globals(partition);
    const size_t before = keep_set.size();
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        // When the top grabs its ports, they must all be in the keep set before the expansion
        // starts, as a missing one is an error and is not added here.
        if (!keep_set.contains(atom)) {
            if (atom->is_port() && top_ports_all_kept) RUDI_EXPANSION_ERROR(RUDI_TEXT::TOP_PORT_NOT_KEPT);
            continue;
        }
        // Top ports are followed as whole cones, output ports backward to their drivers and input
        // ports forward to their loads. Ports of other partitions reach only one connection far.
        if (atom->is_port() && top) {
            if (atom->is_port_out()) keep_fanin_cone(atom, keep_set);
            if (atom->is_port_in()) keep_fanout_cone(atom, keep_set);
        } else if (atom->is_port()) {
            keep_direct_neighbours(atom, keep_set, skip_globals);
        }
        if (atom->is_blackbox()) {
            if (tavro_debug_enabled(MSG_D_LEVEL_2))
                tavro_debug(RUDI_TEXT::HIERARCHICAL_BOX, atom->get_string_hpath(), partition->get_name());
            keep_direct_neighbours(atom, keep_set, skip_globals);
        }
    }
    tavro_debug(RUDI_TEXT::HIERARCHICAL_ADDED, keep_set.size() - before, partition->get_name());
}

// The two directions differ: a driver is kept whatever its kind, while a load that is a blackbox
// is left out.
void keep_direct_neighbours(CDB_ATOM_NODE* atom, RUDI_NODE_SET& keep_set, bool skip_globals) {
    for (const CDB_ATOM_ITERM* iterm : atom->iterms()) {
        // Global use is judged per input, not per net. With skip_globals, an output that feeds one
        // global and one ordinary input still has the ordinary load kept.
        if (skip_globals && iterm->is_global()) continue;
        if (CDB_ATOM_NODE* driver = rudi_driver_of(iterm)) keep_set.insert(driver);
    }
    for (CDB_ATOM_OTERM* oterm : atom->oterms())
        for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE_THIS_NETLIST))
            if (!(skip_globals && load->is_global()) && !load->get_my_node()->is_blackbox()) keep_set.insert(load->get_my_node());
}

// The option is read at the first call and then fixed for the process; when it is on, globals are
// followed in every partition, the top included.
bool rudi_excludes_globals(const KHD_PARTITION* partition) {
    static const bool keep_registers = cfg_is_on(RUDI_TEXT::KEEP_REG_INI);
    if (keep_registers) return false;
    if (partition->is_top()) return true;
    // Starts at the partition itself and climbs through its parents, so a partition nested at any
    // depth inside a PR partition also leaves globals out.
    for (const KHD_PARTITION* level = partition; level != nullptr; level = level->get_parent())
        if (level->is_pr_partition()) return true;
    return false;
}
