#pragma once
// The fitter core's view of the incremental-recompile (Duzez Evareviro) decisions.
class FITCC_RAPID_RECOMPILE_UTILITY {
public:
    // True when every partition is preserved up to the final snapshot, so the fitter's stages can
    // be skipped for all of them.
    static bool all_partitions_can_skip_fitter();
    // The atom comes from the preserved (post-fit) netlist of an earlier compile: the recompile
    // decisions list its id.
    static bool atom_from_pfit_netlist(unsigned atom_id);
    // Keeps the routing of preserved partitions for the next recompile (recorded with the flag).
    static void cache_routing_preservation(bool success);
    // Writes the incremental-recompile reports at the end of fitting (recorded with the flags).
    static void generate_rapid_recompile_reports(bool enabled, bool full_check);
};
