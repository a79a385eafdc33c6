// The switch-delay cache: per usable route element of the die its gid, class flag and switch
// delays, computed in parallel and moved into the context's cache on the calling thread.
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_gen.h"
#include "ccl/ccl_ktl.h"
#include "ccl/ccl_put.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_fdi_data.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "parallel_hand_off.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"

#include <tbb/blocked_range.h>
#include <tbb/concurrent_vector.h>
#include <tbb/partitioner.h>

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

// Records [start, start + count) of the concurrent vector came from the block of positions that
// begins at `position`.
struct SWITCH_DELAY_RUN {
    size_t position;
    size_t start;
    size_t count;
};

// Positions a task handles before it appends their records to the shared vector.
constexpr size_t BLOCK_POSITIONS = 256;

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

    // Each task fills a small local block in element order and appends it to the shared vector in
    // one step, so the threads meet on the vector's end once per block, not once per element; the
    // block's place is noted as a run so that the move below needs no sort of the records.
    tbb::concurrent_vector<SWITCH_DELAY_RECORD> records;
    tbb::concurrent_vector<SWITCH_DELAY_RUN> runs;
    const auto add_switch_delay_entry = [&](int index, std::vector<std::array<float, 8>>& switches,
                                            std::vector<SWITCH_DELAY_RECORD>& block) {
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
            switches.clear();
            m_default_timing_model->get_switch_delays(gid, switches);
            delays.reserve(switches.size());
            for (const std::array<float, 8>& record : switches) delays.push_back(switch_delay_pair(record));
        }
        block.push_back({std::move(delays), element_class == 4 || element_class == 5 ? 1 : 0, gid, index});
    };
    {
        GEN_PROFILER parallel_bin(TAVRO_MODULE_TAG, P2C_TEXT::BIN_SWITCH_DELAYS_PARALLEL, 0x7fffffff,
                                  P2C_TEXT::BIN_CATEGORY);
        PUT_SCOPED_PARALLEL_CLAIM claim(0);
        if (!indices.empty()) {
            tbb::task_group_context context;
            par::parallel_for(
                tbb::blocked_range<size_t>(0, indices.size(), 1),
                [&](const tbb::blocked_range<size_t>& range) {
                    std::vector<std::array<float, 8>> switches;
                    std::vector<SWITCH_DELAY_RECORD> block;
                    block.reserve(std::min(range.size(), BLOCK_POSITIONS));
                    for (size_t first = range.begin(); first < range.end(); first += BLOCK_POSITIONS) {
                        const size_t last = std::min(range.end(), first + BLOCK_POSITIONS);
                        for (size_t k = first; k != last; ++k) add_switch_delay_entry(indices[k], switches, block);
                        if (block.empty()) continue;
                        const auto at = records.grow_by(std::make_move_iterator(block.begin()),
                                                        std::make_move_iterator(block.end()));
                        runs.push_back({first, static_cast<size_t>(at - records.begin()), block.size()});
                        block.clear();
                    }
                },
                tbb::auto_partitioner(), context);
        }
    }
    std::vector<int>().swap(indices);

    // Element order, whatever order the tasks finished in: the runs cover disjoint position
    // ranges, each in increasing order. The table is sized once for all records, so the serial
    // move does not regrow it step by step.
    std::sort(runs.begin(), runs.end(), [](const SWITCH_DELAY_RUN& a, const SWITCH_DELAY_RUN& b) { return a.position < b.position; });
    const uint32_t buckets = ktl_hash_lite_get_next_prime(static_cast<uint32_t>(records.size() + records.size() / 4 + 1));
    if (buckets > m_switch_delay_cache.bucket_count()) m_switch_delay_cache.rehash(buckets);
    for (const SWITCH_DELAY_RUN& run : runs) {
        for (auto record = records.begin() + static_cast<std::ptrdiff_t>(run.start), end = record + static_cast<std::ptrdiff_t>(run.count);
             record != end; ++record) {
            m_switch_delay_cache.insert(record->index, SWITCH_DELAY_ENTRY{}).first->value =
                SWITCH_DELAY_ENTRY{record->gid, record->flag, std::move(record->delays)};
        }
    }
    m_switch_delay_cache_built = true;
    records.clear();
}
