#pragma once
// A fitter run for the register duplication: a top netlist with two clocks and two child
// partitions (blackboxes whose boundary inputs are added as the cases need them). Every
// connection is made in the order the builder is called, so the fanout orders are fixed.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "tavro_small_device_run.h"

#include <string>
#include <vector>

class TAVRO_DUP_REG_RUN : public TAVRO_SMALL_DEVICE_RUN {
protected:
    void SetUp() override;
    // Opens the run anew with an empty netlist; options already read by the process stay as read.
    void reopen();
    CDB_ATOM_NETLIST& top() { return facade->netlist; }

    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name, CDB_ATOM_NETLIST* netlist = nullptr);
    CDB_ATOM_NODE* cell(const std::string& name, CDB_ATOM_NETLIST* netlist = nullptr) {
        return add(CDB_ATOM_TYPE_LCELL_COMB, name, netlist);
    }
    // A register on the clock (none: no clock connection), in the netlist of the clock's atom
    // unless given.
    CDB_ATOM_NODE* reg(const std::string& name, CDB_ATOM_OTERM* clock, CDB_ATOM_NETLIST* netlist = nullptr);
    // Connects the sink's input of that port type to the source atom's main output.
    CDB_ATOM_ITERM* drive(CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, const CDB_ATOM_NODE* source);
    // A new boundary input of the child partition (0 or 1) driven by the source; returns the
    // inner input port.
    CDB_ATOM_NODE* into_child(int child, const CDB_ATOM_NODE* source);
    // A register inside the child on the source's signal carried in through a new boundary input,
    // clocked by clk_a carried in the same way.
    CDB_ATOM_NODE* child_reg(int child, const CDB_ATOM_NODE* source, const std::string& name);

    // A register inside partition 0 on clk_a carried in through a boundary port, feeding two
    // registers there on the same port ("f0", "f1"); returns the register's path.
    std::string build_register_behind_clock_port();

    // Runs the duplication on the current environment.
    static void run_duplication();
    // The duplicates of the register ("<name>~DUP<n>") in netlist order, children included.
    std::vector<CDB_ATOM_NODE*> duplicates_of(const CDB_ATOM_NODE* reg);
    // The atom driving the input of that port type across the hierarchy.
    static const CDB_ATOM_NODE* driver_of(const CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port);
    static bool printed(const std::string& line);
    static size_t times_printed(const std::string& line);

    CDB_ATOM_NODE* clk_a = nullptr;
    CDB_ATOM_NODE* clk_b = nullptr;
    CDB_ATOM_BLACKBOX* children[2] = {nullptr, nullptr};

private:
    void build_frame();
};
