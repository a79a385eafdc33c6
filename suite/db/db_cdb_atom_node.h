#pragma once
// Atoms of the netlist (CDB_ATOM_NODE) and the blackbox atom that instantiates a child netlist.
//
// An atom holds its input and output terminals in two slot vectors of pointers; a slot is null
// once its terminal is deleted, so the indexes of the others never move. The terminals live in
// the atom's own store (db_cdb_atom_term_store.h). It carries a one-byte mark that ordinary walks
// pass over, 64 status bits, a set of settings, numbered parameters, a location index (>= 0 a
// placement site, -1 unplaced, < -1 the global id of the routing element it sits on) and its
// instance name. Ids come from a process-wide counter. Atoms made with new come from the atom
// pool (db_cdb_atom_pool.h), in the order they are made, and link the netlist's lists themselves.
//
// The record holds only what the atom walks read (list link, id, type, mark, netlist) in one
// 64-byte line; everything else lives in the atom's detail record, cut from a pool of its own in
// the same order, so a walk over a netlist streams through 64 bytes per atom.
#include "db/db_cdb_atom_list.h"
#include "db/db_cdb_atom_parameters.h"
#include "db/db_cdb_atom_term.h"
#include "db/db_cdb_atom_term_store.h"
#include "ktl_small_vector.h"

#include <boost/range/iterator_range.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CDB_ATOM_NETLIST;
template <bool OUTPUT> class CDB_ATOM_VALID_TERM_CONST_ITER;
using CDB_ATOM_VALID_ITERM_CONST_ITER = CDB_ATOM_VALID_TERM_CONST_ITER<false>;
using CDB_ATOM_VALID_OTERM_CONST_ITER = CDB_ATOM_VALID_TERM_CONST_ITER<true>;

inline constexpr uint32_t CDB_PRIMITIVE_NONE = 0;
inline constexpr uint32_t CDB_PRIMITIVE_CLKGATE = 1850;

// The terminal slot vector of an atom: two pointers inline, an exact heap buffer beyond.
template <class T>
using CDB_TERM_SLOTS = KTL_SMALL_VECTOR<T>;
// An atom's settings: five inline, an exact heap buffer beyond.
using CDB_ATOM_SETTINGS = KTL_SMALL_VECTOR<uint32_t>;

// The numbered parameters that hold an atom's early placement: x and y as float bit patterns in
// one, z in the other.
inline constexpr uint32_t CDB_EPLACE_XY_PARAMETER = 0xEF000001u;
inline constexpr uint32_t CDB_EPLACE_Z_PARAMETER = 0xEF000002u;

class CDB_ATOM_NODE {
public:
    using ITERM_RANGE = boost::iterator_range<CDB_ATOM_VALID_ITERM_CONST_ITER>;
    using OTERM_RANGE = boost::iterator_range<CDB_ATOM_VALID_OTERM_CONST_ITER>;

    CDB_ATOM_NODE(CDB_ATOM_TYPE type, uint32_t id) : m_id(id), m_type(type), m_detail(new DETAIL) {}
    virtual ~CDB_ATOM_NODE();
    CDB_ATOM_NODE(const CDB_ATOM_NODE&) = delete;
    CDB_ATOM_NODE& operator=(const CDB_ATOM_NODE&) = delete;
    static void* operator new(size_t bytes);
    static void operator delete(void* block, size_t bytes) noexcept;

    // ---- Identity -----------------------------------------------------------------------
    uint32_t get_id() const { return m_id; }
    // Gives a copied atom the id of its original; refused while id manipulation is forbidden.
    void set_id(uint32_t id);
    static uint32_t get_next_id();                // takes the next id of the process
    static void reset_id_counter(uint32_t next_id = 0);
    static bool is_id_manipulation_forbidden();
    static void set_id_manipulation_forbidden(bool forbidden);
    // Applies INI forbid_atom_id_manipulation (off by default) as the prohibition.
    static void forbid_id_manipulation();

    virtual CDB_ATOM_TYPE get_atom_type() const { return m_type; }
    CDB_ATOM_BASIC_TYPE get_basic_type() const { return cdb_get_atom_basic_type(m_type); }
    bool is_blackbox() const { return m_type == CDB_ATOM_TYPE_BLACKBOX; }
    bool is_port() const { return m_type == CDB_ATOM_TYPE_PORT_IN || m_type == CDB_ATOM_TYPE_PORT_OUT; }
    bool is_port_in() const { return m_type == CDB_ATOM_TYPE_PORT_IN; }
    bool is_port_out() const { return m_type == CDB_ATOM_TYPE_PORT_OUT; }
    bool is_lcell() const { return m_type == CDB_ATOM_TYPE_LCELL_COMB; }
    bool is_logic_module() const { return m_type == CDB_ATOM_TYPE_LOGIC_MODULE; }
    bool is_ff() const { return m_type == CDB_ATOM_TYPE_FF; }
    bool is_lutram() const { return m_type == CDB_ATOM_TYPE_LUTRAM; }
    bool is_ram() const { return m_type == CDB_ATOM_TYPE_RAM; }
    bool is_mac() const { return m_type == CDB_ATOM_TYPE_MAC; }
    bool is_dsp_block() const { return m_type == CDB_ATOM_TYPE_DSP_BLOCK; }
    CDB_WYSIWYG_TYPE get_wysiwyg_type() const { return cdb_get_wysiwyg_type(m_type); }
    // The cell primitive the atom implements: CDB_PRIMITIVE_CLKGATE for a clock gate,
    // CDB_PRIMITIVE_NONE for atoms whose cell is named by the atom type alone.
    uint32_t get_primitive_type() const {
        return m_type == CDB_ATOM_TYPE_CLKGATE ? CDB_PRIMITIVE_CLKGATE : CDB_PRIMITIVE_NONE;
    }
    bool is_io_pad() const { return m_type == CDB_ATOM_TYPE_IO_PAD; }
    bool is_io_ibuf() const { return m_type == CDB_ATOM_TYPE_IO_IBUF; }
    bool is_io_obuf() const { return m_type == CDB_ATOM_TYPE_IO_OBUF; }
    // A pad with the bidirectional setting.
    bool is_bidir() const { return is_io_pad() && has_setting(CDB_SETTING_IO_BIDIR); }
    // A pad that brings its pin into the core: its pin input is not fed by an output buffer.
    bool is_input_pad() const;
    bool is_clkbuf() const { return m_type == CDB_ATOM_TYPE_CLKBUF; }
    bool is_periphery_block() const { return m_type == CDB_ATOM_TYPE_UIB || m_type == CDB_ATOM_TYPE_ESRAM; }
    bool is_pll() const { return get_basic_type() == CDB_BASIC_PLL; }
    bool is_emif() const { return has_setting(CDB_SETTING_EMIF); }
    // Periphery atoms: I/O pads and buffers, clock buffers, PLLs. The periphery sources among them
    // drive the core: input buffers, clock buffers, PLLs.
    bool is_peripheral() const { return get_basic_type() == CDB_BASIC_IO || is_clkbuf() || is_pll(); }
    bool is_periphery_source() const { return is_io_ibuf() || is_clkbuf() || is_pll(); }

    CDB_ATOM_NETLIST* get_parent_netlist() const { return m_netlist; }
    bool is_modifiable() const;
    void check_is_modifiable_or_die() const;

    // ---- Mark, status bits, settings, parameters -----------------------------------------
    uint8_t get_mark() const { return m_mark; }
    // Marking or unmarking an atom changes what the ordinary walks report: a structure change.
    void set_mark(uint8_t mark) {
        if ((m_mark != 0) != (mark != 0)) count_structure_change();
        m_mark = mark;
    }
    bool is_marked() const { return m_mark != 0; }
    uint8_t get_trait() const { return m_trait; }
    void set_trait(uint8_t trait) { m_trait = trait; }

    static bool bit_is_legal(uint32_t bit) { return bit < CDB_ATOM_BIT_COUNT; }
    void set_bit(uint32_t bit, bool value = true);  // an illegal bit is an internal error
    bool get_bit(uint32_t bit) const;

    void add_setting(CDB_ATOM_SETTING setting);
    void remove_setting(CDB_ATOM_SETTING setting);
    bool has_setting(CDB_ATOM_SETTING setting) const;
    const CDB_ATOM_SETTINGS& get_settings() const { return m_detail->settings; }

    void set_parameter(uint32_t parameter, uint64_t value) { m_detail->parameters.set(parameter, value); }
    // False when absent.
    bool get_parameter(uint32_t parameter, uint64_t* value) const { return m_detail->parameters.get(parameter, value); }
    // Several parameters in one pass (CDB_ATOM_PARAMETERS::get_ascending: ascending, absent untouched).
    void get_parameters(const uint32_t* ascending, size_t count, uint64_t* values) const {
        m_detail->parameters.get_ascending(ascending, count, values);
    }
    // Every parameter of the other atom replaces this atom's (a copy's).
    void copy_parameters_from(const CDB_ATOM_NODE& other) { m_detail->parameters = other.m_detail->parameters; }

    // ---- Place and name ------------------------------------------------------------------
    int32_t get_location_index() const { return m_detail->location_index; }
    void set_location_index(int32_t index) { set_place(m_detail->location_index, index); }
    uint32_t get_location_element() const { return m_detail->location_element; }
    void set_location_element(uint32_t element) { set_place(m_detail->location_element, element); }
    // How many times an atom's location index or element changed in the process: readers that
    // derive figures from the placement know by it that theirs still hold.
    static uint64_t location_changes() { return s_location_changes.load(std::memory_order_relaxed); }
    // How many times the structure of an atom netlist changed in the process: atoms added, taken
    // out, marked or unmarked, terminals added or deleted, connections made or broken, a
    // netlist destroyed. Readers that derive a graph from the netlists (the timing netlist) know
    // by it and by the blackboxes' links, which they compare themselves, that theirs still holds.
    static uint64_t structure_changes() { return s_structure_changes.load(std::memory_order_relaxed); }
    uint32_t get_default_dev_element() const { return m_detail->default_dev_element; }
    void set_default_dev_element(uint32_t element) { m_detail->default_dev_element = element; }

    // The tile of the early placement that the fitter keeps on the atom (the two parameters of
    // CDB_EPLACE_XY_PARAMETER and CDB_EPLACE_Z_PARAMETER): its float x and y truncated. x and y are
    // left as they are when the atom holds no early placement or an unplaced one (off the grid).
    void get_eplace_location(int32_t& x, int32_t& y) const;
    // Whether the atom holds an early placement on the grid; the tile goes to the pointers that
    // are not null.
    bool get_eplace_location(int32_t* x, int32_t* y) const;
    // The float x and y of the early placement as held; -1 and -1 when the atom holds none.
    void get_eplace_coordinates(float& x, float& y) const;
    // Holds x and y as the early placement (z unchanged); -1 and -1 mark none.
    void set_eplace_coordinates(float x, float y);

    const std::string& get_instance_name() const { return m_detail->name; }
    void set_instance_name(std::string name) { m_detail->name = std::move(name); }
    // The process-wide interned id of the instance name: atoms of equal names share it, so a
    // copy that keeps names keeps ids.
    uint32_t get_instance_name_id() const;
    // The names of the enclosing blackboxes from the top down, then this atom's, joined by '|'.
    std::string get_string_hpath() const;

    // ---- Terminals -----------------------------------------------------------------------
    // Room for that many more input and output terminals, made in one allocation each for the
    // slots and one for the terminals.
    void reserve_terms(size_t inputs, size_t outputs);
    CDB_ATOM_ITERM* add_iterm(DB_INPUT_PORT_TYPE port_type, uint16_t index = 0);
    CDB_ATOM_OTERM* add_oterm(DB_OUTPUT_PORT_TYPE port_type, uint16_t index = 0);
    // Disconnects the terminal and empties its slot.
    void delete_iterm(CDB_ATOM_ITERM* iterm);
    void delete_oterm(CDB_ATOM_OTERM* oterm);

    const CDB_TERM_SLOTS<CDB_ATOM_ITERM*>& iterm_slots() const { return m_detail->iterms; }
    const CDB_TERM_SLOTS<CDB_ATOM_OTERM*>& oterm_slots() const { return m_detail->oterms; }
    // Beside the input slots, one atom per slot: the atom of the terminal that drives the slot's
    // terminal inside this netlist (its get_source(CDB_TRAVERSE_THIS_NETLIST)); null for an empty
    // or unconnected slot. Walks over drivers read this one array instead of every terminal.
    const CDB_TERM_SLOTS<CDB_ATOM_NODE*>& driver_slots() const { return m_detail->drivers; }
    // The terminals that are present, in slot order.
    ITERM_RANGE iterms() const;
    ITERM_RANGE citerms() const;
    OTERM_RANGE oterms() const;
    OTERM_RANGE coterms() const;
    CDB_ATOM_VALID_ITERM_CONST_ITER begin_iterm() const;
    CDB_ATOM_VALID_ITERM_CONST_ITER end_iterm() const;

    CDB_ATOM_ITERM* get_input_term_by_type(DB_INPUT_PORT_TYPE port_type, uint16_t index = 0) const;
    CDB_ATOM_OTERM* get_output_term_by_type(DB_OUTPUT_PORT_TYPE port_type, uint16_t index = 0) const;
    CDB_ATOM_ITERM* get_single_iterm() const;  // the only input terminal, else null
    CDB_ATOM_OTERM* get_single_oterm() const;  // the only output terminal, else null
    // The main output: a logic cell's combinational output, a register's output, otherwise (and
    // when that one is missing) the first output terminal present; null when none.
    CDB_ATOM_OTERM* get_preferred_oterm() const;
    // A register's output; the preferred output of any other atom.
    CDB_ATOM_OTERM* get_primary_oterm() const;
    bool has_fanin() const;   // some input terminal is connected
    bool has_fanout() const;  // some output terminal drives something

protected:
    static void count_structure_change() { s_structure_changes.fetch_add(1, std::memory_order_relaxed); }

private:
    friend class CDB_ATOM_NETLIST;
    template <class TERM, class PORT_TYPE>
    TERM* find_term(const CDB_TERM_SLOTS<TERM*>& slots, PORT_TYPE port_type, uint16_t index) const;
    template <class TERM, class PORT_TYPE>
    TERM* add_term(CDB_TERM_SLOTS<TERM*>& slots, PORT_TYPE port_type, uint16_t index);
    template <class TERM>
    void delete_term(CDB_TERM_SLOTS<TERM*>& slots, TERM* term);
    template <class T>
    static void set_place(T& field, T value) {
        if (field == value) return;
        field = value;
        s_location_changes.fetch_add(1, std::memory_order_relaxed);
    }
    static inline std::atomic<uint64_t> s_location_changes{0};
    static inline std::atomic<uint64_t> s_structure_changes{0};

    // The members no walk reads; made and freed with the atom.
    struct DETAIL {
        static void* operator new(size_t bytes);
        static void operator delete(void* block, size_t bytes) noexcept;

        CDB_TERM_SLOTS<CDB_ATOM_ITERM*> iterms;
        CDB_TERM_SLOTS<CDB_ATOM_OTERM*> oterms;
        CDB_TERM_SLOTS<CDB_ATOM_NODE*> drivers;  // kept by the netlist's connect and disconnect
        int32_t location_index = -1;
        uint32_t location_element = 0;
        uint32_t default_dev_element = 0;
        uint64_t status_bits = 0;
        CDB_ATOM_SETTINGS settings;
        CDB_ATOM_PARAMETERS parameters;
        CDB_ATOM_TERM_STORE term_store;
        std::string name;
    };

    CDB_ATOM_LIST_LINK m_list_link;
    uint32_t m_id;
    CDB_ATOM_TYPE m_type;
    uint8_t m_mark = 0;
    uint8_t m_trait = 0;
    CDB_ATOM_NETLIST* m_netlist = nullptr;
    DETAIL* const m_detail;
};

// A blackbox instantiates a child netlist (or none). Its input terminal of index i continues
// as the child's input port i; its output terminal of index i is driven by the child's output
// port i.
class CDB_ATOM_BLACKBOX : public CDB_ATOM_NODE {
public:
    explicit CDB_ATOM_BLACKBOX(uint32_t id) : CDB_ATOM_NODE(CDB_ATOM_TYPE_BLACKBOX, id) {}
    CDB_ATOM_NETLIST* get_child_netlist() const { return m_child; }
    // Links the child netlist (null unlinks); the child learns its parent blackbox.
    void set_child_netlist(CDB_ATOM_NETLIST* child);
    uint32_t get_index() const { return m_index; }
    void set_index(uint32_t index) { m_index = index; }

private:
    friend class CDB_ATOM_NETLIST;
    CDB_ATOM_NETLIST* m_child = nullptr;
    uint32_t m_index = 0;
    CDB_ATOM_LIST_LINK m_blackbox_link;
};
