// The request-clock frequency stamped on network-on-chip initiators at the end of the plan
// operations: the fastest clock reaching the initiator's request-clock input.
#include "ccl/ccl_ksym.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_noc_design_util.h"
#include "db/db_port_type_symbols.h"
#include "frame/tavro_component_source.h"
#include "plan/tavro_plan_ops.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Dividend for each clock period: a period of 4000 gives 250.0 and a period of 3000 gives 333.33.
constexpr double MICROSECONDS_PER_SECOND = 1000000.0;
constexpr int NOC_PROTOCOL = 0;

KSYM derived_request_clock_parameter() {
    // The static local keeps the symbol from the first call, so stamping many initiators looks the
    // name up once.
    static const KSYM parameter = KSYM::use(KSYM::use_namespace(ksym_get_debug_string(KSYM_NAMESPACE_CGA_PARAM)),
                                            "NOC_INIU_TIMING_DERIVED_REQUEST_CLK_FREQ");
    return parameter;
}

DB_INPUT_PORT_TYPE request_clock_port() {
    const std::optional<DB_INPUT_PORT_TYPE> port = dsym_symbol_to_enum<DB_INPUT_PORT_TYPE>(
        KSYM::use(KSYM_NAMESPACE_ATOM_INPUT_PORT, "DB_IPORT_NOC_INIU_256B_REQUEST_CLK"));
    // An unknown port name leaves the optional empty, so the assertion has to come before the
    // dereference.
    TAVRO_ASSERT(port.has_value());
    return *port;
}

}  // namespace

std::vector<double> tavro_noc_frequencies_of_periods(std::span<const int64_t> periods) {
    std::vector<double> frequencies;
    // Skipping periods of 0 or less keeps the division defined, but the result can be shorter than
    // the input, so positions in the two lists need not match.
    for (int64_t period : periods)
        if (period > 0) frequencies.push_back(MICROSECONDS_PER_SECOND / static_cast<double>(period));
    return frequencies;
}

uint32_t tavro_noc_derived_request_clock_frequency(std::span<const double> frequencies) {
    // Starting from 0.0 gives an empty list the result 0, and negative values can never win.
    double highest = 0.0;
    for (double frequency : frequencies)
        if (frequency > highest) highest = frequency;
    // The clamp has to precede the cast, because converting a double beyond the uint32_t range is
    // undefined. The limit itself is exact as a double; 333.33 becomes 333.
    constexpr double largest = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(std::trunc(std::min(highest, largest)));
}

std::vector<double> tavro_get_noc_request_clock_frequencies(const CDB_ATOM_NODE* atom) {
    const TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    if (!netlist) return {};
    const CDB_ATOM_ITERM* request_clk_iterm = atom->get_input_term_by_type(request_clock_port(), 0);
    // A missing input is a hard error, whereas a missing timing netlist or node gives an empty
    // list, which the caller turns into 0.
    if (!request_clk_iterm) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_MAIN_SOURCE, "request_clk_iterm != nullptr");
    const TDB_NODE* node = netlist->get_tdb_node_from_iterm(request_clk_iterm);
    if (!node) return {};
    const TDC_CLOCK_UTIL* clocks = tdc_get_clock_util();
    std::vector<int64_t> periods;
    for (int clock_id : clocks->get_clock_ids_at_node(node)) periods.push_back(clocks->get_clock_period(clock_id));
    return tavro_noc_frequencies_of_periods(periods);
}

void tavro_set_noc_request_clock_frequencies() {
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    const KHD_PARTITION* top = design ? design->get_top_partition() : nullptr;
    CDB_ATOM_NETLIST* netlist = top ? top->get_netlist() : nullptr;
    // A null at any level, design, partition or netlist, ends here with nothing stamped.
    if (!netlist) return;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!NOC::DESIGN_UTIL::is_initiator(atom, NOC_PROTOCOL) || !atom->is_modifiable()) continue;
        // The parameter is written even when no clock is found, with the value 0. Periods 4000 and
        // 2500 give 250 and 400, so 400 is stamped.
        const uint32_t frequency = tavro_noc_derived_request_clock_frequency(tavro_get_noc_request_clock_frequencies(atom));
        CDB_ATOM_DYNAMIC::set_uint_parameter_value(atom, derived_request_clock_parameter(), frequency);
    }
}
