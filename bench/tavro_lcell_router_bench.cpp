// The LCELL periphery router's whole pass on a generated family-52 die of about 10^6 routing
// elements, 752 tiles wide and 8 high, whose periphery row holds 250 UIB and ESRAM blocks: 112
// unplaced wire LUTs, one on each input of every ninth block, placed and routed by `place_and_route_c2p_lcell`
// with 0 %, 50 % and 90 % of the die's routing elements taken when the pass starts
// ("oN/pass"). The elements taken are drawn at random from those that the pass's routes at 0 %
// leave free, so that every wire LUT still has its route. The route searches of a run
// (each wire LUT's LAB output to its port, over the same taken set) are timed alone by
// `TAVRO_ROUTE_BFS::find_path` ("oN/find_path") and by Boost.Graph's breadth-first visit over the
// same graph with the same element filter, stopped at the port ("oN/boost_bfs").
// "per_candidate" is the CPU time of the pass per wire LUT (per search for the two others),
// "placed" how many wire LUTs the pass placed. find_path should be within 2 times of the peer at
// 0 %, and the pass should take at most 2 times as long per wire LUT at 90 % as at 0 %: copying
// the taken set must not dominate.
//
// One run on two cores at load 5, 1 103 286 routing elements, every wire LUT placed: the pass
// takes 88 ms per wire LUT at 0 %, 18 ms at 50 % and 0.40 ms at 90 % (0.0046 times the 0 %
// figure); find_path beside the peer 1.49 at 50 %, 1.08 at 90 %, and at 0 % 2.32 in that run
// (wall 25.0 s against 20.5 s of CPU: other work shared its core) and 1.50 in a rerun of the 0 %
// rows at load 9. At 0 % a search from a LAB output reaches its port only after most of the die:
// the port lies at the end of a dedicated chain of up to 12 elements. At 90 % the copy of the
// taken set (some 960 000 gids) that the pass starts with takes about 40 ms, most of the pass. A
// whole run takes about 70 s (each 0 % pass about 10).
#include "bench_ratio.h"
#include "bench_route_searches.h"
#include "db/db_cdb_re.h"
#include "db/db_cut.h"
#include "db/db_hdb_name.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_blacklisting.h"
#include "tavro_p2c_run.h"

#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int DIE_WIDTH = 752;  // 250 periphery blocks of four inputs
constexpr int DIE_HEIGHT = 8;
constexpr int BLOCK_INPUTS = 4;
// Wire LUTs sit on every ninth block (an odd step, so UIB and ESRAM blocks alternate): a search
// from a LAB output crosses most of the die, and wire LUTs on every block made a run of 20 minutes.
constexpr int BLOCK_STEP = 9;
constexpr ACF_VARIABLE_TYPE_ENUM LCELL_PERIPHERY_ROUTER = 905;

// A wire LUT and the block port its input reaches.
struct CANDIDATE {
    CDB_ATOM_NODE* wire_lut;
    uint32_t port;  // node id
};

// The route searches of a pass (from the LAB output a wire LUT was placed at to its port) and
// the taken set it started with.
struct PASS_SEARCHES {
    std::unordered_set<unsigned> taken;
    std::vector<ROUTE_SEARCH> list;
};

struct WORLD {
    TAVRO_P2C_RUN run{ddb_create_device(dev_find_part_by_name("KP885-12"), DIE_WIDTH, DIE_HEIGHT), DEV_FAMILY_PELKOR};
    std::vector<CANDIDATE> candidates;
    std::unordered_set<unsigned> routed_at_zero;  // the gids of every route the pass takes at 0 %
    std::unordered_map<int, PASS_SEARCHES> searches_at;  // by share taken, once a pass ran there

    WORLD() {
        DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
        DYGR_BLACKLISTING_LOADER::setup_blacklisting(die);
        const DYGR_PLACE_INFO& place = *die->get_place_info();
        const DYGR_ROUTE_INFO& route = *die->get_route_info();
        CDB_ATOM_OTERM* driver = run.add(CDB_ATOM_TYPE_FF, "src")->get_output_term_by_type(DB_OPORT_REGOUT);
        HDB_NAMESPACE& names = KHD_ROOT::get()->get_design("")->get_namespace();
        for (int x = 1; x < DIE_WIDTH - 1; x += 3 * BLOCK_STEP) {
            const DEV_GID block = place.get_location_gid(x, 0, 0);
            const bool uib = place.get_place_block(block)->get_element_enum() == DEV_ELEMENT_UIB;
            const std::string name = (uib ? "uib" : "esram") + std::to_string(x);
            CDB_ATOM_NODE* periphery = run.add_placed(uib ? CDB_ATOM_TYPE_UIB : CDB_ATOM_TYPE_ESRAM, name, block);
            for (int k = 0; k < BLOCK_INPUTS; ++k) {
                CDB_ATOM_ITERM* input = periphery->get_input_term_by_type(DB_PORT_PERIPH_DIN, uint16_t(k));
                const std::string port = "din" + std::to_string(k);
                run.map(input, block, port.c_str());
                CDB_ATOM_NODE* lut =
                    CUT_LCELL_UTIL::create_wire_lcell_atom(name + "_lut" + std::to_string(k), driver, input, &run.fixture.netlist());
                lut->set_default_dev_element(DEV_ELEMENT_LCELL_COMB);
                names.get_or_create_instance_name(nullptr, lut->get_instance_name())->set_option(LCELL_PERIPHERY_ROUTER, "2");
                const DEV_GID port_gid = route.get_block_icd_port_gid(block, BLC_PORT_TYPE_INPUT, port);
                candidates.push_back({lut, dygr_node_of_gid(port_gid)});
            }
        }
        routed_at_zero = run_pass({}).second;
    }

    // One pass from a fresh context whose taken set is `taken`: the searches of its routes and
    // the taken set it leaves. The wire LUTs and the chip routing are reset first.
    std::pair<std::vector<ROUTE_SEARCH>, std::unordered_set<unsigned>> run_pass(const std::unordered_set<unsigned>& taken) {
        reset();
        std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context = run.context();
        context->occupied_location_gids() = taken;
        context->place_and_route_c2p_lcell();
        return {searches(), context->occupied_location_gids()};
    }

    void reset() {
        for (const CANDIDATE& c : candidates) {
            c.wire_lut->set_location_element(DEV_ELEMENT_INVALID);
            c.wire_lut->set_location_index(-1);
        }
        run.fixture.routing().clear();
    }

    size_t placed() const {
        size_t count = 0;
        for (const CANDIDATE& c : candidates) count += c.wire_lut->get_location_element() != DEV_ELEMENT_INVALID;
        return count;
    }

    // Each routed wire LUT's LAB output (the wire below its source) and port.
    std::vector<ROUTE_SEARCH> searches() {
        const CDB_RE_ROUTING& routing = run.fixture.routing();
        std::unordered_map<const void*, uint32_t> lab_output;
        for (int32_t root = routing.first_root(); root != CDB_RE_NONE; root = routing.next_sibling_node(root)) {
            const int32_t first = routing.first_child_node(root);
            if (first != CDB_RE_NONE && cdb_re_is_wire_element(routing.nodes[first].value))
                lab_output[routing.node_terminal(root)] = dygr_node_of_gid(routing.node_wire_gid(first));
        }
        std::vector<ROUTE_SEARCH> list;
        for (const CANDIDATE& c : candidates) {
            const auto found = lab_output.find(c.wire_lut->get_output_term_by_type(DB_OPORT_COMBOUT));
            if (found != lab_output.end()) list.push_back({found->second, c.port});
        }
        return list;
    }

    const PASS_SEARCHES& searches_of(int percent) {
        auto found = searches_at.find(percent);
        if (found != searches_at.end()) return found->second;
        std::unordered_set<unsigned> gids = taken(percent);
        std::vector<ROUTE_SEARCH> list = run_pass(gids).first;
        return searches_at[percent] = {std::move(gids), std::move(list)};
    }

    // That share of the die's routing elements, drawn among those the routes at 0 % leave free.
    std::unordered_set<unsigned> taken(int percent) const {
        const uint32_t elements = TAVRO_ROUTING_FIXTURE::route_info_of_device()->get_route_graph(0)->get_num_elements();
        std::unordered_set<unsigned> gids;
        std::mt19937 random(11);
        std::uniform_int_distribution<int> draw(0, 99);
        for (uint32_t e = 0; e < elements; ++e) {
            const unsigned gid = TAVRO_ROUTING_FIXTURE::gid(e);
            if (draw(random) < percent && !routed_at_zero.count(gid)) gids.insert(gid);
        }
        return gids;
    }
};

WORLD& world() {
    static WORLD built;
    return built;
}

void report(benchmark::State& state, size_t count, const char* counted, size_t per) {
    state.counters[counted] = static_cast<double>(count);
    state.counters["per_candidate"] =
        benchmark::Counter(double(per), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Pass(benchmark::State& state, int percent) {
    const std::unordered_set<unsigned> taken = world().taken(percent);
    for (auto _ : state) {
        state.PauseTiming();
        world().reset();
        std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context = world().run.context();
        context->occupied_location_gids() = taken;
        state.ResumeTiming();
        context->place_and_route_c2p_lcell();
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    report(state, world().placed(), "placed", world().candidates.size());
    world().searches_at[percent] = {taken, world().searches()};
}

void BM_FindPath(benchmark::State& state, int percent) {
    const PASS_SEARCHES& searches = world().searches_of(percent);
    DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    const TAVRO_ROUTE_USABILITY usable{die->get_route_info(), &searches.taken, die->get_blacklisting()};
    report(state, time_find_path(state, *die->get_route_info(), usable, searches.list), "found", searches.list.size());
}

void BM_BoostBfs(benchmark::State& state, int percent) {
    const PASS_SEARCHES& searches = world().searches_of(percent);
    DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    const TAVRO_ROUTE_USABILITY usable{die->get_route_info(), &searches.taken, die->get_blacklisting()};
    report(state, time_boost_bfs(state, *die->get_route_info(), usable, searches.list), "found", searches.list.size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("%u routing elements, %zu wire LUTs\n",
                TAVRO_ROUTING_FIXTURE::route_info_of_device()->get_route_graph(0)->get_num_elements(), world().candidates.size());
    for (int percent : {0, 50, 90}) {
        const std::string prefix = "o" + std::to_string(percent);
        benchmark::RegisterBenchmark((prefix + "/pass").c_str(), BM_Pass, percent)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "/find_path").c_str(), BM_FindPath, percent)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "/boost_bfs").c_str(), BM_BoostBfs, percent)->Unit(benchmark::kMillisecond);
    }
    RATIO_REPORTER reporter({"boost_bfs"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
