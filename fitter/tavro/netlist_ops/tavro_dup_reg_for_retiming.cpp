// The register-duplication driver: options, the candidate sweep, the three passes per candidate
// under their limits, the dumps and the summary.
#include "netlist_ops/tavro_dup_reg_for_retiming.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_a2c.h"
#include "db/db_amm.h"
#include "db/db_cut.h"
#include "db/db_cut_atom_dumper.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_dup_reg_debug.h"
#include "netlist_ops/tavro_dup_reg_passes.h"
#include "netlist_ops/tavro_dup_reg_prefetch.h"
#include "netlist_ops/tavro_dup_reg_texts.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The atom-modification algorithm the retiming flow edits with.
constexpr int DUP_AMM_ALGORITHM = 7;
// The checker's operation of register duplication, and the reasons against it that do not stop it.
constexpr int DUP_OPERATION = 41;
constexpr unsigned long long DUP_IGNORED_REASONS = 0x9e000400ull;  // bits 10, 25, 26, 27, 28, 31
// The reason bits that the verbose text lists.
constexpr size_t DUP_LAST_PRINTED_REASON = 40;

struct DUP_DRIVER_OPTIONS {
    uint32_t max_total_for_partitions = limit(DUP_REG_TEXT::MAX_TOTAL_DUPS_FOR_PARTITION, 3000);
    uint32_t max_total_for_aclears = limit(DUP_REG_TEXT::MAX_TOTAL_DUPS_FOR_ACLEARS, 3000);
    uint32_t max_total_for_diff_clocks = limit(DUP_REG_TEXT::MAX_TOTAL_DUPS_FOR_DIFF_CLOCKS, 3000);
    uint32_t max_per_reg = limit(DUP_REG_TEXT::MAX_DUPS_PER_REG, 50);
    bool verbose = cfg_is_on(DUP_REG_TEXT::VERBOSE);
    bool extra_verbose = cfg_is_on(DUP_REG_TEXT::EXTRA_VERBOSE);
    bool dump_netlist = cfg_is_on(DUP_REG_TEXT::DUMP_NETLIST);

    // Limits are unsigned: -1 reads as no limit.
    static uint32_t limit(const char* name, int default_value) {
        return static_cast<uint32_t>(cfg_get_int_value(name, default_value));
    }
};

const DUP_DRIVER_OPTIONS& dup_driver_options() {
    static const DUP_DRIVER_OPTIONS options;
    return options;
}

struct DUP_TOTALS {
    uint32_t partitions = 0;
    uint32_t aclears = 0;
    uint32_t diff_clocks = 0;
    uint32_t max_per_reg = 0;
};

void dump_dup_reg_netlist(FITCC_ENV* env, const char* suffix) {
    CUT_ATOM_DUMPER dumper(env->get_chip_db_entry());
    dumper.dump_current_atom_netlist(FIO_PATH(env->get_cmp()->get_dump_path_base() + suffix), true, true);
}

// The reasons left after the mask, listed for the verbose text with the checker's messages.
void print_dup_refusal(FITCC_ATOM_MOD_DRC* checker, const CDB_ATOM_NODE* atom) {
    FITCC_ATOM_MOD_REASONS reasons;
    std::vector<std::string> messages;
    checker->atom_mod_allowed_for_operation(atom->get_id(), DUP_OPERATION, DUP_REG_TEXT::REASON_TEXT, &reasons,
                                            &messages, false);
    reasons &= ~FITCC_ATOM_MOD_REASONS(DUP_IGNORED_REASONS);
    std::string bits;
    for (size_t bit = 0; bit <= DUP_LAST_PRINTED_REASON; ++bit)
        if (reasons.test(bit)) bits += tavro_format(DUP_REG_TEXT::BIT, static_cast<unsigned>(bit));
    tavro_dup_reg_level2(DUP_REG_TEXT::BITS_AFTER_MASK, bits);
    for (const std::string& message : messages) tavro_dup_reg_level2(DUP_REG_TEXT::CHECKER_MESSAGE, message);
}

// A register that may be duplicated and its place in the walk of the netlist through the hierarchy.
struct DUP_CANDIDATE {
    CDB_ATOM_NODE* reg;
    size_t place;
};

// Registers that may be duplicated, in netlist order through the hierarchy.
std::vector<DUP_CANDIDATE> collect_dup_candidates(CDB_ATOM_NETLIST* netlist, const A2C_INTERFACE* a2c,
                                                  FITCC_ATOM_MOD_DRC* checker, bool verbose) {
    const KSYM no_touch = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, DUP_REG_TEXT::RETIMER_NO_TOUCH);
    const KSYM locked = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, DUP_REG_TEXT::LOCKED);
    std::vector<DUP_CANDIDATE> candidates;
    TAVRO_DUP_REG_PREFETCH prefetch(netlist);
    size_t place = 0;
    // Cleared once: the checker assigns the set for each atom it is asked about.
    FITCC_ATOM_MOD_REASONS reasons;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        prefetch.reach(place++);
        if (!CUT_ATOM_UTIL::is_lab_marked_reg(atom)) continue;
        if (a2c && a2c->get_atom_metadata(atom, no_touch) == locked) {
            tavro_dup_reg_debug(verbose, DUP_REG_TEXT::SKIPPING_A2C, atom);
            continue;
        }
        checker->atom_mod_allowed_for_operation(atom->get_id(), DUP_OPERATION, nullptr, &reasons, nullptr, false);
        if ((reasons & ~FITCC_ATOM_MOD_REASONS(DUP_IGNORED_REASONS)).any()) {
            tavro_dup_reg_debug(verbose, DUP_REG_TEXT::SKIPPING_AMM, atom);
            if (verbose) print_dup_refusal(checker, atom);
            continue;
        }
        const CDB_ATOM_OTERM* output = atom->get_output_term_by_type(DB_OPORT_REGOUT, 0);
        if (output && !output->has_fanout_less_than(2, CDB_TRAVERSE_HIERARCHY)) candidates.push_back({atom, place - 1});
    }
    return candidates;
}

// A record cache sized for every atom of the design: the walks give most atoms a record, and a
// table grown step by step would relink every record it holds at each step.
TAVRO_DUP_REG_FANOUT_CACHE sized_fanout_cache(size_t atoms) {
    TAVRO_DUP_REG_FANOUT_CACHE cache;
    const uint64_t buckets = std::min<uint64_t>((5 * uint64_t(atoms) + 3) / 4, UINT32_MAX / 2);
    if (buckets > cache.bucket_count()) cache.rehash(ktl_hash_lite_get_next_prime(uint32_t(buckets)));
    return cache;
}

// True when the register reached its limit, which is then printed.
bool dup_per_reg_limit_hit(uint32_t count, uint32_t limit) {
    if (count < limit) return false;
    tavro_dup_reg_level2(DUP_REG_TEXT::HIT_PER_REG, count);
    return true;
}

}  // namespace

void dup_regs_for_retiming::run() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, DUP_REG_TEXT::BIN, BIN_LEVEL);
    const DUP_DRIVER_OPTIONS& options = dup_driver_options();
    CDB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    const std::unique_ptr<AMM_ATOM_MOD_UTILITY> amu(m_env->create_atom_mod_utility_for_algorithm(DUP_AMM_ALGORITHM, nullptr));
    if (!amu) DUP_REG_INTERNAL_ERROR("amu");
    FITCC_ATOM_MOD_DRC* checker = m_env->get_atom_mod_drc();
    if (!checker) DUP_REG_INTERNAL_ERROR("amm");
    TAVRO_DUP_REG_FANOUT_CACHE cache = sized_fanout_cache(netlist->size(CDB_TRAVERSE_HIERARCHY));

    if (options.dump_netlist) dump_dup_reg_netlist(m_env, DUP_REG_TEXT::PRE_NETLIST);
    const std::vector<DUP_CANDIDATE> candidates = collect_dup_candidates(netlist, a2c, checker, options.verbose);
    if (!candidates.empty()) tavro_dup_reg_debug(options.verbose, DUP_REG_TEXT::FOUND, candidates.size());

    DUP_TOTALS totals;
    const uint32_t limit = options.max_per_reg;
    TAVRO_DUP_REG_PREFETCH prefetch(netlist);
    for (const auto& [reg, place] : candidates) {
        prefetch.reach(place);
        tavro_dup_reg_prefetch_fanout(reg->get_output_term_by_type(DB_OPORT_REGOUT, 0));
        tavro_dup_reg_debug(options.extra_verbose, DUP_REG_TEXT::CONSIDERING, reg);
        uint32_t count = 0;
        CDB_ATOM_NODE* next = reg;
        dup_regs_for_partitions(m_env, reg, next, count, limit, totals.partitions, options.max_total_for_partitions, cache,
                                amu.get(), options.verbose, options.extra_verbose);
        if (dup_per_reg_limit_hit(count, limit)) continue;
        if (!next) {
            tavro_dup_reg_debug(options.extra_verbose, DUP_REG_TEXT::NO_LOCAL_TRANSFER_ATOMS, reg);
            continue;
        }
        dup_regs_for_aclears(m_env, next, next, count, limit, totals.aclears, options.max_total_for_aclears, cache,
                             amu.get(), options.verbose, options.extra_verbose);
        if (dup_per_reg_limit_hit(count, limit)) continue;
        if (!next) {
            tavro_dup_reg_debug(options.extra_verbose, DUP_REG_TEXT::NO_NON_ACLEAR_REGISTERS, reg);
            continue;
        }
        dup_regs_for_diff_clocks(m_env, next, next, count, limit, totals.diff_clocks, options.max_total_for_diff_clocks,
                                 cache, amu.get(), options.verbose, options.extra_verbose);
        totals.max_per_reg = std::max(totals.max_per_reg, count);
        dup_per_reg_limit_hit(count, limit);
    }

    if (options.dump_netlist) dump_dup_reg_netlist(m_env, DUP_REG_TEXT::POST_NETLIST);
    tavro_dup_reg_level2(DUP_REG_TEXT::NUM_FOR_PARTITIONS, totals.partitions);
    tavro_dup_reg_level2(DUP_REG_TEXT::NUM_FOR_ACLEARS, totals.aclears);
    tavro_dup_reg_level2(DUP_REG_TEXT::NUM_FOR_DIFF_CLOCKS, totals.diff_clocks);
    tavro_dup_reg_level2(DUP_REG_TEXT::TOTAL, totals.partitions + totals.aclears + totals.diff_clocks, totals.max_per_reg);
}
