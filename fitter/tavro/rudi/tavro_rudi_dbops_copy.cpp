// The reduced state of a partition: its model copies, and the preserved slacks of hidden routing.
#include "rudi/tavro_rudi_dbops.h"

#include "rudi/tavro_rudi_debug.h"
#include "rudi/tavro_rudi_state_texts.h"
#include "rudi/tavro_rudi_util.h"

#include "ccl/ccl_cfg_ini.h"
#include "cdb_atom_kdb_model_cast.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "expert/tavro_ini_scope_guard.h"
#include "frame/tavro_debug.h"

#include <memory>

namespace {

// Ends the operation with an internal error that carries the failed condition's text and the line
// of the check. It does not return, so code after a failed check can rely on the condition.
[[noreturn]] void dbops_error(const char* condition, int line) {
    tavro_internal_error(condition, RUDI_STATE_TEXT::DBOPS_SOURCE, line);
}
// A macro rather than a function so that __LINE__ is the line of the check itself and not one
// shared line inside a helper.
#define RUDI_DBOPS_CHECK(condition, text) \
    if (!(condition)) dbops_error((text), __LINE__)

// Puts the atom-id counter back on every exit of a copy.
class NEXT_ATOM_ID_GUARD {
public:
    explicit NEXT_ATOM_ID_GUARD(uint32_t id) : m_id(id) {}
    // Declared noexcept(false) because the restore has checks of its own that can raise an
    // internal error. A destructor is noexcept by default, and an exception leaving it would then
    // end the process.
    ~NEXT_ATOM_ID_GUARD() noexcept(false) { restore_next_atom_id(m_id); }
    NEXT_ATOM_ID_GUARD(const NEXT_ATOM_ID_GUARD&) = delete;
    NEXT_ATOM_ID_GUARD& operator=(const NEXT_ATOM_ID_GUARD&) = delete;

private:
    uint32_t m_id;
};

// The model made on the full netlist for its commit; it never frees that netlist.
struct BORROWING_NETLIST_MODEL {
    std::unique_ptr<CDB_ATOM_KDB_MODEL> model;
    // The destructor body runs before the member is destroyed, so the netlist is already detached
    // when the unique_ptr deletes the model. This covers the exits between the making of the model
    // and the explicit detach after the commit.
    ~BORROWING_NETLIST_MODEL() {
        if (model) model->set_netlist(nullptr);
    }
};

// Works on a copy of the path and changes the model component alone, so the temporary model sits
// beside the original one and the caller's path stays as it was.
KDB_PATH with_model_component(const KDB_PATH& path, const char* model) {
    KDB_PATH copy(path);
    copy.set_component(KDB_PATH::MODEL, model);
    return copy;
}

// Copies the forest by value, so the new model shares no network object with the source. A network
// type that the source lacks gives null, which the caller stores as a placeholder.
std::unique_ptr<CDB_ROUTING_MODEL::FOREST> copy_network(const CDB_ROUTING_MODEL& source, int type) {
    const CDB_ROUTING_MODEL::FOREST* network = source.get_network(static_cast<CDB_ROUTING_MODEL::NETWORK_TYPES>(type));
    return network ? std::make_unique<CDB_ROUTING_MODEL::FOREST>(*network) : nullptr;
}

}  // namespace

// The netlist must be copied before the routing: the routing copy is tied to the netlist it finds
// in the new state, which has to be the reduced state's own copy by then.
KDB_STATE& create_depopulated_state(KHD_PARTITION* partition) {
    RUDI_DBOPS_CHECK(partition != nullptr, RUDI_STATE_TEXT::NO_PARTITION);
    KDB_STATE& source = partition->get_state(KHD_PARTITION::s_unspecified)->get_kdb_state();
    KDB_STATE& state = partition->create_state(KHD_PARTITION::RUDI_DEPOPULATED)->get_kdb_state();
    state.init_from(source);
    copy_netlist_model_to_state(state, source);
    copy_routing_model_to_state(state, source);
    return state;
}

// Copies the netlist by a round trip through the database: a second model on the same netlist is
// committed under a temporary path, loaded back as separate objects, renamed to the regular model
// name and handed to the new state. The source model keeps its path and its netlist throughout. A
// failure at one of the steps ends in an internal error.
void copy_netlist_model_to_state(KDB_STATE& new_state, KDB_STATE& source) {
    // Declared first and therefore destroyed last, after the temporary and the loaded model, so
    // whatever the round trip does to the counter is undone at the very end. With a counter of 500
    // on entry, it is 500 again on exit.
    const NEXT_ATOM_ID_GUARD id_guard(CDB_ATOM_NODE::get_next_id());
    KDB_PROJECT_DB* kdb = rudi_current_design()->get_kdb();
    CDB_ATOM_KDB_MODEL* full_model = get_netlist_model(source, RUDI_STATE_TEXT::NETLIST_MODEL);
    RUDI_DBOPS_CHECK(full_model != nullptr, RUDI_STATE_TEXT::NO_FULL_NETLIST_MODEL);
    CDB_ATOM_NETLIST* full_netlist = full_model->get_netlist();
    RUDI_DBOPS_CHECK(full_netlist != nullptr, RUDI_STATE_TEXT::NO_FULL_NETLIST);

    const KDB_PATH temporary_path = with_model_component(full_model->get_path(), RUDI_STATE_TEXT::TEMPORARY_NETLIST_MODEL);
    const std::string path_text = temporary_path.to_string();
    tavro_debug(RUDI_STATE_TEXT::SAVING_NETLIST, path_text);
    // A separate model object is needed because the commit goes by the model's path; setting the
    // temporary path on full_model would rename the source's own model.
    BORROWING_NETLIST_MODEL temporary{std::make_unique<CDB_ATOM_KDB_MODEL>(full_netlist)};
    temporary.model->set_path(temporary_path);
    // Starts as false, so a commit that does not report success counts as failed.
    bool commit_ok = false;
    kdb->commit_model(temporary.model.get(), commit_ok);
    RUDI_DBOPS_CHECK(commit_ok, RUDI_STATE_TEXT::COMMIT_FAILED);
    // The commit was the only use of the borrowed netlist, so the model lets go of it now and not
    // just at the end of the scope.
    temporary.model->set_netlist(nullptr);

    // Read between commit and load, so that the effect of the load on the counter can be undone
    // separately from that of the commit.
    const uint32_t id_after_commit = CDB_ATOM_NODE::get_next_id();
    tavro_debug(RUDI_STATE_TEXT::RELOADING_NETLIST, path_text);
    std::unique_ptr<KDB_MODEL> loaded(kdb->load_model(temporary_path));
    // Points into the object that loaded owns. It stays usable after the release below because the
    // model itself is not moved, only its ownership.
    CDB_ATOM_KDB_MODEL* copy_model = cast_to_cdb_atom_kdb_model(loaded.get());
    RUDI_DBOPS_CHECK(copy_model != nullptr, RUDI_STATE_TEXT::NO_RELOADED_MODEL);
    // Getting the source model back instead of a new one would make the rename below hit the full
    // netlist's model and put one model into two states.
    RUDI_DBOPS_CHECK(copy_model != full_model, RUDI_STATE_TEXT::RELOADED_SOURCE_MODEL);
    // The loaded model still has the temporary component in its path; it must carry the regular
    // name before it joins the new state.
    copy_model->set_path(with_model_component(copy_model->get_path(), RUDI_STATE_TEXT::NETLIST_MODEL));
    // Through the prohibition when it holds: a plain counter reset is refused then.
    restore_next_atom_id(id_after_commit);

    // The temporary model has served its purpose once it is loaded; deleting it keeps the extra
    // netlist out of the project database.
    bool delete_ok = false;
    kdb->delete_model(temporary_path, delete_ok);
    RUDI_DBOPS_CHECK(delete_ok, RUDI_STATE_TEXT::DELETE_FAILED);
    // The new state was initialised from the source, so a model of this name is removed first and
    // the fresh copy takes its place.
    new_state.remove_model(RUDI_STATE_TEXT::NETLIST_MODEL);
    new_state.add_model(loaded.release());

    CDB_ATOM_NETLIST* copy = copy_model->get_netlist();
    RUDI_DBOPS_CHECK(copy != nullptr, RUDI_STATE_TEXT::NO_COPIED_NETLIST);
    copy->sanity_check();
    // A shared netlist would be fatal here, since reducing the copy would also strip the full
    // contents that are to be restored later.
    RUDI_DBOPS_CHECK(copy != full_netlist, RUDI_STATE_TEXT::COPY_IS_SOURCE);
    // The name check below only walks the copy, so it cannot notice an atom that is absent from
    // it. Equal sizes close that gap: with unique ids, the same count and each copied id found,
    // the two sets of ids are the same.
    RUDI_DBOPS_CHECK(copy->size() == full_netlist->size(), RUDI_STATE_TEXT::COPY_SIZE_DIFFERS);
    copy->set_namespace(full_netlist->get_namespace());
    if (cfg_is_on(RUDI_STATE_TEXT::DEBUG_HIGH_INI)) {
        dump_rudi_netlist(full_netlist, RUDI_STATE_TEXT::FULL_TAG);
        dump_rudi_netlist(copy, RUDI_STATE_TEXT::EMPTY_INITIAL_TAG);
    }
    check_instance_name_ids(full_netlist, copy);
}

// Example: the full netlist lists ids 10, 11, 12 and the copy 10, 12, 11. Atom 10 is compared in
// place; 12 meets 11, which ends the lined-up phase for good, and from there 12 and 11 are looked
// up in the map. When the order matches throughout, the map is never filled.
void check_instance_name_ids(CDB_ATOM_NETLIST* full_netlist, CDB_ATOM_NETLIST* copy) {
    // A copy lists its atoms in the order of the full netlist: while the ids line up, an atom's
    // counterpart is the one at the same place (ids are unique in a netlist), and equal names
    // are equal interned ids. From the first atom out of line on, the id map answers.
    auto full = full_netlist->nodes(CDB_TRAVERSE_THIS_NETLIST);
    auto in_line = full.begin();
    bool lined_up = true;
    KTL_HASH_LITE<uint32_t, uint32_t> atom_to_name_id_map;
    for (const CDB_ATOM_NODE* node : copy->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        // The flag is and-ed with itself, so one mismatch or an exhausted full netlist switches to
        // the map permanently. The end test must precede the dereference.
        lined_up = lined_up && in_line != full.end() && (*in_line)->get_id() == node->get_id();
        if (lined_up) {
            const CDB_ATOM_NODE* counterpart = *in_line;
            ++in_line;
            if (counterpart->get_instance_name() == node->get_instance_name()) continue;
            RUDI_DBOPS_CHECK(counterpart->get_instance_name_id() == node->get_instance_name_id(),
                             RUDI_STATE_TEXT::NAME_ID_DIFFERS);
            continue;
        }
        // Filled on the first atom out of line and reused afterwards. It takes in the whole full
        // netlist, not just the rest, because the order can no longer be relied on.
        if (atom_to_name_id_map.empty())
            for (const CDB_ATOM_NODE* atom : full)
                atom_to_name_id_map.insert(atom->get_id(), atom->get_instance_name_id());
        const auto find_it = atom_to_name_id_map.find(node->get_id());
        // A copy without an original id would map the keep set onto other atoms: stop here.
        RUDI_DBOPS_CHECK(find_it != atom_to_name_id_map.end(), RUDI_STATE_TEXT::MISSING_ATOM_ID);
        RUDI_DBOPS_CHECK(find_it->value == node->get_instance_name_id(), RUDI_STATE_TEXT::NAME_ID_DIFFERS);
    }
}

// The prohibition follows an ini setting. When it holds, the setting is overridden with "off" for
// one scope and forbid_id_manipulation is called to take that up, then the counter is set. The
// second call, after the scope, brings the prohibition back, and the final check makes sure it
// really holds again.
void restore_next_atom_id(uint32_t id) {
    if (!CDB_ATOM_NODE::is_id_manipulation_forbidden()) {
        CDB_ATOM_NODE::reset_id_counter(id);
        return;
    }
    {
        // The inner block ends this override before the second forbid_id_manipulation call; inside
        // the block that call would still see "off".
        const TAVRO_INI_SCOPE_GUARD allow(RUDI_STATE_TEXT::FORBID_ID_MANIPULATION_INI, "off");
        CDB_ATOM_NODE::forbid_id_manipulation();
        CDB_ATOM_NODE::reset_id_counter(id);
    }
    CDB_ATOM_NODE::forbid_id_manipulation();
    RUDI_DBOPS_CHECK(CDB_ATOM_NODE::is_id_manipulation_forbidden(), RUDI_STATE_TEXT::ID_PROHIBITION_LOST);
}

// Builds a new routing model from separate copies of the networks, the routing and the tile data,
// then swaps it in for the one of the same name. The new state must already have its copied
// netlist.
void copy_routing_model_to_state(KDB_STATE& new_state, KDB_STATE& source) {
    const CDB_ROUTING_MODEL* source_model = get_routing_model(source, RUDI_STATE_TEXT::ROUTING_MODEL);
    if (source_model == nullptr) return;  // nothing routed: the reduced state has no routing either
    // One entry for each network type in order, null where the source has none, so the position in
    // the list identifies the type.
    std::vector<CDB_ROUTING_MODEL::FOREST*> networks;
    for (int type = 0; type < CDB_ROUTING_MODEL::NUM_NETWORK_TYPES; ++type)
        networks.push_back(copy_network(*source_model, type).release());
    auto model = std::make_unique<CDB_ROUTING_MODEL>(networks);
    RUDI_DBOPS_CHECK(model != nullptr, RUDI_STATE_TEXT::NO_ROUTING_MODEL);
    CDB_ATOM_NETLIST* netlist = get_state_netlist(new_state);
    RUDI_DBOPS_CHECK(netlist != nullptr, RUDI_STATE_TEXT::NO_COPIED_NETLIST);
    model->set_netlist(netlist);
    if (const CDB_RE_ROUTING* routing = source_model->get_routing()) {
        auto copy = std::make_unique<CDB_RE_ROUTING>();
        *copy = *routing;
        // The assignment also brings along the source's tie to its netlist. Without the detach,
        // the copy would still refer to the atoms of the full design.
        copy->detach_atom_netlist();
        model->set_routing(copy.release());
    }
    if (const auto* settings = source_model->get_tile_settings()) model->set_tile_settings(*settings);
    if (const KTL_BOOL_VECTOR* usage = source_model->get_tile_usage()) model->set_tile_usage(*usage);
    model->set_power_supply_voltages(source_model->get_power_supply_voltages());
    new_state.remove_model(RUDI_STATE_TEXT::ROUTING_MODEL);
    // The raw pointer is kept because the path is set only after the state has received the model.
    CDB_ROUTING_MODEL* added = model.release();
    new_state.add_model(added);
    added->set_path(source_model->get_path());
}

// Gathers pointers to the containers of the partitions' active routing models and merges them in
// one call. The routing model is dereferenced without a test, which relies on has_routing having
// filtered the partitions. Without a chip entry, the merge gets a null routing.
CDB_RE_PRESSLACK_CONTAINER collect_preserved_partition_slacks() {
    const KHD_DESIGN* design = rudi_current_design();
    const CDB_CHIP_DB_ENTRY* chip = design->get_state()->get_chip_db_entry();
    std::vector<const CDB_RE_PRESSLACK_CONTAINER*> containers;
    for (const KHD_PARTITION* partition : design->partitions()) {
        if (!partition->has_routing()) continue;
        const KDB_STATE& state = partition->get_state(KHD_PARTITION::s_unspecified)->get_kdb_state();
        containers.push_back(&get_routing_model(state, RUDI_STATE_TEXT::ROUTING_MODEL)->get_presslack());
    }
    return CDB_RE_PRESSLACK_UTIL::merge_partition_slacks(containers, chip ? chip->get_routing() : nullptr);
}

// Records are added to what the container already holds, as it is not cleared here. With 5 records
// of which 2 belong to kept elements, 3 are added and the debug line reports 3.
void preserve_slacks_on_hidden_routing(CDB_CHIP_DB_ENTRY* chip, const RUDI_ROUTING_TO_KEEP& routing_to_keep,
                                       const CDB_RE_PRESSLACK_CONTAINER& slacks) {
    CDB_RE_PRESSLACK_CONTAINER& hidden = chip->get_preserved_slacks_on_routing_hidden_by_rudi();
    int added = 0;
    for (const CDB_RE_PRESSLACK& record : slacks) {
        if (routing_to_keep.empty() || !routing_to_keep.contains(record.element)) {
            hidden.add(record);
            ++added;
        }
    }
    tavro_debug(RUDI_STATE_TEXT::PRESERVED_SLACKS, added);
}
