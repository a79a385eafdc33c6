#pragma once
// The rules of the convergence iterations as functions of their inputs: which kind of figure of
// merit the run uses, when a value ends the loop early, which recorded entry is the best, and the
// order in which the clock domains are re-routed.
#include "setup_repair/tavro_irtt_records.h"

#include <utility>
#include <vector>

// One kind for every entry of a run: statistical when it is on, else FTI, else raw.
enum class IRTT_FOM_KIND { RAW, STATISTICAL, FTI };
IRTT_FOM_KIND irtt_fom_kind();

// Only the raw figure of merit is a ratio to the base state: above 1.0 the routing got worse.
// The other kinds are frequencies and scores, so no fixed bound ends their loop.
bool irtt_exits_early(IRTT_FOM_KIND kind, double figure_of_merit);

// The entry to restore: the last one when `always_commit`; otherwise the best from
// `base_iteration` on, raw lower (a tie keeps the earlier), the others higher or equal (a tie
// goes to the later). A NaN never replaces the best. An empty list is the internal error
// "!iteration_info.empty()".
int irtt_choose_entry(const std::vector<IRTT_ITERATION_INFO>& iteration_info, int base_iteration, IRTT_FOM_KIND kind,
                      bool always_commit);

// The domains with their worst slack, worst first; equal slacks in increasing (launch, latch)
// order, so that runs repeat.
std::vector<std::pair<CLOCK_DOMAIN, int>> irtt_domain_order(const IRTT_WNS_TABLE& domain_table);

// The verbose line of one convergence number's outcome.
void print_rerouting_iteration_summary(int iteration, int worst_setup_slack, int total_setup_slack,
                                       double figure_of_merit);
