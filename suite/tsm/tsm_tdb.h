#pragma once
// The timing netlist (TDB_NETLIST): timing nodes and timing edges in paged storage (pages of 256
// entries of 40 bytes, a deleted entry marked -1 in its first word), flag words the fitter module
// tests directly, per-corner delays of every edge, each edge's slack per corner of the latest
// analysis, micro delays of registers, the corner manager, and look-ups from atom terminals. TDB_MANAGER holds the process's timing netlist.
//
// Graph model:
// - one node per connected atom input terminal (flag 0x4, STA type 0) and per atom output
//   terminal (STA type 1); a top-level I/O port is a keeper node (0x4000) of STA type 2 without
//   a cell;
// - a register splits paths: its data input and its clock input are nodes of their own, where
//   data and clock paths end, and the register is a keeper node (0x8000, with 0x10000 when it
//   borrows time) that stands for its output (STA type 1), where paths start. Its fan-in holds
//   the check edge from its data input (a cell edge of kind 0x80000 with 0x1: no path runs
//   through it) and then its clock edges (cell edges of kind 0x100000 from its clock input);
// - one interconnect edge per connected sink terminal (kind 0x80000 for data, 0x100000 for a
//   clock net; bit 0x10000 clear) and one cell edge (0x10000) per timing arc inside an atom;
// - edges driven by a constant carry 0x20000000; the builder cuts each combinational loop at one
//   edge, which carries 0x1 (tsm_tdbg.h).
//
// Delays are picoseconds, four per edge and corner: {max rise, max fall, min rise, min fall}.
// Reads (edges, nodes, delays, look-ups) are safe from many threads while nothing writes;
// 10.110-style parallel writes of one distinct edge's slack and ratio per task are also safe.
#include "db/db_cdb_structure_stamp.h"
#include "ktl_dense_hash.h"
#include "ktl_paged_array.h"
#include "tdb_paged_storage_sys.h"
#include "tsm/tsm_tdb_model.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class CDB_ATOM_NODE;
class CDB_ATOM_NETLIST;
class CDB_ATOM_BLACKBOX;
class TDB_NETLIST;
class TDB_NODE;
class TDB_EDGE;

// ---- Flag words -------------------------------------------------------------------------------
inline constexpr uint32_t TDB_NODE_ATOM_ITERM = 0x4;         // the node stands for an input terminal
inline constexpr uint32_t TDB_NODE_PORT = 0x4000;            // top-level I/O port (keeper)
inline constexpr uint32_t TDB_NODE_REGISTER = 0x8000;        // register (keeper)
inline constexpr uint32_t TDB_NODE_TIME_BORROWING = 0x10000; // time-borrowing register (keeper)
inline constexpr uint32_t TDB_NODE_KEEPER_MASK = 0x1c000;
inline constexpr uint32_t TDB_NODE_FANIN_TYPE2_MASK = 0x18000;
inline constexpr uint32_t TDB_NODE_CLOCK_PIN = 0x20;         // the clock input of a register

// The edge carries no timing path: a register's check edge, or the edge that cuts a loop.
inline constexpr uint32_t TDB_EDGE_DISABLED = 0x1;
inline constexpr uint32_t TDB_EDGE_FLAGGED = 0x2;
inline constexpr uint32_t TDB_EDGE_CELL = 0x10000;
inline constexpr uint32_t TDB_EDGE_KIND_DATA = 0x80000;
inline constexpr uint32_t TDB_EDGE_KIND_CLOCK = 0x100000;
inline constexpr uint32_t TDB_EDGE_KIND_MASK = 0x180000;
inline constexpr uint32_t TDB_EDGE_FROM_CONSTANT = 0x20000000;
inline constexpr uint32_t TDB_EDGE_EXCLUDED_MASK = 0x20000001;

inline constexpr int32_t TDB_NO_SLACK = INT_MAX;

enum TDB_MAXMIN : int { TDB_MAX = 0, TDB_MIN = 1 };
enum TDB_DELAY_EDGE : int { TDB_RISE = 0, TDB_FALL = 1, TDB_RISE_OR_FALL = 2 };
// Fan-in selection, a mask: 1 clock edges, 2 data edges, 3 all.
enum TDB_EDGE_FANIN_TYPE : int { TDB_FANIN_CLOCK = 1, TDB_FANIN_DATA = 2, TDB_FANIN_ALL = 3 };
// STA node types: 0 cell input, 1 cell output or register, 2 I/O port.
enum TDB_STA_NODE_TYPE : int { TDB_STA_INPUT = 0, TDB_STA_OUTPUT = 1, TDB_STA_PORT = 2 };
// Micro delays of a register node: clock to output, setup, hold, and the pulse (rise and fall) a
// time-borrowing register's window opens by.
enum TDB_REGISTER_MICRO_DELAY : int {
    TDB_MICRO_TCO = 0,
    TDB_MICRO_TSU = 1,
    TDB_MICRO_TH = 2,
    TDB_MICRO_PULSE_RISE = 3,
    TDB_MICRO_PULSE_FALL = 4,
};
inline constexpr int TDB_MICRO_DELAY_KINDS = 5;

using TDB_4_DELAYS = std::array<int32_t, 4>;  // max rise, max fall, min rise, min fall

// ---- Edge ranges ------------------------------------------------------------------------------

// Walks a node's fan-in or fan-out edge ids; yields the edges.
class TDB_EDGE_ITERATOR {
public:
    TDB_EDGE_ITERATOR() = default;
    TDB_EDGE_ITERATOR(const TDB_NETLIST* netlist, const int32_t* position, const int32_t* stop, const int32_t* end)
        : m_netlist(netlist), m_position(position == stop ? end : position), m_stop(stop), m_end(end) {}
    TDB_EDGE* operator*() const;
    TDB_EDGE_ITERATOR& operator++() {
        ++m_position;
        if (m_position == m_stop) m_position = m_end;
        return *this;
    }
    bool operator==(const TDB_EDGE_ITERATOR& other) const { return m_position == other.m_position; }

private:
    const TDB_NETLIST* m_netlist = nullptr;
    const int32_t* m_position = nullptr;
    const int32_t* m_stop = nullptr;  // a filtered walk ends here
    const int32_t* m_end = nullptr;
};

// The fan-in and fan-out groups are views of a node (its bases); the netlist passed must be the
// node's own.
class TDB_FANIN_EDGE_GROUP {
public:
    TDB_EDGE_ITERATOR begin(const TDB_NETLIST* netlist, TDB_EDGE_FANIN_TYPE type) const;
    TDB_EDGE_ITERATOR end() const;
};
class TDB_FANOUT_EDGE_GROUP {
public:
    TDB_EDGE_ITERATOR begin(const TDB_NETLIST* netlist) const;
    TDB_EDGE_ITERATOR end() const;
};

// ---- Records ------------------------------------------------------------------------------------

class TDB_NODE : public TDB_FANIN_EDGE_GROUP, public TDB_FANOUT_EDGE_GROUP {
public:
    int32_t get_id() const { return m_id; }
    uint32_t get_flags() const { return m_flags; }
    // Type 0 (cell input) also holds for every node that carries an input terminal, output ports
    // included; get_sta_type gives the node's own type.
    bool is_sta_type(int type) const {
        return m_sta_type == type || (type == TDB_STA_INPUT && (m_flags & TDB_NODE_ATOM_ITERM) != 0);
    }
    int get_sta_type() const { return m_sta_type; }
    bool is_keeper() const { return (m_flags & TDB_NODE_KEEPER_MASK) != 0; }
    bool is_register() const { return (m_flags & TDB_NODE_REGISTER) != 0; }
    // The input terminal (flag 0x4) and output terminal the node stands for; null when none.
    CDB_ATOM_ITERM* get_iterm() const { return (m_flags & TDB_NODE_ATOM_ITERM) ? m_iterm : nullptr; }
    CDB_ATOM_OTERM* get_oterm() const { return m_oterm; }
    const CDB_ATOM_NODE* get_atom() const;
    const TDB_NETLIST* get_netlist() const { return m_netlist; }
    // The fan-in walk that suits the node: data only for keepers (0x18000), else everything.
    TDB_EDGE_FANIN_TYPE natural_fanin_type() const {
        return (m_flags & TDB_NODE_FANIN_TYPE2_MASK) ? TDB_FANIN_DATA : TDB_FANIN_ALL;
    }
    TDB_EDGE_ITERATOR begin_fanout(const TDB_NETLIST* netlist) const { return TDB_FANOUT_EDGE_GROUP::begin(netlist); }
    TDB_EDGE_ITERATOR end_fanout() const { return TDB_FANOUT_EDGE_GROUP::end(); }
    // The first clock edge of the fan-in group; the clock edges run from here to its end.
    TDB_EDGE_ITERATOR begin_clock_edges(const TDB_NETLIST* netlist) const {
        return TDB_FANIN_EDGE_GROUP::begin(netlist, TDB_FANIN_CLOCK);
    }
    // Picoseconds in the corner (null: the current one); 0 when the node has no such delay.
    int get_micro_delay(TDB_REGISTER_MICRO_DELAY kind, const TDB_CORNER* corner) const;
    // "<atom hierarchy path>|<port>" (ports: the port's name); format 0 is the only format.
    void get_string_name(const TDB_NETLIST* netlist, std::string& text, int format = 0) const;

private:
    friend class TDB_NETLIST;
    friend class TDB_EDGE;
    int32_t m_id = -1;
    uint32_t m_flags = 0;
    TDB_NETLIST* m_netlist = nullptr;
    CDB_ATOM_ITERM* m_iterm = nullptr;
    CDB_ATOM_OTERM* m_oterm = nullptr;
    int32_t m_sta_type = 0;
    int32_t m_reserved = 0;
};
static_assert(sizeof(TDB_NODE) == 40, "node entries are 40 bytes");

class TDB_EDGE {
public:
    int32_t get_id() const { return m_id; }
    uint32_t get_flags() const { return m_flags; }
    // Any bit but TDB_EDGE_FLAGGED (the reader's own mark) is the builder's: setting one by hand
    // tells the builder that the netlist no longer is as it made it.
    void set_flag_bits(uint32_t bits, bool on);
    bool is_cell_edge() const { return (m_flags & TDB_EDGE_CELL) != 0; }
    // An interconnect edge: a kind bit set and the cell bit clear.
    bool is_ic_edge() const { return (m_flags & TDB_EDGE_KIND_MASK) != 0 && !is_cell_edge(); }
    bool is_clock_edge() const { return is_cell_edge() && (m_flags & TDB_EDGE_KIND_CLOCK) != 0; }
    bool is_excluded() const { return (m_flags & TDB_EDGE_EXCLUDED_MASK) != 0; }
    // A register's check edge: from its data input into the register, carrying no path.
    bool is_check_edge() const;
    // The edges whose delays the delay annotator sets: the interconnect edges.
    bool is_for_tdc() const { return is_ic_edge(); }
    CDB_ATOM_ITERM* get_iterm() const { return m_iterm; }
    TDB_NODE* get_src_node() const { return m_src; }
    TDB_NODE* get_dst_node() const { return m_dst; }

    // The worst slack of the last analysis (INT_MAX: no constrained path) and its ratio.
    int32_t get_slack() const { return m_slack; }
    void set_slack(int32_t slack) { m_slack = slack; }
    float get_slack_ratio() const { return m_slack_ratio; }
    void set_slack_ratio(float ratio) { m_slack_ratio = ratio; }

    // The slower (TDB_MAX) or faster (TDB_MIN) delay in the corner (null: the current one); the
    // delay edge picks rise, fall, or the worse of both (2).
    int32_t get_delay(TDB_MAXMIN maxmin, TDB_DELAY_EDGE edge, const TDB_CORNER* corner) const;
    TDB_4_DELAYS get_4_delays(const TDB_CORNER* corner = nullptr) const;
    void set_4_delays(const TDB_4_DELAYS& delays, const TDB_CORNER* corner = nullptr);

private:
    friend class TDB_NETLIST;
    int32_t m_id = -1;
    uint32_t m_flags = 0;
    TDB_NODE* m_src = nullptr;
    TDB_NODE* m_dst = nullptr;
    int32_t m_slack = TDB_NO_SLACK;
    float m_slack_ratio = 1.0f;
    CDB_ATOM_ITERM* m_iterm = nullptr;
};
static_assert(sizeof(TDB_EDGE) == 40, "edge entries are 40 bytes");

// The atom of a node's terminal; null for a port node.
const CDB_ATOM_NODE* tdb_get_atom_from_node(const TDB_NODE* node);
// The clock-input node of a register node: the source of its clock fan-in edge; null when none.
// A time-borrowing register's pulse (micro delays 3 and 4) lives there.
const TDB_NODE* tdb_register_clock_pin(const TDB_NODE* reg);
// The data-input node of a register node: the source of its check edge; null when its data input
// is not connected.
const TDB_NODE* tdb_register_data_pin(const TDB_NODE* reg);
// The nodes that carry micro delays: every register node and its clock input.
std::vector<int32_t> tdb_micro_delay_nodes(const TDB_NETLIST& netlist);

// The routing hops the delay annotators refer to: a hop id names a routing element (its gid).
// Adding and reading are safe from many threads.
class TDB_RE_HOP_MANAGER {
public:
    // The hop of a gid (the same hop for the same gid).
    int32_t get_hop(uint32_t gid);
    // The gid of a hop; DEV_ILLEGAL_GLOBAL_ID (all bits) for an unknown hop.
    uint32_t get_gid(int32_t hop) const;

private:
    mutable std::mutex m_mutex;
    std::vector<uint32_t> m_gids;
    std::unordered_map<uint32_t, int32_t> m_hops;
};

// What an annotation of a corner read, each part by the number that changes with it: the delay
// model, the netlist's structure, the routing's trees (none: estimates only), the atoms'
// configuration values and their places.
struct TDB_ANNOTATION_INPUTS {
    TDB_TIMING_MODEL model;
    uint64_t structure = 0;
    const void* routing = nullptr;
    const void* routed_atoms = nullptr;  // the routing's atom netlist
    uint64_t routing_number = 0, routing_edits = 0;
    uint64_t settings = 0;
    uint64_t places = 0;
    bool operator==(const TDB_ANNOTATION_INPUTS&) const = default;
};

// What the builder read when it last brought the structure in line with the atom netlist: the
// atom netlists' structure stamp and the atoms' configuration values by the number that changes
// with them.
struct TDB_STRUCTURE_SOURCE {
    CDB_STRUCTURE_STAMP atoms;
    uint64_t settings = 0;
    bool operator==(const TDB_STRUCTURE_SOURCE&) const = default;
};

// ---- The netlist ----------------------------------------------------------------------------------

class TDB_NETLIST {
public:
    explicit TDB_NETLIST(CDB_ATOM_NETLIST* atom_netlist);
    TDB_NETLIST(const TDB_NETLIST&) = delete;
    TDB_NETLIST& operator=(const TDB_NETLIST&) = delete;

    // ---- Storage read by the module -------------------------------------------------------
    KTL_PAGED_STORAGE<TDB_NODE> m_nodes;
    KTL_PAGED_STORAGE<TDB_EDGE> m_edges;

    TDB_EDGE* get_edge(int32_t id) const { return const_cast<TDB_EDGE*>(tdb_get_paged_entry(m_edges, id)); }
    TDB_NODE* get_node(int32_t id) const { return const_cast<TDB_NODE*>(tdb_get_paged_entry(m_nodes, id)); }
    int32_t get_edge_count() const { return static_cast<int32_t>(m_edges.count); }  // the id bound
    int32_t get_node_count() const { return static_cast<int32_t>(m_nodes.count); }
    uint32_t get_live_edge_count() const { return m_live_edges; }
    uint32_t get_live_node_count() const { return m_live_nodes; }
    // The live nodes on each page of the node storage (one count per page, kept by add_node and
    // delete_node), so that the node of a given rank is found without scanning every slot.
    const std::vector<uint32_t>& get_live_nodes_per_page() const { return m_live_nodes_per_page; }

    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }
    TDB_CORNER_MANAGER* get_corner_manager() { return &m_corners; }
    const TDB_CORNER_MANAGER* get_corner_manager() const { return &m_corners; }
    TDB_RE_HOP_MANAGER* get_re_hop_manager() const { return &m_hops; }
    bool is_retimer_mode() const { return m_retimer_mode; }
    void set_retimer_mode(bool on) { m_retimer_mode = on; }

    // ---- Look-ups (null when none) ----------------------------------------------------------
    TDB_NODE* get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) const;
    TDB_NODE* get_tdb_node_from_oterm(const CDB_ATOM_OTERM* oterm) const;
    TDB_EDGE* get_ic_edge_to_iterm(const CDB_ATOM_ITERM* iterm) const;
    // The cell (atom) a node belongs to; null for a port node.
    const CDB_ATOM_NODE* get_cell_from_tdb_node(const TDB_NODE* node) const { return tdb_get_atom_from_node(node); }
    // The live nodes of every register, in id order.
    const std::vector<int32_t>& register_nodes() const { return m_register_nodes; }

    // ---- Delays -----------------------------------------------------------------------------
    // The corner itself, or the current one for null.
    const TDB_CORNER* resolve_corner(const TDB_CORNER* corner) const;
    TDB_4_DELAYS get_4_delays(int32_t edge_id, const TDB_CORNER* corner) const;
    void set_4_delays(int32_t edge_id, const TDB_4_DELAYS& delays, const TDB_CORNER* corner);
    int get_micro_delay(int32_t node_id, TDB_REGISTER_MICRO_DELAY kind, const TDB_CORNER* corner) const;
    // Every micro delay of a register in one look-up; null when it has none in the corner. Valid
    // until the next set_micro_delays.
    const std::array<int, TDB_MICRO_DELAY_KINDS>* get_micro_delays(int32_t node_id, const TDB_CORNER* corner) const;
    void set_micro_delays(int32_t node_id, const TDB_CORNER* corner, const std::array<int, TDB_MICRO_DELAY_KINDS>& delays);
    // Allocates the delay tables of a corner (all zero) for the current edge ids. The delays
    // already there stay, and so does the record of the annotation that wrote them unless the
    // tables grow.
    void prepare_corner_tables(const TDB_CORNER* corner);
    // The delays of every edge id in the corner; null when the corner has no tables.
    const std::vector<TDB_4_DELAYS>* edge_delay_table(const TDB_CORNER* corner) const;
    // Whether the corner's delays are those of an annotation from these inputs: one was recorded
    // with them and no delay of the corner was written since. Safe beside delay writes of
    // other edges (a write forgets the record with an atomic flag).
    bool annotated_from(const TDB_CORNER* corner, const TDB_ANNOTATION_INPUTS& inputs) const;
    // Records, once an annotation has written the corner's delays, what it read.
    void set_annotated_from(const TDB_CORNER* corner, const TDB_ANNOTATION_INPUTS& inputs);

    // ---- Building (the graph builder and the disk reader) ---------------------------------------
    int32_t add_node(uint32_t flags, TDB_STA_NODE_TYPE sta_type, CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm);
    int32_t add_edge(uint32_t flags, int32_t src, int32_t dst, CDB_ATOM_ITERM* iterm);
    // Marks the entry deleted (first word -1); its id is never reused.
    void delete_node(int32_t id);
    void delete_edge(int32_t id);
    // Takes the next id for a slot that stays deleted (ids read back keep their gaps).
    void add_deleted_node_slot();
    void add_deleted_edge_slot();
    // Rebuilds the fan-in and fan-out lists and the look-ups after adds and deletes.
    void finish_structure();
    // Whether the builder brought the structure in line with the atom netlist as it stood at
    // `source`, and no node, edge or builder's flag was added or deleted since.
    bool is_in_line_with(const TDB_STRUCTURE_SOURCE& source) const { return m_in_line && m_in_line_with == source; }
    // Records, once the builder has brought the structure in line, what it read.
    void set_in_line_with(TDB_STRUCTURE_SOURCE source) {
        m_in_line_with = std::move(source);
        m_in_line = true;
    }
    // A number unique in the process to each state of the structure (every finish_structure
    // takes a new one), for readers that cache the graph.
    uint64_t get_structure_generation() const { return m_structure_generation; }
    // A number unique in the process to this netlist, for results that must not outlive it.
    uint64_t get_serial() const { return m_serial; }

    // The fan-in or fan-out edge ids of a node (fan-in: data edges, then clock edges).
    struct EDGE_LIST {
        const int32_t* first;
        const int32_t* clock_first;  // fan-in only: the first clock edge
        const int32_t* last;
    };
    EDGE_LIST fanin(int32_t node_id) const;
    EDGE_LIST fanout(int32_t node_id) const;

    // ---- Slacks per corner ------------------------------------------------------------------------
    // The edge's slack in a corner of the latest analysis (the worst of the path types analysed
    // there); INT_MAX when that analysis left the corner out or the edge has no constrained path.
    // A netlist that no analysis has run on answers the edge's one slack in every corner.
    int32_t get_edge_slack(int32_t edge_id, const TDB_CORNER* corner) const;
    // An analysis starts: every corner forgets its slacks and the analysed ones get INT_MAX for
    // every edge id. Host thread.
    void begin_corner_slacks(const std::vector<const TDB_CORNER*>& analysed);
    // Safe from many threads for distinct edges, between begin_corner_slacks and the next change.
    void set_edge_slack(int32_t edge_id, const TDB_CORNER* corner, int32_t slack) {
        m_corner_slacks[corner_slack_cell(edge_id, corner)] = slack;
    }

    // A readable dump of the nodes and edges with their delays in every loaded corner; false
    // when the file cannot be written. With `with_delays` off only the structure is written.
    bool dump_to_file(const std::string& path, bool with_delays) const;

private:
    friend class TDB_EDGE;
    struct CORNER_TABLES {
        std::vector<TDB_4_DELAYS> edge_delays;  // by edge id
        // Micro delays: each node that has them owns a slot of `micro`; -1 for the others.
        std::vector<int32_t> micro_slot;  // by node id
        std::vector<std::array<int, TDB_MICRO_DELAY_KINDS>> micro;
        // The inputs of the annotation that wrote the delays, while no other write followed.
        std::atomic<bool> annotated{false};
        TDB_ANNOTATION_INPUTS annotated_from;
    };
    CORNER_TABLES* tables(const TDB_CORNER* corner) const;
    // The corner's tables, made ready for a delay write; the annotation's record is forgotten.
    CORNER_TABLES& tables_to_write(const TDB_CORNER* corner);
    static void forget_annotation(CORNER_TABLES& t);
    size_t corner_slack_cell(int32_t edge_id, const TDB_CORNER* corner) const {
        return static_cast<size_t>(edge_id) * m_slack_corners.size() + static_cast<size_t>(corner->get_index());
    }
    template <class Entry>
    static Entry* append(KTL_PAGED_STORAGE<Entry>& storage);

    CDB_ATOM_NETLIST* m_atom_netlist;
    const uint64_t m_serial;
    TDB_CORNER_MANAGER m_corners;
    mutable TDB_RE_HOP_MANAGER m_hops;
    bool m_retimer_mode = false;
    uint64_t m_structure_generation = 0;
    bool m_in_line = false;  // every structure edit clears it
    TDB_STRUCTURE_SOURCE m_in_line_with;
    uint32_t m_live_nodes = 0;
    uint32_t m_live_edges = 0;
    std::vector<uint32_t> m_live_nodes_per_page;  // as many as the node storage has pages
    std::vector<std::unique_ptr<CORNER_TABLES>> m_tables;  // by corner index
    bool m_has_corner_slacks = false;
    // The slacks of an edge in every corner side by side, as an analysis writes them together:
    // [edge id * corner slots + corner index], one slot per corner index up to the highest analysed.
    std::vector<int32_t> m_corner_slacks;
    std::vector<uint8_t> m_slack_corners;  // by corner index: analysed by the latest analysis
    std::vector<int32_t> m_fanin_offsets, m_fanin_clock_offsets, m_fanin_ids;
    std::vector<int32_t> m_fanout_offsets, m_fanout_ids;
    KTL::DENSE_HASH<const CDB_ATOM_ITERM*, int32_t> m_node_of_iterm;
    KTL::DENSE_HASH<const CDB_ATOM_OTERM*, int32_t> m_node_of_oterm;
    KTL::DENSE_HASH<const CDB_ATOM_ITERM*, int32_t> m_ic_edge_of_iterm;
    std::vector<int32_t> m_register_nodes;
};

// ---- The process's timing netlist ------------------------------------------------------------------

class TDB_MANAGER {
public:
    // The process's manager (made on first use).
    static TDB_MANAGER* get();

    TDB_NETLIST* get_tdb_netlist() const { return m_netlist.get(); }
    void set_tdb_netlist(std::unique_ptr<TDB_NETLIST> netlist) { m_netlist = std::move(netlist); }
    void delete_tdb_netlist() { m_netlist.reset(); }
    // Hands the netlist over to the caller; the manager then holds none.
    std::unique_ptr<TDB_NETLIST> release_tdb_netlist() { return std::move(m_netlist); }

    // The snapshot file of the disk form ("kormund_tdb_netlist.tdb" in the working folder unless set).
    const std::string& get_snapshot_path() const { return m_snapshot_path; }
    void set_snapshot_path(std::string path) { m_snapshot_path = std::move(path); }
    // Writes the netlist (structure, corners, delays) to the snapshot, whole or not at all; false without
    // a netlist or when the file cannot be written (then the warning "Cannot write file <path>: <why>").
    bool write_tdb_netlist_to_disk() const;
    // Writes the delays of these loaded corners into the snapshot that write_tdb_netlist_to_disk
    // wrote (adding the corners it lacks); false without a netlist or a readable snapshot.
    bool write_tdb_corners_to_disk(const std::vector<TDB_TIMING_MODEL>& models) const;
    // Replaces the netlist by the snapshot's, read against the current design's atom netlist.
    // A missing, damaged or foreign file, or one that is no regular file, is refused: false, nothing changes.
    bool read_tdb_netlist_from_disk(bool = true);
    // Loads the snapshot's corners into the current netlist's corner manager; false when refused.
    bool read_tdb_corners_from_disk();
    bool delete_tdb_netlist_from_disk() const;

private:
    std::unique_ptr<TDB_NETLIST> m_netlist;
    std::string m_snapshot_path = "kormund_tdb_netlist.tdb";
};
