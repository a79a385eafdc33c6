#pragma once
// The netlist reuse utility of a fitter run (incremental compile support). Its steps change
// nothing the module reads back: each is recorded in the call journal and answers from its script.
class FITCC_INCREMENTAL_UTILITY {
public:
    // Applies post-fit logic-analyser assignments when there are any. The first out flag tells
    // whether the netlist changed, the second whether ports must be translated again; both come
    // from the journal's script ("netlist_changed,translate_ports", each 0 or 1; none by default).
    bool process_postfit_veskal_assignments_if_necessary(bool& netlist_changed, bool& translate_ports);
};
