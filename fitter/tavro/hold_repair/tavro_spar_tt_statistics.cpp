// The timing tamer's statistics of the re-route forest's connections by arc count and failing
// arcs, and its Fmax figure of merit over the loaded timing corners.
#include "hold_repair/tavro_spar_impl.h"

#include "frame/tavro_debug.h"
#include "tsm/tsm_tdb_model.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr int MAX_TABLE_ARCS = 8;

}  // namespace

void TAVRO_SPAR_IMPL::dump_zipi_statistics() {
    // connections[k] and bins[k] (2^k scenarios: bit j set when the arc j steps above the leaf
    // fails setup) for connections of k arcs, 1 .. MAX_TABLE_ARCS.
    std::array<int, MAX_TABLE_ARCS + 1> connections{};
    std::array<std::vector<int>, MAX_TABLE_ARCS + 1> bins;
    for (int k = 1; k <= MAX_TABLE_ARCS; ++k) bins[static_cast<size_t>(k)].assign(size_t{1} << k, 0);
    int deepest = 0;
    int deeper = 0;
    tavro_debug("Creating zipi statistics dump...");
    for (const int leaf : m_reroute_forest.leaves()) {
        int arcs = 0;
        unsigned scenario = 0;
        for (int node = leaf; node != -1; node = m_reroute_forest.nodes[node].parent, ++arcs) {
            const ARC_INFO* arc = get_arc_info(m_reroute_forest.nodes[node].value);
            if (arc == nullptr) SPAR_INTERNAL_ERROR("m_affected_arcs.exists(iterm)");
            if (arcs < MAX_TABLE_ARCS && arc->setup_slack < 0) scenario |= 1u << arcs;
        }
        if (arcs > MAX_TABLE_ARCS) {
            ++deeper;
            continue;
        }
        deepest = std::max(deepest, arcs);
        ++connections[static_cast<size_t>(arcs)];
        ++bins[static_cast<size_t>(arcs)][scenario];
    }
    tavro_debug("\t# of arcs | # of connections | # conns in each scenario bin");
    tavro_debug("\t----------|------------------|-----------------------------");
    for (int k = 1; k <= deepest; ++k) {
        std::string text;
        for (const int count : bins[static_cast<size_t>(k)]) text += std::to_string(count) + " ";
        tavro_debug("\t%9d |%17d | %s", k, connections[static_cast<size_t>(k)], text.c_str());
    }
    if (deeper != 0) tavro_debug("Connections with more than 8 arcs: %d", deeper);
}

std::vector<int32_t> TAVRO_SPAR_IMPL::clock_periods() const {
    std::vector<int32_t> periods;
    for (const TDC_CLOCK_RECORD& record : tdc_get_clock_util()->get_clock_records()) periods.push_back(record.achieved_period_ps);
    return periods;
}

float TAVRO_SPAR_IMPL::estimate_fmax() {
    if (m_corner_manager == nullptr || m_corner_manager->get_num_loaded_corners() == 0) return 0.0f;
    TDB_CORNER* remembered = m_corner_manager->get_current_internal_corner();
    std::vector<std::vector<int32_t>> lists;
    for (const auto& [model, corner] : m_corner_manager->pairs()) {
        m_corner_manager->change_corner(corner);
        lists.push_back(clock_periods());
    }
    if (remembered != nullptr) m_corner_manager->change_corner(remembered);
    size_t clocks = 0;
    for (const std::vector<int32_t>& list : lists) clocks = std::max(clocks, list.size());
    // Per clock the lowest Fmax over the corners; a clock without a period has no Fmax.
    std::vector<float> best(clocks, 0.0f);
    for (const std::vector<int32_t>& list : lists) {
        for (size_t j = 0; j < list.size(); ++j) {
            if (list[j] <= 0) continue;
            const float fmax = (1.0f / static_cast<float>(list[j])) * 1000000.0f;
            best[j] = best[j] == 0.0f ? fmax : std::min(best[j], fmax);
            tavro_debug("Found fmax %f", static_cast<double>(fmax));
        }
    }
    float sum = 0.0f;
    for (const float fmax : best) sum += fmax;
    return sum;
}
