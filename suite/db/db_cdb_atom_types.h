#pragma once
// Enumerations of the atom netlist: traversal modes, atom types, port types, atom settings and
// status bits. Numbers are compared by value across the suite and the module.
#include <cstdint>

// How a walk over atoms or over fanout follows the design hierarchy.
enum CDB_TRAVERSE : int32_t {
    CDB_TRAVERSE_THIS_NETLIST = 0,   // this netlist only, marked entries passed over
    CDB_TRAVERSE_HIERARCHY = 1,      // through blackboxes and boundaries, contents only
    CDB_TRAVERSE_WITH_BOXES = 2,     // as 1, plus each blackbox after its contents
    CDB_TRAVERSE_RAW = 3,            // this netlist only, every entry
};

enum CDB_ATOM_TYPE : uint16_t {
    CDB_ATOM_TYPE_GND = 1,
    CDB_ATOM_TYPE_VCC = 2,
    CDB_ATOM_TYPE_PORT_IN = 3,     // input port of a netlist (drives the inside)
    CDB_ATOM_TYPE_PORT_OUT = 4,    // output port of a netlist (driven from the inside)
    CDB_ATOM_TYPE_BLACKBOX = 5,    // instance of a child netlist
    CDB_ATOM_TYPE_LCELL_COMB = 9,  // LUT logic cell, also the wire LUT
    CDB_ATOM_TYPE_LOGIC_MODULE = 10,  // a logic module sharing an ALM with its cells; chained output 0 -> input 2
    CDB_ATOM_TYPE_FF = 16,         // register; zipi registers are registers with the zipi setting
    CDB_ATOM_TYPE_LUTRAM = 30,
    CDB_ATOM_TYPE_RAM = 31,
    CDB_ATOM_TYPE_MAC = 32,
    CDB_ATOM_TYPE_DSP_BLOCK = 33,  // a whole DSP block as one atom (never merged with another)
    CDB_ATOM_TYPE_IO_PAD = 40,
    CDB_ATOM_TYPE_IO_IBUF = 41,
    CDB_ATOM_TYPE_IO_OBUF = 42,
    CDB_ATOM_TYPE_CLKBUF = 50,
    CDB_ATOM_TYPE_CLKGATE = 51,
    CDB_ATOM_TYPE_UIB = 460,    // periphery blocks with data inputs and outputs 0-3
    CDB_ATOM_TYPE_ESRAM = 461,
    CDB_ATOM_TYPE_PLL = 99,             // general-purpose PLL
    CDB_ATOM_TYPE_FRACTIONAL_PLL = 254,
    CDB_ATOM_TYPE_CMU_FPLL = 295,
    CDB_ATOM_TYPE_IOPLL = 378,
};

// The coarser kind an atom type belongs to (cdb_get_atom_basic_type).
enum CDB_ATOM_BASIC_TYPE : uint16_t {
    CDB_BASIC_OTHER = 0,
    CDB_BASIC_CONSTANT = 1,
    CDB_BASIC_PORT = 2,
    CDB_BASIC_BLACKBOX = 3,
    CDB_BASIC_LCELL = 10,
    CDB_BASIC_FF = 11,
    CDB_BASIC_RAM = 20,
    CDB_BASIC_LUTRAM = 221,
    CDB_BASIC_MAC = 30,
    CDB_BASIC_IO = 40,
    CDB_BASIC_CLOCK = 50,
    CDB_BASIC_PLL = 60,
};
CDB_ATOM_BASIC_TYPE cdb_get_atom_basic_type(CDB_ATOM_TYPE type);
const char* cdb_atom_type_name(CDB_ATOM_TYPE type);  // "LCELL_COMB", "FF", ...; "UNKNOWN"
bool cdb_is_known_atom_type(CDB_ATOM_TYPE type);      // a kind of the type table

// Input port types (numbers shared with the module's passes).
enum DB_INPUT_PORT_TYPE : int32_t {
    DB_PORT_DATAA = 1,
    DB_PORT_DATAB = 2,        // logic input that carries a chain
    DB_PORT_DATAC = 3,
    DB_PORT_DATAD = 4,
    DB_PORT_DATAE = 5,
    DB_PORT_ACLR = 6,
    DB_PORT_CLK = 7,
    DB_PORT_ENA = 8,
    DB_PORT_DATAF = 11,
    DB_PORT_DATAG = 12,       // logic input that carries no chain (a LUT input besides A, C-F)
    DB_PORT_CARRY_IN = 17,
    DB_PORT_WIDE_LUT_IN = 19,     // a usage: the input feeds a LUT wider than one logic cell
    DB_PORT_D = 20,           // register data
    DB_PORT_OE = 22,          // output enable of an output buffer
    DB_PORT_SECONDARY_SIGNAL = 33,  // a usage: the input carries a register's secondary signal
    DB_PORT_SCLR = 34,        // a usage: a clear input (port 6) that clears synchronously
    DB_PORT_ACLR0 = 39,       // the asynchronous clears of blocks with two of them
    DB_PORT_ACLR1 = 40,
    DB_PORT_BOUNDARY_IN = 9000,  // blackbox input and output-port atom input
    DB_PORT_PERIPH_DIN = 2180,   // periphery-block data input (index 0-3)
    DB_PORT_WE = 41,          // LUTRAM and RAM write enable
    DB_PORT_RE = 42,          // RAM read enable
    DB_PORT_CHAIN_IN = 273,   // second chain input of a logic cell
    DB_PORT_RAM_DATA_IN = 83,
    DB_PORT_RAM_ADDRESS = 109,
    // MAC ports. A MAC has two halves: operands X, Y, Z and a coefficient select per half.
    DB_PORT_MAC_SCANIN = 244,       // scan-chain input from the previous MAC
    DB_PORT_MAC_AX = 408,           // first half: operand X, Y
    DB_PORT_MAC_AY = 409,
    DB_PORT_MAC_BX = 410,           // second half: operand X, Y (DB_DATA_BY)
    DB_DATA_BY = 411,
    DB_PORT_MAC_CX = 412,           // the further operands of the wide modes
    DB_PORT_MAC_CY = 413,
    DB_PORT_MAC_DX = 414,
    DB_PORT_MAC_DY = 415,
    DB_PORT_MAC_CHAININ = 551,
    DB_PORT_MAC_AZ = 3051,          // first half: operand Z (pre-adder)
    DB_PORT_MAC_COEFSELA = 3053,    // first half: coefficient select
    DB_PORT_MAC_ACCUMULATE = 3055,
    DB_PORT_MAC_COEFSELB = 3056,    // second half: coefficient select
    DB_PORT_MAC_LOADCONST = 3204,
    DB_PORT_MAC_NEGATE = 3205,
    DB_PORT_MAC_SUB = 3206,
    DB_PORT_MAC_BZ = 3372,          // second half: operand Z
    DB_PORT_PAD_IN = 380,     // I/O pad input from the pin
    DB_PORT_PLL_REFCLK = 3396,
    DB_PORT_NOC_INIU_256B_REQUEST_CLK = 3710,  // request clock of a network-on-chip initiator
};

// Output port types.
enum DB_OUTPUT_PORT_TYPE : int32_t {
    DB_OPORT_CARRY_OUT = 0,
    DB_OPORT_SUMOUT = 8,           // a usage: the sum output of a chain cell
    DB_OPORT_BOUNDARY_OUT = 9001,  // input-port atom output and blackbox output
    DB_OPORT_COMBOUT = 9,
    DB_OPORT_CHAIN_OUT = 256,      // second chain output of a logic cell
    DB_OPORT_PERIPH_DOUT = 2181,    // periphery-block data output (index 0-3)
    DB_OPORT_REGOUT = 10,
    DB_OPORT_RAM_DATA_OUT = 84,
    DB_OPORT_MAC_SCANOUT = 227,     // scan-chain output to the next MAC
    DB_OPORT_MAC_RESULTA = 367,     // result of the first / second half
    DB_OPORT_MAC_RESULTB = 368,
    DB_OPORT_MAC_CHAINOUT = 809,
    DB_OPORT_PAD_OUT = 381,   // I/O pad output to the core
    DB_OPORT_PLL_CLKOUT = 3397,
    DB_OPORT_CLKGATE_OUT = 4550,
    DB_OPORT_PLL_LOADEN = 4388,           // load enable of a PLL counter pair (index 0 or 1)
    DB_OPORT_PLL_LVDS_CLK = 14865,        // LVDS clock of a PLL counter pair (index 0 or 1)
    DB_OPORT_OUT_CLK_PERIPH0 = 14866,     // periphery clock outputs of a phase-2 IOPLL
    DB_OPORT_OUT_CLK_PERIPH1 = 14867,
};

// Basic mode of a MAC (0 to 36).
enum CDB_MAC_MODE_ENUM : int32_t {
    CDB_MAC_MODE_M18X18_FULL = 2,  // two 18x18 multipliers in one block
    CDB_MAC_MODE_M27X27 = 9,
    CDB_MAC_MODE_COUNT = 37,
};
// Clocks and clock enables of a MAC port, numbered from 1; 0 is none.
enum CDB_MAC_CLK_ENUM : int32_t {
    CDB_MAC_CLK_NONE = 0,
    CDB_MAC_CLK_CLK0 = 1,
    CDB_MAC_CLK_MAX = 5,
};
enum CDB_MAC_CLKEN_ENUM : int32_t {
    CDB_MAC_CLKEN_NONE = 0,
    CDB_MAC_CLKEN_ENA0 = 1,
    CDB_MAC_CLKEN_MAX = 4,
};

// The cell type of an atom as the design named it (what report rows carry).
enum CDB_WYSIWYG_TYPE : int32_t {
    CDB_WYSIWYG_NONE = 0,
    CDB_WYSIWYG_LCELL_COMB = 1,
    CDB_WYSIWYG_FF = 2,
    CDB_WYSIWYG_RAM = 3,
    CDB_WYSIWYG_MAC = 4,
    CDB_WYSIWYG_DSP_BLOCK = 5,
    CDB_WYSIWYG_IO = 6,
    CDB_WYSIWYG_CLOCK = 7,
    CDB_WYSIWYG_PLL = 8,
    CDB_WYSIWYG_PERIPHERY_BLOCK = 9,
};
CDB_WYSIWYG_TYPE cdb_get_wysiwyg_type(CDB_ATOM_TYPE type);  // CDB_WYSIWYG_NONE for ports and boxes

// Compensation mode of a PLL: how its feedback path compensates the clock network delay. The
// values are the suite's numbers; the stand-in names none of them.
enum CDB_PLL_COMPENSATION_MODE_ENUM : int32_t {};

// Atom settings (enumerated configuration values an atom may carry).
enum CDB_ATOM_SETTING : uint32_t {
    CDB_SETTING_REGISTER_ZIPI = 401,  // the register sits in the routing fabric
    CDB_SETTING_EMIF = 412,           // the atom belongs to an external-memory interface
    CDB_SETTING_IO_BIDIR = 414,       // an I/O pad that both drives and receives its pin
    CDB_SETTING_IO_ALTERNATE_ASSIGNMENT = 415,  // an I/O atom whose assignments sit on terminal 116
};

// Status bits of an atom (set_bit, bit_is_legal).
enum CDB_ATOM_BITS_ENUM : uint32_t {
    CDB_ATOM_BIT_COUNT = 64,
};
