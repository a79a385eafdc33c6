#pragma once
// I/O atom utilities of the netlist library (db_cut). Per I/O delay-chain type (a configuration
// parameter of atm_cga): the assignment variable a user sets it with, the configuration boolean
// that records on an atom whether the user's value was applied, the device boolean that says the
// device has the chain, and the role that decides which I/O atom uses it. Per I/O atom: the chains
// it uses (an input buffer the pad-to-core and input chains, an output buffer the output and
// output-enable chains, a pad none), its related atom and whether its pin is PLL compensated.
// Also the atom queries the delay-chain passes select I/O atoms with.
#include "db/db_acf.h"
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev_family.h"

enum class CUT_DELAY_CHAIN_ROLE { INPUT, OUTPUT, OUTPUT_ENABLE, PLL };

struct CUT_DELAY_CHAIN_TYPE_INFO {
    int type;                         // CGA_UINT_DATA_ENUM
    CUT_DELAY_CHAIN_ROLE role;
    ACF_VARIABLE_TYPE_ENUM variable;  // 0: users cannot assign it
    int cga_bool;                     // the configuration boolean of the user's value
    int dev_bool;                     // the device boolean of the chain; 0: none
    unsigned max_setting;
};

// The type's row; null for a type the I/O utilities do not know.
const CUT_DELAY_CHAIN_TYPE_INFO* cut_find_delay_chain_type(int type);

// Pads and I/O buffers.
bool cut_is_io_pad_atom(const CDB_ATOM_NODE* atom);
// An I/O atom whose assignments sit on its alternate terminal (setting 415); false otherwise.
bool cut_uses_alternate_assignment_terminal(const CDB_ATOM_NODE* atom);
// Output port types that name an I/O atom's assignment terminal: 7 its own output, 116 the same
// output of an atom that uses the alternate terminal.
inline constexpr DB_OUTPUT_PORT_TYPE CUT_OPORT_IO_ASSIGNMENT = DB_OUTPUT_PORT_TYPE(7);
inline constexpr DB_OUTPUT_PORT_TYPE CUT_OPORT_IO_ALTERNATE_ASSIGNMENT = DB_OUTPUT_PORT_TYPE(116);
// The atom's assignment terminal of that port type; null for another atom or port type.
CDB_ATOM_OTERM* cut_get_io_assignment_oterm(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port_type);
// The other I/O atom of a pin: a buffer's pad, a pad's input buffer or else the output buffer
// that drives it; null when none.
CDB_ATOM_NODE* cut_get_related_io_atom(const CDB_ATOM_NODE* atom);

class CUT_ATOM_IO {
public:
    virtual ~CUT_ATOM_IO() = default;
    // The base families with I/O atoms (15, 29, 50, 52).
    static bool is_available(DEV_FAMILY_ENUM base_family);
    // A new utility of the base family, owned by the caller; null when it is not available. The
    // memory segment (null: the default) and the flag select nothing in this suite.
    static CUT_ATOM_IO* create_util(const void* memory_segment, DEV_FAMILY_ENUM base_family, bool);

    // 0 for a type without one.
    static ACF_VARIABLE_TYPE_ENUM get_delay_chain_acf_variable(int type);
    static int get_delay_chain_cga_bool_enum(int type);
    static int get_delay_chain_dev_bool_enum(int type);
    // Pad-to-core chains a pin of the family has: 1 on the families of base family 15, else 2.
    static int get_max_pad_to_core_delay_chains(DEV_FAMILY_ENUM family);

    DEV_FAMILY_ENUM get_base_family() const { return m_base_family; }
    // Whether the atom's role uses the chain; false for a type not known here.
    bool is_delay_chain_used(const CDB_ATOM_NODE* atom, int type) const;
    CDB_ATOM_NODE* get_related_atom(const CDB_ATOM_NODE* atom) const { return cut_get_related_io_atom(atom); }
    // An input buffer or pad whose pin clocks a PLL with a compensation mode other than 0.
    bool is_pll_compensated(const CDB_ATOM_NODE* atom) const;

private:
    explicit CUT_ATOM_IO(DEV_FAMILY_ENUM base_family) : m_base_family(base_family) {}
    DEV_FAMILY_ENUM m_base_family;
};
