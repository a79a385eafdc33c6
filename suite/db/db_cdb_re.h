#pragma once
// Routing trees of a chip (CDB_RE_ROUTING): one tree per routed net in a vector of node records
// linked by 32-bit ids (-1 none). A node's value is its element word: >= 0 an index into the
// port table (an atom terminal), -1 a placeholder or virtual node, anything lower a wire's
// global id with bit 31 set. Leaves are atom input terminals, roots usually output terminals.
//
// A zipi register placed in the routing appears as a marked pair of nodes (its input terminal
// above its output terminal) whose partner links each other; the module's skip view
// (cdb_re_routing_sys.h) passes over both. A free record has prev_sibling -2 and is chained
// through next_sibling. Trees change only through the named modifier (db_cdb_re_modifier.h);
// readers take no lock and may run on many threads while nothing changes.
#include "db/db_cdb_atom.h"
#include "db/db_cdb_re_route_ids.h"
#include "db/db_cdb_structure_stamp.h"
#include "kgl_forest.h"
#include "ktl_bool_vector.h"
#include "ktl_dense_hash.h"
#include "ktl_hash_lite.h"

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class DYGR_ROUTE_INFO;

using CDB_RE_NODE = KGL::FOREST<int32_t, int32_t>::NODE;
inline constexpr int32_t CDB_RE_NONE = -1;
inline constexpr int32_t CDB_RE_FREE_RECORD = -2;       // in prev_sibling
inline constexpr int32_t CDB_RE_PARTNER_IN_TABLE = -32768;
inline constexpr uint32_t CDB_RE_WIRE_BIT = 0x80000000u;

inline bool cdb_re_is_port_element(int32_t element) { return element >= 0; }
inline bool cdb_re_is_wire_element(int32_t element) { return element < -1; }
inline int32_t cdb_re_wire_element(uint32_t gid) { return static_cast<int32_t>(gid | CDB_RE_WIRE_BIT); }

// A port-table record: the terminal's logical port, then the offset to the partner node of a
// marked node of this port (CDB_RE_PARTNER_IN_TABLE: look in the partner table).
struct CDB_RE_PORT {
    uint32_t atom_id = 0;
    uint32_t port = 0;
    uint16_t literal = 0;
    int16_t partner_offset = 0;
};
static_assert(sizeof(CDB_RE_PORT) == 12);

enum class CDB_RE_PORT_KIND : uint8_t { INPUT, OUTPUT };

// The trees of a routing at one time: a reader may keep what it derived from the trees while
// their version stays. No two routings share one, not even a routing and its copy.
struct CDB_RE_VERSION {
    uint64_t routing = 0;  // unique per routing object and assignment
    uint64_t edits = 0;    // edits of the trees since
    bool operator==(const CDB_RE_VERSION&) const = default;
};

struct CDB_RE_PORT_INFO {
    const void* terminal = nullptr;  // the CDB_ATOM_ITERM or CDB_ATOM_OTERM
    CDB_RE_PORT_KIND kind = CDB_RE_PORT_KIND::INPUT;
};

// The view a debug dump shows: by default marked pairs are passed over.
struct CDB_RE_ROUTING_ZIPI_SKIP {
    bool skip_marked_pairs = true;
};

class CDB_RE_ROUTING {
public:
    CDB_RE_ROUTING();
    CDB_RE_ROUTING(const CDB_RE_ROUTING& other);
    CDB_RE_ROUTING& operator=(const CDB_RE_ROUTING& other);
    ~CDB_RE_ROUTING() = default;

    // ---- Records read by the module ------------------------------------------------------
    std::vector<CDB_RE_NODE> nodes;
    std::vector<CDB_RE_PORT> ports;          // the element (port) table
    std::vector<CDB_RE_PORT_INFO> port_info; // one per port
    KTL_HASH_LITE<const void*, CDB_RE_ROUTE_IDS> term_table;   // terminal -> its node ids
    KTL_HASH_LITE<const void*, int32_t> port_index_table;      // terminal -> its port index
    KTL_HASH_LITE<uint32_t, CDB_RE_ROUTE_IDS> wire_table;      // wire gid -> its node ids
    CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
    KTL_BOOL_VECTOR marks;                   // members of skipped pairs
    KTL::DENSE_HASH<int32_t, int32_t> partners;
    CDB_RE_ROUTE_IDS empty_list;

    // ---- Library operations --------------------------------------------------------------
    // Binds the routing to the netlist: every port-table entry gets the terminal of its logical
    // port among the netlist's atoms (CDB_TRAVERSE_HIERARCHY: through its hierarchy, blackboxes
    // included; CDB_TRAVERSE_THIS_NETLIST: its own atoms), and the terminal and port-index tables
    // are rebuilt. An entry whose terminal the netlist lacks keeps no terminal. Binding again to
    // the same netlist with the same walk, while neither its structure stamp nor the trees
    // changed, would make the same terminals and tables: it leaves them as they are.
    void attach_atom_netlist(CDB_ATOM_NETLIST* netlist, CDB_TRAVERSE traversal = CDB_TRAVERSE_HIERARCHY);
    // Forgets the netlist, the entries' terminals and the terminal and port-index tables.
    void detach_atom_netlist();
    void attach_route_info(const DYGR_ROUTE_INFO* route_info) { m_route_info = route_info; }
    const DYGR_ROUTE_INFO* get_dygr_route_info() const { return m_route_info; }
    // Removes every tree; the attached netlist and route information stay.
    void clear();
    // The copy assignment without the wire index: wire_table stays empty and edits leave it so.
    // For a scratch copy that is only cut down and walked, never searched by wire.
    void assign_without_wire_index(const CDB_RE_ROUTING& other);
    bool keeps_wire_index() const { return m_keeps_wire_index; }
    int32_t first_root() const { return m_first_root; }
    int32_t last_root() const { return m_last_root; }
    uint32_t live_count() const { return m_live_count; }
    CDB_RE_VERSION trees_version() const { return m_version; }
    bool is_free(int32_t node) const { return nodes[node].prev_sibling == CDB_RE_FREE_RECORD; }
    bool is_marked(int32_t node) const {
        return static_cast<uint32_t>(node) < marks.size() && marks.test(static_cast<uint32_t>(node));
    }
    // The terminal of a port node, null for wires and virtual nodes.
    const void* node_terminal(int32_t node) const;
    // The global id of a wire node's element, DEV_ILLEGAL_GLOBAL_ID (all bits) otherwise.
    uint32_t node_wire_gid(int32_t node) const;

    // Copies every tree of the other routing (its terminals belong to another netlist of the
    // same design) into this one; marks and partners come along. A port of the other routing
    // without a terminal takes that of its logical port among this routing's netlist's atoms
    // (through its hierarchy); one that netlist lacks is left out with what hangs below it. A
    // tree whose source already has a tree here is joined to it: the paths the two share are
    // held once, and the other tree's further branches hang below them.
    void merge_partition(const CDB_RE_ROUTING& other);

    // The first broken rule of the records, or "".
    std::string consistency_problem() const;
    bool is_consistent() const { return consistency_problem().empty(); }

    // One line per node, indented by depth, tree by tree.
    void debug_dump(std::ostream& stream, CDB_RE_ROUTING_ZIPI_SKIP skip) const;

    // ---- Skip-view accessors (module code, cdb_re_routing_sys.h) -------------------------
    int32_t map_marked_node(int32_t node) const;
    int32_t first_child_node(int32_t node) const;
    int32_t parent_node(int32_t node) const;
    int32_t next_sibling_node(int32_t node) const;
    const CDB_RE_ROUTE_IDS& find_term_node(const void* terminal, const CDB_ATOM_LOGICAL_PORT& port) const;
    const CDB_RE_ROUTE_IDS& find_term_node_unfiltered(const void* terminal, const CDB_ATOM_LOGICAL_PORT& port) const;
    int32_t iterm_node(const CDB_ATOM_ITERM* iterm) const;
    int32_t term_node(const void* terminal, const CDB_ATOM_LOGICAL_PORT& port) const;
    int32_t get_first_iterm_route_id(const CDB_ATOM_ITERM* iterm) const;
    int32_t route_ids_end() const { return static_cast<int32_t>(nodes.size()); }

private:
    friend class CDB_RE_ROUTING_MODIFIER;
    // What the last binding read: the netlist, its walk and structure, and the trees its tables
    // were made from.
    struct BINDING {
        const CDB_ATOM_NETLIST* netlist = nullptr;
        CDB_TRAVERSE traversal = CDB_TRAVERSE_HIERARCHY;
        CDB_STRUCTURE_STAMP structure;
        CDB_RE_VERSION trees;
        bool operator==(const BINDING&) const = default;
    };

    CDB_RE_ROUTING(const CDB_RE_ROUTING& other, bool with_wire_index);
    void assign(const CDB_RE_ROUTING& other, bool with_wire_index);
    void rebuild_terminal_tables();
    // The root node of the terminal's tree; CDB_RE_NONE when it has none.
    int32_t root_of(const void* terminal) const;
    // Per port of the other routing: its terminal, else that of its logical port among this
    // routing's netlist's atoms (through its hierarchy), else null.
    std::vector<const void*> terminals_here(const CDB_RE_ROUTING& other) const;

    const DYGR_ROUTE_INFO* m_route_info = nullptr;
    int32_t m_first_root = CDB_RE_NONE;
    int32_t m_last_root = CDB_RE_NONE;
    int32_t m_free_head = CDB_RE_NONE;
    uint32_t m_live_count = 0;
    CDB_RE_VERSION m_version;  // of the trees; a new routing number at construction and assignment
    bool m_keeps_wire_index = true;
    std::optional<BINDING> m_binding;  // none once the terminals may no longer be the netlist's
    std::mutex m_mutex;  // held by each edit of a modifier
};

#include "cdb_re_routing_sys.h"
