#pragma once
// The hold repair on the built-in design of family 15, placed (and routed when asked), with the
// default timing models annotated and analysed; and a hold repair whose hold iterations and
// change-manager forests a test scripts, with its tables open to the test.
#include "tavro_route_fixture.h"

#include "hold_repair/tavro_spar_impl.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class SCRIPTED_SPAR : public TAVRO_SPAR_IMPL {
public:
    using TAVRO_SPAR_IMPL::TAVRO_SPAR_IMPL;
    using TAVRO_SPAR_IMPL::add_wireluts_for_hold;
    using TAVRO_SPAR_IMPL::apply_delay_chains_for_hold;
    using TAVRO_SPAR_IMPL::load_timing_models_and_do_dat;
    using TAVRO_SPAR_IMPL::m_affected_arcs;
    using TAVRO_SPAR_IMPL::m_base_family_enum;
    using TAVRO_SPAR_IMPL::m_corner_manager;
    using TAVRO_SPAR_IMPL::m_hold_clean_reached;
    using TAVRO_SPAR_IMPL::m_hold_setup_delay_ratio;
    using TAVRO_SPAR_IMPL::m_historical_arcs;
    using TAVRO_SPAR_IMPL::m_historical_reroute_forests;
    using TAVRO_SPAR_IMPL::m_ir_delay_utils;
    using TAVRO_SPAR_IMPL::m_ir_utils;
    using TAVRO_SPAR_IMPL::m_iteration;
    using TAVRO_SPAR_IMPL::m_large_hold_failure_arcs;
    using TAVRO_SPAR_IMPL::m_max_tt_setup_slack;
    using TAVRO_SPAR_IMPL::m_near_critical_arcs;
    using TAVRO_SPAR_IMPL::m_reroute_forest;
    using TAVRO_SPAR_IMPL::m_non_routable_arcs;
    using TAVRO_SPAR_IMPL::m_tdb_netlist;
    using TAVRO_SPAR_IMPL::m_timing_models;
    using TAVRO_SPAR_IMPL::m_tt_hold_aware;
    using TAVRO_SPAR_IMPL::m_tt_mode;
    using TAVRO_SPAR_IMPL::m_vcm;
    using TAVRO_SPAR_IMPL::record_ripped_up_connection;
    using TAVRO_SPAR_IMPL::rip_up_root;
    using TAVRO_SPAR_IMPL::run_timing_tamer;

    // Hold iterations answer from the script (its last value repeats); the iteration given sets
    // the hold-clean flag, as a collection that found hold clean would.
    std::vector<int> script;
    int clean_at = -1;
    std::vector<int> iterations_run;
    // When set, the change manager's forests come from here; every query is counted.
    std::function<SPAR_ITERM_FOREST(CDB_ATOM_ITERM*)> forest;
    mutable int forest_queries = 0;
    // When set, the router's present delays and achieved delays come from here.
    std::function<void(SPAR_DELAY_TABLE&)> present;
    std::function<HYDRA::CONNECTION_RESULT(const CDB_ATOM_ITERM*)> achieved;
    // When set, the iterms that share a leaf's routing come from here.
    std::function<std::vector<CDB_ATOM_ITERM*>(CDB_ATOM_ITERM*)> shared;
    // When set, the unadjusted arc timing of an edge comes from here.
    std::function<ARC_INFO(TDB_EDGE*)> arc_timing;
    // When set, the clock periods of the current corner come from here.
    std::function<std::vector<int32_t>()> periods;

protected:
    int hold_iteration(int iteration) override;
    SPAR_ITERM_FOREST iterm_forest(CDB_ATOM_ITERM* iterm) const override;
    void present_delays(SPAR_DELAY_TABLE& table) const override;
    HYDRA::CONNECTION_RESULT achieved_delays(const HYDRA::IR_RESULT& result, const CDB_ATOM_OTERM* driver,
                                             const CDB_ATOM_ITERM* sink) const override;
    std::vector<CDB_ATOM_ITERM*> shared_tlp_iterms(CDB_ATOM_ITERM* iterm) const override;
    ARC_INFO unadjusted_arc_timing(TDB_EDGE* edge) const override;
    std::vector<int32_t> clock_periods() const override;
};

// A hold repair whose failing-arc collections come from the test: each call runs the next entry
// of the script, which fills the tables and answers whether hold is clean (marking the clean state
// reached, as the collection does). Past the script's end the real collection runs. Every
// collection's number of hold-failing records and the connections whose budget the router
// missed are kept.
class SCRIPTED_COLLECTION_SPAR : public TAVRO_SPAR_IMPL {
public:
    using TAVRO_SPAR_IMPL::TAVRO_SPAR_IMPL;
    using TAVRO_SPAR_IMPL::hold_iteration;
    using TAVRO_SPAR_IMPL::load_timing_models_and_do_dat;
    using TAVRO_SPAR_IMPL::m_affected_arcs;
    using TAVRO_SPAR_IMPL::m_hold_clean_reached;
    using TAVRO_SPAR_IMPL::m_historical_arcs;
    using TAVRO_SPAR_IMPL::m_ir_utils;
    using TAVRO_SPAR_IMPL::m_large_hold_failure_arcs;
    using TAVRO_SPAR_IMPL::m_non_routable_arcs;
    using TAVRO_SPAR_IMPL::m_reroute_forest;
    using TAVRO_SPAR_IMPL::m_vcm;

    using COLLECTION = std::function<bool(SCRIPTED_COLLECTION_SPAR&)>;
    std::vector<COLLECTION> collections;
    size_t collections_run = 0;
    std::vector<int> hold_failures_found;
    std::vector<int64_t> hold_failure_totals;  // per collection, the sum of the failing hold slacks
    mutable std::set<const CDB_ATOM_ITERM*> budget_missed;
    // The router's answer for each connection the repair asked about, the latest kept.
    mutable std::map<const CDB_ATOM_ITERM*, HYDRA::CONNECTION_RESULT> router_answers;

    void populate_failing_arcs(bool& hold_clean, bool count_only) override;
    // A record of the iterm's present timing, chosen for this iteration, with the hold slack.
    ARC_INFO& add_failing_arc(CDB_ATOM_ITERM* iterm, int32_t hold_slack);

protected:
    HYDRA::CONNECTION_RESULT achieved_delays(const HYDRA::IR_RESULT& result, const CDB_ATOM_OTERM* driver,
                                             const CDB_ATOM_ITERM* sink) const override;
};

class TAVRO_SPAR_FIXTURE : public TAVRO_ROUTE_FIXTURE {
protected:
    // Opens the run on the design (the family's built-in design when none is given); debug
    // output is on and the journal and debug lines start empty.
    void open(bool routed, std::unique_ptr<PROJECT_DESIGN> built = nullptr, DEV_FAMILY_ENUM family = DEV_FAMILY_CORVANE);
    // Analyses the timing as the hold repair's run does before its iterations.
    static void analyse_for_hold_repair(SCRIPTED_COLLECTION_SPAR& spar);
    // The project option that lets the hold repair run.
    void allow_hold_repair();
    static int count_of(const std::string& text, const std::string& part);
};

// A run with a scripted hold repair over it, dropped before the run closes.
class TAVRO_SCRIPTED_SPAR_FIXTURE : public TAVRO_SPAR_FIXTURE {
protected:
    void open_scripted(bool routed) {
        open(routed);
        spar = std::make_unique<SCRIPTED_SPAR>(0);
    }
    void TearDown() override {
        spar.reset();
        TAVRO_SPAR_FIXTURE::TearDown();
    }

    std::unique_ptr<SCRIPTED_SPAR> spar;
};
