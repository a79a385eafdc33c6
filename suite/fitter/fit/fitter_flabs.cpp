/*
 * Turns both clustering calls into journal entries that carry the node and macro counts, and
 * returns the journal's answer as a bool; the state and macros stay unchanged.
 */
#include "fitter/fit/fitter_flabs.h"

#include "stand_in/stand_in_journal.h"

#include <string>

namespace {

std::string size_of(const FIT::STATE& state, const FIT::MACROS& macros) {
    return "nodes=" + std::to_string(state.netlist.nodes.size()) + " macros=" + std::to_string(macros.macros.size());
}

}  // namespace

bool flabs_run(FIT::STATE& state, FIT::MACROS& macros, const FLABS_OPTS& o) {
    std::string flags;
    // The order of this list fixes each flag's position: make_single_macro_for_multicbe alone
    // gives 001000.
    for (bool flag : {o.reserved_0, o.reserved_1, o.make_single_macro_for_multicbe, o.include_synch_chains, o.reserved_4,
                      o.parcel_elective_macros}) {
        flags += flag ? '1' : '0';
    }
    return journal_record("flabs_run", size_of(state, macros) + " options=" + flags).as_bool();
}

bool flabs_clustering(FIT::STATE& state, FIT::MACROS& macros, const FLABS_CLUSTERING_OPTS&) {
    return journal_record("flabs_clustering", size_of(state, macros)).as_bool();
}
