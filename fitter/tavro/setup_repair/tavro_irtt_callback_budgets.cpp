/*
 * Gives a connection its budgets and criticality at the moment the router asks for them. The
 * connection is walked backwards from its terminal through the registers in front of it, and the
 * data input found at each one identifies the arc to budget. A maximum budget comes from the last
 * pass's plan where that has a matching element, otherwise from the arc record's slack and delay.
 * The plan and the arc records therefore have to be filled before the router starts asking.
 */
#include "setup_repair/tavro_irtt_callback_budgets.h"

#include "db/db_cdb_atom.h"
#include "db/db_port_type_symbols.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "setup_repair/tavro_irtt_arithmetic.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"

namespace {

constexpr int32_t POST_ZIPI_MAX_BUDGET = 100;

// The data input of the register that drives `iterm`.
CDB_ATOM_ITERM* driving_register_data_input(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    // A terminal without a driver and a register without a data input both end up as null here, so
    // one check covers them.
    CDB_ATOM_ITERM* data = source ? source->get_my_node()->get_input_term_by_type(DB_PORT_D, 0) : nullptr;
    if (data == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_SOURCE_OTERM);
    return data;
}

}  // namespace

IRTT_CALLBACK_SETTINGS IRTT_CALLBACK_SETTINGS::from_ini() {
    return {IRTT_OPTION::max_db_relaxation_offset.value(), IRTT_OPTION::use_criticality.value(), IRTT_CRIT_FILTER::from_ini()};
}

IRTT_MAX_BUDGET irtt_max_delay_budget(CDB_ATOM_ITERM* t, size_t index, IRTT_CALLBACK_TABLES& tables, int32_t relaxation_offset) {
    const ARC_INFO& record = tables.arc_info[t];
    // Delay and slack are filled in even when the plan supplies the budget, because the caller
    // prints them.
    IRTT_MAX_BUDGET result{0, record.max_delay, record.norm_setup_slack, false};
    const auto listed = tables.delay_budgets.find(t);
    if (listed != tables.delay_budgets.end()) {
        // A list that is too short is reported and then treated like a missing one, falling
        // through to the slack formula.
        if (index < listed->value.size()) {
            result.max_budget = listed->value[index].max;
            result.from_cache = true;
            return result;
        }
        tavro_debug(IRTT_TEXT::CALLBACK_SHORT_BUDGET_LIST, TAVRO_IR_UTILS::iterm_to_string(t).c_str(),
                    listed->value.size(), index);
    }
    // An unset slack leaves the segment unbounded.
    const int32_t max_db = result.slack == INT_MAX
                               ? INT_MAX
                               : irtt_saturate(int64_t(result.slack) + result.delay - relaxation_offset);
    // With delay 900 and offset 100, a slack of 250 gives 1050 and is kept, while a slack of 40
    // gives 840 and is raised to 900, so the budget never demands less than the present delay.
    if (max_db < result.delay) {
        tavro_debug(IRTT_TEXT::CALLBACK_MAXDB_BELOW_DELAY, max_db, result.delay);
        result.max_budget = result.delay;
    } else {
        result.max_budget = max_db;
    }
    return result;
}

void irtt_fill_connection_budgets(HYDRA::HYDRA_ITERM_INFO& info, IRTT_CALLBACK_TABLES& tables, const IRTT_CALLBACK_SETTINGS& settings) {
    if (info.arcs.size() > 3) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::TOO_MANY_ARCS);
    // Three arcs mean two registers; an empty arc list counts as a direct connection.
    const int zipis = info.arcs.empty() ? 0 : int(info.arcs.size()) - 1;
    CDB_ATOM_ITERM* t1 = zipis >= 1 ? driving_register_data_input(info.iterm) : nullptr;
    CDB_ATOM_ITERM* t0 = zipis == 2 ? driving_register_data_input(t1) : nullptr;
    CDB_ATOM_ITERM* budgeted = zipis >= 1 ? t1 : info.iterm;

    // Budgets are appended from the driver side to the terminal: two registers give first arc,
    // second arc, 100; one gives its arc, 100; none gives a single budget.
    if (zipis == 2)
        info.delay_budgets.push_back({0, irtt_max_delay_budget(t0, 0, tables, settings.relaxation_offset).max_budget});
    const IRTT_MAX_BUDGET main = irtt_max_delay_budget(budgeted, zipis == 2 ? 1 : 0, tables, settings.relaxation_offset);
    info.delay_budgets.push_back({0, main.max_budget});
    if (zipis >= 1) info.delay_budgets.push_back({0, POST_ZIPI_MAX_BUDGET});

    const float budgeted_criticality = tables.criticality_cache[budgeted];
    const float own_criticality = tables.criticality_cache[info.iterm];
    const float chosen = zipis == 0 ? own_criticality : budgeted_criticality;
    // With criticality switched off, every connection gets the same 0.6, which bypasses the
    // filter.
    info.criticality = settings.use_criticality ? irtt_filter_criticality(chosen, settings.filter) : 0.6f;
    tavro_debug(IRTT_TEXT::CALLBACK_CONNECTION, TAVRO_IR_UTILS::iterm_to_string(budgeted).c_str(), main.delay, main.slack,
                main.max_budget, double(info.criticality), int(main.from_cache), zipis);
}
