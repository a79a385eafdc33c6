/*
 * Implements the atom's memory, identity, terminals, attributes and early placement. Terminals are
 * added and deleted through add_term and delete_term, which keep the slot vectors, the terminal
 * store, its optional port index and the structure-change count in step; find_term depends on that
 * agreement. Deleting a terminal of an atom that sits in a netlist first lets the netlist break
 * its connections. The id counter, the id prohibition and the interned names are shared by the
 * whole process.
 */
#include "db/db_assert.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_pool.h"

#include "ccl/ccl_cfg_ini.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>

namespace {
std::atomic<uint32_t> g_next_atom_id{0};
// While this is set, set_id and reset_id_counter assert; get_next_id keeps handing out ids.
std::atomic<bool> g_id_manipulation_forbidden{false};

// Null means either no terminal or more than one: {null, A} gives A, {A, B} gives null.
template <class TERM>
TERM* single_term(const CDB_TERM_SLOTS<TERM*>& slots) {
    TERM* single = nullptr;
    for (TERM* term : slots) {
        if (term == nullptr) continue;
        if (single != nullptr) return nullptr;
        single = term;
    }
    return single;
}

// The address sanitizer sees each block as an allocation of its own, so that it still reports a
// use of a deleted atom and a leaked one.
void* pooled_allocate([[maybe_unused]] CDB_ATOM_POOL& pool, size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    return ::operator new(bytes);
#else
    return pool.allocate(bytes);
#endif
}

void pooled_release([[maybe_unused]] CDB_ATOM_POOL& pool, void* block, size_t bytes) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    ::operator delete(block, bytes);
#else
    pool.release(block, bytes);
#endif
}
}  // namespace

// A walk steps through the records one after the other and reads each in one cache line.
static_assert(sizeof(CDB_ATOM_NODE) <= 64);

void* CDB_ATOM_NODE::operator new(size_t bytes) { return pooled_allocate(CDB_ATOM_POOL::atoms(), bytes); }

// The virtual destructor makes bytes the size of the object's real class, so a blackbox deleted
// through a CDB_ATOM_NODE pointer returns the larger size it was allocated with.
void CDB_ATOM_NODE::operator delete(void* block, size_t bytes) noexcept {
    pooled_release(CDB_ATOM_POOL::atoms(), block, bytes);
}

void* CDB_ATOM_NODE::DETAIL::operator new(size_t bytes) { return pooled_allocate(CDB_ATOM_POOL::details(), bytes); }

void CDB_ATOM_NODE::DETAIL::operator delete(void* block, size_t bytes) noexcept {
    pooled_release(CDB_ATOM_POOL::details(), block, bytes);
}

// The terminals were built by placement new in the atom's store, so their destructors are called
// by hand. This must precede the deletion of the detail record, which holds both the store and the
// slot vectors.
CDB_ATOM_NODE::~CDB_ATOM_NODE() {
    for (CDB_ATOM_ITERM* iterm : m_detail->iterms)
        if (iterm) iterm->~CDB_ATOM_ITERM();
    for (CDB_ATOM_OTERM* oterm : m_detail->oterms)
        if (oterm) oterm->~CDB_ATOM_OTERM();
    delete m_detail;
}

// The terminal of this type and index: the slot at the index first (boundary terminals and
// most atoms keep terminal i in slot i), then the index of a many-slot atom, else a scan.
template <class TERM, class PORT_TYPE>
TERM* CDB_ATOM_NODE::find_term(const CDB_TERM_SLOTS<TERM*>& slots, PORT_TYPE port_type, uint16_t index) const {
    auto matches = [&](const TERM* term) {
        return term != nullptr && term->get_port_type() == port_type && term->get_index() == index;
    };
    if (index < slots.size() && matches(slots[index])) return slots[index];
    constexpr bool output = std::is_same_v<TERM, CDB_ATOM_OTERM>;
    const CDB_ATOM_TERM_STORE& store = m_detail->term_store;
    // Once an index exists its answer is final and no scan follows a miss. Adding or deleting a
    // terminal without updating the index would therefore make find_term wrong.
    if (store.is_indexed(output)) {
        const int64_t slot = store.find(output, uint32_t(port_type), index);
        return slot < 0 ? nullptr : slots[size_t(slot)];
    }
    auto found = std::find_if(slots.begin(), slots.end(), matches);
    return found == slots.end() ? nullptr : *found;
}

// A new terminal in a new slot. Slots grow by doubling once the index is kept, exactly before.
template <class TERM, class PORT_TYPE>
TERM* CDB_ATOM_NODE::add_term(CDB_TERM_SLOTS<TERM*>& slots, PORT_TYPE port_type, uint16_t index) {
    check_is_modifiable_or_die();
    // Port type and index together identify a terminal among the inputs or among the outputs of an
    // atom; lookups and the netlist copy rely on there being one match.
    DB_ASSERT(find_term(slots, port_type, index) == nullptr);
    constexpr bool output = std::is_same_v<TERM, CDB_ATOM_OTERM>;
    CDB_ATOM_TERM_STORE& store = m_detail->term_store;
    TERM* term = new (store.allocate(sizeof(TERM))) TERM(this, port_type, index);
    count_structure_change();
    const auto slot = static_cast<uint32_t>(slots.size());
    // The vector's own growth is exact, so without this each further add to a large atom would
    // move the whole buffer. A full vector of 100 slots, if past the threshold, reserves 200.
    if (slot + 1 > CDB_ATOM_TERM_STORE::INDEXED_SLOTS && slot == slots.capacity()) slots.reserve(2 * size_t{slot});
    slots.append_range(&term, &term + 1);
    if constexpr (!output) {
        // The slot number links the input to its entry in drivers, which gains one null entry per
        // input here so that both arrays keep equal length. The netlist fills the entry on
        // connecting.
        term->m_slot = slot;
        CDB_TERM_SLOTS<CDB_ATOM_NODE*>& drivers = m_detail->drivers;
        if (drivers.capacity() < slots.capacity()) drivers.reserve(slots.capacity());
        CDB_ATOM_NODE* const unconnected = nullptr;
        drivers.append_range(&unconnected, &unconnected + 1);
    }
    if (store.is_indexed(output)) {
        store.add(output, uint32_t(port_type), index, slot);
    } else if (slots.size() >= CDB_ATOM_TERM_STORE::INDEXED_SLOTS) {
        // The index starts when the slot count reaches the threshold and is filled from the slots
        // already there. The new terminal is among them, so it needs no add of its own.
        store.start_index(output);
        for (uint32_t i = 0; i < slots.size(); ++i)
            if (slots[i]) store.add(output, uint32_t(slots[i]->get_port_type()), slots[i]->get_index(), i);
    }
    return term;
}

// The order matters: the terminal is located, disconnected and taken out of the index while it is
// still alive, then destroyed and its memory released. The slot is set to null, not erased, so
// later slot numbers, the index entries and the inputs' m_slot values stay right.
template <class TERM>
void CDB_ATOM_NODE::delete_term(CDB_TERM_SLOTS<TERM*>& slots, TERM* term) {
    constexpr bool output = std::is_same_v<TERM, CDB_ATOM_OTERM>;
    CDB_ATOM_TERM_STORE& store = m_detail->term_store;
    TERM** slot = slots.end();
    if (store.is_indexed(output)) {
        const int64_t indexed = term ? store.find(output, uint32_t(term->get_port_type()), term->get_index()) : -1;
        // The pointer is compared as well, because another atom's terminal can have the same port
        // type and index. Such a terminal leaves slot at the end and fails the assert below.
        if (indexed >= 0 && slots[size_t(indexed)] == term) slot = slots.begin() + indexed;
    } else {
        slot = std::find(slots.begin(), slots.end(), term);
    }
    DB_ASSERT(slot != slots.end());
    // An atom in no netlist, such as a copy still being built, has no netlist to ask for a
    // disconnect.
    if (m_netlist != nullptr) {
        if constexpr (output) {
            m_netlist->disconnect_fanout(term);
        } else {
            m_netlist->disconnect(term);
        }
    }
    // Reads the port type and index from the terminal, so it has to run before the destructor.
    if (store.is_indexed(output)) store.remove(output, uint32_t(term->get_port_type()), term->get_index());
    term->~TERM();
    store.release(term, sizeof(TERM));
    *slot = nullptr;
    count_structure_change();
}

void CDB_ATOM_NODE::set_id(uint32_t id) {
    DB_ASSERT(!is_id_manipulation_forbidden());
    // An id can be changed just until the atom joins a netlist; cdb_copy_netlist_keeping_ids sets
    // its fresh id before add_node for this reason.
    DB_ASSERT(m_netlist == nullptr);
    m_id = id;
}

// Returns the value before the increment: after reset_id_counter(500) the calls give 500, then
// 501. The atomic step keeps two threads from taking the same value.
uint32_t CDB_ATOM_NODE::get_next_id() { return g_next_atom_id.fetch_add(1); }

void CDB_ATOM_NODE::reset_id_counter(uint32_t next_id) {
    DB_ASSERT(!is_id_manipulation_forbidden());
    g_next_atom_id.store(next_id);
}

bool CDB_ATOM_NODE::is_id_manipulation_forbidden() { return g_id_manipulation_forbidden.load(); }

void CDB_ATOM_NODE::set_id_manipulation_forbidden(bool forbidden) { g_id_manipulation_forbidden.store(forbidden); }

void CDB_ATOM_NODE::forbid_id_manipulation() { set_id_manipulation_forbidden(cfg_is_on("forbid_atom_id_manipulation", false)); }

uint32_t CDB_ATOM_NODE::get_instance_name_id() const {
    static std::mutex mutex;
    static std::unordered_map<std::string, uint32_t> ids;
    std::lock_guard lock(mutex);
    // emplace leaves a known name's entry as it is, and a new name gets the map's size before
    // insertion. Names "a", "b", "a" give 0, 1, 0. Entries are not removed, so an id stays valid
    // for the life of the process.
    return ids.emplace(m_detail->name, static_cast<uint32_t>(ids.size())).first->second;
}

// An atom outside a netlist is modifiable, which lets terminals be added to it before it joins
// one.
bool CDB_ATOM_NODE::is_modifiable() const { return m_netlist == nullptr || m_netlist->is_modifiable(); }

void CDB_ATOM_NODE::check_is_modifiable_or_die() const { DB_ASSERT(is_modifiable()); }

void CDB_ATOM_NODE::set_bit(uint32_t bit, bool value) {
    DB_ASSERT(bit_is_legal(bit));
    // The one is 64 bits wide because bit numbers go beyond 31; shifting a plain int by 40 would
    // be undefined.
    const uint64_t mask = uint64_t{1} << bit;
    m_detail->status_bits = value ? (m_detail->status_bits | mask) : (m_detail->status_bits & ~mask);
}

bool CDB_ATOM_NODE::get_bit(uint32_t bit) const {
    // An illegal bit reads as false, unlike in set_bit, where it asserts. The range test comes
    // first so that the shift is not evaluated for it.
    return bit_is_legal(bit) && (m_detail->status_bits >> bit & 1u) != 0;
}

void CDB_ATOM_NODE::add_setting(CDB_ATOM_SETTING setting) {
    const uint32_t value = setting;
    // Adding a setting twice keeps one entry, and the order of first adding is preserved.
    if (!has_setting(setting)) m_detail->settings.append_range(&value, &value + 1);
}

void CDB_ATOM_NODE::remove_setting(CDB_ATOM_SETTING setting) {
    if (!has_setting(setting)) return;
    // Rebuilds the list without the value, keeping the order of the rest: {4, 7, 9} without 7
    // becomes {4, 9}.
    CDB_ATOM_SETTINGS kept;
    for (uint32_t value : m_detail->settings)
        if (value != uint32_t{setting}) kept.append_range(&value, &value + 1);
    m_detail->settings = std::move(kept);
}

bool CDB_ATOM_NODE::has_setting(CDB_ATOM_SETTING setting) const {
    return std::find(m_detail->settings.begin(), m_detail->settings.end(), uint32_t{setting}) != m_detail->settings.end();
}

std::string CDB_ATOM_NODE::get_string_hpath() const {
    std::string path = m_detail->name;
    // Climbs from netlist to enclosing blackbox, putting each name in front: atom "ff" in box "b"
    // inside box "a" gives "a|b|ff". The climb ends at a netlist without a parent blackbox or at a
    // box that is in no netlist.
    for (const CDB_ATOM_NETLIST* netlist = m_netlist; netlist && netlist->get_parent_blackbox();) {
        const CDB_ATOM_BLACKBOX* box = netlist->get_parent_blackbox();
        path = box->get_instance_name() + "|" + path;
        netlist = box->get_parent_netlist();
    }
    return path;
}

void CDB_ATOM_NODE::reserve_terms(size_t inputs, size_t outputs) {
    // Reserve takes a total, so the present size is added: 3 input slots and room for 2 more make
    // 5. The drivers get the same room because they grow along with the inputs.
    m_detail->iterms.reserve(m_detail->iterms.size() + inputs);
    m_detail->drivers.reserve(m_detail->drivers.size() + inputs);
    m_detail->oterms.reserve(m_detail->oterms.size() + outputs);
    m_detail->term_store.reserve(inputs * sizeof(CDB_ATOM_ITERM) + outputs * sizeof(CDB_ATOM_OTERM));
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::add_iterm(DB_INPUT_PORT_TYPE port_type, uint16_t index) {
    return add_term(m_detail->iterms, port_type, index);
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::add_oterm(DB_OUTPUT_PORT_TYPE port_type, uint16_t index) {
    return add_term(m_detail->oterms, port_type, index);
}

void CDB_ATOM_NODE::delete_iterm(CDB_ATOM_ITERM* iterm) { delete_term(m_detail->iterms, iterm); }

void CDB_ATOM_NODE::delete_oterm(CDB_ATOM_OTERM* oterm) { delete_term(m_detail->oterms, oterm); }

CDB_ATOM_NODE::ITERM_RANGE CDB_ATOM_NODE::iterms() const { return {begin_iterm(), end_iterm()}; }

CDB_ATOM_NODE::OTERM_RANGE CDB_ATOM_NODE::oterms() const {
    return {CDB_ATOM_VALID_OTERM_CONST_ITER(this, 0), CDB_ATOM_VALID_OTERM_CONST_ITER::end(this)};
}

CDB_ATOM_NODE::ITERM_RANGE CDB_ATOM_NODE::citerms() const { return iterms(); }

CDB_ATOM_NODE::OTERM_RANGE CDB_ATOM_NODE::coterms() const { return oterms(); }

CDB_ATOM_VALID_ITERM_CONST_ITER CDB_ATOM_NODE::begin_iterm() const { return CDB_ATOM_VALID_ITERM_CONST_ITER(this, 0); }

CDB_ATOM_VALID_ITERM_CONST_ITER CDB_ATOM_NODE::end_iterm() const { return CDB_ATOM_VALID_ITERM_CONST_ITER::end(this); }

CDB_ATOM_ITERM* CDB_ATOM_NODE::get_input_term_by_type(DB_INPUT_PORT_TYPE port_type, uint16_t index) const {
    return find_term(m_detail->iterms, port_type, index);
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_output_term_by_type(DB_OUTPUT_PORT_TYPE port_type, uint16_t index) const {
    return find_term(m_detail->oterms, port_type, index);
}

CDB_ATOM_ITERM* CDB_ATOM_NODE::get_single_iterm() const { return single_term(m_detail->iterms); }

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_single_oterm() const { return single_term(m_detail->oterms); }

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_preferred_oterm() const {
    CDB_ATOM_OTERM* main = is_lcell() ? get_output_term_by_type(DB_OPORT_COMBOUT)
                           : is_ff()  ? get_output_term_by_type(DB_OPORT_REGOUT)
                                      : nullptr;
    if (main) return main;
    for (CDB_ATOM_OTERM* oterm : m_detail->oterms)
        if (oterm) return oterm;
    return nullptr;
}

CDB_ATOM_OTERM* CDB_ATOM_NODE::get_primary_oterm() const {
    // A register without its REGOUT terminal gives null here, whereas get_preferred_oterm would
    // fall back to the first output present.
    return is_ff() ? get_output_term_by_type(DB_OPORT_REGOUT) : get_preferred_oterm();
}

bool CDB_ATOM_NODE::is_input_pad() const {
    if (!is_io_pad()) return false;
    const CDB_ATOM_ITERM* pin = get_input_term_by_type(DB_PORT_PAD_IN);
    const CDB_ATOM_OTERM* source = pin ? pin->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr;
    // A pad whose pin input is missing or has no source in this netlist counts as an input pad
    // too.
    return source == nullptr || !source->get_my_node()->is_io_obuf();
}

bool CDB_ATOM_NODE::has_fanin() const {
    return std::any_of(m_detail->iterms.begin(), m_detail->iterms.end(), [](const CDB_ATOM_ITERM* t) { return t && t->is_connected(); });
}

bool CDB_ATOM_NODE::has_fanout() const {
    return std::any_of(m_detail->oterms.begin(), m_detail->oterms.end(), [](const CDB_ATOM_OTERM* t) { return t && t->has_fanout(); });
}

void CDB_ATOM_BLACKBOX::set_child_netlist(CDB_ATOM_NETLIST* child) {
    // The old child's back link is cleared just when it still names this box. If the child has
    // since been linked to another blackbox, that newer link must survive.
    if (m_child != nullptr && m_child->m_parent_blackbox == this) m_child->m_parent_blackbox = nullptr;
    m_child = child;
    if (child != nullptr) child->m_parent_blackbox = this;
}

void CDB_ATOM_NODE::get_eplace_location(int32_t& x, int32_t& y) const { get_eplace_location(&x, &y); }

bool CDB_ATOM_NODE::get_eplace_location(int32_t* x, int32_t* y) const {
    float fx = -1, fy = -1;
    get_eplace_coordinates(fx, fy);
    // The upper bound is the largest float below 2^31, so the casts to int32_t cannot overflow.
    // NaN fails both comparisons and counts as off the grid. Testing before truncating matters for
    // -0.5, which would otherwise become tile 0.
    const auto on_grid = [](float value) { return value >= 0.0f && value < 2147483520.0f; };
    // Both coordinates are checked before either is written, so a failed call leaves the caller's
    // values untouched. A stored 12.75 and 3.5 give tile 12, 3.
    if (!on_grid(fx) || !on_grid(fy)) return false;
    if (x) *x = static_cast<int32_t>(fx);
    if (y) *y = static_cast<int32_t>(fy);
    return true;
}

void CDB_ATOM_NODE::get_eplace_coordinates(float& x, float& y) const {
    uint64_t xy = 0;
    x = y = -1;
    if (!get_parameter(CDB_EPLACE_XY_PARAMETER, &xy)) return;
    x = std::bit_cast<float>(uint32_t(xy >> 32));
    y = std::bit_cast<float>(uint32_t(xy));
}

void CDB_ATOM_NODE::set_eplace_coordinates(float x, float y) {
    // The bits of x are widened before the shift, or they would be lost; y fills the low half. For
    // x = 1.0 and y = 2.0 the parameter is 0x3F80000040000000, which get_eplace_coordinates splits
    // the same way.
    set_parameter(CDB_EPLACE_XY_PARAMETER, uint64_t(std::bit_cast<uint32_t>(x)) << 32 | std::bit_cast<uint32_t>(y));
}
