// The routing that the reduced design keeps, found on a scratch copy of the chip routing.
#include "rudi/tavro_rudi_filter.h"

#include "rudi/tavro_rudi_filter_texts.h"
#include "rudi/tavro_rudi_util.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "frame/tavro_routing_dump.h"
#include "kcl/kcl_zipi.h"

#include <vector>

namespace {

// Numbers the dumps of one call: the same number before and after the pruning.
unsigned s_keep_dumps = 0;

[[noreturn]] void keep_error(const char* condition, int line) {
    tavro_internal_error(condition, RUDI_FILTER_TEXT::SOURCE, line);
}

// The node's value is read as a wire id, so callers first make sure that the node holds a wire
// element. The result can be null, and callers test for that.
const DYGR_ROUTE_ELEMENT* element_of(const CDB_RE_ROUTING& routing, int32_t node, const DYGR_ROUTE_INFO* route_info) {
    return route_info->get_route_element(static_cast<DEV_GID>(routing.nodes[node].value));
}

// A branch is never pruned past a row-clock or spine wire.
bool is_pruning_stop(const DYGR_ROUTE_ELEMENT* element) {
    // The element is dereferenced unchecked, so both callers rule out null first.
    const DEV_ELEMENT_ENUM kind = element->get_element_enum();
    return kind == DEV_ELEMENT_ROW_CLOCK || kind == DEV_ELEMENT_SPINE;
}

// A dangling wire end of these kinds stays.
bool is_kept_end(const DYGR_ROUTE_ELEMENT* element) {
    // A LAB_RE wire may stay as a dangling end, yet it does not stop a prune that climbs from
    // below it; only the kinds in is_pruning_stop do that. A wire with no element is not kept.
    return element != nullptr && (is_pruning_stop(element) || element->get_element_enum() == DEV_ELEMENT_LAB_RE);
}

// False only for an only child. With children a and b, b is not the first child and a has a next
// sibling, so both give true; with a alone, both tests fail.
bool has_sibling_in_view(const CDB_RE_ROUTING& routing, int32_t node, int32_t parent) {
    return routing.first_child_node(parent) != node || routing.next_sibling_node(node) != CDB_RE_NONE;
}

// The roots in chain order, marked ones passed over.
std::vector<int32_t> unmarked_roots(const CDB_RE_ROUTING& routing) {
    std::vector<int32_t> roots;
    for (int32_t root = routing.first_root(); root != CDB_RE_NONE; root = routing.nodes[root].next_sibling)
        if (!routing.is_marked(root)) roots.push_back(root);
    return roots;
}

// Each link is checked before the next one is read. keep_error does not return, so the result is
// not null and callers use it unchecked.
const DYGR_ROUTE_INFO* route_info_of_current_device() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr) keep_error(RUDI_FILTER_TEXT::NO_DEVICE, __LINE__);
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) keep_error(RUDI_FILTER_TEXT::NO_DIE_INFO, __LINE__);
    const DYGR_DIE_INFO* dygr = die->get_dygr_die_info();
    if (dygr == nullptr) keep_error(RUDI_FILTER_TEXT::NO_DYGR_DIE_INFO, __LINE__);
    const DYGR_ROUTE_INFO* route_info = dygr->get_route_info();
    if (route_info == nullptr) keep_error(RUDI_FILTER_TEXT::NO_ROUTE_INFO, __LINE__);
    return route_info;
}

// The atoms the reduced design still has: a blackboxed partition's keep set, every other
// partition's atoms.
KTL_HASH_SET_LITE<CDB_ATOM_NODE*> keep_union(KHD_DESIGN& design, const RUDI_KEEP_SETS& keep_sets) {
    // A null entry, or an id past the end of keep_sets, means the partition is not blackboxed and
    // gives its whole netlist. An entry that is present but empty adds nothing, so all atoms of
    // that partition count as removed.
    KTL_HASH_SET_LITE<CDB_ATOM_NODE*> kept;
    for (KHD_PARTITION* partition : design.partitions()) {
        const auto id = static_cast<size_t>(partition->get_id());
        if (id < keep_sets.size() && keep_sets[id] != nullptr) {
            for (CDB_ATOM_NODE* atom : keep_sets[id]->m_nodes) kept.insert(atom);
        } else if (CDB_ATOM_NETLIST* netlist = partition->get_netlist()) {
            for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) kept.insert(atom);
        }
    }
    return kept;
}

// The work of one call on the scratch routing.
struct KEEP_PASS {
    // The struct holds references only, so the routing, the modifier and the kept set must outlive
    // it.
    CDB_RE_ROUTING& routing;
    CDB_RE_ROUTING_MODIFIER& modifier;
    const DYGR_ROUTE_INFO* route_info;
    const KTL_HASH_SET_LITE<CDB_ATOM_NODE*>& kept;
    bool zipi_family;

    // Erases whole nets, found from the outputs of atoms that are not kept. The returned count
    // covers each such output, with or without routing.
    size_t erase_removed_nets(CDB_ATOM_NETLIST* chip_netlist) {
        size_t nets = 0;
        for (CDB_ATOM_NODE* atom : chip_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            if (kept.contains(atom)) continue;
            for (CDB_ATOM_OTERM* oterm : atom->oterms()) {
                ++nets;
                // The lookup skips outputs that have no node in the routing.
                if (routing.term_node(oterm, CDB_ATOM_LOGICAL_PORT(oterm)) != CDB_RE_NONE) modifier.erase(oterm);
            }
        }
        return nets;
    }

    // Handles connections one at a time, where erase_removed_nets takes whole nets. It matters
    // most for a net with a kept source and a removed sink: the branch to that sink goes and the
    // rest of the net stays.
    size_t erase_removed_connections(CDB_ATOM_NETLIST* chip_netlist) {
        size_t connections = 0;
        for (CDB_ATOM_NODE* atom : chip_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            const bool keep_sink = kept.contains(atom);
            // Outside the zipi family a kept sink needs no work here, so its inputs are not even
            // walked.
            if (keep_sink && !zipi_family) continue;
            for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
                const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
                if (source == nullptr) continue;
                const bool keep_src = kept.contains(source->get_my_node());
                // The four cases: both ends kept, the connection stays; both removed, it is erased
                // only if the source is a zipi marked register; source kept and sink removed, it
                // is erased; source removed and sink kept, it is erased, a case that gets this far
                // only in the zipi family.
                if (keep_sink == keep_src) {
                    if (keep_sink) continue;
                    // Outside the zipi family, a global input between two removed atoms is taken
                    // as impossible and ends in an internal error.
                    if (!zipi_family && iterm->is_global()) keep_error(RUDI_FILTER_TEXT::GLOBAL_INPUT, __LINE__);
                    if (!CUT_ATOM_UTIL::is_zipi_marked_reg(source->get_my_node())) continue;
                }
                erase_connection_routing(iterm, routing, modifier, route_info);
                ++connections;
            }
        }
        return connections;
    }

    // The connections out of the blackbox of every partition that keeps nothing.
    void erase_removed_partition_outputs(KHD_DESIGN& design, const RUDI_KEEP_SETS& keep_sets) {
        for (KHD_PARTITION* partition : design.partitions()) {
            const auto id = static_cast<size_t>(partition->get_id());
            // The id is tested before it is used as an index. A null entry is a partition that is
            // not blackboxed, which differs from a set of size zero, and only the latter is
            // handled here.
            if (partition->is_top() || id >= keep_sets.size() || keep_sets[id] == nullptr || keep_sets[id]->size() != 0)
                continue;
            CDB_ATOM_NETLIST* netlist = partition->get_netlist();
            CDB_ATOM_BLACKBOX* box = netlist ? netlist->get_parent_blackbox() : nullptr;
            if (box == nullptr) {
                MSG_INTERNAL_ERROR::report(RUDI_FILTER_TEXT::NO_BOX, TAVRO_MODULE_TAG, RUDI_FILTER_TEXT::SOURCE, __LINE__);
                return;
            }
            for (CDB_ATOM_OTERM* oterm : box->oterms())
                for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE_THIS_NETLIST))
                    erase_connection_routing(load, routing, modifier, route_info);
        }
    }

    // Roots without children, then wire leaves of kinds that may not dangle.
    std::vector<int32_t> prune_list() const {
        // The list is a snapshot of the routing before any pruning. Pruning one entry can take
        // another with it, so the caller checks each node again before using it.
        std::vector<int32_t> list;
        const std::vector<int32_t> roots = unmarked_roots(routing);
        for (int32_t root : roots)
            if (routing.first_child_node(root) == CDB_RE_NONE) list.push_back(root);
        for (int32_t root : roots)
            for (int32_t leaf : cdb_re_routing_leaves(routing, root))
                if (cdb_re_is_wire_element(routing.nodes[leaf].value) && !is_kept_end(element_of(routing, leaf, route_info)))
                    list.push_back(leaf);
        return list;
    }

    // The wires are gathered first, so that the set is sized once instead of growing step by step.
    void collect(RUDI_ROUTING_TO_KEEP& routing_to_keep) const {
        // Adds every wire still in the scratch routing to routing_to_keep. Entries already in the
        // set stay there.
        const std::vector<int32_t> roots = unmarked_roots(routing);
        // Without this return, roots.front() below would read an empty vector.
        if (roots.empty()) return;
        std::vector<uint32_t> wires;
        wires.reserve(routing.live_count());
        // The walk starts at the first unmarked root only and relies on the preorder step to go on
        // into the later trees.
        for (int32_t node = roots.front(); node != CDB_RE_NONE; node = cdb_re_routing_preorder_next(routing, node))
            if (cdb_re_is_wire_element(routing.nodes[node].value)) wires.push_back(static_cast<uint32_t>(routing.nodes[node].value));
        // Duplicates are counted too, so this is an upper bound on the final size. The sums are
        // done in 64 bits so that 5 * count does not wrap at 32.
        const uint64_t count = uint64_t{routing_to_keep.size()} + wires.size();
        // Keeps the set at most four fifths full. With 1000 wires and 1000 buckets the limit is
        // 800, so the set is resized for (5000 + 3) / 4 = 1250 buckets, and four fifths of 1250 is
        // 1000 again. The added 3 rounds the division up.
        if (count > uint64_t{routing_to_keep.bucket_count()} * 4 / 5)
            routing_to_keep.rehash(ktl_hash_lite_get_next_prime(static_cast<uint32_t>((5 * count + 3) / 4)));
        for (uint32_t wire : wires) routing_to_keep.insert(wire);
    }
};

void dump_scratch(const CDB_RE_ROUTING& routing, const char* tag) {
    tavro_dump_re_routing(routing, tavro_format(RUDI_FILTER_TEXT::ROUTING_DUMP_FILE, s_keep_dumps, tag));
}

}  // namespace

// A node number saved in a list can outlive its node, so both the filter and the keep pass ask
// this before they use one. A marked node counts as gone just like a freed one.
bool rudi_node_is_gone(const CDB_RE_ROUTING& routing, int32_t node) { return routing.is_free(node) || routing.is_marked(node); }

// Climbs from a dangling node for as long as its parent has no other child, then erases at the
// highest node reached. If A has children B and C, and B has only the sink s, a call on s moves up
// to B, stops there because A still serves C, and erases B. With no fork or stop on the way, the
// climb ends at the root and the whole net goes.
void prune_dangling_branch(int32_t node, CDB_RE_ROUTING& routing, CDB_RE_ROUTING_MODIFIER& modifier,
                           const DYGR_ROUTE_INFO* route_info) {
    for (int32_t parent = routing.parent_node(node); parent != CDB_RE_NONE; parent = routing.parent_node(node)) {
        if (has_sibling_in_view(routing, node, parent)) break;
        if (cdb_re_is_wire_element(routing.nodes[parent].value)) {
            const DYGR_ROUTE_ELEMENT* element = element_of(routing, parent, route_info);
            // The stop wire itself survives, because node still points at its child. A parent wire
            // with no element does not stop the climb.
            if (element != nullptr && is_pruning_stop(element)) break;
        }
        node = parent;
    }
    modifier.erase(node);
}

void erase_connection_routing(const CDB_ATOM_ITERM* iterm, CDB_RE_ROUTING& routing, CDB_RE_ROUTING_MODIFIER& modifier,
                              const DYGR_ROUTE_INFO* route_info) {
    // The lookup returns a reference into the routing's own records, so the ids are copied before
    // the erasing below can change them.
    const CDB_RE_ROUTE_IDS& ids = routing.find_term_node(iterm, CDB_ATOM_LOGICAL_PORT(iterm));
    const std::vector<int32_t> sinks(ids.begin(), ids.end());
    // Pruning one sink's branch may take another sink of the terminal with it.
    for (int32_t sink : sinks)
        if (!rudi_node_is_gone(routing, sink)) prune_dangling_branch(sink, routing, modifier, route_info);
}

// Erases on the scratch copy whatever the removed atoms no longer need, prunes the ends left
// dangling, and adds the surviving wires to routing_to_keep. rudi_filter_routing takes a set of
// this type to decide which wires of a reduced state stay.
void determine_routing_to_keep(const RUDI_PARTITION_SET&, const RUDI_KEEP_SETS& keep_sets,
                               RUDI_ROUTING_TO_KEEP& routing_to_keep) {
    const GEN_PROFILER bin(TAVRO_MODULE_TAG, RUDI_FILTER_TEXT::ROUTING_TO_KEEP_BIN, BIN_LEVEL, nullptr, "RUDI");
    KHD_DESIGN& design = *rudi_current_design();
    CDB_CHIP_DB_ENTRY* chip = rudi_current_chip();
    CDB_ATOM_NETLIST* chip_netlist = chip ? chip->get_atom_netlist() : nullptr;
    if (chip_netlist == nullptr) keep_error(RUDI_FILTER_TEXT::NO_NETLIST, __LINE__);
    const DYGR_ROUTE_INFO* route_info = route_info_of_current_device();
    // Nothing here looks a wire up, so the scratch copy leaves the wire index out.
    CDB_RE_ROUTING scratch;
    // The erasing works on this copy, so the chip's own routing is only read.
    scratch.assign_without_wire_index(*chip->get_routing());
    CDB_RE_ROUTING_MODIFIER modifier(&scratch, RUDI_FILTER_TEXT::ROUTING_TO_KEEP_MODIFIER);
    const bool dumps = cfg_is_on(RUDI_FILTER_TEXT::DEBUG_ROUTING_INI);
    if (dumps) dump_scratch(scratch, RUDI_FILTER_TEXT::BEFORE_PRUNING_TAG);
    // Built before the pass, which holds a reference to it.
    const KTL_HASH_SET_LITE<CDB_ATOM_NODE*> kept = keep_union(design, keep_sets);
    // Not null here: route_info_of_current_device has already stopped on a missing device.
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    KEEP_PASS pass{scratch, modifier, route_info, kept, ZIPI::is_zipi_family(device->get_basic_info()->get_family_enum())};
    // Nets go first, then single connections, then the outputs of emptied partitions. prune_list
    // has to follow all three, because their erasures are what can leave new dangling ends.
    const size_t nets = pass.erase_removed_nets(chip_netlist);
    const size_t connections = pass.erase_removed_connections(chip_netlist);
    pass.erase_removed_partition_outputs(design, keep_sets);
    tavro_debug(RUDI_FILTER_TEXT::REMOVED_ROUTING, nets, connections);
    for (int32_t node : pass.prune_list())
        if (!rudi_node_is_gone(scratch, node)) prune_dangling_branch(node, scratch, modifier, route_info);
    pass.collect(routing_to_keep);
    if (dumps) {
        dump_scratch(scratch, RUDI_FILTER_TEXT::AFTER_PRUNING_TAG);
        ++s_keep_dumps;
    }
}
