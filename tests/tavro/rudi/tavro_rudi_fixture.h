#pragma once
// A small hierarchical design for the blackboxing tests, in the design database as the current
// design. Partitions (id, name, parent):
//   0 top      ports t_clk, t_din -> t_dout; clock buffer gclk; I/O buffer pin_buf; t_ff (syn_preserve);
//              EMIF IP 7 (emif_ctl with the EMIF setting, emif_mem), IP 8 (other_ip); blackboxes grand, idle
//   1 grand    t_in -> g_in -> g_a -> g_reg -> parent box; registers g_src, g_reg clocked by g_clk (global);
//              routing wire LUT g_wire on the global clock -> parent's p_clk2
//   2 parent   p_in -> p_a (fed by the carry chain p_carry0 -> p_carry1) -> leaf box -> p_byp (bypassed
//              zipi register) -> p_b -> p_reg, p_ram, p_mac and sibling box; p_reg -> p_out and p_obs;
//              p_back -> p_c -> sibling box and p_obs2; routing wire LUT p_wire on p_clk clocks p_late;
//              p_clk2 clocks p_late2; p_dsp (DSP block), p_keep (syn_noprune)
//   3 leaf     c_in -> c_a -> c_reg -> c_out
//   4 sibling  s_in -> s_reg, s_in2 -> s_l
//   5 idle     i_l, no ports
#include "rudi/tavro_rudi_expansion.h"

#include "db/db_cdb_atom_types.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class KHD_DESIGN;
class KHD_PARTITION;

struct RUDI_TEST_DESIGN {
    KHD_DESIGN* design = nullptr;
    KHD_PARTITION* top = nullptr;
    KHD_PARTITION* grand = nullptr;
    KHD_PARTITION* parent = nullptr;
    KHD_PARTITION* leaf = nullptr;
    KHD_PARTITION* sibling = nullptr;
    KHD_PARTITION* idle = nullptr;
    std::map<std::string, CDB_ATOM_NODE*> atoms;

    CDB_ATOM_NODE* operator[](const std::string& name) const { return atoms.at(name); }
    static RUDI_PARTITION_SET chosen(std::initializer_list<KHD_PARTITION*> partitions);
};

// Builds the design as the current one (replacing any), with a small current device and the
// atom-to-cell interface that the expansion passes read.
RUDI_TEST_DESIGN make_rudi_test_design();

// A netlist built atom by atom for the trace and pass tests; the atoms by name (the last one
// of a name).
struct RUDI_MICRO_NETLIST {
    std::unique_ptr<CDB_ATOM_NETLIST> owned;
    CDB_ATOM_NETLIST& netlist;
    std::map<std::string, CDB_ATOM_NODE*> atoms;

    RUDI_MICRO_NETLIST();
    ~RUDI_MICRO_NETLIST();
    CDB_ATOM_NODE* operator[](const std::string& name) const { return atoms.at(name); }
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name);
    // An input or output port, numbered in the order made.
    CDB_ATOM_NODE* port(CDB_ATOM_TYPE type, const std::string& name);
    // Drives the atom's input of the type (its first input when it has none; the boundary input of
    // a port or blackbox) from the main output of `from`.
    CDB_ATOM_ITERM* drive(CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, DB_INPUT_PORT_TYPE type = DB_PORT_DATAA);
    // A chain from a new input port "in" through atoms a1, a2, ... of the given types.
    std::vector<CDB_ATOM_NODE*> chain(std::initializer_list<CDB_ATOM_TYPE> types);
    // Hands the netlist to a new top partition of a new current design.
    KHD_PARTITION* make_top_partition(const char* name);

private:
    uint32_t m_input_ports = 0;
    uint32_t m_output_ports = 0;
};

// The names of the atoms of a set, sorted, joined by spaces.
std::string atom_names(const RUDI_NODE_SET& set);

// Owns the records of a keep-set vector.
struct RUDI_OWNED_KEEP_SETS {
    RUDI_KEEP_SETS sets;
    ~RUDI_OWNED_KEEP_SETS() {
        for (RUDI_NODE_SET* set : sets) delete set;
    }
    RUDI_NODE_SET* operator[](const KHD_PARTITION* partition) const;
};

// The tests of the expansion passes: debug output on, a small current device and the
// atom-to-cell interface; everything reset afterwards.
struct RUDI_PASS_TEST : testing::Test {
    void SetUp() override;
    void TearDown() override;
    // The line was printed since the last clear.
    static bool printed(const std::string& line);
};

// Inserts the named atoms of the netlist.
void keep_named(const RUDI_MICRO_NETLIST& n, RUDI_NODE_SET& keep_set, std::initializer_list<const char*> names);
