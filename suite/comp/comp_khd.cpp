/*
 * Keeps the designs of the compile, their partition trees and the states of each partition, and
 * cuts the chip routing into partition shares. KHD_ROOT owns the designs by name, and much of the
 * code here reaches the current one under the empty name. A partition's netlist and routing are
 * read from the models of its active state, so switching the state changes what the other
 * functions see. The splitter uses those netlists, and whether they are modifiable, to decide
 * which connections a partition keeps.
 */
#include "comp/comp_khd.h"

#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cdb_routing_model.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <cstdarg>
#include <vector>

// Holds no state: get_state takes it as the active state, while set_active_state takes an empty
// value as DEFAULT.
const boost::optional<KHD_PARTITION::STATE_ENUM> KHD_PARTITION::s_unspecified;

namespace {

const char* state_name(KHD_PARTITION::STATE_ENUM state) {
    return state == KHD_PARTITION::DEFAULT ? "DEFAULT" : "RUDI_DEPOPULATED";
}

CDB_ATOM_NETLIST* state_netlist(const KDB_STATE& state) {
    // The cast gives null both for a missing model and for a model of another type, so callers
    // need a single null check.
    const auto* model = dynamic_cast<const CDB_ATOM_KDB_MODEL*>(state.get_model("netlist"));
    return model ? model->get_netlist() : nullptr;
}

void debug_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug("KHD", MSG_D_LEVEL_2, format, args);
    va_end(args);
}

template <class TERM>
size_t count_terms(const CDB_TERM_SLOTS<TERM*>& slots) {
    // Slots can be empty, so the terminals present are counted rather than the slots.
    return static_cast<size_t>(std::count_if(slots.begin(), slots.end(), [](const TERM* term) { return term != nullptr; }));
}

bool ports_match(const CDB_ATOM_BLACKBOX& box, const CDB_ATOM_NETLIST& child) {
    return count_terms(box.iterm_slots()) == child.num_input_ports() && count_terms(box.oterm_slots()) == child.num_output_ports();
}

CDB_ATOM_BLACKBOX* find_blackbox(CDB_ATOM_NETLIST& netlist, const std::string& name) {
    for (auto it = netlist.begin_blackboxes(); it != netlist.end_blackboxes(); ++it)
        if ((*it)->get_instance_name() == name) return static_cast<CDB_ATOM_BLACKBOX*>(*it);
    return nullptr;
}

}  // namespace

KHD_STATE* KHD_PARTITION::create_state(STATE_ENUM state) {
    // The lookup makes an empty slot for a new state, and an existing state is returned as it is,
    // so repeated calls do not discard its models.
    std::unique_ptr<KHD_STATE>& holder = m_states[state];
    if (!holder) holder = std::make_unique<KHD_STATE>(m_instance_name);
    return holder.get();
}

KHD_STATE* KHD_PARTITION::get_state(boost::optional<STATE_ENUM> state) const {
    const auto it = m_states.find(state.value_or(m_active));
    return it == m_states.end() ? nullptr : it->second.get();
}

bool KHD_PARTITION::set_active_state(boost::optional<STATE_ENUM> state) {
    const STATE_ENUM wanted = state.value_or(DEFAULT);
    // A state the partition does not have is refused, and the active one stays as it was.
    if (!has_state(wanted)) return false;
    m_active = wanted;
    return true;
}

bool KHD_PARTITION::remove_state(STATE_ENUM state) {
    if (m_states.erase(state) == 0) return false;
    // The active state falls back to DEFAULT even if DEFAULT is the one removed; get_state then
    // returns null until it is created again.
    if (m_active == state) m_active = DEFAULT;
    return true;
}

CDB_ATOM_NETLIST* KHD_PARTITION::get_netlist() const {
    const KHD_STATE* state = get_state(s_unspecified);
    return state ? state_netlist(state->get_kdb_state()) : nullptr;
}

KHD_PARTITION* KHD_PARTITION::get_partition_of(const CDB_ATOM_NODE* atom) {
    for (KHD_PARTITION* child : m_children) {
        KHD_PARTITION* found = child->get_partition_of(atom);
        // A child returns itself both when it holds the atom and when nothing below it does, so
        // that answer counts only if the child's own netlist is the atom's. Another partition in
        // the answer means a match deeper down. An atom found under no child is credited to this
        // partition, so calling the top gives the top for an atom that no partition claims.
        if (found != child || child->get_netlist() == atom->get_parent_netlist()) return found;
    }
    return this;
}

CDB_RE_ROUTING* KHD_PARTITION::get_routing() const {
    const KHD_STATE* state = get_state(s_unspecified);
    const auto* model = state ? dynamic_cast<const CDB_ROUTING_MODEL*>(state->get_kdb_state().get_model("routing")) : nullptr;
    return model ? model->get_routing() : nullptr;
}

KHD_DESIGN::KHD_DESIGN(std::string name)
    : m_name(std::move(name)), m_namespace(m_name), m_state(&m_namespace.get_default_section()) {}

KHD_DESIGN::~KHD_DESIGN() = default;

KHD_PARTITION* KHD_DESIGN::find_partition(const std::string& name) const {
    for (KHD_PARTITION* partition : m_partition_order)
        if (partition->get_name() == name) return partition;
    return nullptr;
}

KHD_PARTITION* KHD_DESIGN::create_partition(const std::string& name, KHD_PARTITION* parent,
                                            HDB_INSTANCE_NAME* instance_name, CDB_ATOM_NETLIST* netlist) {
    // The first partition must come without a parent and the later ones with one, which gives a
    // design a single top. With no partitions yet, a given parent makes both sides false and true,
    // so the call is refused.
    if ((parent == nullptr) != m_partitions.empty()) return nullptr;
    // The id equals the partition's position in order of creation, starting at 0 for the top.
    const int id = static_cast<int>(m_partitions.size());
    m_partitions.emplace_back(new KHD_PARTITION(id, name, parent, instance_name));
    KHD_PARTITION* partition = m_partitions.back().get();
    m_partition_order.push_back(partition);
    if (parent) parent->m_children.push_back(partition);
    KHD_STATE* state = partition->create_state(KHD_PARTITION::DEFAULT);
    if (netlist) {
        auto* model = new CDB_ATOM_KDB_MODEL(netlist);
        model->set_path(get_model_path(*partition, KHD_PARTITION::DEFAULT, "netlist"));
        state->get_kdb_state().add_model(model);
    }
    return partition;
}

KDB_PATH KHD_DESIGN::get_model_path(const KHD_PARTITION& partition, KHD_PARTITION::STATE_ENUM state,
                                    const std::string& model) const {
    // An unset snapshot is replaced by the text of NONE, so the path has seven parts either way.
    // For partition "core" of design "chip" in state DEFAULT, the netlist model gets db, chip,
    // core, the snapshot's text, DEFAULT, 0 and netlist.
    std::string snapshot = m_state.get_kdb_state().get_current_snapshot().m_name;
    if (snapshot.empty()) snapshot = std::string(KHD_SNAPSHOT(KHD_SNAPSHOT::NONE).to_string());
    return KDB_PATH({"db", m_name, partition.get_name(), snapshot, state_name(state), "0", model});
}

void KHD_DESIGN::snapshot_partition(const KHD_PARTITION* partition, KHD_SNAPSHOT snapshot) {
    // The call is recorded in the journal with the partition's name and the snapshot; no model or
    // state is touched.
    journal_record("KHD_DESIGN::snapshot_partition",
                   (partition ? partition->get_name() : std::string("<none>")) + " " + std::string(snapshot.to_string()));
}

void KHD_DESIGN::commit_design(bool all_partitions) {
    journal_record("KHD_DESIGN::commit_design", all_partitions ? "true" : "false");
}

KHD_ROOT* KHD_ROOT::get() {
    static KHD_ROOT root;
    return &root;
}

KHD_DESIGN* KHD_ROOT::get_design(const std::string& name) const {
    const auto it = m_designs.find(name);
    return it == m_designs.end() ? nullptr : it->second.get();
}

KHD_DESIGN* KHD_ROOT::create_design(const std::string& name) {
    std::unique_ptr<KHD_DESIGN>& design = m_designs[name];
    // Creating a design under a name in use destroys the former one with its partitions, so
    // pointers into it must not be kept across this call.
    design = std::make_unique<KHD_DESIGN>(name);
    return design.get();
}

void KHD_ROOT::reset() {
    m_designs.clear();
    m_name.clear();
}

void KHD_DATABASE_UTILS::set_current_snapshot(KHD_SNAPSHOT snapshot, bool reload_models, bool keep_models) {
    journal_record("KHD_DATABASE_UTILS::set_current_snapshot", std::string(snapshot.to_string()) + (reload_models ? " true" : " false") +
                                                                     (keep_models ? " true" : " false"));
    // The snapshot is stored as text in the design's own state, where get_current_snapshot and
    // get_model_path read it. Both flags go into the journal alone.
    m_design->get_state()->get_kdb_state().get_current_snapshot().m_name = std::string(snapshot.to_string());
}

KHD_SNAPSHOT KHD_DATABASE_UTILS::get_current_snapshot() const {
    const int value = KHD_SNAPSHOT::find_value(m_design->get_state()->get_kdb_state().get_current_snapshot().m_name);
    // Text that names no snapshot gives a negative value and is reported as INVALID.
    return value < 0 ? KHD_SNAPSHOT(KHD_SNAPSHOT::INVALID) : KHD_SNAPSHOT(KHD_SNAPSHOT::ENUM(value));
}

void KHD_UTILS::set_read_only_status(KDB_STATE& state, bool read_only) {
    state.set_read_only(read_only);
    // The netlist has to follow the state, because the routing splitter asks the netlist whether
    // its partition is preserved.
    if (CDB_ATOM_NETLIST* netlist = state_netlist(state)) netlist->set_modifiable(!read_only);
}

bool KHD_UTILS::link_partitions_to_boxes(KHD_DESIGN* design, bool check_ports) {
    bool all_linked = true;
    for (KHD_PARTITION* partition : design->partitions()) {
        // The top has no parent to hold a box for it, and a partition without a netlist has
        // nothing to link; neither counts as a failure.
        if (partition->is_top() || !partition->has_netlist()) continue;
        CDB_ATOM_NETLIST* parent_netlist = partition->get_parent()->get_netlist();
        const HDB_INSTANCE_NAME* instance = partition->get_instance_name();
        // The box in the parent's netlist is matched by the partition's instance name, or by the
        // partition's own name when it has no instance.
        CDB_ATOM_BLACKBOX* box = parent_netlist ? find_blackbox(*parent_netlist, instance ? instance->get_name() : partition->get_name()) : nullptr;
        if (!box || (check_ports && !ports_match(*box, *partition->get_netlist()))) {
            // The loop goes on after a failure, so the partitions that do match are linked even
            // when the result is false.
            all_linked = false;
            continue;
        }
        box->set_child_netlist(partition->get_netlist());
    }
    return all_linked;
}

KHD_PARTITION* KHD_UTILS::get_lowest_common_ancestor_partition(KHD_PARTITION* a, KHD_PARTITION* b) {
    // The outer walk climbs from a, nearest first, so the first partition also found above b is
    // the lowest common one. The walks include a and b themselves: if b lies below a, the answer
    // is a. A null argument gives null.
    for (KHD_PARTITION* x = a; x; x = x->get_parent())
        for (KHD_PARTITION* y = b; y; y = y->get_parent())
            if (x == y) return x;
    return nullptr;
}

const ACF_ASSIGNMENT* KHD_UTILS::get_acf_instance_assignment(const HDB_INSTANCE_NAME* instance, ACF_VARIABLE_TYPE_ENUM variable) {
    return instance ? instance->find_option(variable, false) : nullptr;
}

const ACF_ASSIGNMENT* KHD_UTILS::get_acf_global_assignment(ACF_VARIABLE_TYPE_ENUM variable) {
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    return design ? design->get_namespace().get_default_section().find_option(variable, false) : nullptr;
}

namespace {

// The netlist whose partition keeps a connection: the sink's, unless the sink's is preserved (not
// modifiable) and the source's is not. A recompiled partition routes its connections anew in each
// compile, so it keeps those into preserved partitions too.
const CDB_ATOM_NETLIST* keeper(const CDB_ATOM_OTERM& source, const CDB_ATOM_ITERM& sink) {
    const CDB_ATOM_NETLIST* source_netlist = source.get_my_node()->get_parent_netlist();
    const CDB_ATOM_NETLIST* sink_netlist = sink.get_my_node()->get_parent_netlist();
    // With source and sink both preserved, or both modifiable, the sink's netlist keeps the
    // connection; the source's takes it just for a modifiable source and a preserved sink.
    return !sink_netlist->is_modifiable() && source_netlist->is_modifiable() ? source_netlist : sink_netlist;
}

// Whether a node of the chip routing leads to something the partition keeps, by node id. An
// entry holds for the walk of the tree whose root it names; a node below two roots' walks (an
// output terminal that is one tree's frontier and another's root) is worked out for each.
struct KEPT_ENTRY {
    int32_t root = CDB_RE_NONE;
    bool keep = false;
};
using KEPT_MEMO = std::vector<KEPT_ENTRY>;

// A tree of the share: the chip node that starts it and its output terminal.
struct SHARE_ROOT {
    int32_t node;
    const CDB_ATOM_OTERM* oterm;
};

// One tree of the chip routing cut down to the partition's share.
class SHARE_OF_TREE {
public:
    SHARE_OF_TREE(const CDB_RE_ROUTING& chip, SHARE_ROOT root, const CDB_ATOM_NETLIST& netlist, KEPT_MEMO& memo)
        : m_chip(chip), m_root(root.node), m_source(*root.oterm), m_netlist(netlist), m_memo(memo) {}

    // The nodes of the tree's copy in the share, and how many of them are terminals.
    struct COUNT {
        size_t nodes = 0;
        size_t terminals = 0;
    };
    // Walking from the root fills the memo and adds up m_kept on the way. For a root leading to
    // one wire with two input terminals, of which the partition keeps one, the count is 3 nodes
    // (root, wire, terminal) and 2 terminals (root, terminal).
    COUNT count_kept() {
        kept(m_root);
        return m_kept;
    }

    void copy(CDB_RE_ROUTING_MODIFIER& modifier) {
        // The source is inserted only if the root is kept, so a tree without a share leaves
        // nothing in the partition's routing.
        if (kept(m_root)) copy_children(m_root, modifier, modifier.insert_source(&m_source));
    }

private:
    // Whether the node leads to something the partition keeps: an input terminal whose connection
    // it keeps (a register's output tree below it is a tree of its own), or a leaf other than an
    // input terminal (a wire, a virtual node, a source without routing) of a net its own atom
    // drives.
    bool kept(int32_t node) {
        // The reference stays valid through the recursion below because the memo is sized to the
        // chip's nodes beforehand and does not grow.
        KEPT_ENTRY& entry = m_memo[static_cast<size_t>(node)];
        // An entry left by another root's walk does not match and is worked out again. This also
        // keeps a node from being counted twice in one walk.
        if (entry.root == m_root) return entry.keep;
        bool keep = false;
        const int32_t element = m_chip.nodes[node].value;
        // The root is an output terminal itself, so it is exempt here; otherwise the walk would
        // end at once with nothing kept. An output terminal met below the root gives no iterm and
        // is not kept, since it starts its own tree.
        if (cdb_re_is_port_element(element) && node != m_root) {
            const auto* iterm = m_chip.port_info[element].kind == CDB_RE_PORT_KIND::INPUT
                                    ? static_cast<const CDB_ATOM_ITERM*>(m_chip.node_terminal(node))
                                    : nullptr;
            keep = iterm && keeper(m_source, *iterm) == &m_netlist;
        } else if (m_chip.nodes[node].first_child == CDB_RE_NONE) {
            keep = m_source.get_my_node()->get_parent_netlist() == &m_netlist;
        } else {
            for (int32_t child = m_chip.nodes[node].first_child; child != CDB_RE_NONE; child = m_chip.nodes[child].next_sibling)
                keep = kept(child) || keep;
        }
        entry = {m_root, keep};
        m_kept.nodes += keep ? 1 : 0;
        m_kept.terminals += keep && cdb_re_is_port_element(element) ? 1 : 0;
        return keep;
    }

    void copy_children(int32_t from, CDB_RE_ROUTING_MODIFIER& modifier, int32_t to) {
        for (int32_t child = m_chip.nodes[from].first_child; child != CDB_RE_NONE; child = m_chip.nodes[child].next_sibling) {
            if (!kept(child)) continue;
            const int32_t element = m_chip.nodes[child].value;
            if (cdb_re_is_port_element(element)) {
                // A port element that is kept below the root is an input terminal, so the cast
                // holds. The copy stops there, as what lies below belongs to another tree.
                modifier.insert_sink(to, static_cast<const CDB_ATOM_ITERM*>(m_chip.node_terminal(child)));
                continue;
            }
            // A wire is passed on with its marker bit cleared; what is neither a terminal nor a
            // wire becomes a virtual sink. Either way the copy becomes the parent of the kept
            // nodes below.
            const int32_t copy = cdb_re_is_wire_element(element) ? modifier.append_child(to, uint32_t(element) & ~CDB_RE_WIRE_BIT)
                                                                 : modifier.insert_virtual_sink(to);
            copy_children(child, modifier, copy);
        }
    }

    const CDB_RE_ROUTING& m_chip;
    const int32_t m_root;
    const CDB_ATOM_OTERM& m_source;
    const CDB_ATOM_NETLIST& m_netlist;
    KEPT_MEMO& m_memo;
    COUNT m_kept;
};

// Every output terminal of the chip routing starts a tree of the share, in the order the walk
// meets them: a net's root, and the output of a register on a routing element below its data
// input, whose tree becomes a root of its own.
std::vector<SHARE_ROOT> share_roots(const CDB_RE_ROUTING& chip_routing) {
    std::vector<SHARE_ROOT> roots;
    std::vector<int32_t> pending;
    for (int32_t root = chip_routing.first_root(); root != CDB_RE_NONE; root = chip_routing.nodes[root].next_sibling)
        pending.push_back(root);
    while (!pending.empty()) {
        // The explicit stack takes the last entry first, so later roots and siblings are visited
        // before earlier ones, and a node comes before its children. Unlike kept, this walk also
        // goes below input terminals, which is how it reaches the outputs of routing registers.
        const int32_t node = pending.back();
        pending.pop_back();
        for (int32_t child = chip_routing.nodes[node].first_child; child != CDB_RE_NONE; child = chip_routing.nodes[child].next_sibling)
            pending.push_back(child);
        const int32_t element = chip_routing.nodes[node].value;
        if (!cdb_re_is_port_element(element) || chip_routing.port_info[element].kind != CDB_RE_PORT_KIND::OUTPUT) continue;
        if (const auto* oterm = static_cast<const CDB_ATOM_OTERM*>(chip_routing.node_terminal(node))) roots.push_back({node, oterm});
    }
    return roots;
}

}  // namespace

CDB_RE_ROUTING* KHD_ROUTING_SPLITTER::get_routing_for_partition(const KHD_PARTITION* partition) {
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    CDB_CHIP_DB_ENTRY* chip = design ? design->get_state()->get_chip_db_entry() : nullptr;
    const CDB_ATOM_NETLIST* netlist = partition ? partition->get_netlist() : nullptr;
    // Without a current design, its chip entry or a netlist in the partition's active state there
    // is nothing to split, and the result is null.
    if (!chip || !netlist) return nullptr;
    const CDB_RE_ROUTING& chip_routing = *chip->get_routing();
    auto* routing = new CDB_RE_ROUTING();
    routing->attach_atom_netlist(partition->get_netlist());
    routing->attach_route_info(chip_routing.get_dygr_route_info());
    CDB_RE_ROUTING_MODIFIER modifier(routing, "routing_splitter");
    // The share is worked out first, so that its node records are made without growth.
    const std::vector<SHARE_ROOT> roots = share_roots(chip_routing);
    // One entry per chip node, shared by both passes, so the copy can reuse the answers of the
    // count where no other root's walk has replaced them.
    KEPT_MEMO memo(chip_routing.nodes.size());
    size_t share_nodes = 0, share_terminals = 0;
    for (const SHARE_ROOT& root : roots) {
        const SHARE_OF_TREE::COUNT kept = SHARE_OF_TREE(chip_routing, root, *netlist, memo).count_kept();
        share_nodes += kept.nodes;
        share_terminals += kept.terminals;
    }
    modifier.reserve(share_nodes, share_terminals);
    // A register on a routing element is paired again where the share holds its data input too.
    std::vector<std::pair<const CDB_ATOM_ITERM*, const CDB_ATOM_OTERM*>> routing_registers;
    for (const SHARE_ROOT& root : roots) {
        SHARE_OF_TREE(chip_routing, root, *netlist, memo).copy(modifier);
        // A root with a parent is a register's output, and the parent is its data input. The pair
        // is noted here whether or not the share kept either side.
        if (const int32_t parent = chip_routing.nodes[root.node].parent; parent != CDB_RE_NONE)
            routing_registers.emplace_back(static_cast<const CDB_ATOM_ITERM*>(chip_routing.node_terminal(parent)), root.oterm);
    }
    // Pairing waits until the trees are copied, because the data input and the output lie in
    // different trees.
    for (const auto& [data, output] : routing_registers)
        modifier.merge_at_routing_register(data, output);
    return routing;
}

void KHD_ROUTING_SPLITTER::split_hslp_tiles(CDB_ROUTING_MODEL*, const KHD_PARTITION* partition, CDB_ATOM_NETLIST*,
                                            CDB_CHIP_DB_ENTRY*, KHD_SNAPSHOT snapshot) {
    // The request is recorded in the journal with the partition's name and the snapshot; the tiles
    // themselves are left alone.
    journal_record("KHD_ROUTING_SPLITTER::split_hslp_tiles",
                   (partition ? partition->get_name() : std::string("<none>")) + " " + std::string(snapshot.to_string()));
}

void KHD_DEBUG::dump_design_partition_stat(const KHD_DESIGN* design) {
    if (!design) return;
    for (const KHD_PARTITION* partition : design->partitions()) {
        const CDB_ATOM_NETLIST* netlist = partition->get_netlist();
        // Lines appear in the order of the design's partition list, and a partition whose active
        // state has no netlist shows 0 atoms.
        debug_line("Partition %d %s: %d state(s), active %s, %zu atoms", partition->get_id(), partition->get_name().c_str(),
                   partition->get_num_states(), state_name(*partition->get_active_state()), netlist ? netlist->size() : size_t(0));
    }
}
