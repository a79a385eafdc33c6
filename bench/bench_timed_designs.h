#pragma once
// Generated designs of a given size for the timing benchmarks, annotated in every corner, with
// setup and hold selected in every corner (the hold-only one included). One design per size,
// kept for the whole run; the timing netlist is held here between benchmarks and lent to the
// timing manager for one.
#include "pti/tsm_pti.h"
#include "project/project_design_generator.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"

#include <map>
#include <memory>

struct BENCH_TIMED_DESIGN {
    std::unique_ptr<PROJECT_DESIGN> design;
    std::unique_ptr<TDB_NETLIST> netlist;
    std::vector<STA_CLOCK_CONSTRAINT> clocks;
};

inline BENCH_TIMED_DESIGN& bench_timed_design(uint64_t atoms) {
    static std::map<uint64_t, BENCH_TIMED_DESIGN> designs;
    BENCH_TIMED_DESIGN& p = designs[atoms];
    if (p.design) return p;
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = atoms;
    p.design = project_generate_design(options);
    for (const PROJECT_CLOCK& c : p.design->clocks) p.clocks.push_back({c.name, c.driver_id, c.period_ps});
    TSM_DESIGN::set(p.design->netlist.get(), nullptr);
    TDB_MANAGER::get()->delete_tdb_netlist();
    PTI_DELAY_ANNOTATOR annotator(nullptr, true);
    for (const TDB_TIMING_MODEL& model : TDB_TIMING_MODEL::get_list_of_timing_models(0))
        annotator.start(INVOKE_MODE_POST_FIT, false, model, false);
    std::vector<TDB_TIMING_MODEL> models = TDB_TIMING_MODEL::get_list_of_timing_models(0);
    sta_set_corners_for_analysis(models, std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>(models.size(), STA_LONG_AND_SHORT_PATH));
    p.netlist = TDB_MANAGER::get()->release_tdb_netlist();
    return p;
}
