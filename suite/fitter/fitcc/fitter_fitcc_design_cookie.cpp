/*
 * Folds the netlist into one 64-bit hash: each atom's id and type, then each present input
 * terminal with the atom that drives it. The words go in by traversal order, so the same atoms
 * visited in another order give another value.
 */
#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

namespace {

// FNV-1a over 64-bit words.
struct COOKIE {
    uint64_t value = 0xcbf29ce484222325ULL;
    void add(uint64_t word) {
        for (int byte = 0; byte < 8; ++byte) {
            value ^= (word >> (8 * byte)) & 0xff;
            value *= 0x100000001b3ULL;
        }
    }
};

}  // namespace

uint64_t FITCC_DESIGN::get_cookie() const {
    const FITCC_ENV* env = FITCC_ENV::get_env();
    CDB_ATOM_NETLIST* netlist = env ? env->get_atom_netlist() : nullptr;
    if (!netlist) return 0;
    COOKIE cookie;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        cookie.add(atom->get_id());
        cookie.add(static_cast<uint64_t>(atom->get_atom_type()));
        for (const CDB_ATOM_ITERM* iterm : atom->iterm_slots()) {
            if (!iterm) continue;
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
            // Port type 2 with index 3 gives 0x20003.
            cookie.add(static_cast<uint64_t>(iterm->get_port_type()) << 16 | iterm->get_index());
            // Ids are 32-bit, so all ones cannot be mistaken for a driver.
            cookie.add(source ? source->get_my_node()->get_id() : UINT64_MAX);
        }
    }
    return cookie.value;
}
