#pragma once
// Small look-ups on pins that several steps of the delay-chain operation share.
#include <string>

class CDB_ATOM_NODE;
class FITCC_ENV;

// Atom-modification operation 24 (delay-chain changes) is allowed on the atom.
bool tavro_delay_chain_change_allowed(FITCC_ENV* env, const CDB_ATOM_NODE* atom);
// The pin named in messages and debug text: the short path of the atom's instance name.
std::string tavro_delay_chain_pin_name(const CDB_ATOM_NODE* atom);
