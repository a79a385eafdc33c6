// The process's timing netlist and its disk form: a versioned binary dump of the graph, the
// loaded corners, the edge delays and the micro delays of registers and their clock inputs, closed by a checksum. Terminals
// are written by (atom id, port type, index) and resolved against the design's atom netlist when
// read. The file is outside input: anything that does not check out is refused whole.
#include "ccl/ccl_fio.h"
#include "db/db_cdb_atom.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdb_disk.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>

namespace {

constexpr char MAGIC[4] = {'K', 'T', 'D', 'B'};
// The reader accepts this version only and converts nothing, so a change to any record or to the
// order of the sections needs a new number here.
constexpr uint32_t VERSION = 2;  // 2: registers split paths at their inputs
// Ids run up to a bound the file states; the slots below it that hold nothing are made as well.
// Rebuilds leave such slots, but never hundreds per live entry: a bound beyond that, or beyond
// the 32-bit ids, is refused before any slot is made.
constexpr uint64_t MOST_SLOTS_PER_LIVE_ENTRY = 256;
// The bytes of a node's and of an edge's record: their numbers and terminal references.
constexpr size_t TERMINAL_BYTES = sizeof(uint8_t) + sizeof(uint32_t) + sizeof(int32_t) + sizeof(uint16_t);
// Three 4-byte numbers (id, flags, type) and two terminal references of 1 + 4 + 4 + 2 = 11 bytes
// make 34 bytes. READER::holds measures counts against this size, so it has to follow what
// write_snapshot puts for a node.
constexpr size_t NODE_BYTES = 3 * sizeof(int32_t) + 2 * TERMINAL_BYTES;
// Id, flags, source, destination and slack take 20 bytes, the slack ratio 4 and the input terminal
// 11, which makes 35.
constexpr size_t EDGE_BYTES = 5 * sizeof(int32_t) + sizeof(float) + TERMINAL_BYTES;

class WRITER {
public:
    // Appends the value's bytes as they lie in memory, without padding between values. The
    // argument's type decides how many bytes go out, so the matching READER::get must use a type
    // of the same size.
    template <class T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
    }
    // An absent terminal is written as zeros rather than left out, so that every reference takes
    // the same 11 bytes. The explicit types pin the widths on disk, whatever the getters return.
    void put_terminal(const CDB_ATOM_ITERM* iterm) {
        put<uint8_t>(iterm ? 1 : 0);
        put<uint32_t>(iterm ? iterm->get_my_node()->get_id() : 0);
        put<int32_t>(iterm ? iterm->get_port_type() : 0);
        put<uint16_t>(iterm ? iterm->get_index() : 0);
    }
    void put_terminal(const CDB_ATOM_OTERM* oterm) {
        put<uint8_t>(oterm ? 1 : 0);
        put<uint32_t>(oterm ? oterm->get_my_node()->get_id() : 0);
        put<int32_t>(oterm ? oterm->get_port_type() : 0);
        put<uint16_t>(oterm ? oterm->get_index() : 0);
    }
    std::string& bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

class READER {
public:
    // The length may be shorter than the string: read_snapshot leaves the closing checksum out of
    // it. Only a reference to the bytes is kept, so the string must outlive the reader.
    READER(const std::string& bytes, size_t length) : m_bytes(bytes), m_length(length) {}
    template <class T>
    bool get(T& value) {
        // The position never passes the length, so this subtraction cannot wrap. A failed read
        // changes neither the value nor the position.
        if (m_length - m_position < sizeof(T)) return false;
        // Values are packed and may lie at any address, hence a copy instead of a cast pointer.
        std::memcpy(&value, m_bytes.data() + m_position, sizeof(T));
        m_position += sizeof(T);
        return true;
    }
    bool at_end() const { return m_position == m_length; }
    // A count of records of this size and a bound of ids for them that the rest of the file can hold.
    bool holds(uint32_t live, uint32_t bound, size_t record_bytes) const {
        // The product is formed in 64 bits so that a huge count cannot wrap to a small one. The
        // added 1 leaves room for an empty graph: no live entries allow a bound up to 256, three
        // allow up to 1024.
        return live <= bound && bound <= uint32_t(INT32_MAX) && uint64_t(live) * record_bytes <= m_length - m_position &&
               bound <= (uint64_t(live) + 1) * MOST_SLOTS_PER_LIVE_ENTRY;
    }

private:
    const std::string& m_bytes;
    size_t m_length;
    size_t m_position = 0;
};

// Filled field by field and never copied from the file as a struct, because the compiler may pad
// it beyond the 11 bytes stored.
struct TERMINAL_REF {
    uint8_t present = 0;
    uint32_t atom = 0;
    int32_t port = 0;
    uint16_t index = 0;
};

bool get_terminal(READER& in, TERMINAL_REF& ref) {
    return in.get(ref.present) && in.get(ref.atom) && in.get(ref.port) && in.get(ref.index) && ref.present <= 1;
}

// The atoms of the design by id, through its hierarchy.
std::unordered_map<uint32_t, CDB_ATOM_NODE*> atoms_by_id(CDB_ATOM_NETLIST* netlist) {
    // Built once per read, so that each terminal costs a hash lookup instead of a walk through the
    // hierarchy.
    std::unordered_map<uint32_t, CDB_ATOM_NODE*> atoms;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) atoms[atom->get_id()] = atom;
    return atoms;
}

// Resolves a terminal reference; false when it names nothing that exists.
template <bool OUTPUT>
bool resolve(const std::unordered_map<uint32_t, CDB_ATOM_NODE*>& atoms, const TERMINAL_REF& ref, void*& terminal) {
    // An absent reference succeeds with a null terminal; callers that need a terminal must test
    // for null themselves.
    terminal = nullptr;
    if (!ref.present) return true;
    auto found = atoms.find(ref.atom);
    if (found == atoms.end()) return false;
    // The caller casts the untyped pointer back to an input or output terminal, so its cast must
    // agree with the OUTPUT argument it passes.
    if constexpr (OUTPUT) {
        terminal = found->second->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(ref.port), ref.index);
    } else {
        terminal = found->second->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(ref.port), ref.index);
    }
    return terminal != nullptr;
}

struct DISK_CONTENT {
    std::vector<TDB_TIMING_MODEL> models;
    std::unique_ptr<TDB_NETLIST> netlist;  // null when only the corners were read
};

bool read_corners(READER& in, std::vector<TDB_TIMING_MODEL>& models) {
    uint32_t count = 0;
    if (!in.get(count) || count > 64) return false;
    for (uint32_t i = 0; i < count; ++i) {
        TDB_TIMING_MODEL model;
        // The model is read as one 28-byte block, which ties the file format to the member layout
        // of TDB_TIMING_MODEL. A model that has no catalogue row refuses the file.
        if (!in.get(model) || model.get_info() == nullptr) return false;
        models.push_back(model);
    }
    return true;
}

bool read_nodes(READER& in, TDB_NETLIST& netlist, const std::unordered_map<uint32_t, CDB_ATOM_NODE*>& atoms) {
    uint32_t bound = 0, live = 0;
    // Checked before any slot is made, so a wrong count or bound costs no memory.
    if (!in.get(bound) || !in.get(live) || !in.holds(live, bound, NODE_BYTES)) return false;
    for (uint32_t i = 0; i < live; ++i) {
        int32_t id = 0, type = 0;
        uint32_t flags = 0;
        TERMINAL_REF iref, oref;
        void *iterm = nullptr, *oterm = nullptr;
        if (!in.get(id) || !in.get(flags) || !in.get(type) || !get_terminal(in, iref) || !get_terminal(in, oref)) return false;
        // Ids must rise from record to record, since a node can only go into a slot not made yet.
        // With slots 0 to 3 made, id 3 is refused, while id 6 first gets deleted slots 4 and 5.
        // The first test also turns away negative ids, which keeps the cast in the second one
        // sound.
        if (id < netlist.get_node_count() || static_cast<uint32_t>(id) >= bound || type < TDB_STA_INPUT || type > TDB_STA_PORT)
            return false;
        if (!resolve<false>(atoms, iref, iterm) || !resolve<true>(atoms, oref, oterm)) return false;
        // The flag claims an input terminal, so a record that sets it without naming one
        // contradicts itself.
        if ((flags & TDB_NODE_ATOM_ITERM) != 0 && iterm == nullptr) return false;
        while (netlist.get_node_count() < id) netlist.add_deleted_node_slot();
        // The input terminal flag is stripped because add_node receives the terminal itself;
        // tdbg_update_netlist calls it the same way.
        netlist.add_node(flags & ~TDB_NODE_ATOM_ITERM, static_cast<TDB_STA_NODE_TYPE>(type),
                         static_cast<CDB_ATOM_ITERM*>(iterm), static_cast<CDB_ATOM_OTERM*>(oterm));
    }
    while (static_cast<uint32_t>(netlist.get_node_count()) < bound) netlist.add_deleted_node_slot();
    return true;
}

bool read_edges(READER& in, TDB_NETLIST& netlist, const std::unordered_map<uint32_t, CDB_ATOM_NODE*>& atoms,
                std::vector<int32_t>& live_ids) {
    uint32_t bound = 0, live = 0;
    if (!in.get(bound) || !in.get(live) || !in.holds(live, bound, EDGE_BYTES)) return false;
    for (uint32_t i = 0; i < live; ++i) {
        int32_t id = 0, src = 0, dst = 0, slack = 0;
        uint32_t flags = 0;
        float ratio = 0;
        TERMINAL_REF ref;
        void* iterm = nullptr;
        if (!in.get(id) || !in.get(flags) || !in.get(src) || !in.get(dst) || !in.get(slack) || !in.get(ratio) ||
            !get_terminal(in, ref) || !resolve<false>(atoms, ref, iterm))
            return false;
        if (id < netlist.get_edge_count() || static_cast<uint32_t>(id) >= bound) return false;
        // All nodes are in place by now, so an end that cannot be found is an error in the file,
        // not a node still to come.
        if (netlist.get_node(src) == nullptr || netlist.get_node(dst) == nullptr) return false;
        while (netlist.get_edge_count() < id) netlist.add_deleted_edge_slot();
        TDB_EDGE* edge = netlist.get_edge(netlist.add_edge(flags, src, dst, static_cast<CDB_ATOM_ITERM*>(iterm)));
        edge->set_slack(slack);
        edge->set_slack_ratio(ratio);
        // The delay records carry no edge ids. This list keeps the order of the edge records,
        // which is how read_delays knows the edge each one belongs to.
        live_ids.push_back(id);
    }
    while (static_cast<uint32_t>(netlist.get_edge_count()) < bound) netlist.add_deleted_edge_slot();
    return true;
}

// For each corner there is one delay record per live edge, then a count and that many pairs of
// node id and micro delays. Two corners and three live edges thus give six delay records, three
// ahead of each corner's register list. The corners and edges must already be in the netlist.
bool read_delays(READER& in, TDB_NETLIST& netlist, const std::vector<int32_t>& live_edges) {
    for (const auto& corner : netlist.get_corner_manager()->corners()) {
        for (int32_t id : live_edges) {
            TDB_4_DELAYS delays{};
            if (!in.get(delays)) return false;
            netlist.set_4_delays(id, delays, corner.get());
        }
        uint32_t registers = 0;
        // A netlist cannot have more registers than node slots, so a larger count is refused
        // before the loop starts.
        if (!in.get(registers) || registers > static_cast<uint32_t>(netlist.get_node_count())) return false;
        for (uint32_t i = 0; i < registers; ++i) {
            int32_t node = 0;
            std::array<int, TDB_MICRO_DELAY_KINDS> micro{};
            if (!in.get(node) || !in.get(micro) || netlist.get_node(node) == nullptr) return false;
            netlist.set_micro_delays(node, corner.get(), micro);
        }
    }
    return true;
}

// The bytes of a regular file; nothing when it is anything else or cannot be read whole. A pipe
// or a device is never opened.
std::optional<std::string> file_bytes(const std::string& path) {
    std::error_code error;
    // This test comes before the stream is constructed, because opening a pipe can block.
    if (!fio_input_file_fault(path).empty()) return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    // Must precede the allocation below: on failure file_size returns the largest uintmax_t value,
    // which is no usable string size.
    if (error || !file) return std::nullopt;
    std::string bytes(size, '\0');
    // The peek past the last byte catches a file that grew after its size was taken; a file that
    // shrank fails the read.
    if (!file.read(bytes.data(), std::streamsize(size)) || file.peek() != std::ifstream::traits_type::eof())
        return std::nullopt;
    return bytes;
}

// Reads and checks the snapshot; with `whole` off only the corners are read.
std::optional<DISK_CONTENT> read_snapshot(const std::string& path, bool whole) {
    const std::optional<std::string> file = file_bytes(path);
    if (!file) return std::nullopt;
    const std::string& bytes = *file;
    // Magic, version and checksum alone take 4 + 4 + 8 = 16 bytes. Anything shorter would make the
    // subtraction below wrap.
    if (bytes.size() < sizeof(MAGIC) + sizeof(VERSION) + sizeof(uint64_t)) return std::nullopt;
    const size_t body = bytes.size() - sizeof(uint64_t);
    uint64_t stored = 0;
    std::memcpy(&stored, bytes.data() + body, sizeof(stored));
    // The checksum covers everything before it and is compared before a single record is
    // interpreted.
    if (stored != tdb_snapshot_checksum(std::string_view(bytes).substr(0, body)) ||
        std::memcmp(bytes.data(), MAGIC, sizeof(MAGIC)) != 0)
        return std::nullopt;
    READER in(bytes, body);
    char magic[4];
    uint32_t version = 0;
    DISK_CONTENT content;
    int32_t current = -1;
    // The magic was compared above and is read again only to move the reader past it.
    if (!in.get(magic) || !in.get(version) || version != VERSION || !read_corners(in, content.models) || !in.get(current))
        return std::nullopt;
    // The current corner is a position in the model list, or -1 for none: with three models, -1 to
    // 2 pass.
    if (current < -1 || current >= static_cast<int32_t>(content.models.size())) return std::nullopt;
    // Reading only the corners stops here and so needs no atom netlist; the sections that follow
    // are covered by the checksum but not parsed.
    if (!whole) return content;

    CDB_ATOM_NETLIST* atom_netlist = TSM_DESIGN::get_atom_netlist();
    if (atom_netlist == nullptr) return std::nullopt;
    const auto atoms = atoms_by_id(atom_netlist);
    auto netlist = std::make_unique<TDB_NETLIST>(atom_netlist);
    // Corners go in before the delays, because read_delays takes one table for each corner the
    // manager holds.
    for (const TDB_TIMING_MODEL& model : content.models) netlist->get_corner_manager()->load_corner(model);
    // load_corner has already made the first corner current, so the stored choice has to be
    // applied after the loop.
    if (current >= 0) netlist->get_corner_manager()->change_corner(content.models[static_cast<size_t>(current)]);
    std::vector<int32_t> live_edges;
    uint8_t retimer = 0;
    if (!in.get(retimer) || retimer > 1 || !read_nodes(in, *netlist, atoms) || !read_edges(in, *netlist, atoms, live_edges))
        return std::nullopt;
    netlist->set_retimer_mode(retimer != 0);
    netlist->finish_structure();
    // Bytes left between the last record and the checksum also refuse the file.
    if (!read_delays(in, *netlist, live_edges) || !in.at_end()) return std::nullopt;
    content.netlist = std::move(netlist);
    return content;
}

}  // namespace

uint64_t tdb_snapshot_checksum(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
        // would flip the upper 56 bits of the hash. The multiplication wraps modulo 2^64, as
        // unsigned arithmetic does.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

TDB_MANAGER* TDB_MANAGER::get() {
    // Constructed on the first call and shared by all callers; the language makes that first
    // construction thread-safe.
    static TDB_MANAGER manager;
    return &manager;
}

namespace {

// Writes the netlist (structure, corners, delays) to the file, whole or not at all; false, with
// the warning "Cannot write file <path>: <reason>", when it cannot be written.
bool write_snapshot(const TDB_NETLIST& netlist, const std::string& path) {
    // The sections follow the order in which read_snapshot takes them; the two functions must
    // change together.
    const TDB_CORNER_MANAGER& corners = *netlist.get_corner_manager();
    WRITER out;
    out.bytes().append(MAGIC, sizeof(MAGIC));
    out.put(VERSION);
    out.put(static_cast<uint32_t>(corners.corners().size()));
    int32_t current = -1;
    for (size_t i = 0; i < corners.corners().size(); ++i) {
        out.put(corners.corners()[i]->get_model());
        // The position in the list is stored, not TDB_CORNER::get_index(), which drifts from it
        // after an erase: with the first of three corners erased, positions 0 and 1 hold indices 1
        // and 2.
        if (corners.corners()[i].get() == corners.get_current_corner()) current = static_cast<int32_t>(i);
    }
    out.put(current);
    out.put<uint8_t>(netlist.is_retimer_mode() ? 1 : 0);
    // The bound counts deleted slots too, so ids keep their values after reading, even where the
    // last slots are empty.
    out.put(static_cast<uint32_t>(netlist.get_node_count()));
    out.put(netlist.get_live_node_count());
    for (const TDB_NODE* node : tdb_live_range(netlist.m_nodes)) {
        out.put(node->get_id());
        out.put(node->get_flags());
        out.put<int32_t>(node->get_sta_type());
        out.put_terminal(node->get_iterm());
        out.put_terminal(node->get_oterm());
    }
    out.put(static_cast<uint32_t>(netlist.get_edge_count()));
    out.put(netlist.get_live_edge_count());
    for (const TDB_EDGE* edge : tdb_live_range(netlist.m_edges)) {
        out.put(edge->get_id());
        out.put(edge->get_flags());
        out.put(edge->get_src_node()->get_id());
        out.put(edge->get_dst_node()->get_id());
        out.put(edge->get_slack());
        out.put(edge->get_slack_ratio());
        out.put_terminal(edge->get_iterm());
    }
    for (const auto& corner : corners.corners()) {
        // No id is written here: the order must be that of the edge records above, so both loops
        // walk the same range.
        for (const TDB_EDGE* edge : tdb_live_range(netlist.m_edges)) out.put(netlist.get_4_delays(edge->get_id(), corner.get()));
        const std::vector<int32_t> micro_nodes = tdb_micro_delay_nodes(netlist);
        out.put(static_cast<uint32_t>(micro_nodes.size()));
        for (int32_t node : micro_nodes) {
            out.put(node);
            std::array<int, TDB_MICRO_DELAY_KINDS> micro{};
            for (int k = 0; k < TDB_MICRO_DELAY_KINDS; ++k)
                micro[static_cast<size_t>(k)] = netlist.get_micro_delay(node, static_cast<TDB_REGISTER_MICRO_DELAY>(k), corner.get());
            out.put(micro);
        }
    }
    // The hash is computed before put appends it, so it covers all bytes from the magic on but not
    // itself.
    out.put(tdb_snapshot_checksum(out.bytes()));
    const std::string reason = fio_write_whole_file(
        path, [&out](std::ostream& file) { file.write(out.bytes().data(), static_cast<std::streamsize>(out.bytes().size())); });
    if (reason.empty()) return true;
    fio_post_not_written(path, reason);
    return false;
}

}  // namespace

bool TDB_MANAGER::write_tdb_netlist_to_disk() const {
    journal_record("TDB_MANAGER::write_tdb_netlist_to_disk");
    // Without a netlist the right side is not evaluated, and an existing file stays untouched.
    return m_netlist && write_snapshot(*m_netlist, m_snapshot_path);
}

bool TDB_MANAGER::write_tdb_corners_to_disk(const std::vector<TDB_TIMING_MODEL>& models) const {
    std::string names;
    for (const TDB_TIMING_MODEL& model : models) names += fmt::format("{}{}", names.empty() ? "" : ",", model.get_debug_string());
    journal_record("TDB_MANAGER::write_tdb_corners_to_disk", names);
    if (!m_netlist) return false;
    // The file is read whole, changed in memory and written again, so corners that are not asked
    // for keep their stored delays. There must already be a readable snapshot.
    std::optional<DISK_CONTENT> content = read_snapshot(m_snapshot_path, true);
    if (!content) return false;
    TDB_NETLIST& stored = *content->netlist;
    const TDB_CORNER_MANAGER& loaded = *m_netlist->get_corner_manager();
    for (const TDB_TIMING_MODEL& model : models) {
        const TDB_CORNER* from = loaded.get_internal_corner(model);
        // A model that is not loaded in this process is skipped, and the others are still written.
        if (from == nullptr) continue;
        TDB_CORNER* to = stored.get_corner_manager()->load_corner(model);
        stored.prepare_corner_tables(to);
        // Stored and loaded edges are matched by id. An edge that only the file has keeps the
        // delays it had there.
        for (const TDB_EDGE* edge : tdb_live_range(stored.m_edges))
            if (m_netlist->get_edge(edge->get_id())) stored.set_4_delays(edge->get_id(), m_netlist->get_4_delays(edge->get_id(), from), to);
        // The stored netlist decides which nodes are copied; those without a loaded counterpart
        // are left as they are.
        for (int32_t node : tdb_micro_delay_nodes(stored)) {
            if (m_netlist->get_node(node) == nullptr) continue;
            std::array<int, TDB_MICRO_DELAY_KINDS> micro{};
            for (int k = 0; k < TDB_MICRO_DELAY_KINDS; ++k)
                micro[static_cast<size_t>(k)] = m_netlist->get_micro_delay(node, static_cast<TDB_REGISTER_MICRO_DELAY>(k), from);
            stored.set_micro_delays(node, to, micro);
        }
    }
    return write_snapshot(stored, m_snapshot_path);
}

bool TDB_MANAGER::read_tdb_netlist_from_disk(bool) {
    journal_record("TDB_MANAGER::read_tdb_netlist_from_disk");
    std::optional<DISK_CONTENT> content = read_snapshot(m_snapshot_path, true);
    if (!content) return false;
    // Replaced only once the file has passed every check, so a refused file leaves the present
    // netlist in place.
    m_netlist = std::move(content->netlist);
    return true;
}

bool TDB_MANAGER::read_tdb_corners_from_disk() {
    if (!m_netlist) return false;
    std::optional<DISK_CONTENT> content = read_snapshot(m_snapshot_path, false);
    if (!content) return false;
    // Only the corners and their tables are set up; no delays come from the file. Corners already
    // loaded are found again, not doubled, and the stored current corner is not applied.
    for (const TDB_TIMING_MODEL& model : content->models)
        m_netlist->prepare_corner_tables(m_netlist->get_corner_manager()->load_corner(model));
    return true;
}

bool TDB_MANAGER::delete_tdb_netlist_from_disk() const {
    journal_record("TDB_MANAGER::delete_tdb_netlist_from_disk");
    std::error_code error;
    // The error_code form reports failure without throwing. The result is false both when there
    // was no file and when it could not be removed.
    return std::filesystem::remove(m_snapshot_path, error);
}
