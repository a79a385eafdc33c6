#pragma once
// The netlist-reuse utility of an incremental compile: locks the nodes it keeps while the placer
// and router run, writes the post-fit routing-constraint file and applies post-fit assignments.
// Its steps change nothing the module reads back: each is recorded in the call journal and
// answers from its script.
class CDB_ATOM_NODE;

class FITCC_INCREMENTAL_UTILITY {
public:
    // Whether the reuse leaves the pin's delay chains to the optimiser (recorded with the atom id),
    // and whether any pin's are (recorded); both true unless scripted otherwise.
    bool allowed_to_optimize_delay_chain(const CDB_ATOM_NODE* atom);
    bool any_optimizable_delay_chains();
    bool is_empty_flow_enabled();
    void hide_locked_nodes(void* filter);
    bool create_postfit_rcf();
    bool save_rcf_for_retry();
    void show_locked_nodes(bool success, bool keep_hidden);
    // Applies post-fit logic-analyser assignments when there are any. The first out flag tells
    // whether the netlist changed, the second whether ports must be translated again; both come
    // from the journal's script ("netlist_changed,translate_ports", each 0 or 1; none by default).
    bool process_postfit_veskal_assignments_if_necessary(bool& netlist_changed, bool& translate_ports);
    // Marks that post-fit logic-analyser connections are still unrouted.
    void set_has_unrouted_postfit_veskal_connections(bool unrouted);
};
