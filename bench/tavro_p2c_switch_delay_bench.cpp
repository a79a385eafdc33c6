// Periphery-core transfer placement on hand-built inputs.
//
// The switch-delay cache on a die of 2 * 10^6 routing elements (short and long wires, LAB
// routing, cell inputs and block outputs, each driven by the two elements before it), at 1, 2
// and 4 threads ("tN/cache"), beside a fill that keeps one vector per thread and merges them
// after the loop ("tN/per_thread", the same per-element work, written here). The cache should be
// at least 1.6 times faster at 2 threads than at 1 (compare the wall times), and within 1.2 times
// of the per-thread fill at the same thread count. "move_share" is the share of the serial move
// into the cache (after the parallel loop) in the whole build.
//
// The grouping of 5 * 10^4 transfers with 10^3 and 10^4 distinct matrices ("mN/groups"), one in
// ten of them constrained to a location, beside a grouping keyed by a hash of the matrix written
// here ("mN/hash"), which must give the same groups in the same order; the groups should be within
// 2 times of the hash grouping at 10^4 matrices.
//
// The discovery of those transfers on a die of 5 * 10^4 periphery outputs (12500 placed blocks of
// four, each output with its own dedicated chain into the core fabric), every register fed by one
// output and assigned its matrix's delay window, one matrix in ten with an exact location
// ("dN/discovery": the module's whole discovery, groups and blacklist included), beside the same
// steps written here over the context's assignment reads and port resolution with the hash
// grouping ("dN/hash"), which must record every transfer and give the same groups and matrices in
// the same order; within 2 times of it at 10^4 matrices.
//
// One run on a shared machine (load average 17 on 8 cores): cache t1 1340 ms, t2 824 ms wall
// (1.63 times), move_share 0.05 / 0.07 / 0.10 at 1 / 2 / 4 threads; CPU time beside the
// per-thread fill 0.74 at 2 threads, 1.11 at 4; groups beside the hash grouping 1.13 at 10^3
// matrices, 0.61 at 10^4. Discovery (load average 21): 500 ms CPU at 10^3 matrices, 609 ms at
// 10^4; beside the hash peer 0.98 and 1.06. Another run at load 14: cache t1 4333 ms, t2 3337 ms
// wall (1.30 times, short of 1.6: a wall-time ratio, and with the machine's cores busy the second
// thread got little of one; CPU 1223 and 740 ms), beside the per-thread fill 0.90 at 2 and 4
// threads; groups 0.81 and 0.66; discovery 0.94 and 0.96 of the hash peer.
// The die once put 65,536 routing elements in each tile (the hand-built die's default), and an
// element is found by a scan of its tile: the cache then took 54.5 s a build, 91% of it in that
// look-up. With about 490 elements a tile, as here, t1/cache takes 1416 ms CPU (load average 23,
// 5.3 s wall). The discovery die once put its 12,500 blocks in as many columns, past the 4,096 a
// site's position holds, and was refused; four blocks a column, d1000/discovery takes 372 ms CPU,
// 0.79 of the hash peer (load average 23).
#include "bench_ratio.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_ktl.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_fdi_data.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_pflow_location_constraints.h"
#include "periphery/tavro_periphery_to_core_placement_groups.h"
#include "tavro_p2c_run.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr uint32_t ROUTING_ELEMENTS = 2'000'000;
// The elements fill the columns of row 0 in id order, about 490 to a tile, as a generated die's
// tiles hold a few hundred: an element is found by a scan of its tile.
constexpr uint32_t DIE_COLUMNS = 4096;

TAVRO_TEST_DIE switch_delay_die() {
    const DEV_ELEMENT_ENUM kinds[] = {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_CELL_INPUT,
                                      DEV_ELEMENT_BLOCK_OUTPUT};
    TAVRO_TEST_DIE die;
    die.classes = {{DEV_ELEMENT_WIRE_SHORT, 4}, {DEV_ELEMENT_WIRE_LONG, 5}, {DEV_ELEMENT_LAB_RE, 1},
                   {DEV_ELEMENT_CELL_INPUT, 7}, {DEV_ELEMENT_BLOCK_OUTPUT, 6}};
    die.elements.reserve(ROUTING_ELEMENTS);
    die.element_x.reserve(ROUTING_ELEMENTS);
    for (uint32_t i = 0; i < ROUTING_ELEMENTS; ++i) {
        die.elements.push_back(kinds[i % 5]);
        die.element_x.push_back(static_cast<int>(uint64_t(i) * DIE_COLUMNS / ROUTING_ELEMENTS));
        if (i >= 1) die.edges.push_back({i - 1, i});
        if (i >= 2) die.edges.push_back({i - 2, i});
    }
    return die;
}

const TAVRO_TEST_DIE& die() {
    static const TAVRO_TEST_DIE built = switch_delay_die();
    return built;
}

// Seconds between the open and the close of the last bin of that name.
double bin_seconds(const std::vector<GEN_PROFILE_EVENT>& events, const std::string& name) {
    double open = 0, close = 0;
    for (const GEN_PROFILE_EVENT& event : events) {
        if (event.name != name) continue;
        (event.kind == GEN_PROFILE_EVENT::OPEN ? open : close) = event.time_seconds;
    }
    return close - open;
}

void BM_Cache(benchmark::State& state, size_t thread_count) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, thread_count);
    TAVRO_P2C_RUN run(die());
    // One build before the measure, so that every case starts on a heap that has held a cache
    // and none pays alone for the process's first touch of that memory.
    run.context()->build_switch_delay_cache();
    size_t entries = 0;
    double move_seconds = 0, total_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto context = run.context();
            GEN_PROFILE_BINS::reset();
            state.ResumeTiming();
            context->build_switch_delay_cache();
            state.PauseTiming();
            entries = context->switch_delay_cache().size();
            const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
            const double whole = bin_seconds(events, "Periphery Core Transfer Optimization - build switch delay cache");
            const double before_move =
                bin_seconds(events, "Periphery Core Transfer Optimization - build switch delay cache - move to vector") +
                bin_seconds(events, "Periphery Core Transfer Optimization - build switch delay cache - parallel part");
            move_seconds += whole - before_move;
            total_seconds += whole;
        }
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["move_share"] = total_seconds > 0 ? move_seconds / total_seconds : 0;
}

// The per-thread peer: the same per-element work into one vector per thread. A task's records
// are in element order, so each task notes where its run starts; the merge orders the runs and
// moves them into the cache without sorting records.
struct RECORD {
    std::vector<std::pair<float, float>> delays;
    int flag;
    unsigned gid;
    int index;
};
struct RUN {
    int first_index;
    size_t start;
    size_t count;
    std::vector<RECORD>* records;
};
struct THREAD_RECORDS {
    std::vector<RECORD> records;
    std::vector<RUN> runs;
};

void BM_PerThread(benchmark::State& state, size_t thread_count) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, thread_count);
    TAVRO_P2C_RUN run(die());
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_BASIC_INFO* basic = device->get_basic_info();
    const DYGR_ROUTE_INFO* route_info = device->get_die_info()->get_dygr_die_info()->get_route_info();
    const DYGR_ROUTE_GRAPH* graph = route_info->get_route_graph(0);
    const DYGR_BLACKLISTING* blacklist = device->get_die_info()->get_dygr_die_info()->get_blacklisting();
    double move_seconds = 0, total_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto context = run.context();
        const FDI_TIMING_MODEL& model = *context->default_timing_model();
        const std::unordered_set<unsigned>& occupied = context->occupied_location_gids();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        tbb::enumerable_thread_specific<THREAD_RECORDS> per_thread;
        tbb::parallel_for(tbb::blocked_range<uint32_t>(0, graph->get_num_elements(), 1), [&](const tbb::blocked_range<uint32_t>& r) {
            THREAD_RECORDS& mine = per_thread.local();
            const size_t begin = mine.records.size();
            std::vector<std::array<float, 8>> switches;
            for (uint32_t i = r.begin(); i != r.end(); ++i) {
                const DYGR_ROUTE_ELEMENT* element = graph->get_dygr_route_element(i);
                if (!element) continue;
                const DYGR_ROUTE_NODE node = element->get_route_node();
                const DEV_GID gid = route_info->get_gid(node);
                const DEV_ELEMENT_ENUM kind = node.get_element_enum();
                if (occupied.count(gid) || kind == DEV_ELEMENT_ENUM(287) || blacklist->is_blacklisted(gid)) continue;
                const DEV_ELEMENT_DESC* desc = basic->get_element_by_enum(kind);
                const int element_class = desc ? desc->get_int_data(DEV_ELEMENT_DESC_INT_CLASS) : 0;
                if (element_class < 0 || element_class > 11 || !((2290u >> element_class) & 1u) || kind == DEV_ELEMENT_ENUM(0)) continue;
                switches.clear();
                model.get_switch_delays(gid, switches);
                std::vector<std::pair<float, float>> delays;
                delays.reserve(switches.size());
                for (const auto& s : switches) delays.emplace_back(std::min(s[2], s[3]), std::max(s[0], s[1]));
                mine.records.push_back({std::move(delays), element_class == 4 || element_class == 5, gid, static_cast<int>(i)});
            }
            if (mine.records.size() > begin)
                mine.runs.push_back({mine.records[begin].index, begin, mine.records.size() - begin, &mine.records});
        });
        const auto moved = std::chrono::steady_clock::now();
        std::vector<RUN> runs;
        for (THREAD_RECORDS& mine : per_thread) runs.insert(runs.end(), mine.runs.begin(), mine.runs.end());
        std::sort(runs.begin(), runs.end(), [](const RUN& a, const RUN& b) { return a.first_index < b.first_index; });
        auto cache = std::make_unique<FITCC_C2P_SWITCH_DELAY_CACHE>();
        size_t count = 0;
        for (const RUN& part : runs) count += part.count;
        cache->rehash(ktl_hash_lite_get_next_prime(static_cast<uint32_t>(count + count / 4 + 1)));
        for (const RUN& part : runs) {
            std::vector<RECORD>& records = *part.records;
            for (size_t k = part.start; k != part.start + part.count; ++k)
                cache->insert(records[k].index, std::make_tuple(records[k].gid, records[k].flag, std::move(records[k].delays)));
        }
        const auto end = std::chrono::steady_clock::now();
        move_seconds += std::chrono::duration<double>(end - moved).count();
        total_seconds += std::chrono::duration<double>(end - start).count();
        benchmark::DoNotOptimize(cache.get());
        // The module's cache is freed with its context, outside the measure; so is this one.
        state.PauseTiming();
        cache.reset();
        context.reset();
        state.ResumeTiming();
    }
    state.counters["move_share"] = total_seconds > 0 ? move_seconds / total_seconds : 0;
}

// ---- Groups ----------------------------------------------------------------------------------

constexpr int TRANSFERS = 50'000;

// One transfer: its register, matrix and destination.
struct TRANSFER {
    CDB_ATOM_NODE* reg;
    TAVRO_P2C_MATRIX matrix;
    int destination;
};

// 5 * 10^4 registers on one clock, in an order that spreads each matrix over the run; every
// tenth matrix holds an exact location, the others delay windows.
std::vector<TRANSFER> transfers(TAVRO_P2C_RUN& run, int matrices) {
    CDB_ATOM_OTERM* clock = run.add(CDB_ATOM_TYPE_CLKBUF, "clk")->get_output_term_by_type(DB_OPORT_COMBOUT);
    std::vector<TRANSFER> result;
    result.reserve(TRANSFERS);
    for (int t = 0; t < TRANSFERS; ++t) {
        CDB_ATOM_NODE* reg = run.add(CDB_ATOM_TYPE_FF, "r" + std::to_string(t));
        run.fixture.netlist().connect(reg->get_input_term_by_type(DB_PORT_CLK), clock);
        const int m = static_cast<int>((int64_t(t) * 7919) % matrices);
        TAVRO_P2C_MATRIX matrix;
        if (m % 10 == 0) {
            matrix.m_location = {m / 10, 1, 0};
        } else {
            matrix.m_min_delay = BIG_TIME(m, BIG_TIME::UNIT_PS);
            matrix.m_max_delay = BIG_TIME(m + 500, BIG_TIME::UNIT_PS);
        }
        result.push_back({reg, matrix, static_cast<int>((int64_t(t) * 104729) % TRANSFERS)});
    }
    return result;
}

struct GROUPING {
    std::vector<std::vector<int>> groups;
    std::vector<TAVRO_P2C_MATRIX> matrices;
    bool operator==(const GROUPING& other) const {
        if (groups != other.groups || matrices.size() != other.matrices.size()) return false;
        for (size_t i = 0; i < matrices.size(); ++i)
            if (matrices[i] != other.matrices[i]) return false;
        return true;
    }
};

GROUPING module_grouping(const std::vector<TRANSFER>& input) {
    GROUPING out;
    TAVRO_P2C_GROUPS groups(out.matrices, true);
    for (const TRANSFER& t : input) groups.add(t.reg, t.matrix, t.destination);
    groups.write_port_lists(out.groups);
    return out;
}

// The hash peer: the matrix's values as a key in a hash map of groups.
struct MATRIX_KEY {
    std::array<int64_t, 14> values;
    explicit MATRIX_KEY(const TAVRO_P2C_MATRIX& m) {
        const auto& [x, y, z] = m.m_location;
        const FMAIN_LOCKED_CONSTRAINT* r = m.region_constraint.get();
        values = {m.m_max_wire, m.m_min_wire, m.m_max_delay.convert_to_tsm_delay(), m.m_min_delay.convert_to_tsm_delay(),
                  m.m_lock_routing, m.m_partition_id, x, y, z, r != nullptr, r ? r->get_xmin() : 0, r ? r->get_xmax() : 0,
                  r ? r->get_ymin() : 0, r ? r->get_ymax() : 0};
    }
    bool operator==(const MATRIX_KEY&) const = default;
};
struct MATRIX_KEY_HASH {
    size_t operator()(const MATRIX_KEY& key) const {
        size_t h = 14695981039346656037ull;
        for (int64_t v : key.values) h = (h ^ static_cast<size_t>(v)) * 1099511628211ull;
        return h;
    }
};

GROUPING hash_grouping(const std::vector<TRANSFER>& input) {
    struct GROUP {
        const TAVRO_P2C_MATRIX* matrix;
        CDB_ATOM_NODE* latest;
        std::vector<int> destinations;
    };
    std::vector<GROUP> opened;
    std::unordered_map<MATRIX_KEY, std::vector<size_t>, MATRIX_KEY_HASH> by_matrix;
    for (const TRANSFER& t : input) {
        std::vector<size_t>& same = by_matrix[MATRIX_KEY(t.matrix)];
        const bool constrained = t.matrix.is_constrained();
        size_t found = opened.size();
        for (size_t k = 0; k < same.size() && found == opened.size(); ++k) {
            const size_t i = constrained ? same[same.size() - 1 - k] : same[k];
            if (TAVRO_PERIPHERY_TO_CORE_PLACEMENT::have_same_control_signals(opened[i].latest, t.reg)) found = i;
        }
        if (found == opened.size()) {
            same.push_back(opened.size());
            opened.push_back({&t.matrix, t.reg, {}});
        }
        opened[found].latest = t.reg;
        opened[found].destinations.push_back(t.destination);
    }
    GROUPING out;
    const auto emit = [&](GROUP& group) {
        std::sort(group.destinations.begin(), group.destinations.end());
        group.destinations.erase(std::unique(group.destinations.begin(), group.destinations.end()), group.destinations.end());
        out.groups.push_back(std::move(group.destinations));
        out.matrices.push_back(*group.matrix);
    };
    for (auto group = opened.rbegin(); group != opened.rend(); ++group)
        if (group->matrix->is_constrained()) emit(*group);
    for (GROUP& group : opened)
        if (!group.matrix->is_constrained()) emit(group);
    return out;
}

void BM_Groups(benchmark::State& state, int matrices, bool module) {
    TAVRO_P2C_RUN run(TAVRO_TEST_DIE{});
    const std::vector<TRANSFER> input = transfers(run, matrices);
    if (!(module_grouping(input) == hash_grouping(input))) {
        state.SkipWithError("the module's groups differ from the hash grouping's");
        return;
    }
    size_t groups = 0;
    for (auto _ : state) {
        const GROUPING out = module ? module_grouping(input) : hash_grouping(input);
        groups = out.groups.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["groups"] = static_cast<double>(groups);
}

// ---- Discovery -------------------------------------------------------------------------------

constexpr uint16_t OUTPUTS_PER_BLOCK = 4;  // the data outputs of a periphery block atom
constexpr uint32_t PERIPHERY_BLOCKS = TRANSFERS / OUTPUTS_PER_BLOCK;
constexpr const char* OUTPUT_NAMES[OUTPUTS_PER_BLOCK] = {"dout0", "dout1", "dout2", "dout3"};

// Port p of the die (block p / 4, output p % 4) is node 1 + 2p; its dedicated chain element, the
// transfer's destination, is node 2 + 2p and enters the core fabric at wire 0. Four blocks per
// column of row 0, at sub-locations 0 to 3, so that the die stays within the 4096 columns a
// site's position holds.
constexpr uint32_t BLOCKS_PER_COLUMN = 4;
uint32_t port_node(uint32_t p) { return 1 + 2 * p; }
uint32_t chain_node(uint32_t p) { return 2 + 2 * p; }

TAVRO_TEST_DIE periphery_die() {
    TAVRO_TEST_DIE die;
    die.elements.assign(1 + 2 * size_t(TRANSFERS), DEV_ELEMENT_PERIPH_CHAIN);
    die.elements[0] = DEV_ELEMENT_WIRE_SHORT;
    die.described = {DEV_ELEMENT_PERIPH_CHAIN, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_PERIPH_PORT};
    die.blocks.reserve(PERIPHERY_BLOCKS);
    for (uint32_t p = 0; p < TRANSFERS; ++p) {
        die.elements[port_node(p)] = DEV_ELEMENT_PERIPH_PORT;
        die.edges.push_back({port_node(p), chain_node(p), DYGR_GRAPH_TYPE_PERIPHERY});
        die.edges.push_back({chain_node(p), 0, DYGR_GRAPH_TYPE_CRF});
        if (const uint32_t b = p / OUTPUTS_PER_BLOCK; p % OUTPUTS_PER_BLOCK == 0)
            die.blocks.push_back({DEV_ELEMENT_UIB, static_cast<int>(b % BLOCKS_PER_COLUMN), {}, static_cast<int>(b / BLOCKS_PER_COLUMN)});
        die.blocks.back().ports.push_back({OUTPUT_NAMES[p % OUTPUTS_PER_BLOCK], BLC_PORT_TYPE_OUTPUT, port_node(p)});
    }
    return die;
}

// 5 * 10^4 registers on one clock, each fed by its own periphery output (spread over the die) and
// assigned the delay window of its matrix, spread over the run as in the groups above; every
// tenth matrix also holds an exact location.
struct DISCOVERY_RUN {
    explicit DISCOVERY_RUN(int matrices) : run(periphery_die()) {
        std::vector<CDB_ATOM_NODE*> blocks;
        for (uint32_t b = 0; b < PERIPHERY_BLOCKS; ++b) {
            blocks.push_back(run.add_placed(CDB_ATOM_TYPE_UIB, "u" + std::to_string(b), b));
            for (uint16_t k = 0; k < OUTPUTS_PER_BLOCK; ++k)
                run.map(blocks.back()->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, k), b, OUTPUT_NAMES[k]);
        }
        CDB_ATOM_OTERM* clock = run.add(CDB_ATOM_TYPE_CLKBUF, "clk")->get_output_term_by_type(DB_OPORT_COMBOUT);
        for (int t = 0; t < TRANSFERS; ++t) {
            CDB_ATOM_NODE* reg = run.add(CDB_ATOM_TYPE_FF, "r" + std::to_string(t));
            const int p = static_cast<int>((int64_t(t) * 104729) % TRANSFERS);
            run.fixture.netlist().connect(reg->get_input_term_by_type(DB_PORT_CLK), clock);
            const uint16_t output = static_cast<uint16_t>(p % OUTPUTS_PER_BLOCK);
            run.fixture.netlist().connect(reg->get_input_term_by_type(DB_PORT_D),
                                          blocks[p / OUTPUTS_PER_BLOCK]->get_output_term_by_type(DB_OPORT_PERIPH_DOUT, output));
            const int m = static_cast<int>((int64_t(t) * 7919) % matrices);
            HDB_INSTANCE_NAME* name =
                KHD_ROOT::get()->get_design("")->get_namespace().get_or_create_instance_name(nullptr, reg->get_instance_name());
            name->set_option(903, std::to_string(m));
            name->set_option(902, std::to_string(m + 500));
            if (m % 10 != 0) continue;
            const FMAIN_LOCATION_CONSTRAINT exact(FMAIN_LOCKED_CONSTRAINT::at(m / 10, 1, 0), FMAIN_CONSTRAINT_SOURCE_LOCKED);
            run.fixture.env->get_design()->add_atom_location_constraint(reg->get_id(), exact, FMAIN_CONSTRAINT_SOURCE_LOCKED);
        }
    }
    TAVRO_P2C_RUN run;
};

GROUPING module_discovery(TAVRO_PERIPHERY_TO_CORE_PLACEMENT& context) {
    GROUPING out;
    std::vector<std::vector<int>> c2p_groups;
    std::vector<TAVRO_P2C_MATRIX> c2p_matrices;
    context.find_p2c_c2p_destinations(out.groups, c2p_groups, out.matrices, c2p_matrices);
    return out;
}

// The hash peer: the module's discovery steps for the registers this netlist holds (assigned
// P2C registers fed by periphery outputs), through the context's own assignment reads and port
// resolution, the transfers and their status recorded, the fixed locations blacklisted; then the
// hash grouping above.
GROUPING hash_discovery(TAVRO_PERIPHERY_TO_CORE_PLACEMENT& context, CDB_ATOM_NETLIST& netlist, const DYGR_PLACE_INFO& place) {
    const PFLOW_LOCATION_CONSTRAINTS constraints;
    const FITCC_DESIGN& design = *FITCC_ENV::get_env()->get_design();
    KHD_PARTITION* top = KHD_ROOT::get()->get_design("")->get_top_partition();
    const long long device_area = static_cast<long long>(place.get_num_cols() - 1) * (place.get_num_rows() - 1);
    std::unordered_map<int, CDB_ATOM_NODE*> port_to_core_ff;
    std::unordered_map<std::string, unsigned> status;
    std::unordered_set<uint32_t> accepted;
    std::vector<TAVRO_P2C_TRANSFER> recorded;
    std::vector<TRANSFER> input;
    for (CDB_ATOM_NODE* reg : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (reg->get_location_element() != 0 || reg->get_default_dev_element() != DEV_ELEMENT_FF) continue;
        TAVRO_P2C_MATRIX matrix;
        matrix.m_partition_id = top ? top->get_partition_of(reg)->get_id() : -1;
        if (!context.have_p2c_assignment(reg, nullptr) || context.have_c2p_assignment(reg, nullptr)) continue;
        context.have_p2c_assignment(reg, &matrix);
        if (constraints.is_exact_location(reg)) {
            const PFLOW_EXACT_LOCATION exact = constraints.get_exact_location(reg);
            matrix.m_location = {exact.x, exact.y, exact.z};
        } else {
            const FMAIN_LOCKED_CONSTRAINT locked =
                design.get_atom_location_constraint(reg->get_id()).get_locked_constraint(FMAIN_CONSTRAINT_SOURCE_LOCKED);
            const long long area =
                static_cast<long long>(locked.get_xmax() - locked.get_xmin()) * (locked.get_ymax() - locked.get_ymin());
            if (locked.has_constraint() && area != device_area)
                matrix.region_constraint = std::make_shared<FMAIN_LOCKED_CONSTRAINT>(locked);
        }
        CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_PORT_D);
        CDB_ATOM_OTERM* source = data && data->is_connected() ? data->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
        CDB_ATOM_NODE* periphery = source ? source->get_my_node() : nullptr;
        if (!periphery || periphery->get_location_element() == 0) continue;
        const int port = context.get_single_oterm_port_gid(periphery, source);
        if (port == -1) continue;
        const int top_port = context.get_most_top_level_port_gid(port, true);
        const int destination = context.get_siso_end_node_id(static_cast<unsigned>(top_port == -1 ? port : top_port), true);
        if (destination == -1 || port_to_core_ff.count(destination) || context.core_ff_output_drives_periphery(reg)) continue;
        status[reg->get_string_hpath()] = 0;
        recorded.push_back({data, reg, periphery});
        port_to_core_ff[destination] = reg;
        accepted.insert(reg->get_id());
        input.push_back({reg, std::move(matrix), destination});
    }
    std::unordered_map<int64_t, std::vector<CDB_ATOM_NODE*>> blocked;  // by (x << 32) + y
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if ((!atom->is_ff() && !atom->is_lcell() && !atom->is_lutram()) || accepted.count(atom->get_id()) ||
            CUT_ATOM_UTIL::is_zipi_marked_reg_with_place_check(atom, true))
            continue;
        if (constraints.is_exact_location(atom)) {
            const PFLOW_EXACT_LOCATION exact = constraints.get_exact_location(atom);
            blocked[(int64_t(exact.x) << 32) + exact.y].push_back(atom);
            continue;
        }
        const std::vector<FPP_BBOX> boxes = constraints.get_region_boxes(atom);
        if (boxes.size() == 1 && boxes.front().area() == 1)
            blocked[(int64_t(boxes.front().xmin) << 32) + boxes.front().ymin].push_back(atom);
    }
    benchmark::DoNotOptimize(recorded.data());
    return hash_grouping(input);
}

void BM_Discovery(benchmark::State& state, int matrices, bool module) {
    DISCOVERY_RUN discovery(matrices);
    TAVRO_P2C_RUN& run = discovery.run;
    const DYGR_PLACE_INFO& place = *TAVRO_P2C_RUN::dygr_die()->get_place_info();
    {
        auto a = run.context();
        auto b = run.context();
        const GROUPING found = module_discovery(*a);
        if (found.groups.size() != size_t(matrices) || a->p2c_transfers().size() != size_t(TRANSFERS) ||
            !(found == hash_discovery(*b, run.fixture.netlist(), place))) {
            state.SkipWithError("the module's discovery differs from the hash peer's");
            return;
        }
    }
    size_t groups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto context = run.context();
        state.ResumeTiming();
        const GROUPING out = module ? module_discovery(*context) : hash_discovery(*context, run.fixture.netlist(), place);
        groups = out.groups.size();
        benchmark::DoNotOptimize(out);
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    state.counters["groups"] = static_cast<double>(groups);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (size_t threads : {1, 2, 4}) {
        const std::string prefix = "t" + std::to_string(threads);
        benchmark::RegisterBenchmark((prefix + "/cache").c_str(), BM_Cache, threads)->Unit(benchmark::kMillisecond)->Iterations(3);
        if (threads > 1)
            benchmark::RegisterBenchmark((prefix + "/per_thread").c_str(), BM_PerThread, threads)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    }
    for (int matrices : {1'000, 10'000}) {
        const std::string prefix = "m" + std::to_string(matrices);
        benchmark::RegisterBenchmark((prefix + "/groups").c_str(), BM_Groups, matrices, true)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "/hash").c_str(), BM_Groups, matrices, false)->Unit(benchmark::kMillisecond);
    }
    for (int matrices : {1'000, 10'000}) {
        const std::string prefix = "d" + std::to_string(matrices);
        benchmark::RegisterBenchmark((prefix + "/discovery").c_str(), BM_Discovery, matrices, true)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2);
        benchmark::RegisterBenchmark((prefix + "/hash").c_str(), BM_Discovery, matrices, false)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2);
    }
    RATIO_REPORTER reporter({"per_thread", "hash"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
