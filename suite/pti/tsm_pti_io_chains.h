#pragma once
// The delay the I/O delay chains set on an I/O buffer add to one of its arcs: the input chains
// on an input buffer's arc, the output chains on an output buffer's arc from its data input and
// the output-enable chains on its arc from its output enable. Every I/O chain type counts (12-19,
// 144-158, 294-305, 430, 431, 446-449): each set chain adds the root node's delay at its setting,
// oriented by the buffer's pad side (horizontal on a left or right pad, vertical otherwise, as the
// delay-chain passes read it; an unplaced buffer counts as vertical). The module predicts a
// setting's shift from the same root-node queries, so the analysed shift is the predicted one.
class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class DTM_ROOT_NODE;

// 0 for an arc of any other atom, or when no chain of the arc is set.
int pti_io_chain_delay(const DTM_ROOT_NODE& root, const CDB_ATOM_ITERM* from);
// The orientation argument of the root node's delay queries for the buffer's pad side.
int pti_pad_orientation(const CDB_ATOM_NODE* atom);
