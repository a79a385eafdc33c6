/*
 * Flattens a timing model into one delay table, filled kind by kind and step by step, which
 * lookups then index by an element's kind and variation step without the model.
 */
#include "fitter/route/fitter_route_element_delays.h"

#include "ddb/ddb_fdi_data.h"

#include <algorithm>

ROUTE_ELEMENT_DELAYS::ROUTE_ELEMENT_DELAYS(const FDI_TIMING_MODEL& model) {
    const std::span<const DEV_ELEMENT_KIND_INFO> catalogue = dev_element_catalogue();
    m_delays.reserve(catalogue.size() * FDI_TIMING_MODEL::VARIATION_STEPS);
    for (size_t row = 0; row < catalogue.size(); ++row) {
        m_row_of_kind[size_t(catalogue[row].kind)] = uint8_t(row + 1);
        for (uint32_t step = 0; step < FDI_TIMING_MODEL::VARIATION_STEPS; ++step) {
            const FDI_ELEMENT_DELAY d = model.get_element_delay_at_step(catalogue[row].kind, step);
            // The push order sets the index that of() computes: row 2, step 1 lands at 2 *
            // VARIATION_STEPS + 1.
            m_delays.push_back({route_picoseconds(std::min(d.min_rise, d.min_fall)), route_picoseconds(std::max(d.max_rise, d.max_fall))});
        }
    }
}

// A kind outside the catalogue has no delay.
ROUTE_DELAY ROUTE_ELEMENT_DELAYS::of(DEV_ELEMENT_ENUM kind, DEV_GID gid) const {
    // The range test must come first, as the array ends before DEV_ELEMENT_GENERIC.
    const uint8_t row = kind > DEV_ELEMENT_INVALID && kind < DEV_ELEMENT_GENERIC ? m_row_of_kind[size_t(kind)] : 0;
    if (row == 0) return {};
    return m_delays[size_t(row - 1) * FDI_TIMING_MODEL::VARIATION_STEPS + FDI_TIMING_MODEL::variation_step(gid)];
}
