#pragma once
// The incremental-recompile (Duzez Evareviro) decisions of a compile: process-wide settings that
// the host (or a test) fills and the module reads through RAPID_RECOMPILE_OP and the director.
// Everything is off or empty until set. The three fix-up flow tests and the two resets are also
// recorded in the call journal.
#include "rapid_recompile.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct RAPID_RECOMPILE_SETTINGS {
    bool user_flow = false;
    bool place_fixup_flow = false;
    bool place_fixup_bsyn = false;
    bool hold_fixup_flow = false;
    bool spar_gave_up = false;
    bool post_spar_incremental_dat = false;
    KHD_SNAPSHOT base_snapshot;                       // from the recompile argument
    std::set<int> skippable_snapshots;                // snapshots every partition can skip to
    std::set<int> zipi_routing_locations;             // location indexes of routing holding zipis,
                                                      // besides the current device's zipi sites
    std::map<int, unsigned> placed_zipi_atoms;        // location index -> atom id
    std::vector<std::string> previous_routing_networks;
    std::vector<unsigned> spar_modified_atom_ids;
    std::set<unsigned> pfit_netlist_atom_ids;         // atoms of the preserved post-fit netlist
};

RAPID_RECOMPILE_SETTINGS& rapid_recompile_settings();
// Back to the defaults; also removes the director.
void rapid_recompile_reset();
// Makes the process-wide director (all flags off) when there is none; returns it.
RAPID_RECOMPILE_DIRECTOR* rapid_recompile_create_director();
