/*
 * Cuts a partition's reduced netlist down to a keep set, along with the routing that belongs to
 * it. filter_state finds the netlist in the state, collects the boundary terminals, has the
 * routing reduced and then hands over to filter_netlist. That splits the atoms outside the keep
 * set into shells that lose only their connections and atoms to remove, disconnects the collected
 * terminals in a fixed order, and only then takes the marked atoms out. Removed atoms are deleted
 * at once or pass to a RUDI_RETIRED_ATOMS holder, which owns them from then on.
 */
#include "rudi/tavro_rudi_filter.h"

#include "rudi/tavro_rudi_debug.h"
#include "rudi/tavro_rudi_filter_texts.h"
#include "rudi/tavro_rudi_state_texts.h"
#include "rudi/tavro_rudi_states.h"
#include "rudi/tavro_rudi_util.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "ddb/dni_dtrait.h"
#include "frame/tavro_debug.h"

#include <algorithm>
#include <tuple>
#include <typeindex>
#include <vector>

namespace {

// The line comes in as a parameter because __LINE__ written here would name this helper instead of
// the check that failed.
[[noreturn]] void filter_error(const char* condition, int line) {
    tavro_internal_error(condition, RUDI_FILTER_TEXT::SOURCE, line);
}

// Inputs used as one of these port types are cut as tied; every other one as open.
constexpr DB_INPUT_PORT_TYPE TIED_PORT_TYPES[] = {
    DB_INPUT_PORT_TYPE(33), DB_INPUT_PORT_TYPE(12), DB_INPUT_PORT_TYPE(13), DB_INPUT_PORT_TYPE(14), DB_INPUT_PORT_TYPE(15),
    DB_INPUT_PORT_TYPE(16), DB_INPUT_PORT_TYPE(17), DB_INPUT_PORT_TYPE(18), DB_INPUT_PORT_TYPE(19)};

CDB_NET_ITERM::CONNECT_STATE cut_state(const CDB_ATOM_ITERM* iterm) {
    for (DB_INPUT_PORT_TYPE type : TIED_PORT_TYPES)
        if (iterm->is_used_as(type)) return CDB_NET_ITERM::DISCONNECTED_TIED;
    return CDB_NET_ITERM::DISCONNECTED_OPEN;
}

// The boundary terminals by atom id, port type and index; a null entry comes first. Each key is
// read once, before the sort.
std::vector<CDB_ATOM_ITERM*> boundary_iterms_in_order(const RUDI_BOUNDARY_ITERMS& boundary_iterms) {
    using KEY = std::tuple<int, uint32_t, int, int>;
    // The leading 0 or 1 puts a null before the real terminals: a null and terminals of atoms 9
    // and 4 come out as null, 4, 9. Comparing keys alone keeps pointer values, which can differ
    // between runs, out of the order.
    std::vector<std::pair<KEY, CDB_ATOM_ITERM*>> keyed;
    keyed.reserve(boundary_iterms.size());
    for (CDB_ATOM_ITERM* iterm : boundary_iterms)
        keyed.emplace_back(iterm ? KEY(1, iterm->get_my_node()->get_id(), int(iterm->get_port_type()), int(iterm->get_index()))
                                 : KEY(0, 0u, 0, 0),
                           iterm);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CDB_ATOM_ITERM*> iterms;
    iterms.reserve(keyed.size());
    for (const auto& entry : keyed) iterms.push_back(entry.second);
    return iterms;
}

// A port or blackbox left outside the keep set stays without connections.
void add_terminals_of_kept_shell(CDB_ATOM_NODE* atom, RUDI_BOUNDARY_ITERMS& boundary_iterms) {
    // Terminals are only gathered here and cut later, so no fanout list changes while it is being
    // walked, and the set stores a terminal reached twice only once.
    for (CDB_ATOM_ITERM* iterm : atom->iterms()) boundary_iterms.insert(iterm);
    for (CDB_ATOM_OTERM* oterm : atom->oterms())
        for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE_THIS_NETLIST)) boundary_iterms.insert(load);
}

// Must run while the atoms still exist: it calls into each one and then passes their addresses to
// the global trait table.
void reset_traits(const std::vector<CDB_ATOM_NODE*>& removed) {
    std::vector<const void*> objects;
    for (CDB_ATOM_NODE* atom : removed) {
        atom->check_is_modifiable_or_die();
        atom->set_trait(0);
        objects.push_back(atom);
    }
    DTRAIT::GLOBAL_TRAIT_TABLE_ACCESSOR::get().bulk_reset_values_impl(std::type_index(typeid(CDB_ATOM_NODE)),
                                                                      DTRAIT::FIXED_HASH_SET(std::move(objects)));
}

}  // namespace

RUDI_RETIRED_ATOMS::~RUDI_RETIRED_ATOMS() {
    for (CDB_ATOM_NODE* atom : m_atoms) delete atom;
}

void copy_keep_set_by_id(RUDI_NODE_SET& target, const RUDI_NODE_SET& source, CDB_ATOM_NETLIST* netlist) {
    if (netlist == nullptr) tavro_internal_error(RUDI_STATE_TEXT::NO_NETLIST, RUDI_STATE_TEXT::LIFECYCLE_SOURCE, __LINE__);
    // The netlist's own id table answers for each kept atom: no walk over the atoms left out.
    target.clear();
    // For source ids 3, 5 and 8 and a netlist with atoms 3 and 8, the target gets the netlist's
    // own 3 and 8; id 5 finds nothing and is skipped. The target must be a different set from the
    // source, since it is emptied before this loop.
    for (const CDB_ATOM_NODE* atom : source.m_nodes)
        if (CDB_ATOM_NODE* twin = netlist->get_atom_by_id(atom->get_id())) target.insert(twin);
}

void filter_state(KHD_PARTITION* partition, KDB_STATE& state, RUDI_NODE_SET& keep_set,
                  const RUDI_ROUTING_TO_KEEP& routing_to_keep, RUDI_RETIRED_ATOMS* retired) {
    const GEN_PROFILER bin(TAVRO_MODULE_TAG, RUDI_FILTER_TEXT::FILTER_STATE_BIN, BIN_LEVEL);
    const CDB_ATOM_KDB_MODEL* model = get_netlist_model(state, RUDI_STATE_TEXT::NETLIST_MODEL);
    if (model == nullptr) filter_error(RUDI_FILTER_TEXT::NO_KDB_MODEL, __LINE__);
    CDB_ATOM_NETLIST* netlist = model->get_netlist();
    if (netlist == nullptr) filter_error(RUDI_FILTER_TEXT::NO_NETLIST, __LINE__);
    RUDI_BOUNDARY_ITERMS boundary_iterms;
    compute_boundary_iterms(boundary_iterms, keep_set);
    // The routing first: the output terminals of the atoms to delete name the nets to remove.
    rudi_filter_routing(partition, state, netlist, keep_set, routing_to_keep);
    filter_netlist(netlist, keep_set, boundary_iterms, retired);
}

void filter_netlist(CDB_ATOM_NETLIST* netlist, RUDI_NODE_SET& keep_set, RUDI_BOUNDARY_ITERMS& boundary_iterms,
                    RUDI_RETIRED_ATOMS* retired) {
    const GEN_PROFILER bin(TAVRO_MODULE_TAG, RUDI_FILTER_TEXT::FILTER_NETLIST_BIN, BIN_LEVEL);
    const bool debug_high = cfg_is_on(RUDI_FILTER_TEXT::DEBUG_HIGH_INI);
    if (debug_high) dump_rudi_netlist(netlist, RUDI_FILTER_TEXT::PRE_TAG);
    std::vector<CDB_ATOM_NODE*> removed;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (keep_set.contains(atom)) continue;
        if (atom->is_blackbox() || atom->is_port()) {
            add_terminals_of_kept_shell(atom, boundary_iterms);
        } else {
            // Only marked here, so that the walk in progress is not disturbed;
            // remove_flagged_nodes takes the atoms out later.
            atom->set_mark(1);
            removed.push_back(atom);
        }
    }
    bool cut_whole = true;
    for (CDB_ATOM_ITERM* iterm : boundary_iterms_in_order(boundary_iterms)) {
        // A null sorts first, so it is met before any terminal has been disconnected, and stopping
        // here leaves the connections in place.
        if (iterm == nullptr) {
            MSG_INTERNAL_ERROR::report(RUDI_FILTER_TEXT::NULL_ITERM, TAVRO_MODULE_TAG, RUDI_FILTER_TEXT::SOURCE, __LINE__);
            cut_whole = false;
            break;
        }
        iterm->disconnect_from_source(cut_state(iterm));
    }
    if (cut_whole) {
        // The atoms leave the netlist before they are freed or handed over, so that it is not left
        // pointing at deleted ones.
        netlist->remove_flagged_nodes();
        reset_traits(removed);
        if (retired) {
            retired->take(removed);
        } else {
            for (CDB_ATOM_NODE* atom : removed) delete atom;
        }
        if (cfg_is_on(RUDI_FILTER_TEXT::CLEAR_CFM_INI, true)) netlist->clear_cfm_table();
    }
    tavro_debug(RUDI_FILTER_TEXT::POST_FILTER_SIZE, netlist->size(CDB_TRAVERSE_HIERARCHY));
    if (debug_high) dump_rudi_netlist(netlist, RUDI_FILTER_TEXT::POST_TAG);
}
