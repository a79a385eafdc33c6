/*
 * Stores a timing graph of nodes and edges in paged storage, with per-corner delay, micro delay
 * and slack tables beside it. Nodes and edges are added or deleted by id first; finish_structure
 * then turns the live edges into flat fan-in and fan-out lists, rebuilds the lookups from atom
 * terminals and sizes the corner tables. The edge iterators and the register pin searches read
 * those lists, so they see a structure change only after that call. Nodes and edges keep no delays
 * themselves: their getters go through the owning netlist to the corner's table. Delay writes
 * clear the corner's annotation mark, which is set again separately once an annotation is
 * complete.
 */
#include "tsm/tsm_tdb.h"

#include "ccl/ccl_internal_error.h"
#include "db/db_cdb_atom.h"
#include "db/db_dbs.h"
#include "parallel_hand_off.h"

#include <oneapi/tbb/blocked_range.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#define TDB_ASSERT(condition) CCL_ASSERT("TSM", condition)

// ---- Edge ranges ------------------------------------------------------------------------------

TDB_EDGE* TDB_EDGE_ITERATOR::operator*() const { return m_netlist->get_edge(*m_position); }

namespace {
// The edge groups are base parts of TDB_NODE, and this steps from the base back to the whole node.
// It holds only for a group that is part of a TDB_NODE; a group standing alone must not be passed.
const TDB_NODE& node_of(const TDB_FANIN_EDGE_GROUP* group) { return *static_cast<const TDB_NODE*>(group); }
const TDB_NODE& node_of(const TDB_FANOUT_EDGE_GROUP* group) { return *static_cast<const TDB_NODE*>(group); }

// Netlist serials and structure generations: numbers unique in the process.
uint64_t next_unique_number() {
    // Counting starts at 1, so 0 is not handed out. Serials and generations draw on the same
    // counter, so a serial never equals a generation either.
    static std::atomic<uint64_t> last{0};
    return ++last;
}
}  // namespace

// A node's fan-in list holds its data edges first and its clock edges after them, so each type is
// one unbroken slice. A data range stops at clock_first, yet end() takes no type and stands at
// list.last; that is why the list's true end is passed along as the last value.
TDB_EDGE_ITERATOR TDB_FANIN_EDGE_GROUP::begin(const TDB_NETLIST* netlist, TDB_EDGE_FANIN_TYPE type) const {
    const TDB_NODE& node = node_of(this);
    TDB_ASSERT(netlist == node.get_netlist());
    const TDB_NETLIST::EDGE_LIST list = netlist->fanin(node.get_id());
    switch (type) {
        case TDB_FANIN_CLOCK: return {netlist, list.clock_first, list.last, list.last};
        case TDB_FANIN_DATA: return {netlist, list.first, list.clock_first, list.last};
        default: return {netlist, list.first, list.last, list.last};
    }
}

TDB_EDGE_ITERATOR TDB_FANIN_EDGE_GROUP::end() const {
    const TDB_NODE& node = node_of(this);
    const TDB_NETLIST::EDGE_LIST list = node.get_netlist()->fanin(node.get_id());
    return {node.get_netlist(), list.last, list.last, list.last};
}

// Fan-out is not split by type, so the slice ends where the list does.
TDB_EDGE_ITERATOR TDB_FANOUT_EDGE_GROUP::begin(const TDB_NETLIST* netlist) const {
    const TDB_NODE& node = node_of(this);
    TDB_ASSERT(netlist == node.get_netlist());
    const TDB_NETLIST::EDGE_LIST list = netlist->fanout(node.get_id());
    return {netlist, list.first, list.last, list.last};
}

TDB_EDGE_ITERATOR TDB_FANOUT_EDGE_GROUP::end() const {
    const TDB_NODE& node = node_of(this);
    const TDB_NETLIST::EDGE_LIST list = node.get_netlist()->fanout(node.get_id());
    return {node.get_netlist(), list.last, list.last, list.last};
}

// ---- Records ------------------------------------------------------------------------------------

const CDB_ATOM_NODE* tdb_get_atom_from_node(const TDB_NODE* node) {
    // Ports give null even when they have a terminal. get_string_name reads the terminals directly
    // instead, so a port still gets its atom's path as its name.
    if (node == nullptr || node->is_sta_type(TDB_STA_PORT)) return nullptr;
    if (const CDB_ATOM_ITERM* iterm = node->get_iterm()) return iterm->get_my_node();
    if (const CDB_ATOM_OTERM* oterm = node->get_oterm()) return oterm->get_my_node();
    return nullptr;
}

// Takes the source of the first clock edge into the register that is flagged as a clock pin; clock
// edges from other sources are passed over. Null when there is none.
const TDB_NODE* tdb_register_clock_pin(const TDB_NODE* reg) {
    const TDB_NETLIST* netlist = reg->get_netlist();
    for (auto it = reg->begin_clock_edges(netlist); it != reg->TDB_FANIN_EDGE_GROUP::end(); ++it)
        if (const TDB_NODE* source = (*it)->get_src_node(); source->get_flags() & TDB_NODE_CLOCK_PIN) return source;
    return nullptr;
}

// The register's data pin is known by its check edge: the source of the first data fan-in edge for
// which is_check_edge holds, or null.
const TDB_NODE* tdb_register_data_pin(const TDB_NODE* reg) {
    const TDB_NETLIST* netlist = reg->get_netlist();
    for (auto it = reg->TDB_FANIN_EDGE_GROUP::begin(netlist, TDB_FANIN_DATA); it != reg->TDB_FANIN_EDGE_GROUP::end(); ++it)
        if ((*it)->is_check_edge()) return (*it)->get_src_node();
    return nullptr;
}

// Lists each register followed by its clock pin, if it has one: register 5 with pin 9 and register
// 7 without a pin give 5, 9, 7. Nothing removes duplicates, so a pin that serves two registers
// appears twice.
std::vector<int32_t> tdb_micro_delay_nodes(const TDB_NETLIST& netlist) {
    std::vector<int32_t> nodes;
    for (int32_t id : netlist.register_nodes()) {
        nodes.push_back(id);
        if (const TDB_NODE* pin = tdb_register_clock_pin(netlist.get_node(id))) nodes.push_back(pin->get_id());
    }
    return nodes;
}

const CDB_ATOM_NODE* TDB_NODE::get_atom() const { return tdb_get_atom_from_node(this); }

int TDB_NODE::get_micro_delay(TDB_REGISTER_MICRO_DELAY kind, const TDB_CORNER* corner) const {
    return m_netlist->get_micro_delay(m_id, kind, corner);
}

// Builds the atom's path plus a suffix for the terminal. A node without an atom gets its id
// instead, so the text is never left holding an earlier name.
void TDB_NODE::get_string_name(const TDB_NETLIST*, std::string& text, int) const {
    const CDB_ATOM_NODE* atom = m_iterm ? m_iterm->get_my_node() : m_oterm ? m_oterm->get_my_node() : nullptr;
    if (atom == nullptr) {
        text = "<node " + std::to_string(m_id) + ">";
        return;
    }
    text = atom->get_string_hpath();
    if (is_sta_type(TDB_STA_PORT)) return;
    if (is_register()) {
        text.append("|q");
    } else if (const CDB_ATOM_ITERM* iterm = get_iterm()) {
        text.append("|").append(DBS_TRANSLATOR::get_debug_string_name(iterm->get_port_type()));
    } else if (m_oterm) {
        text.append("|").append(DBS_TRANSLATOR::get_debug_string_name(m_oterm->get_port_type()));
    }
}

// Changing TDB_EDGE_FLAGGED alone leaves the netlist's m_in_line as it is; naming any other bit
// clears it, as adding or deleting nodes and edges does, even if the bit already had that value.
// An edge slot that was never filled has no source, hence the null test.
void TDB_EDGE::set_flag_bits(uint32_t bits, bool on) {
    m_flags = on ? (m_flags | bits) : (m_flags & ~bits);
    if ((bits & ~TDB_EDGE_FLAGGED) != 0 && m_src != nullptr) m_src->m_netlist->m_in_line = false;
}

// A check edge is a cell edge into a register that carries the disabled flag, so clearing that
// flag also stops the edge from counting as a check.
bool TDB_EDGE::is_check_edge() const {
    return is_cell_edge() && (m_flags & TDB_EDGE_DISABLED) != 0 && m_dst->is_register();
}

// The four delays are maximum rise, maximum fall, minimum rise and minimum fall. Without a
// definite edge the extreme of the pair is taken: {120, 135, 80, 70} gives 135 for TDB_MAX and 70
// otherwise.
int32_t TDB_EDGE::get_delay(TDB_MAXMIN maxmin, TDB_DELAY_EDGE edge, const TDB_CORNER* corner) const {
    const TDB_4_DELAYS d = get_4_delays(corner);
    if (maxmin == TDB_MAX) {
        if (edge == TDB_RISE) return d[0];
        if (edge == TDB_FALL) return d[1];
        return std::max(d[0], d[1]);
    }
    if (edge == TDB_RISE) return d[2];
    if (edge == TDB_FALL) return d[3];
    return std::min(d[2], d[3]);
}

TDB_4_DELAYS TDB_EDGE::get_4_delays(const TDB_CORNER* corner) const {
    return m_src->get_netlist()->get_4_delays(m_id, corner);
}

void TDB_EDGE::set_4_delays(const TDB_4_DELAYS& delays, const TDB_CORNER* corner) {
    m_src->m_netlist->set_4_delays(m_id, delays, corner);
}

// ---- Hops ---------------------------------------------------------------------------------------

int32_t TDB_RE_HOP_MANAGER::get_hop(uint32_t gid) {
    // A hop is the gid's position in m_gids, so the size before the push is the next free number.
    // A gid seen before keeps its hop: 40, 7, 40 give 0, 1, 0.
    std::lock_guard lock(m_mutex);
    auto [entry, inserted] = m_hops.try_emplace(gid, static_cast<int32_t>(m_gids.size()));
    if (inserted) m_gids.push_back(gid);
    return entry->second;
}

// The lock is needed for reading too, since get_hop may move the vector's contents while it grows.
// A hop that was never given out yields 0xFFFFFFFF.
uint32_t TDB_RE_HOP_MANAGER::get_gid(int32_t hop) const {
    std::lock_guard lock(m_mutex);
    return hop >= 0 && static_cast<size_t>(hop) < m_gids.size() ? m_gids[static_cast<size_t>(hop)] : 0xFFFFFFFFu;
}

// ---- Netlist ------------------------------------------------------------------------------------

TDB_NETLIST::TDB_NETLIST(CDB_ATOM_NETLIST* atom_netlist) : m_atom_netlist(atom_netlist), m_serial(next_unique_number()) {}

// The high bits of the id choose the page and the low bits the entry: with 4 page bits, id 37
// would be entry 5 of page 2. Growing the list of pages moves only the page pointers, so the node
// pointers kept in edges stay valid.
template <class Entry>
Entry* TDB_NETLIST::append(KTL_PAGED_STORAGE<Entry>& storage) {
    const uint32_t id = storage.count++;
    const uint32_t page = id >> KTL_PAGED_STORAGE<Entry>::PAGE_BITS;
    if (page >= storage.pages.size()) storage.pages.resize(page + 1);
    // A fresh page's entries are default-constructed with id -1: deleted until filled.
    if (!storage.pages[page]) storage.pages[page] = std::make_unique<Entry[]>(KTL_PAGED_STORAGE<Entry>::PAGE_SIZE);
    return &storage.pages[page][id & (KTL_PAGED_STORAGE<Entry>::PAGE_SIZE - 1)];
}

// Gives the node the next id, which is the storage count before append raises it. Its edge lists
// stay empty, and the terminal lookups do not find it, until finish_structure runs.
int32_t TDB_NETLIST::add_node(uint32_t flags, TDB_STA_NODE_TYPE sta_type, CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) {
    m_in_line = false;
    const int32_t id = static_cast<int32_t>(m_nodes.count);
    TDB_NODE* node = append(m_nodes);
    node->m_id = id;
    node->m_flags = flags | (iterm ? TDB_NODE_ATOM_ITERM : 0u);
    node->m_netlist = this;
    node->m_iterm = iterm;
    node->m_oterm = oterm;
    node->m_sta_type = sta_type;
    ++m_live_nodes;
    // Must come after append, which may have opened a new page; the counter raised next would
    // otherwise lie past the end.
    m_live_nodes_per_page.resize(m_nodes.pages.size());
    ++m_live_nodes_per_page[static_cast<uint32_t>(id) >> KTL_PAGED_STORAGE<TDB_NODE>::PAGE_BITS];
    return id;
}

// Both end nodes must already exist and be live. The edge joins their lists only at the next
// finish_structure.
int32_t TDB_NETLIST::add_edge(uint32_t flags, int32_t src, int32_t dst, CDB_ATOM_ITERM* iterm) {
    m_in_line = false;
    TDB_ASSERT(get_node(src) != nullptr && get_node(dst) != nullptr);
    const int32_t id = static_cast<int32_t>(m_edges.count);
    TDB_EDGE* edge = append(m_edges);
    edge->m_id = id;
    edge->m_flags = flags;
    edge->m_src = get_node(src);
    edge->m_dst = get_node(dst);
    edge->m_iterm = iterm;
    ++m_live_edges;
    return id;
}

// The slot stays and its id is not used again, so other ids do not shift. Edges of the node are
// not deleted with it: they must be deleted too before finish_structure, which asserts that both
// ends of a live edge are live.
void TDB_NETLIST::delete_node(int32_t id) {
    m_in_line = false;
    TDB_NODE* node = get_node(id);
    TDB_ASSERT(node != nullptr);
    node->m_id = -1;
    --m_live_nodes;
    --m_live_nodes_per_page[static_cast<uint32_t>(id) >> KTL_PAGED_STORAGE<TDB_NODE>::PAGE_BITS];
}

// Until finish_structure rebuilds them, the fan-in and fan-out lists still contain this id.
void TDB_NETLIST::delete_edge(int32_t id) {
    m_in_line = false;
    TDB_EDGE* edge = get_edge(id);
    TDB_ASSERT(edge != nullptr);
    edge->m_id = -1;
    --m_live_edges;
}

// Uses up one id without making a live node: the entry keeps id -1 and the live counts do not
// change. Ids given afterwards move on by one.
void TDB_NETLIST::add_deleted_node_slot() {
    m_in_line = false;
    append(m_nodes);
    m_live_nodes_per_page.resize(m_nodes.pages.size());
}
void TDB_NETLIST::add_deleted_edge_slot() {
    m_in_line = false;
    append(m_edges);
}

// Builds the lists by counting and then filling. The first pass counts edges per node, running
// sums turn the counts into offsets, and the second pass drops each edge id into its place. Call
// it after a batch of structure changes and before walking edges.
void TDB_NETLIST::finish_structure() {
    const size_t nodes = m_nodes.count;
    std::vector<int32_t> fanin_count(nodes + 1, 0), clock_count(nodes + 1, 0), fanout_count(nodes + 1, 0);
    uint32_t ic_edges_of_iterms = 0;
    for (const TDB_EDGE* edge : tdb_live_range(m_edges)) {
        // A deleted end has id -1, which as an index would reach far outside the count arrays.
        TDB_ASSERT(edge->m_src->m_id >= 0 && edge->m_dst->m_id >= 0);
        ++fanin_count[static_cast<size_t>(edge->m_dst->m_id)];
        if (edge->is_clock_edge()) ++clock_count[static_cast<size_t>(edge->m_dst->m_id)];
        ++fanout_count[static_cast<size_t>(edge->m_src->m_id)];
        ic_edges_of_iterms += edge->is_ic_edge() && edge->m_iterm;
    }
    m_fanin_offsets.assign(nodes + 1, 0);
    m_fanin_clock_offsets.assign(nodes, 0);
    m_fanout_offsets.assign(nodes + 1, 0);
    for (size_t n = 0; n < nodes; ++n) {
        m_fanin_offsets[n + 1] = m_fanin_offsets[n] + fanin_count[n];
        m_fanout_offsets[n + 1] = m_fanout_offsets[n] + fanout_count[n];
        // Clock edges take the tail of the node's fan-in range. With a range of 10 to 13 and one
        // clock edge, the clock part starts at 12, leaving cells 10 and 11 for data.
        m_fanin_clock_offsets[n] = m_fanin_offsets[n + 1] - clock_count[n];
    }
    m_fanin_ids.assign(static_cast<size_t>(m_fanin_offsets[nodes]), -1);
    m_fanout_ids.assign(static_cast<size_t>(m_fanout_offsets[nodes]), -1);
    // These are moving write positions, copied so that the offsets themselves stay intact. The
    // last offset is only an end and needs no cursor.
    std::vector<int32_t> data_fill(m_fanin_offsets.begin(), m_fanin_offsets.end() - 1);
    std::vector<int32_t> clock_fill(m_fanin_clock_offsets);
    std::vector<int32_t> out_fill(m_fanout_offsets.begin(), m_fanout_offsets.end() - 1);
    m_ic_edge_of_iterm = decltype(m_ic_edge_of_iterm)(ic_edges_of_iterms);
    for (const TDB_EDGE* edge : tdb_live_range(m_edges)) {
        const auto dst = static_cast<size_t>(edge->m_dst->m_id);
        auto& slot = edge->is_clock_edge() ? clock_fill[dst] : data_fill[dst];
        m_fanin_ids[static_cast<size_t>(slot++)] = edge->m_id;
        m_fanout_ids[static_cast<size_t>(out_fill[static_cast<size_t>(edge->m_src->m_id)]++)] = edge->m_id;
        if (edge->is_ic_edge() && edge->m_iterm) m_ic_edge_of_iterm[edge->m_iterm] = edge->m_id;
    }
    uint32_t iterm_nodes = 0, oterm_nodes = 0;
    for (const TDB_NODE* node : tdb_live_range(m_nodes)) {
        iterm_nodes += node->get_iterm() != nullptr;
        oterm_nodes += node->m_oterm != nullptr;
    }
    m_node_of_iterm = decltype(m_node_of_iterm)(iterm_nodes);
    m_node_of_oterm = decltype(m_node_of_oterm)(oterm_nodes);
    m_register_nodes.clear();
    for (const TDB_NODE* node : tdb_live_range(m_nodes)) {
        if (const CDB_ATOM_ITERM* iterm = node->get_iterm()) m_node_of_iterm[iterm] = node->m_id;
        if (node->m_oterm) m_node_of_oterm[node->m_oterm] = node->m_id;
        if (node->is_register()) m_register_nodes.push_back(node->m_id);
    }
    // Gives the edges added since the last call a row in the tables of existing corners.
    for (const auto& corner : m_corners.corners()) prepare_corner_tables(corner.get());
    // Each call yields a new generation, even if nothing changed, so an equal generation means the
    // lists have not been rebuilt in between.
    m_structure_generation = next_unique_number();
}

// Nodes added since the last finish_structure have no offsets yet and get an empty list.
TDB_NETLIST::EDGE_LIST TDB_NETLIST::fanin(int32_t node_id) const {
    const auto n = static_cast<size_t>(node_id);
    if (n + 1 >= m_fanin_offsets.size()) return {nullptr, nullptr, nullptr};
    const int32_t* base = m_fanin_ids.data();
    return {base + m_fanin_offsets[n], base + m_fanin_clock_offsets[n], base + m_fanin_offsets[n + 1]};
}

TDB_NETLIST::EDGE_LIST TDB_NETLIST::fanout(int32_t node_id) const {
    const auto n = static_cast<size_t>(node_id);
    if (n + 1 >= m_fanout_offsets.size()) return {nullptr, nullptr, nullptr};
    const int32_t* base = m_fanout_ids.data();
    const int32_t* last = base + m_fanout_offsets[n + 1];
    return {base + m_fanout_offsets[n], last, last};
}

namespace {
// A missing key gives -1, the same id a deleted entry has.
template <class Map, class Key>
int32_t find_id(const Map& map, Key key) {
    auto found = map.find(key);
    return found == map.end() ? -1 : found->value;
}
}  // namespace

TDB_NODE* TDB_NETLIST::get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) const {
    return get_node(find_id(m_node_of_iterm, iterm));
}

TDB_NODE* TDB_NETLIST::get_tdb_node_from_oterm(const CDB_ATOM_OTERM* oterm) const {
    return get_node(find_id(m_node_of_oterm, oterm));
}

TDB_EDGE* TDB_NETLIST::get_ic_edge_to_iterm(const CDB_ATOM_ITERM* iterm) const {
    return get_edge(find_id(m_ic_edge_of_iterm, iterm));
}

// ---- Delays -------------------------------------------------------------------------------------

const TDB_CORNER* TDB_NETLIST::resolve_corner(const TDB_CORNER* corner) const {
    // A null corner stands for the current one. The result can still be null when no corner is
    // current, so callers have to test it.
    return corner ? corner : m_corners.get_current_corner();
}

TDB_NETLIST::CORNER_TABLES* TDB_NETLIST::tables(const TDB_CORNER* corner) const {
    corner = resolve_corner(corner);
    if (corner == nullptr) return nullptr;
    const auto index = static_cast<size_t>(corner->get_index());
    return index < m_tables.size() ? m_tables[index].get() : nullptr;
}

void TDB_NETLIST::prepare_corner_tables(const TDB_CORNER* corner) {
    const auto index = static_cast<size_t>(corner->get_index());
    if (index >= m_tables.size()) m_tables.resize(index + 1);
    if (!m_tables[index]) m_tables[index] = std::make_unique<CORNER_TABLES>();
    CORNER_TABLES& t = *m_tables[index];
    // With the size unchanged, the rows and the annotation mark are left alone. This also lets
    // threads write the delays of different edges at once, because a resize could move the rows
    // under them; the table must have its full size before they start.
    if (t.edge_delays.size() == m_edges.count) return;
    // Edges the last annotation did not see have no delay of it.
    t.edge_delays.resize(m_edges.count, TDB_4_DELAYS{});
    forget_annotation(t);
}

TDB_NETLIST::CORNER_TABLES& TDB_NETLIST::tables_to_write(const TDB_CORNER* corner) {
    prepare_corner_tables(corner);
    CORNER_TABLES& t = *tables(corner);
    // Every delay write passes here: the delays are no longer the annotation's alone.
    forget_annotation(t);
    return t;
}

void TDB_NETLIST::forget_annotation(CORNER_TABLES& t) {
    // Threads that write delays at once find the flag clear and leave it.
    if (t.annotated.load(std::memory_order_relaxed)) t.annotated.store(false, std::memory_order_relaxed);
}

// True only if the corner was marked with equal inputs and no delay or micro delay has been
// written since.
bool TDB_NETLIST::annotated_from(const TDB_CORNER* corner, const TDB_ANNOTATION_INPUTS& inputs) const {
    const CORNER_TABLES* t = tables(corner);
    return t && t->annotated.load(std::memory_order_relaxed) && t->annotated_from == inputs;
}

// Call this after the annotation's last write, since any write through tables_to_write clears the
// mark again. The corner must not be null here.
void TDB_NETLIST::set_annotated_from(const TDB_CORNER* corner, const TDB_ANNOTATION_INPUTS& inputs) {
    prepare_corner_tables(corner);
    CORNER_TABLES& t = *tables(corner);
    t.annotated_from = inputs;
    t.annotated.store(true, std::memory_order_relaxed);
}

// Before begin_corner_slacks has run, the edge's own slack is given whatever the corner.
// Afterwards the table answers, and a null corner means no slack rather than the current corner.
int32_t TDB_NETLIST::get_edge_slack(int32_t edge_id, const TDB_CORNER* corner) const {
    if (!m_has_corner_slacks) {
        const TDB_EDGE* edge = get_edge(edge_id);
        return edge ? edge->get_slack() : TDB_NO_SLACK;
    }
    const size_t index = corner ? static_cast<size_t>(corner->get_index()) : m_slack_corners.size();
    // The size test comes first, so the division is not reached with an empty corner list. The
    // quotient is the number of edges the table covers: 300 cells over 3 corners hold edges 0 to
    // 99, and an edge added later has no slack.
    if (index >= m_slack_corners.size() || !m_slack_corners[index] ||
        static_cast<uint32_t>(edge_id) >= m_corner_slacks.size() / m_slack_corners.size())
        return TDB_NO_SLACK;
    return m_corner_slacks[corner_slack_cell(edge_id, corner)];
}

// The fill runs on the workers: at a million atoms it would be the longest serial step of an
// analysis on many cores.
void TDB_NETLIST::begin_corner_slacks(const std::vector<const TDB_CORNER*>& analysed) {
    m_has_corner_slacks = true;
    m_slack_corners.clear();
    for (const TDB_CORNER* corner : analysed) {
        const auto index = static_cast<size_t>(corner->get_index());
        // The list is indexed by corner index, not by position in the argument: corners 0 and 2
        // give 1, 0, 1. Each edge then has three cells, and corner 1 still answers with no slack.
        if (index >= m_slack_corners.size()) m_slack_corners.resize(index + 1, 0);
        m_slack_corners[index] = 1;
    }
    m_corner_slacks.resize(m_edges.count * m_slack_corners.size());
    // Ranges of up to 65536 cells are not split further, so a small table is filled in one piece.
    constexpr size_t FILL_GRAIN = size_t(1) << 16;
    int32_t* const slacks = m_corner_slacks.data();
    par::parallel_for(tbb::blocked_range<size_t>(0, m_corner_slacks.size(), FILL_GRAIN),
                      [&](const tbb::blocked_range<size_t>& r) {
                          std::fill(slacks + r.begin(), slacks + r.end(), TDB_NO_SLACK);
                      });
}

// Gives the table itself, not a copy. It can have fewer rows than there are edges if some were
// added since it was sized, so readers must check the index.
const std::vector<TDB_4_DELAYS>* TDB_NETLIST::edge_delay_table(const TDB_CORNER* corner) const {
    const CORNER_TABLES* t = tables(corner);
    return t ? &t->edge_delays : nullptr;
}

TDB_4_DELAYS TDB_NETLIST::get_4_delays(int32_t edge_id, const TDB_CORNER* corner) const {
    const CORNER_TABLES* t = tables(corner);
    if (t == nullptr || static_cast<uint32_t>(edge_id) >= t->edge_delays.size()) return {};
    return t->edge_delays[static_cast<size_t>(edge_id)];
}

// The corner is resolved before the write because tables_to_write needs a real one. The edge must
// be live.
void TDB_NETLIST::set_4_delays(int32_t edge_id, const TDB_4_DELAYS& delays, const TDB_CORNER* corner) {
    corner = resolve_corner(corner);
    TDB_ASSERT(corner != nullptr && get_edge(edge_id) != nullptr);
    tables_to_write(corner).edge_delays[static_cast<size_t>(edge_id)] = delays;
}

int TDB_NETLIST::get_micro_delay(int32_t node_id, TDB_REGISTER_MICRO_DELAY kind, const TDB_CORNER* corner) const {
    if (kind < 0 || kind >= TDB_MICRO_DELAY_KINDS) return 0;
    const std::array<int, TDB_MICRO_DELAY_KINDS>* delays = get_micro_delays(node_id, corner);
    return delays ? (*delays)[static_cast<size_t>(kind)] : 0;
}

// Micro delays are stored only for nodes that were given some: micro_slot maps a node id to a row
// of micro, or to -1. The pointer may stop being valid when set_micro_delays adds a row.
const std::array<int, TDB_MICRO_DELAY_KINDS>* TDB_NETLIST::get_micro_delays(int32_t node_id, const TDB_CORNER* corner) const {
    const CORNER_TABLES* t = tables(corner);
    if (t == nullptr || static_cast<uint32_t>(node_id) >= t->micro_slot.size()) return nullptr;
    const int32_t slot = t->micro_slot[static_cast<size_t>(node_id)];
    return slot < 0 ? nullptr : &t->micro[static_cast<size_t>(slot)];
}

// The first call for a node appends a row and later calls overwrite it: nodes 12, 4, 12 use rows
// 0, 1, 0. Unlike set_4_delays on a table of full size, this can grow shared vectors, so calls for
// one corner must not overlap.
void TDB_NETLIST::set_micro_delays(int32_t node_id, const TDB_CORNER* corner,
                                   const std::array<int, TDB_MICRO_DELAY_KINDS>& delays) {
    corner = resolve_corner(corner);
    TDB_ASSERT(corner != nullptr);
    TDB_ASSERT(get_node(node_id) != nullptr);
    CORNER_TABLES& t = tables_to_write(corner);
    if (t.micro_slot.size() < m_nodes.count) t.micro_slot.resize(m_nodes.count, -1);
    int32_t& slot = t.micro_slot[static_cast<size_t>(node_id)];
    if (slot < 0) {
        // The row number is read before emplace_back raises the size.
        slot = static_cast<int32_t>(t.micro.size());
        t.micro.emplace_back();
    }
    t.micro[static_cast<size_t>(slot)] = delays;
}

// Writes live nodes and then live edges as text, with gaps in the ids where entries were deleted.
// False means that the file could not be opened or that a write had failed by the end.
bool TDB_NETLIST::dump_to_file(const std::string& path, bool with_delays) const {
    std::ofstream out(path);
    if (!out) return false;
    out << "nodes " << m_live_nodes << " edges " << m_live_edges << "\n";
    std::string name;
    for (const TDB_NODE* node : tdb_live_range(m_nodes)) {
        node->get_string_name(this, name);
        // std::hex stays in force on the stream, so std::dec must follow the flags or later ids
        // and delays would come out in hexadecimal.
        out << "node " << node->get_id() << " flags 0x" << std::hex << node->get_flags() << std::dec << " type "
            << node->get_sta_type() << " " << name << "\n";
    }
    for (const TDB_EDGE* edge : tdb_live_range(m_edges)) {
        out << "edge " << edge->get_id() << " flags 0x" << std::hex << edge->get_flags() << std::dec << " "
            << edge->get_src_node()->get_id() << " -> " << edge->get_dst_node()->get_id();
        if (with_delays) {
            for (const auto& corner : m_corners.corners()) {
                const TDB_4_DELAYS d = get_4_delays(edge->get_id(), corner.get());
                out << " [" << corner->get_model().get_debug_string() << " " << d[0] << " " << d[1] << " " << d[2]
                    << " " << d[3] << "]";
            }
        }
        out << "\n";
    }
    return static_cast<bool>(out);
}
