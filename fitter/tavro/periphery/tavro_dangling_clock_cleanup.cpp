/*
 * Walks the atoms of the netlist and, for each LPCLK clock buffer, finds the routing node of its
 * preferred output, lists the leaves below it and erases those that are not sinks. All erasures go
 * through one routing modifier.
 */
#include "periphery/tavro_dangling_clock_cleanup.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut_clkbuf.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "periphery/tavro_port_translation_texts.h"

#include <vector>

namespace CLEANUP_TEXT = DANGLING_CLOCK_CLEANUP_TEXT;

namespace {

// The leaves below the buffer's live source node, in leaf-walk order; empty when the routing has
// no source node of the buffer's preferred output.
std::vector<int32_t> lpclk_leaves(const CDB_RE_ROUTING& routing, const CDB_ATOM_NODE* clkbuf) {
    const CDB_ATOM_OTERM* oterm = clkbuf->get_preferred_oterm();
    if (!oterm) return {};
    const int32_t source = routing.term_node(oterm, CDB_ATOM_LOGICAL_PORT(oterm));
    // Two cases leave no tree to walk: the terminal has no routing node, or the node it maps to is
    // free.
    if (source == CDB_RE_NONE || routing.is_free(source)) return {};
    const auto leaves = cdb_re_routing_leaves(routing, source);
    // The ids go into a vector of their own, so the caller can erase leaves while it runs through
    // the list.
    std::vector<int32_t> ids(cdb_re_routing_count_route_ids(leaves));
    cdb_re_routing_copy_route_ids(leaves, ids.data());
    return ids;
}

}  // namespace

void tavro_cleanup_dangling_clock_routing(FITCC_ENV* env) {
    const bool verbose = cfg_is_on(CLEANUP_TEXT::OPTION_VERBOSE);
    CDB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    CDB_RE_ROUTING& routing = *env->get_chip_db_entry()->get_routing();
    bool changed = false;
    {
        // The enclosing block ends the modifier's life before the netlist is marked as modified.
        CDB_RE_ROUTING_MODIFIER modifier(&routing, CLEANUP_TEXT::MODIFIER);
        for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            if (!atom->is_clkbuf() || CUT_CLKBUF_UTIL::get_clock_type(atom) != CDB_CLKBUF_CLOCK_TYPE_LPCLK) continue;
            if (verbose) tavro_debug(CLEANUP_TEXT::PROCESSING, int(atom->get_id()));
            for (int32_t leaf : lpclk_leaves(routing, atom)) {
                if (routing.nodes[leaf].value >= 0) continue;  // sinks stay
                modifier.erase_leaf(leaf);
                changed = true;
            }
        }
    }
    if (changed) env->indicate_that_atom_netlist_is_modified();
}
