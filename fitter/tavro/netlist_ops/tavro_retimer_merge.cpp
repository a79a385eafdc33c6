// The merge of equivalent unplaced zipi registers after retiming: the zipi register trees are
// walked from their drivers and registers behind one output are merged pairwise, so that
// repopulation has fewer registers to place.
#include "netlist_ops/tavro_retimer.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "ccl/ccl_gen.h"
#include "db/db_a2c.h"
#include "db/db_amm.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_cut_atom_dumper.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "netlist_ops/tavro_retimer_support.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "rapid_recompile.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace {

constexpr int MERGE_ALGORITHM = 9;

using VISITED = std::unordered_set<const CDB_ATOM_NODE*>;

// The zipi registers that the output drives, in fanout order.
std::vector<CDB_ATOM_NODE*> zipi_fanouts(CDB_ATOM_OTERM* out) {
    std::vector<CDB_ATOM_NODE*> registers;
    for (CDB_ATOM_ITERM* sink : out->fanout(CDB_TRAVERSE_HIERARCHY))
        if (CUT_ATOM_UTIL::is_zipi_marked_reg(sink->get_my_node())) registers.push_back(sink->get_my_node());
    return registers;
}

// Unplaced as the collection and merge steps read it: -1 or on routing (any negative index).
bool unplaced_or_on_routing(const CDB_ATOM_NODE* atom) { return atom->get_location_index() < 0; }

bool chain_needs_merge(CDB_ATOM_OTERM* out, VISITED& visited) {
    for (CDB_ATOM_NODE* reg : zipi_fanouts(out)) {
        const int location = reg->get_location_index();
        if (location == -1 || !RAPID_RECOMPILE_OP::is_routing_resource_containing_zipis(location)) return true;
        if (!visited.insert(reg).second) continue;
        if (CDB_ATOM_OTERM* next = reg->get_single_oterm(); next && chain_needs_merge(next, visited)) return true;
    }
    return false;
}

struct MERGE_WALK {
    const A2C_INTERFACE& a2c;
    AMM_ATOM_MOD_UTILITY* amu;
    bool merge_locked_p2c;
    int& checks;
    int& merges;
    VISITED visited;

    bool is_candidate(const CDB_ATOM_NODE* reg) const {
        return !tavro_atom_metadata_is(a2c, reg, RETIMER_TEXT::META_RETIMER_NO_TOUCH, RETIMER_TEXT::META_LOCKED) ||
               (merge_locked_p2c && tavro_atom_metadata_is(a2c, reg, RETIMER_TEXT::META_P2C_ZIPI, RETIMER_TEXT::META_P2C));
    }

    // The candidate merges into the first kept register that accepts it and takes its place.
    void merge_or_keep(CDB_ATOM_NODE* reg, std::vector<CDB_ATOM_NODE*>& kept) {
        for (CDB_ATOM_NODE*& target : kept) {
            ++checks;
            if (amu->merge_registers(reg, target)) {
                target = reg;
                ++merges;
                return;
            }
        }
        kept.push_back(reg);
    }

    void walk(CDB_ATOM_OTERM* out) {
        std::vector<CDB_ATOM_NODE*> kept, locked;
        for (CDB_ATOM_NODE* reg : zipi_fanouts(out)) {
            if (!reg->is_modifiable() || !unplaced_or_on_routing(reg)) continue;
            if (is_candidate(reg))
                merge_or_keep(reg, kept);
            else
                locked.push_back(reg);
        }
        for (const std::vector<CDB_ATOM_NODE*>* level : {&kept, &locked})
            for (CDB_ATOM_NODE* reg : *level)
                if (visited.insert(reg).second)
                    if (CDB_ATOM_OTERM* next = reg->get_single_oterm()) walk(next);
    }
};

bool merge_locked_p2c() {
    static const bool on = cfg_is_on(RETIMER_TEXT::MANAGE_P2C_ZIPI, true);
    return on;
}

// The distinct outputs that drive zipi registers, except unplaced zipi registers (their trees are
// reached from their own drivers), by atom id and then output.
std::vector<CDB_ATOM_OTERM*> zipi_tree_roots(CDB_ATOM_NETLIST* netlist) {
    std::vector<CDB_ATOM_OTERM*> roots;
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!CUT_ATOM_UTIL::is_zipi_marked_reg(atom)) continue;
        const CDB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_PORT_D);
        CDB_ATOM_OTERM* driver_oterm = data ? data->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
        const CDB_ATOM_NODE* driver_atom = driver_oterm ? driver_oterm->get_my_node() : nullptr;
        if (!(driver_oterm && driver_atom)) TAVRO_INTERNAL_ERROR("driver_oterm && driver_atom");
        if (CUT_ATOM_UTIL::is_zipi_marked_reg(driver_atom) && unplaced_or_on_routing(driver_atom)) continue;
        roots.push_back(driver_oterm);
    }
    // Two outputs of one atom are told apart by their port, so that repeats end up next to each other.
    auto key = [](const CDB_ATOM_OTERM* out) {
        return std::make_tuple(out->get_my_node()->get_id(), int(out->get_port_type()), out->get_index());
    };
    std::sort(roots.begin(), roots.end(), [&](const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b) { return key(a) < key(b); });
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return roots;
}

void dump_if_verbose(bool verbose, const char* file_name, CDB_ATOM_NETLIST* netlist) {
    if (verbose) cut_dump_atom_netlist(FIO_PATH(file_name), netlist, true, true);
}

}  // namespace

bool TAVRO_RETIMER::zipi_chain_needs_merge(CDB_ATOM_OTERM* out) {
    VISITED visited;
    return chain_needs_merge(out, visited);
}

void TAVRO_RETIMER::merge_unplaced_zipi_fanouts(CDB_ATOM_OTERM* out, AMM_ATOM_MOD_UTILITY* amu, int& checks, int& merges) {
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    if (!a2c) TAVRO_INTERNAL_ERROR("a2c");
    MERGE_WALK{*a2c, amu, merge_locked_p2c(), checks, merges, {}}.walk(out);
}

void TAVRO_RETIMER::retimer_merge_zipis(FITCC_ENV* env) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RETIMER_TEXT::BIN_MERGE, BIN_LEVEL);
    if (!env->get_rtm_env()) return;
    CDB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    const bool verbose = cfg_is_on(RETIMER_TEXT::ROUTE_FIXUP_VERBOSE, false);
    dump_if_verbose(verbose, RETIMER_TEXT::MERGE_DUMP_BEFORE, netlist);
    const std::vector<CDB_ATOM_OTERM*> roots = zipi_tree_roots(netlist);
    const std::unique_ptr<AMM_ATOM_MOD_UTILITY> amu(env->create_atom_mod_utility_for_algorithm(MERGE_ALGORITHM, nullptr));
    if (!amu) TAVRO_INTERNAL_ERROR("atom_mod_util");
    int checks = 0, merges = 0;
    for (CDB_ATOM_OTERM* root : roots)
        if (zipi_chain_needs_merge(root)) merge_unplaced_zipi_fanouts(root, amu.get(), checks, merges);
    tavro_debug(RETIMER_TEXT::MERGE_SUMMARY, checks, merges);
    dump_if_verbose(verbose, RETIMER_TEXT::MERGE_DUMP_AFTER, netlist);
}
