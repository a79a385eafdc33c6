#pragma once
// The budgets and criticality the timing tamer gives a connection the router asks about: one
// budget per segment (the maximum budget of the arc in front of each zipi register, then a fixed
// 100 ps behind the last one) and its filtered criticality.
#include "fitter/hydra/fitter_hydra_records.h"
#include "setup_repair/tavro_irtt_criticality_filter.h"
#include "setup_repair/tavro_irtt_forest.h"

#include <cstddef>
#include <cstdint>

// The tables a connection's budgets are read from; reading creates missing records in `arc_info`
// and `criticality_cache`.
struct IRTT_CALLBACK_TABLES {
    IRTT_ARC_TABLE& arc_info;
    const IRTT_DELAY_TABLE& delay_budgets;  // the last pass's plan
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, float>& criticality_cache;
};

struct IRTT_CALLBACK_SETTINGS {
    int32_t relaxation_offset = 100;
    bool use_criticality = true;
    IRTT_CRIT_FILTER filter;

    static IRTT_CALLBACK_SETTINGS from_ini();
};

// The maximum budget of terminal `t` for segment `index`, with what it came from.
struct IRTT_MAX_BUDGET {
    int32_t max_budget = 0;
    int32_t delay = 0;  // the record's max_delay
    int32_t slack = 0;  // the record's norm_setup_slack
    bool from_cache = false;
};

// From the plan's list for `t` when it holds an element `index`; else slack + delay - offset,
// saturated, never below the delay (INT_MAX when the slack is unset).
IRTT_MAX_BUDGET irtt_max_delay_budget(CDB_ATOM_ITERM* t, size_t index, IRTT_CALLBACK_TABLES& tables, int32_t relaxation_offset);

// Appends the connection's budgets and sets its criticality. More than three arcs is the internal
// error "iterm_info_vec[index].arcs.size() <= 3"; a register on the connection without a driver
// or data input is "source_oterm".
void irtt_fill_connection_budgets(HYDRA::HYDRA_ITERM_INFO& info, IRTT_CALLBACK_TABLES& tables, const IRTT_CALLBACK_SETTINGS& settings);
