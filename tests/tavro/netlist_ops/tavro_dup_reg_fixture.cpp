/*
 * Builds small hierarchical netlists for the register duplication, runs it and reads back what it
 * did. Every run starts from the same frame, two clock buffers in the top netlist and two empty
 * child netlists behind blackboxes, and a case adds its registers and connections to it. Signals
 * enter a child through a numbered port pair. The duplicates are then found by name and the
 * drivers by tracing through the hierarchy.
 */
#include "tavro_dup_reg_fixture.h"

#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom_factory.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_dup_reg_for_retiming.h"
#include "test_support.h"

void TAVRO_DUP_REG_RUN::SetUp() {
    open_run(DEV_FAMILY_OBDANA);
    cfg_set_on("debug_msg");
    // Lines printed while the run was opened must not count in times_printed().
    msg_clear_debug_lines();
    build_frame();
}

// The frame pointers are set anew, so atoms kept from before the call belong to the old run.
void TAVRO_DUP_REG_RUN::reopen() {
    TearDown();
    SetUp();
}

void TAVRO_DUP_REG_RUN::build_frame() {
    clk_a = add(CDB_ATOM_TYPE_CLKBUF, "clk_a");
    clk_b = add(CDB_ATOM_TYPE_CLKBUF, "clk_b");
    for (int i = 0; i < 2; ++i) {
        const std::string name = "part" + std::to_string(i);
        children[i] = cdb_create_blackbox(&top(), top().create_owned_netlist(name), name);
    }
}

CDB_ATOM_NODE* TAVRO_DUP_REG_RUN::add(CDB_ATOM_TYPE type, const std::string& name, CDB_ATOM_NETLIST* netlist) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    (netlist ? netlist : &top())->add_node(atom);
    return atom;
}

CDB_ATOM_NODE* TAVRO_DUP_REG_RUN::reg(const std::string& name, CDB_ATOM_OTERM* clock, CDB_ATOM_NETLIST* netlist) {
    // A connection stays within one netlist, so a register without an explicit netlist follows its
    // clock, and goes to the top only when it has none.
    CDB_ATOM_NETLIST* home = netlist ? netlist : clock ? clock->get_my_node()->get_parent_netlist() : &top();
    CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_FF, name, home);
    if (clock) home->connect(atom->get_input_term_by_type(DB_PORT_CLK), clock);
    return atom;
}

CDB_ATOM_ITERM* TAVRO_DUP_REG_RUN::drive(CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, const CDB_ATOM_NODE* source) {
    CDB_ATOM_ITERM* iterm = sink->get_input_term_by_type(port);
    // Terminals that the atom does not have yet are added on demand.
    if (!iterm) iterm = sink->add_iterm(port);
    sink->get_parent_netlist()->connect(iterm, source->get_preferred_oterm());
    return iterm;
}

CDB_ATOM_NODE* TAVRO_DUP_REG_RUN::into_child(int child, const CDB_ATOM_NODE* source) {
    CDB_ATOM_BLACKBOX* box = children[child];
    CDB_ATOM_NETLIST* inside = box->get_child_netlist();
    // The next free number is used on both sides: the first call on an empty child makes in0 and
    // box input 0, the second in1 and box input 1.
    const uint32_t number = inside->num_input_ports();
    CDB_ATOM_NODE* port = cdb_create_port(inside, CDB_ATOM_TYPE_PORT_IN, number, "in" + std::to_string(number));
    top().connect(box->add_iterm(DB_PORT_BOUNDARY_IN, static_cast<uint16_t>(number)), source->get_preferred_oterm());
    return port;
}

CDB_ATOM_NODE* TAVRO_DUP_REG_RUN::child_reg(int child, const CDB_ATOM_NODE* source, const std::string& name) {
    CDB_ATOM_NODE* data = into_child(child, source);
    CDB_ATOM_NODE* clock = into_child(child, clk_a);
    CDB_ATOM_NODE* inner = reg(name, clock->get_preferred_oterm());
    drive(inner, DB_PORT_D, data);
    return inner;
}

std::string TAVRO_DUP_REG_RUN::build_register_behind_clock_port() {
    CDB_ATOM_OTERM* clock = into_child(0, clk_a)->get_preferred_oterm();
    CDB_ATOM_NODE* inner = reg("inner", clock);
    // All three registers share one clock port, and the inner one feeds the other two inside the
    // child.
    for (const char* name : {"f0", "f1"}) drive(reg(name, clock), DB_PORT_D, inner);
    return inner->get_string_hpath();
}

void TAVRO_DUP_REG_RUN::run_duplication() { dup_regs_for_retiming(FITCC_ENV::get_env()).run(); }

std::vector<CDB_ATOM_NODE*> TAVRO_DUP_REG_RUN::duplicates_of(const CDB_ATOM_NODE* original) {
    std::vector<CDB_ATOM_NODE*> found;
    // The suffix is part of the prefix, so a search for "r" does not pick up "r1~DUP". Only
    // instance names are compared, across all levels.
    const std::string prefix = original->get_instance_name() + "~DUP";
    for (CDB_ATOM_NODE* atom : top().nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->get_instance_name().rfind(prefix, 0) == 0) found.push_back(atom);
    return found;
}

const CDB_ATOM_NODE* TAVRO_DUP_REG_RUN::driver_of(const CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port) {
    // Tracing through the hierarchy gives the real driver behind a port. An undriven input gives
    // null.
    const CDB_ATOM_OTERM* source = sink->get_input_term_by_type(port)->get_source(CDB_TRAVERSE_HIERARCHY);
    return source ? source->get_my_node() : nullptr;
}

bool TAVRO_DUP_REG_RUN::printed(const std::string& line) { return times_printed(line) > 0; }

size_t TAVRO_DUP_REG_RUN::times_printed(const std::string& line) {
    size_t count = 0;
    // The whole line must match, not a fragment. Each comparison adds 0 or 1.
    for (const MSG_DEBUG_LINE& debug : msg_debug_lines()) count += debug.text == line;
    return count;
}
