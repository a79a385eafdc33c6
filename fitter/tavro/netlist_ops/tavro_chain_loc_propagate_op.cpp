/*
 * Decides for an atom whether a chain begins there and which atom follows it. Both answers pick
 * the output through the same helper, so an atom accepted as a start has a next fanout to step to.
 */
#include "netlist_ops/tavro_chain_loc_propagate_op.h"

#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_iterm_drive.h"
#include "tavro_internal_error.h"

namespace {

CDB_ATOM_OTERM* chain_output_with_fanout(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port) {
    CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(port);
    // An output that exists but drives nothing counts as absent, so an unused carry output lets
    // the chain output be tried instead.
    return oterm && !oterm->fanout(CDB_TRAVERSE_HIERARCHY).empty() ? oterm : nullptr;
}

// The chain output that continues the chain: output 0 before output 256.
CDB_ATOM_OTERM* continuing_chain_output(const CDB_ATOM_NODE* atom) {
    CDB_ATOM_OTERM* oterm = chain_output_with_fanout(atom, DB_OPORT_CARRY_OUT);
    return oterm ? oterm : chain_output_with_fanout(atom, DB_OPORT_CHAIN_OUT);
}

bool chain_input_is_free(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) {
    return tavro_iterm_drive(atom->get_input_term_by_type(port)) != TAVRO_ITERM_DRIVE::SIGNAL;
}

}  // namespace

bool TAVRO_CHAIN_LOC_PROPAGATE_OP::is_chain_start(CDB_ATOM_NODE* atom) {
    return atom && atom->is_lcell() && continuing_chain_output(atom) && chain_input_is_free(atom, DB_PORT_DATAB) &&
           chain_input_is_free(atom, DB_PORT_CHAIN_IN);
}

CDB_ATOM_NODE* TAVRO_CHAIN_LOC_PROPAGATE_OP::get_next_atom_in_chain(CDB_ATOM_NODE* atom) {
    if (!atom) TAVRO_INTERNAL_ERROR("atom != 0");
    CDB_ATOM_OTERM* oterm = continuing_chain_output(atom);
    // Taking the first fanout without a check relies on continuing_chain_output returning only
    // outputs whose fanout, under this same hierarchical traversal, is not empty.
    return oterm ? (*oterm->fanout(CDB_TRAVERSE_HIERARCHY).begin())->get_my_node() : nullptr;
}

bool tavro_propagate_chain_assignments(FITCC_ENV* env) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Propagate Chain Assignments", BIN_LEVEL);
    TAVRO_CHAIN_LOC_PROPAGATE_OP op(env);
    return op.work();
}
