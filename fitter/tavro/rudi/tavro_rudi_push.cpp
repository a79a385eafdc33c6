// The chip routing split into the partitions' "routing" models after a fit.
#include "rudi/tavro_rudi.h"

#include "rudi/tavro_rudi_dbops.h"
#include "rudi/tavro_rudi_debug.h"
#include "rudi/tavro_rudi_filter_texts.h"
#include "rudi/tavro_rudi_state_texts.h"
#include "rudi/tavro_rudi_util.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_routing_model.h"
#include "frame/tavro_debug.h"
#include "kgl_forest_sort.h"
#include "parallel_hand_off.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace {

using NETWORK = KGL::FOREST<int32_t, int32_t>;
using PARTITION_SET = KTL_HASH_SET_LITE<KHD_PARTITION*>;

// The chip's three networks in the order the checks read them.
struct NETWORK_CHECK {
    CDB_RE_NETWORK_TYPE type;
    // Passed as the failed condition when the push has altered this network.
    const char* same_text;
    const char* dropped_text;
    // True ends the run when a GID of this network is in no partition's routing; false reports it
    // and goes on.
    bool dropped_stops;
};
constexpr std::array<NETWORK_CHECK, 3> NETWORK_CHECKS = {{
    {CDB_RE_NETWORK_TYPE::FCD, RUDI_FILTER_TEXT::FCD_OK, RUDI_FILTER_TEXT::FCD_DROPPED, true},
    {CDB_RE_NETWORK_TYPE::BLC, RUDI_FILTER_TEXT::BLC_OK, RUDI_FILTER_TEXT::BLC_DROPPED, true},
    {CDB_RE_NETWORK_TYPE::CRF, RUDI_FILTER_TEXT::CRF_OK, RUDI_FILTER_TEXT::CRF_DROPPED, false},
}};
using NETWORK_COPIES = std::array<NETWORK, 3>;  // by CDB_RE_NETWORK_TYPE

// Does not return, unlike push_report below, after which the caller carries on.
[[noreturn]] void push_error(const char* condition, int line) {
    tavro_internal_error(condition, RUDI_FILTER_TEXT::SOURCE, line);
}

void push_report(const char* condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, TAVRO_MODULE_TAG, RUDI_FILTER_TEXT::SOURCE, line);
}

KDB_STATE& default_kdb_state(const KHD_PARTITION& partition) {
    return partition.get_state(KHD_PARTITION::DEFAULT)->get_kdb_state();
}

// Having a single state and a modifiable netlist is what marks a partition as fitted in this
// compile.
bool is_pushed(const KHD_PARTITION& partition) {
    const CDB_ATOM_NETLIST* netlist = partition.get_netlist();
    return partition.get_num_states() == 1 && netlist != nullptr && netlist->is_modifiable();
}

// The partitions whose share is pushed, in design order: those fitted in this compile, and the
// inheriting parent when there is one.
std::vector<KHD_PARTITION*> pushed_partitions(KHD_DESIGN& design, const KHD_PARTITION* parent) {
    // Without an inheriting parent the pointer is null and the first comparison matches no
    // partition. The parent has to be named separately because it need not pass is_pushed.
    std::vector<KHD_PARTITION*> pushed;
    for (KHD_PARTITION* partition : design.partitions())
        if (partition == parent || is_pushed(*partition)) pushed.push_back(partition);
    return pushed;
}

// Each partition's share of the chip routing. Making a share only reads the chip routing and the
// netlists, so the shares are made at once.
std::vector<std::unique_ptr<CDB_RE_ROUTING>> shares_of(const std::vector<KHD_PARTITION*>& partitions) {
    // The vector gets its full size before the parallel loop, and each iteration writes its own
    // slot, so no lock is needed. Slot i belongs to partitions[i], which lets the caller walk both
    // lists with one index.
    std::vector<std::unique_ptr<CDB_RE_ROUTING>> shares(partitions.size());
    par::parallel_for(size_t{0}, partitions.size(),
                      [&](size_t i) { shares[i].reset(KHD_ROUTING_SPLITTER::get_routing_for_partition(partitions[i])); });
    return shares;
}

// A new "routing" model of the partition's share; a partition whose push cannot go on is
// reported and passed over.
void push_partition(KHD_PARTITION* partition, bool from_work_set, CDB_CHIP_DB_ENTRY* chip,
                    std::unique_ptr<CDB_RE_ROUTING> share) {
    tavro_debug(RUDI_FILTER_TEXT::PUSH_LINE, partition->get_name());
    KDB_STATE& state = default_kdb_state(*partition);
    const CDB_ATOM_KDB_MODEL* netlist_model = get_netlist_model(state, RUDI_STATE_TEXT::NETLIST_MODEL);
    if (netlist_model == nullptr) return push_report(RUDI_FILTER_TEXT::NO_NETLIST_MODEL, __LINE__);
    auto model = std::make_unique<CDB_ROUTING_MODEL>(std::vector<NETWORK*>{new NETWORK, new NETWORK, new NETWORK});
    model->set_netlist(partition->get_netlist());
    model->set_routing(share.release());
    // The new model takes the netlist model's path with one component replaced by the routing
    // model name. used_gids later asks for the model by that same name, so the two uses must
    // agree.
    KDB_PATH path = netlist_model->get_path();
    path.set_component(6, RUDI_FILTER_TEXT::ROUTING_MODEL_NAME);
    model->set_path(path);
    // The inheriting parent stops here with a report: the model is still held by the unique_ptr,
    // which destroys it, and the state gains nothing.
    if (from_work_set) return push_report(RUDI_FILTER_TEXT::INI_FLOW, __LINE__);
    KHD_ROUTING_SPLITTER::split_hslp_tiles(model.get(), partition, partition->get_netlist(), chip, KHD_SNAPSHOT::ROUTED);
    // The model is released to the state last, after the tile split has filled it, so the early
    // returns above never leave a partial model there.
    state.add_model(model.release());
}

NETWORK_COPIES copy_networks(CDB_CHIP_DB_ENTRY& chip) {
    NETWORK_COPIES copies;
    for (const NETWORK_CHECK& check : NETWORK_CHECKS)
        copies[static_cast<size_t>(check.type)] = *chip.get_network(check.type);
    return copies;
}

// Children by value at every level; the roots keep their order.
void sort_below_roots(NETWORK& forest) {
    // same_forests compares siblings in chain order, so without this sort a mere reordering below
    // a root would look like a change. Roots are left alone, which makes a different root order
    // count as one.
    for (int32_t root = forest.first_root; root != -1; root = forest.nodes[root].next_sibling)
        KGL::sort_children(forest, forest.nodes[root].first_child, -1, true);
}

// The two sibling chains hold equal trees, pair by pair, and end together.
bool same_forests(const NETWORK& a, const NETWORK& b) {
    // A stack of chain pairs replaces recursion, so deep trees do not use up the call stack.
    // Chains 4, 7 and 4 show the length test: the 4s match, then one side is at 7 and the other at
    // -1, and the result is false. Two empty forests start as -1 and -1 and compare equal.
    std::vector<std::pair<int32_t, int32_t>> chains{{a.first_root, b.first_root}};
    while (!chains.empty()) {
        auto [x, y] = chains.back();
        chains.pop_back();
        for (; x != -1 && y != -1; x = a.nodes[x].next_sibling, y = b.nodes[y].next_sibling) {
            if (a.nodes[x].value != b.nodes[y].value) return false;
            chains.push_back({a.nodes[x].first_child, b.nodes[y].first_child});
        }
        if (x != -1 || y != -1) return false;
    }
    return true;
}

// The wires of every partition's DEFAULT routing model, by GID without the wire bit.
KTL_HASH_SET_LITE<uint32_t> used_gids(KHD_DESIGN& design) {
    KTL_HASH_SET_LITE<uint32_t> used;
    for (const KHD_PARTITION* partition : design.partitions()) {
        const CDB_ROUTING_MODEL* model = get_routing_model(default_kdb_state(*partition), RUDI_FILTER_TEXT::ROUTING_MODEL_NAME);
        const CDB_RE_ROUTING* routing = model ? model->get_routing() : nullptr;
        if (routing == nullptr) continue;
        for (int32_t node : cdb_re_routing_live_node_range(*routing)) {
            const int32_t element = routing->nodes[node].value;
            // Elements that are not wires are skipped, and the wire bit is cleared because the
            // network nodes are looked up by their plain value.
            if (cdb_re_is_wire_element(element)) used.insert(static_cast<uint32_t>(element) & ~CDB_RE_WIRE_BIT);
        }
    }
    return used;
}

// Counts nodes and not distinct GIDs: a missing GID held by two live nodes is logged and counted
// twice.
size_t check_for_dropped_gids(const NETWORK& network, const KTL_HASH_SET_LITE<uint32_t>& used) {
    size_t missing = 0;
    for (int32_t node : network.live_nodes()) {
        const auto gid = static_cast<uint32_t>(network.nodes[node].value);
        if (used.contains(gid)) continue;
        tavro_debug(RUDI_FILTER_TEXT::MISSING_GID, gid);
        ++missing;
    }
    return missing;
}

// The push changed none of the chip's networks, and every network GID is in some partition's
// routing.
void check_push(KHD_DESIGN& design, CDB_CHIP_DB_ENTRY& chip, NETWORK_COPIES& before) {
    NETWORK_COPIES after = copy_networks(chip);
    for (size_t i = 0; i < before.size(); ++i) {
        sort_below_roots(before[i]);
        sort_below_roots(after[i]);
    }
    // All networks are compared before any is searched for dropped GIDs, so a changed network is
    // the first thing to be raised.
    for (const NETWORK_CHECK& check : NETWORK_CHECKS) {
        const auto i = static_cast<size_t>(check.type);
        if (!same_forests(before[i], after[i])) push_error(check.same_text, __LINE__);
    }
    const KTL_HASH_SET_LITE<uint32_t> used = used_gids(design);
    for (const NETWORK_CHECK& check : NETWORK_CHECKS) {
        if (check_for_dropped_gids(after[static_cast<size_t>(check.type)], used) == 0) continue;
        if (check.dropped_stops) push_error(check.dropped_text, __LINE__);
        push_report(check.dropped_text, __LINE__);
    }
}

}  // namespace

// Gives each partition fitted in this compile its share of the chip routing as a model of its own.
// An inheriting parent, if there is one, is switched to its DEFAULT state and made writable for
// the push and put back at the end.
void rudi_push_routing_to_partitions() {
    const GEN_PROFILER bin(TAVRO_MODULE_TAG, RUDI_FILTER_TEXT::PUSH_BIN, BIN_LEVEL);
    KHD_DESIGN* current = rudi_current_design();
    if (current == nullptr) return;  // no partitions to push to
    KHD_DESIGN& design = *current;
    CDB_CHIP_DB_ENTRY* chip = rudi_current_chip();
    dump_rudi_routing(RUDI_FILTER_TEXT::PRESPLIT_TAG);
    // Without a chip entry there are no networks to compare, so the check is off whatever the
    // option says. The copy has to be taken before the first push.
    const bool check = chip != nullptr && cfg_is_on(RUDI_FILTER_TEXT::DEBUG_PUSH_INI);
    NETWORK_COPIES before;
    if (check) before = copy_networks(*chip);
    PARTITION_SET work;
    // With the option on, which is the default, the set stays empty, no parent is found and the
    // steps that depend on one are skipped.
    if (!cfg_is_on(RUDI_STATE_TEXT::INHERIT_PRESERVATION_INI, true)) {
        work = rudi_inheriting_parents(design);
        if (!(work.size() <= 1U)) push_error(RUDI_FILTER_TEXT::ONE_WORK_PARENT, __LINE__);
    }
    KHD_PARTITION* parent = nullptr;
    // The set holds at most one partition here, so the loop simply picks it out; an empty set
    // leaves the pointer null.
    for (KHD_PARTITION* partition : work) parent = partition;
    boost::optional<KHD_PARTITION::STATE_ENUM> parent_state;
    if (parent != nullptr) {
        // Saved before the switch to DEFAULT, as it is the value restored at the end. The push
        // itself works on the DEFAULT state's models.
        parent_state = parent->get_active_state();
        parent->set_active_state(KHD_PARTITION::DEFAULT);
        KHD_UTILS::set_read_only_status(default_kdb_state(*parent), false);
    }
    const std::vector<KHD_PARTITION*> pushed = pushed_partitions(design, parent);
    // All shares are made before the first model is added, so the parallel readers never overlap
    // with a push.
    std::vector<std::unique_ptr<CDB_RE_ROUTING>> shares = shares_of(pushed);
    for (size_t i = 0; i < pushed.size(); ++i) push_partition(pushed[i], pushed[i] == parent, chip, std::move(shares[i]));
    dump_rudi_routing(RUDI_FILTER_TEXT::POSTSPLIT_TAG);
    if (check) check_push(design, *chip, before);
    // Runs after the check because rebuilding the chip routing could alter the networks being
    // compared.
    if (cfg_is_on(RUDI_FILTER_TEXT::DEBUG_REMERGE_INI)) {
        rebuild_chip_routing();
        dump_rudi_routing(RUDI_FILTER_TEXT::REMERGE_TAG);
    }
    if (parent != nullptr) {
        KHD_UTILS::set_read_only_status(default_kdb_state(*parent), true);
        parent->set_active_state(parent_state);
    }
}
