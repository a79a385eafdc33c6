// The logical MAC merge (TAVRO_MAC_MERGE_OP) on generated netlists of 10^3 and 10^4 18x18 MACs
// in one, ten or all-distinct compatibility classes (a class is the MACs on one clock), on a die
// with a DSP location for every two MACs: the time of gathering (with the number of pair tests
// that reached the design-rule check), of the first-fit placement, of the fit check and of the
// estimate. Beside the module's grouping of gathered MACs ("grouping.../module") runs a grouping
// by a hash of the settings that decide merging, written here ("grouping.../hash"); both must
// give the same groups, and the closing table gives the module's time relative to the hash's
// (target: within 3x with ten classes at 10^4 MACs). "grouping.../design_rules" makes only the
// suite's design-rule calls that the module's grouping makes (one per pair of like MACs): the
// part of the module's time that is the suite's.
// "grouping.../floor" makes only the suite calls that the module's grouping cannot do without,
// each once and with nothing built of the answers: per MAC the reads that decide its class, per
// pair of like MACs the design-rule call (read_deciding_settings below).
// History, 10^4 MACs, ten classes: 4.4x the hash grouping, 4.2-4.8x once keys were pooled in a
// flat index and the MAC reads became inline look-ups, about 2.8x once the design-rule journal
// entry lost its mutex and the key was built in one flattened body.
// Instruction counts (callgrind, 10^3 MACs, ten classes, per MAC and grouping) are the steady
// measure. Module 2,380 -> 2,000 (inline look-ups, one clock-width walk, packed key words)
// -> 1,900 (the journal entry under a lock of one exchange, records in a vector, the words copied
// once into a sized run) -> 1,600 (merge_key and the class look-up flattened: the key's reads and
// appends in one body, the key index inlined) -> 1,510 (the clock-port and coefficient-select
// widths fall back to terminal counts taken in the key's one walk of the input terminals, not in
// two more walks in the suite) -> 1,417 (the key's 13 parameter reads in one ordered walk of the
// MAC's parameter block, the wanted numbers sorted once: the key 909 -> 818); hash 428:
// 4.7x -> 3.8x -> 3.6x -> 3.3x. Floor 1,090 -> 990 -> 880 (reads
// 690 -> 580 with the same one walk, design-rule call with its journal entry 400 -> 295):
// 2.6x -> 2.3x -> 2.1x.
// What is left per MAC (1,417): the key about 818 with the suite's signal reads about 80 (the
// ordered walk takes about one step per held or wanted number below the block's last, with the
// defaults copied in first; an open-addressed index in the parameter block read no faster at a
// MAC's six parameters: 27 against 26 instructions per read), the design-rule call about 295, the
// key index about 160, the group loop about 90 and its vectors' fills about 40. Tried without gain: the signal's
// driver returned by the constant-level read instead of a second hierarchy walk (-19 in the
// suite, +20 in the key's body); the key index comparing words in a loop, not by memcmp (+18).
// The instruction ratio counts the journal's atomic
// exchange as one instruction; in time the design-rule calls fell from 1.2x to 0.5-0.7x the hash.
// Medians of 3 CPU times at 10^4 MACs, ten classes, before and after, alternating, four rounds at
// load average 19 to 22: module / hash 3.43 / 0.73 and 4.53 / 0.71 ms -> 1.15 / 0.43 and
// 1.33 / 0.45 ms; the module's ratio 4.7-6.4x (median 5.4x) -> 1.5-3.0x (median 2.8x); a fifth run of
// every row after: 2.8x with ten classes, 3.1x with one class, 2.0x all distinct at 10^4 MACs.
// The same build on the idle machine, nine runs of 5 or 9 repetitions: 1.9-4.1x, median 3.3x; the
// module and the hash grouping each run at two speeds (about 1.0 or 2.0 ms, 0.38 or 0.60 ms), and
// runs where both are fast give 2.6-2.8x, both slow 3.3-3.5x.
// The terminal counts from the key's walk, medians of 3 CPU times at 10^4 MACs, ten classes, three
// rounds alternating with the build before, load average 28 to 48: module / hash 1.36 / 0.50,
// 1.74 / 0.44, 2.91 / 0.44 ms (2.7x, 3.9x, 6.6x) -> 1.24 / 0.46, 1.18 / 0.48, 1.02 / 0.43 ms
// (2.7x, 2.5x, 2.4x).
// The ordered parameter walk, medians of 5 CPU times at 10^4 MACs, ten classes, two rounds
// alternating with the build before, load average 20 to 29: module / hash 2.07 / 0.74,
// 1.47 / 0.39 ms (2.8x, 3.8x) -> 2.23 / 0.66, 1.14 / 0.42 ms (3.4x, 2.7x): within the noise of
// that load; the instruction counts are the measure.
// In time the ratio is best taken as the median of interleaved repetitions, which gives the
// module and the hash grouping the same share of the machine's two speeds:
// --benchmark_filter='grouping_10000_10/(module|hash)/' --benchmark_repetitions=9
// --benchmark_enable_random_interleaving=true. This build, seven such runs (5 or 9 repetitions) at
// load average 18 to 33: 3.37, 2.95, 3.04, 2.54, 3.16, 2.93, 2.52x (median 2.95x); the module
// 1.25-2.63 ms, the hash 0.42-0.95 ms. Callgrind on the same build: module 1,439, hash 426.
// Tried and left: the key's settings read by one walk of the parameters the MAC holds, each
// placed through a table of the wanted numbers in which none collide (one multiply and shift per
// held parameter, values by setting with no second look-up, no ordered walk of the wanted
// numbers), with the key index's lanes folded by rotations and one multiply instead of three
// combines: module 1,439 -> 1,327 (key 818 -> 728, index 185 -> 173; 3.4x -> 3.1x), mispredicted
// branches per two groupings 9.6k -> 5.6k, cache misses alike in simulation; yet in time at 10^4
// MACs, ten classes, six alternating pairs at load average 21 to 33, the module took 2.25-3.65 ms
// against 1.47-2.24 ms before (hash 0.45-1.15 ms in both), and the interleaved medians gave
// 3.2-4.9x against 2.5-3.4x: slower, so left out.
// The design-rule journal entry through an operation kept by the checker (the name's count found
// without comparing names) and written into argument text that grows without zero-filling:
// callgrind, calls from the bench loop only, module 1,416 -> 1,342 (the design-rule call 303 ->
// 229 per pair, of which the journal 243 -> 167), hash 425 (3.3x -> 3.2x). In time, interleaved
// medians of 9 repetitions, nine runs alternating with the build before at load average 20 to 28
// (the first six on a form of 1,356 instructions): before 4.07, 5.45, 5.20, 5.35, 3.55, 4.87,
// 3.72, 4.97, 5.76x (median 5.0x; module 1.60-4.37 ms, hash 0.43-0.76 ms) -> 2.83, 2.62, 1.47,
// 2.07, 3.15, 2.50, 3.99, 3.28, 1.70x (median 2.6x; module 1.22-2.33 ms, hash 0.47-0.85
// ms). Tried and left: the grouping's class, settings and atom vectors filled by push_back in
// one pass instead of sized and then filled (module 1,356 -> 1,368 on this change's first form).
// The same build on the machine otherwise idle (load average 2 to 3), seven interleaved runs of 9
// repetitions: 2.59, 2.53, 2.71, 2.49, 2.78, 2.86, 2.51x (median 2.59x; module 0.93-1.77 ms, hash
// 0.36-0.63 ms).
#include "db/db_cut_iterms.h"
#include "db/db_cut_mac.h"
#include "dsp/tavro_mac_merge.h"
#include "fitter/fitcc/fitter_fitcc_atom_mod_drc.h"
#include "stand_in/stand_in_journal.h"

#include "bench_mac_design.h"
#include "bench_ratio.h"

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <unordered_map>
#include <vector>

namespace {

constexpr int64_t ALL_DISTINCT = 0;

class BENCH_MERGE_OP : public TAVRO_MAC_MERGE_OP {
public:
    using TAVRO_MAC_MERGE_OP::TAVRO_MAC_MERGE_OP;
    using TAVRO_MAC_MERGE_OP::assign_logical_groups;
    using TAVRO_MAC_MERGE_OP::check_floorplan;
    using TAVRO_MAC_MERGE_OP::find_placement_for_given_mac;
    using TAVRO_MAC_MERGE_OP::gather_mac_info;
    using TAVRO_MAC_MERGE_OP::m_mac_infos;
    using TAVRO_MAC_MERGE_OP::m_num_dsp_locations;

    void place_all() {
        for (const auto& info : m_mac_infos) find_placement_for_given_mac(info.get(), true);
    }
    void clear_groups() {
        for (const auto& info : m_mac_infos) info->logical_group = -1;
    }
};

// A DSP location for every two MACs.
class MAC_DESIGN : public BENCH_MAC_DESIGN {
public:
    MAC_DESIGN(int64_t macs, int64_t classes)
        : BENCH_MAC_DESIGN(bench_die_with_dsp_locations((macs + 1) / 2), macs, classes == ALL_DISTINCT ? macs : classes) {}
    std::unique_ptr<BENCH_MERGE_OP> op(bool estimate_only = false) { return std::make_unique<BENCH_MERGE_OP>(env(), estimate_only); }
};

MAC_DESIGN& design(int64_t macs, int64_t classes) {
    static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<MAC_DESIGN>> designs;
    std::unique_ptr<MAC_DESIGN>& made = designs[{macs, classes}];
    if (!made) made = std::make_unique<MAC_DESIGN>(macs, classes);
    return *made;
}

int64_t pair_tests() { return int64_t(journal_entries_starting_with("FITCC_ATOM_MOD_DRC::atoms_are_compatible_for_merge").size()); }

void BM_gather(benchmark::State& state) {
    MAC_DESIGN& d = design(state.range(0), state.range(1));
    int64_t tests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        journal_clear();
        auto op = d.op();
        state.ResumeTiming();
        op->gather_mac_info();
        state.PauseTiming();
        tests = pair_tests();
        op.reset();
        state.ResumeTiming();
    }
    state.counters["pair_tests"] = double(tests);
}

void BM_first_fit(benchmark::State& state) {
    MAC_DESIGN& d = design(state.range(0), state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        journal_clear();
        auto op = d.op();
        op->gather_mac_info();
        state.ResumeTiming();
        op->place_all();
        state.PauseTiming();
        op.reset();
        state.ResumeTiming();
    }
}

void BM_check(benchmark::State& state) {
    MAC_DESIGN& d = design(state.range(0), state.range(1));
    journal_clear();
    auto op = d.op();
    op->gather_mac_info();
    op->place_all();
    int used = 0;
    for (auto _ : state) benchmark::DoNotOptimize(op->check_floorplan(&used));
    state.counters["locations_used"] = used;
}

void BM_estimate(benchmark::State& state) {
    MAC_DESIGN& d = design(state.range(0), state.range(1));
    auto op = d.op(true);
    const std::list<CDB_ATOM_NODE*> macs(d.macs().begin(), d.macs().end());
    uint64_t locations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        journal_clear();
        state.ResumeTiming();
        locations = op->estimate_min_macs_required(&macs);
    }
    state.counters["locations"] = double(locations);
}

// What decides whether two gathered MACs may merge in this design: mode, clock signal, the
// registers of the operands and the result.
using SETTINGS = std::tuple<int, const CDB_ATOM_OTERM*, int, int>;
struct SETTINGS_HASH {
    size_t operator()(const SETTINGS& s) const {
        return std::hash<const void*>()(std::get<1>(s)) ^ (size_t(std::get<0>(s)) << 1) ^ (size_t(std::get<2>(s)) << 8) ^ (size_t(std::get<3>(s)) << 16);
    }
};

// Out of line, as the module's grouping is, so that an instruction profile counts each apart.
[[gnu::noinline]] std::vector<int> hash_groups(const std::vector<std::unique_ptr<TAVRO_MAC_MERGE_MAC_INFO>>& infos) {
    static const CUT_MAC_UNIFIED_UTIL mac_util(nullptr);
    std::unordered_map<SETTINGS, int, SETTINGS_HASH> groups;
    std::vector<int> result;
    result.reserve(infos.size());
    for (const auto& info : infos) {
        const CDB_ATOM_ITERM* clk = info->atom->get_input_term_by_type(DB_PORT_CLK, 0);
        const SETTINGS key{info->mode, clk ? clk->get_source() : nullptr, mac_util.get_input_port_clock(info->atom, DB_PORT_MAC_AX, 0),
                           mac_util.get_output_port_clock(info->atom, DB_OPORT_MAC_RESULTA)};
        result.push_back(groups.emplace(key, int(groups.size())).first->second);
    }
    return result;
}

// Whether two numberings split the MACs alike.
bool same_partition(const std::vector<int>& a, const std::vector<int>& b) {
    std::map<int, int> a_to_b, b_to_a;
    for (size_t i = 0; i < a.size(); ++i)
        if (a_to_b.emplace(a[i], b[i]).first->second != b[i] || b_to_a.emplace(b[i], a[i]).first->second != a[i]) return false;
    return a.size() == b.size();
}

// The pairs whose design-rule calls the module's grouping makes when every test passes: each
// group's first MAC with every later member, group by group.
std::vector<std::pair<CDB_ATOM_NODE*, CDB_ATOM_NODE*>> design_rule_pairs(const std::vector<std::unique_ptr<TAVRO_MAC_MERGE_MAC_INFO>>& infos) {
    std::map<int, std::vector<CDB_ATOM_NODE*>> members;
    for (const auto& info : infos) members[info->logical_group].push_back(info->atom);
    std::vector<std::pair<CDB_ATOM_NODE*, CDB_ATOM_NODE*>> pairs;
    for (const auto& [group, atoms] : members)
        for (size_t i = 1; i < atoms.size(); ++i) pairs.emplace_back(atoms.front(), atoms[i]);
    return pairs;
}

// The floor of the module's grouping: what it must ask the suite, asked once each and nothing
// built of the answers. Per MAC the settings and terminals that decide its class as the family
// utility of family 52 reads them (one walk of the input and of the output terminals, which also
// counts the terminals the clock-port and coefficient-select widths fall back to, the plain
// settings, the registers of the operands, coefficients and result, the set widths, and the clock
// and enable signals of each register used); per pair of like MACs the design-rule call.
[[gnu::noinline]] uintptr_t read_deciding_settings(const CDB_ATOM_NODE* mac, int dsp_groups) {
    static const CUT_MAC_UNIFIED_UTIL mac_util(nullptr);
    const CDB_ATOM_ITERM* clocks[CDB_MAC_CLK_MAX] = {};
    const CDB_ATOM_ITERM* enables[CDB_MAC_CLK_MAX] = {};
    int clock_terms = 0;          // the clock-port width when none is set
    int coefficient_selects = 0;  // the coefficient-select width when none is set
    uintptr_t read = 0;
    for (const CDB_ATOM_ITERM* iterm : mac->iterm_slots()) {
        if (!iterm) continue;
        if (iterm->get_port_type() == DB_PORT_CLK) clock_terms = std::max(clock_terms, iterm->get_index() + 1);
        if (iterm->get_port_type() == DB_PORT_MAC_COEFSELA && iterm->is_connected())
            coefficient_selects = std::max(coefficient_selects, iterm->get_index() + 1);
        if (iterm->get_index() >= CDB_MAC_CLK_MAX) continue;
        if (iterm->get_port_type() == DB_PORT_CLK) clocks[iterm->get_index()] = iterm;
        if (iterm->get_port_type() == DB_PORT_ENA) enables[iterm->get_index()] = iterm;
    }
    for (const CDB_ATOM_OTERM* oterm : mac->oterm_slots()) read += oterm && oterm->get_port_type() == DB_OPORT_MAC_SCANOUT;
    read += mac_util.is_preadder_used(mac) + mac_util.is_coefficient_used(mac) + mac_util.is_preadder_subtract(mac, 0);
    const int set_coefficient_selects = mac_util.get_set_input_port_width(mac, DB_PORT_MAC_COEFSELA);
    read += uintptr_t(set_coefficient_selects >= 0 ? set_coefficient_selects : coefficient_selects);
    read += uintptr_t(std::max(mac_util.get_set_input_port_width(mac, DB_PORT_CLK), clock_terms));
    unsigned used = 1u << mac_util.get_output_port_clock(mac, DB_OPORT_MAC_RESULTA);
    for (const DB_INPUT_PORT_TYPE port : {DB_PORT_MAC_AX, DB_PORT_MAC_AY, DB_PORT_MAC_AZ, DB_PORT_MAC_COEFSELA})
        used |= 1u << mac_util.get_input_port_clock(mac, port, 0);
    for (int index = 1; index <= dsp_groups; ++index) used |= 1u << mac_util.get_input_port_clock(mac, DB_PORT_MAC_AY, index);
    auto signal = [&read](const CDB_ATOM_ITERM* iterm) {
        read += uintptr_t(cut_iterm_constant_level(iterm));
        if (iterm) read += reinterpret_cast<uintptr_t>(iterm->get_source(CDB_TRAVERSE_HIERARCHY)) + iterm->is_inverted();
    };
    for (int reg = 1; reg < CDB_MAC_CLK_MAX; ++reg) {
        if (!(used & (1u << reg))) continue;
        signal(clocks[reg - 1]);
        signal(enables[reg - 1]);
    }
    return read;
}

enum class GROUPING { MODULE, HASH, DESIGN_RULES, FLOOR };

void BM_grouping(benchmark::State& state, GROUPING contender) {
    MAC_DESIGN& d = design(state.range(0), state.range(1));
    journal_clear();
    auto op = d.op();
    op->gather_mac_info();
    std::vector<int> module_groups;
    for (const auto& info : op->m_mac_infos) module_groups.push_back(info->logical_group);
    std::vector<int> hashed;
    const auto pairs = design_rule_pairs(op->m_mac_infos);
    FITCC_ATOM_MOD_DRC& drc = *d.env()->get_atom_mod_drc();
    std::vector<CDB_ATOM_NODE*> pair(2);  // filled in place, as the module's grouping does
    const DEV_ELEMENT_DESC* dsp = DMGR_UTILITY::get_current_device()->get_basic_info()->get_element_by_enum(DEV_ELEMENT_DSP);
    const int dsp_groups = dsp->is_valid_int_enum(24) ? dsp->get_int_data(24) : 0;
    for (auto _ : state) {
        switch (contender) {
            case GROUPING::MODULE:
                state.PauseTiming();
                journal_clear();
                op->clear_groups();
                state.ResumeTiming();
                op->assign_logical_groups();
                break;
            case GROUPING::HASH: hashed = hash_groups(op->m_mac_infos); break;
            case GROUPING::FLOOR:
                for (const auto& info : op->m_mac_infos) benchmark::DoNotOptimize(read_deciding_settings(info->atom, dsp_groups));
                [[fallthrough]];
            case GROUPING::DESIGN_RULES:
                state.PauseTiming();
                journal_clear();
                state.ResumeTiming();
                for (const auto& [first, other] : pairs) {
                    pair[0] = first;
                    pair[1] = other;
                    benchmark::DoNotOptimize(drc.atoms_are_compatible_for_merge(pair));
                }
                break;
        }
    }
    if (contender == GROUPING::HASH && !same_partition(hashed, module_groups)) state.SkipWithError("the hash grouping differs from the module's");
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t macs : {1000, 10000})
        for (int64_t classes : {int64_t(1), int64_t(10), ALL_DISTINCT}) b->Args({macs, classes});
}

BENCHMARK(BM_gather)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_first_fit)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_check)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_estimate)->Apply(sizes)->Unit(benchmark::kMillisecond);

void register_groupings() {
    for (int64_t macs : {1000, 10000})
        for (int64_t classes : {int64_t(1), int64_t(10), ALL_DISTINCT}) {
            const std::string name = "grouping_" + std::to_string(macs) + "_" + (classes == ALL_DISTINCT ? "distinct" : std::to_string(classes));
            for (const auto& [contender, grouping] : {std::pair{"/module", GROUPING::MODULE}, std::pair{"/hash", GROUPING::HASH},
                                                      std::pair{"/design_rules", GROUPING::DESIGN_RULES},
                                                      std::pair{"/floor", GROUPING::FLOOR}})
                benchmark::RegisterBenchmark((name + contender).c_str(), BM_grouping, grouping)->Args({macs, classes})->Unit(benchmark::kMillisecond);
        }
}

}  // namespace

int main(int argc, char** argv) {
    register_groupings();
    return run_with_ratios(argc, argv, "hash");
}
