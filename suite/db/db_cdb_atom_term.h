#pragma once
// Terminals of an atom: input terminals (CDB_ATOM_ITERM) and output terminals (CDB_ATOM_OTERM).
//
// An output terminal keeps the input terminals it drives in one array, in connection order,
// walked with get_next_fanout(CDB_TRAVERSE_RAW) up to end_raw_iterm_fanout() (null). A
// disconnected load leaves an empty entry behind; the array closes up once the empty entries
// outnumber the loads or it runs full, so connecting and disconnecting cost constant time on
// average. Input terminals carry a one-byte mark that ordinary walks pass over. Connections are
// made and broken through the owning netlist (CDB_ATOM_NETLIST::connect, disconnect).
#include "db/db_cdb_atom_types.h"

#include <boost/range/iterator_range.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_ATOM_NETLIST;
class HDB_INSTANCE_NAME;
template <int IS_CONST> class CDB_ATOM_FANOUT_ITERATOR;

// How an input terminal stands towards its net: connected, or cut off and to be treated as tied
// (a secondary signal or a chain or wide-LUT input) or as left open.
struct CDB_NET_ITERM {
    enum CONNECT_STATE : uint8_t { CONNECTED = 0, DISCONNECTED_TIED = 1, DISCONNECTED_OPEN = 2 };
};

class CDB_ATOM_ITERM {
public:
    CDB_ATOM_ITERM(CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port_type, uint16_t index)
        : m_node(node), m_port_type(port_type), m_index(index) {}
    CDB_ATOM_ITERM(const CDB_ATOM_ITERM&) = delete;
    CDB_ATOM_ITERM& operator=(const CDB_ATOM_ITERM&) = delete;

    CDB_ATOM_NODE* get_my_node() const { return m_node; }
    DB_INPUT_PORT_TYPE get_port_type() const { return m_port_type; }
    uint16_t get_index() const { return m_index; }
    // The port's WYSIWYG name ("dataa"); "" for a port type without a name.
    const char* get_wysiwyg_port_name() const;

    uint8_t get_mark() const { return m_mark; }
    void set_mark(uint8_t mark) { m_mark = mark; }
    bool is_marked() const { return m_mark != 0; }

    bool is_inverted() const { return m_inverted; }
    void set_inverted(bool inverted) { m_inverted = inverted; }

    // Usages beside the port type: a data input may also serve as a wide-LUT input or carry a
    // secondary signal. is_used_as is true for the port type, for every added usage and for the
    // I/O usages of db_cut_io_timing.h.
    void add_usage(DB_INPUT_PORT_TYPE usage);
    bool is_used_as(DB_INPUT_PORT_TYPE usage) const;
    // Fed through a delay chain of that kind, and the chain's index (db_cut_io_timing.h).
    bool is_connected_to_delay_chain(int kind) const;
    int get_delay_chain_index(int kind) const;
    const std::vector<DB_INPUT_PORT_TYPE>& get_added_usages() const;

    bool is_connected() const { return m_source != nullptr; }
    // Disconnects the terminal as its netlist's disconnect does and keeps the state given;
    // connecting it again makes it CONNECTED.
    void disconnect_from_source(CDB_NET_ITERM::CONNECT_STATE state);
    CDB_NET_ITERM::CONNECT_STATE get_connect_state() const { return m_connect_state; }
    // The driving output terminal. CDB_TRAVERSE_THIS_NETLIST (and RAW): the driver inside this
    // netlist, which may be a boundary terminal. CDB_TRAVERSE_HIERARCHY and WITH_BOXES: followed
    // across boundaries to the real driver; null when the chain ends unconnected.
    CDB_ATOM_OTERM* get_source(CDB_TRAVERSE traverse = CDB_TRAVERSE_HIERARCHY) const;
    // The global network that feeds the terminal, a signed 5-bit value: 5 GCLK, 6 RCLK, 11 PCLK,
    // from the clock type of the clock buffer that drives it across the hierarchy, looking
    // through routing wire LUTs (CUT_LCELL_UTIL::atom_is_wire_lut_used_for_routing); 0 when no
    // clock buffer feeds it. A value set on the terminal replaces the derived one.
    int get_global_type() const;
    void set_global_type(int type);
    // get_global_type() of a load of a terminal whose get_fed_global_type() is already known:
    // the walks over a net's loads work the driver's part out once.
    int get_global_type_fed(int fed_type) const { return m_global_type_set ? m_global_type : fed_type; }
    // Fed by a global signal: the global type is not 0.
    bool is_global() const { return get_global_type() != 0; }
    // How the signal is routed to the terminal, the low five bits of its state: 0 (data routing)
    // unless set.
    uint8_t get_routing_kind() const { return m_routing_kind; }
    void set_routing_kind(uint8_t kind) { m_routing_kind = kind & 0x1F; }
    // Driven by the netlist's VCC or GND atom.
    bool is_tied_to_vcc_or_gnd() const;
    // The next input terminal driven by the same output terminal (the raw list: every mode
    // steps to the raw successor; filtering belongs to the fanout iterators).
    inline CDB_ATOM_ITERM* get_next_fanout(CDB_TRAVERSE) const;

private:
    friend class CDB_ATOM_NETLIST;
    friend class CDB_ATOM_NODE;
    friend class CDB_ATOM_OTERM;
    CDB_ATOM_NODE* m_node;
    CDB_ATOM_OTERM* m_source = nullptr;
    std::unique_ptr<std::vector<DB_INPUT_PORT_TYPE>> m_usages;  // made at the first added usage
    DB_INPUT_PORT_TYPE m_port_type;
    uint32_t m_slot = 0;           // in the atom's input slots
    uint32_t m_load_position = 0;  // in the source's load array, while connected
    uint16_t m_index;
    uint8_t m_mark = 0;
    CDB_NET_ITERM::CONNECT_STATE m_connect_state = CDB_NET_ITERM::CONNECTED;
    bool m_inverted = false;
    int8_t m_global_type : 5 = 0;
    bool m_global_type_set : 1 = false;
    uint8_t m_routing_kind : 5 = 0;
};

class CDB_ATOM_OTERM {
public:
    using FANOUT_RANGE = boost::iterator_range<CDB_ATOM_FANOUT_ITERATOR<0>>;
    using CONST_FANOUT_RANGE = boost::iterator_range<CDB_ATOM_FANOUT_ITERATOR<1>>;

    CDB_ATOM_OTERM(CDB_ATOM_NODE* node, DB_OUTPUT_PORT_TYPE port_type, uint16_t index)
        : m_node(node), m_port_type(port_type), m_index(index) {}
    CDB_ATOM_OTERM(const CDB_ATOM_OTERM&) = delete;
    CDB_ATOM_OTERM& operator=(const CDB_ATOM_OTERM&) = delete;

    CDB_ATOM_NODE* get_my_node() const { return m_node; }
    DB_OUTPUT_PORT_TYPE get_port_type() const { return m_port_type; }
    uint16_t get_index() const { return m_index; }
    // The port's WYSIWYG name ("combout"); "" for a port type without a name.
    const char* get_wysiwyg_port_name() const;
    // The atom's hierarchical path, then '|' and the port's WYSIWYG name when it has one.
    std::string get_string_hpath() const;
    // The instance name of the terminal's atom in the namespace of the design database's current
    // design (found by the atom's path); null when there is none.
    HDB_INSTANCE_NAME* get_instance_name() const;

    CDB_ATOM_ITERM* begin_raw_iterm_fanout() const { return m_fanout_count ? m_loads[m_first_load] : nullptr; }
    CDB_ATOM_ITERM* end_raw_iterm_fanout() const { return nullptr; }
    uint32_t get_raw_fanout_count() const { return m_fanout_count; }
    bool has_fanout() const { return m_fanout_count != 0; }
    // The raw fanout as the array it is kept in, for walks that read many loads at once: the
    // loads in connection order, with a null entry wherever a load was disconnected since.
    std::span<CDB_ATOM_ITERM* const> raw_fanout_entries() const {
        return {m_loads.get() + m_first_load, m_load_end - m_first_load};
    }
    // The global type of an input terminal this one drives, when none is set on that terminal
    // (CDB_ATOM_ITERM::get_global_type).
    int get_fed_global_type() const;
    // True when the fanout walk of the mode reports exactly `count` terminals (stops counting past it).
    bool has_fanout_exactly(uint32_t count, CDB_TRAVERSE traverse) const;
    // True when the fanout walk of the mode reports fewer than `count` terminals (stops at count).
    bool has_fanout_less_than(uint32_t count, CDB_TRAVERSE traverse) const;

    // Usages beside the port type (a combinational output that is also a chain cell's sum output);
    // get_any_usage_as is true for the port type and for every added usage. Without an argument
    // it gives the terminal's usage as the integer type T: its first added usage, else its port
    // type.
    void add_usage(DB_OUTPUT_PORT_TYPE usage);
    bool get_any_usage_as(DB_OUTPUT_PORT_TYPE usage) const;
    template <class T> T get_any_usage_as() const {
        return static_cast<T>(m_usages && !m_usages->empty() ? m_usages->front() : m_port_type);
    }
    // get_any_usage_as, or an I/O usage of db_cut_io_timing.h.
    bool is_used_as(DB_OUTPUT_PORT_TYPE usage) const;
    const std::vector<DB_OUTPUT_PORT_TYPE>& get_added_usages() const;

    // The fanout walks of the given mode, placed on their first reported terminal.
    FANOUT_RANGE fanout(CDB_TRAVERSE traverse, bool include_marked = false);
    CONST_FANOUT_RANGE cfanout(CDB_TRAVERSE traverse, bool include_marked = false) const;
    CDB_ATOM_FANOUT_ITERATOR<0> begin_iterm_fanout(CDB_TRAVERSE traverse);
    CDB_ATOM_FANOUT_ITERATOR<0> end_iterm_fanout();
    // The one terminal the walk reports; null when none, a database internal error when several.
    CDB_ATOM_ITERM* get_only_fanout_or_die(CDB_TRAVERSE traverse) const;

private:
    friend class CDB_ATOM_NETLIST;
    friend class CDB_ATOM_ITERM;
    // The load array's edits; the netlist keeps the loads' sources and driver slots.
    void append_load(CDB_ATOM_ITERM* iterm);
    void remove_load(CDB_ATOM_ITERM* iterm);
    // Moves the loads to the front, in order, leaving no empty entry.
    void close_up_loads();
    CDB_ATOM_ITERM* load_after(uint32_t position) const {
        for (uint32_t next = position + 1; next < m_load_end; ++next)
            if (m_loads[next] != nullptr) return m_loads[next];
        return nullptr;
    }

    CDB_ATOM_NODE* m_node;
    std::unique_ptr<CDB_ATOM_ITERM*[]> m_loads;
    uint32_t m_load_capacity = 0;
    uint32_t m_load_end = 0;      // entries in use, empty ones included
    uint32_t m_first_load = 0;    // the first load's entry; m_load_end when there is none
    uint32_t m_fanout_count = 0;  // the loads: the entries that are not empty
    std::unique_ptr<std::vector<DB_OUTPUT_PORT_TYPE>> m_usages;  // made at the first added usage
    DB_OUTPUT_PORT_TYPE m_port_type;
    uint16_t m_index;
};

CDB_ATOM_ITERM* CDB_ATOM_ITERM::get_next_fanout(CDB_TRAVERSE) const {
    return m_source ? m_source->load_after(m_load_position) : nullptr;
}

// The terminal on the other side of a hierarchy boundary, null for an ordinary terminal.
// A blackbox input continues as the output of the child's input port of the same number; an
// output port's input continues as the enclosing blackbox's output of the same number.
CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* iterm);
// The reverse: a blackbox output is fed by the child's output port of the same number; an input
// port's output is fed by the enclosing blackbox's input of the same number.
CDB_ATOM_ITERM* cdb_hier_get_equivalent_iterm(const CDB_ATOM_OTERM* oterm);

// A terminal named by value: (atom id, port, literal). The port is the port type, with bit 31
// set for an output terminal; the literal is the terminal's index.
struct CDB_ATOM_LOGICAL_PORT {
    uint32_t atom_id = 0;
    uint32_t port = 0;
    uint16_t literal = 0;

    CDB_ATOM_LOGICAL_PORT() = default;
    CDB_ATOM_LOGICAL_PORT(uint32_t atom, uint32_t port_symbol, uint16_t literal_index)
        : atom_id(atom), port(port_symbol), literal(literal_index) {}
    explicit CDB_ATOM_LOGICAL_PORT(const CDB_ATOM_ITERM* iterm);
    explicit CDB_ATOM_LOGICAL_PORT(const CDB_ATOM_OTERM* oterm);
    bool operator==(const CDB_ATOM_LOGICAL_PORT& other) const {
        return atom_id == other.atom_id && port == other.port && literal == other.literal;
    }
};
inline constexpr uint32_t CDB_LOGICAL_PORT_OUTPUT_BIT = 0x80000000u;
