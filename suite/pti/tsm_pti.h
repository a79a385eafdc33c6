#pragma once
// The delay annotator: puts the delays of a timing model (tsm_pti_delays.h) onto the process's
// timing netlist, building the netlist from the design (tsm_design.h) when there is none, and
// brings the netlist in line with a changed atom netlist.
//
// Annotation writes every edge's four delays and every register's micro delays in the corner;
// it changes no edge id. It runs on the host thread (spreading its own work over oneTBB).
#include "tsm/tsm_tdb.h"

#include <vector>

class CMP_FACADE;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_RE_ROUTING;

enum INVOKE_MODE : int { INVOKE_MODE_DEFAULT = 0, INVOKE_MODE_PRE_FIT = 1, INVOKE_MODE_POST_FIT = 2, INVOKE_MODE_FINAL = 3 };

// Annotates one loaded corner of the netlist against the routing (null: estimates only).
void pti_annotate_corner(TDB_NETLIST& netlist, const TDB_CORNER* corner, const CDB_RE_ROUTING* routing);
// Annotates every loaded corner.
void pti_annotate_all_corners(TDB_NETLIST& netlist, const CDB_RE_ROUTING* routing);
// Whether the corner's delays are those an annotation against the routing gives now: one wrote
// them from what it would read now, and no delay of the corner was written since. Annotating such
// a corner keeps its delays as they are.
bool pti_corner_is_annotated(const TDB_NETLIST& netlist, const TDB_CORNER* corner, const CDB_RE_ROUTING* routing);

class PTI_DELAY_ANNOTATOR {
public:
    PTI_DELAY_ANNOTATOR(CMP_FACADE* cmp, bool);
    // Loads the model's corner into the timing netlist (made from the design when absent) and
    // annotates it. False when there is no design or a failure is scripted for the call.
    bool start(INVOKE_MODE mode, bool, const TDB_TIMING_MODEL& model, bool);
    // Starts each model in turn; false at the first failure (the corners loaded before it are
    // annotated).
    bool build_multicorner(const std::vector<TDB_TIMING_MODEL>& models);
    // Brings the timing netlist in line with the atom netlist after the given atoms (or the atoms
    // of the given source terminals) changed, and re-annotates every loaded corner.
    bool rebuild_netlist_for_atoms(const std::vector<CDB_ATOM_NODE*>& atoms);
    bool rebuild_netlist_for_atoms(const std::vector<CDB_ATOM_OTERM*>& source_terminals);
    bool is_unload_all_models_allowed() const;
    // Drops every loaded corner of the timing netlist.
    void unload_all_models();

private:
    // Loads the models' corners in turn, up to the first failure, and annotates those loaded.
    bool build(INVOKE_MODE mode, const std::vector<TDB_TIMING_MODEL>& models);
    bool rebuild(size_t changed);
    CMP_FACADE* m_cmp;
};
