// The switch-delay cache: per usable route element of the die its gid, class flag and switch
// delays, computed in parallel and moved into the context's cache on the calling thread.
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_gen.h"
#include "ccl/ccl_put.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_fdi_data.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"

#include <tbb/blocked_range.h>
#include <tbb/concurrent_vector.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

namespace {

constexpr DEV_FAMILY_ENUM SWITCH_DELAY_FAMILY = DEV_FAMILY_ENUM(52);
constexpr DEV_ELEMENT_ENUM UNUSABLE_ELEMENT = DEV_ELEMENT_ENUM(287);
constexpr unsigned CACHED_CLASSES = 2290;  // classes 1, 4, 5, 6, 7 and 11
constexpr int HIGHEST_CLASS = 11;

using SWITCH_DELAY_ENTRY = std::tuple<unsigned, int, std::vector<std::pair<float, float>>>;

struct SWITCH_DELAY_RECORD {
    std::vector<std::pair<float, float>> delays;
    int flag;
    unsigned gid;
    int index;
};

// (fastest minimum, slowest maximum) of a switch record; ties take the fall values.
std::pair<float, float> switch_delay_pair(const std::array<float, 8>& record) {
    return {record[2] < record[3] ? record[2] : record[3], record[0] > record[1] ? record[0] : record[1]};
}

}  // namespace

void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::build_switch_delay_cache() {
    if (m_switch_delay_cache_built) return;
    GEN_PROFILER bin(TAVRO_MODULE_TAG, P2C_TEXT::BIN_SWITCH_DELAYS, 0x7fffffff, P2C_TEXT::BIN_CATEGORY);
    DYGR_DIE_INFO* die = m_device->get_die_info()->get_dygr_die_info();
    const DYGR_ROUTE_INFO* route_info = die->get_route_info();
    const DEV_BASIC_INFO* basic = m_device->get_basic_info();
    const DYGR_ROUTE_GRAPH* graph = route_info->get_route_graph(0);
    if (!graph) tavro_internal_error(P2C_TEXT::NO_ROUTE_GRAPH, P2C_TEXT::SOURCE, __LINE__);
    DYGR_BLACKLISTING_LOADER::setup_blacklisting(die);
    const DYGR_BLACKLISTING* blacklist = die->get_blacklisting();
    const bool with_delays = m_env->get_base_family_code() == SWITCH_DELAY_FAMILY;

    std::vector<int> indices;
    {
        GEN_PROFILER move_bin(TAVRO_MODULE_TAG, P2C_TEXT::BIN_SWITCH_DELAYS_MOVE, 0x7fffffff, P2C_TEXT::BIN_CATEGORY);
        indices.reserve(graph->get_num_elements());
        for (uint32_t i = 0; i < graph->get_num_elements(); ++i)
            if (graph->get_dygr_route_element(i)) indices.push_back(static_cast<int>(i));
    }

    tbb::concurrent_vector<SWITCH_DELAY_RECORD> records;
    const auto add_switch_delay_entry = [&](int index) {
        const DYGR_ROUTE_NODE node = graph->get_dygr_route_element(static_cast<uint32_t>(index))->get_route_node();
        const DEV_GID gid = route_info->get_gid(node);
        if (m_occupied_location_gids.count(gid)) return;
        const DEV_ELEMENT_ENUM element = node.get_element_enum();
        if (element == UNUSABLE_ELEMENT || blacklist->is_blacklisted(gid)) return;
        const DEV_ELEMENT_DESC* desc = basic->get_element_by_enum(element);
        const int element_class = desc ? desc->get_int_data(DEV_ELEMENT_DESC_INT_CLASS) : 0;
        if (element_class < 0 || element_class > HIGHEST_CLASS || !((CACHED_CLASSES >> element_class) & 1u)) return;
        if (element == DEV_ELEMENT_ENUM(0)) return;
        std::vector<std::pair<float, float>> delays;
        if (with_delays) {
            std::vector<std::array<float, 8>> switches;
            m_default_timing_model->get_switch_delays(gid, switches);
            delays.reserve(switches.size());
            for (const std::array<float, 8>& record : switches) delays.push_back(switch_delay_pair(record));
        }
        records.push_back({std::move(delays), element_class == 4 || element_class == 5 ? 1 : 0, gid, index});
    };
    {
        GEN_PROFILER parallel_bin(TAVRO_MODULE_TAG, P2C_TEXT::BIN_SWITCH_DELAYS_PARALLEL, 0x7fffffff,
                                  P2C_TEXT::BIN_CATEGORY);
        PUT_SCOPED_PARALLEL_CLAIM claim(0);
        if (!indices.empty()) {
            tbb::task_group_context context;
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, indices.size(), 1),
                [&](const tbb::blocked_range<size_t>& range) {
                    for (size_t k = range.begin(); k != range.end(); ++k) add_switch_delay_entry(indices[k]);
                },
                tbb::auto_partitioner(), context);
        }
    }
    std::vector<int>().swap(indices);

    // Element order, whatever order the tasks finished in.
    std::vector<SWITCH_DELAY_RECORD*> ordered;
    ordered.reserve(records.size());
    for (SWITCH_DELAY_RECORD& record : records) ordered.push_back(&record);
    std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->index < b->index; });
    for (SWITCH_DELAY_RECORD* record : ordered) {
        m_switch_delay_cache.insert(record->index, SWITCH_DELAY_ENTRY{}).first->value =
            SWITCH_DELAY_ENTRY{record->gid, record->flag, std::move(record->delays)};
    }
    m_switch_delay_cache_built = true;
    records.clear();
}
