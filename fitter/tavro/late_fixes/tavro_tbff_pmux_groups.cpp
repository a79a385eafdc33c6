// Pulse-mux groups: the zipi registers sorted by the pulse multiplexer on their clock route, the
// groups of one routing top-level block merged, and the modifiable registers that must follow an
// unmodifiable group.
#include "atm/atm_cga.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_re.h"
#include "db/db_cut.h"
#include "db/db_cut_dev_dygr_dbcm.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "late_fixes/tavro_tbff_check.h"
#include "late_fixes/tavro_tbff_texts.h"
#include "tsm/tsm_tdb.h"

#include <iterator>
#include <optional>
#include <set>

namespace {

constexpr int PULSE_WIDTH_2 = 2;  // the widest level

// The local tables of one grouping.
struct PMUX_GROUPING {
    KTL_HASH_LITE<int32_t, int32_t> unmodifiable_pw;     // pmux -> level of its first unmodifiable register
    std::set<int32_t> seen_pmuxes;
    KTL_HASH_LITE<int, std::vector<int32_t>> block_pmuxes;       // block -> kind-0 pmuxes, first met first
    KTL_HASH_LITE<int, std::vector<DEV_GID>> block_device_pmuxes; // block -> its pmux gids on the device
    KTL_HASH_LITE<int32_t, std::vector<TBFF_REGISTER>> shared_registers;  // pmux -> modifiable registers
};

bool is_partial_recompile() {
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    const KHD_PARTITION* top = design ? design->get_top_partition() : nullptr;
    return top != nullptr && top->is_partial_recompile();
}

void append(std::vector<TBFF_REGISTER>& to, const std::vector<TBFF_REGISTER>& registers) {
    to.insert(to.end(), registers.begin(), registers.end());
}

}  // namespace

const CUT_DEV_DYGR_DBCM_UTIL& TBFF_OPTIMIZATION_HV::dbcm_util() {
    if (!m_dbcm_util) {
        const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
        m_dbcm_util = cut_dev_obtain_dygr_dbcm_util(m_dygr_die_info, bundle ? bundle->get_device() : nullptr);
        TBFF_CHECK(m_dbcm_util, "instance_id != DBCM_TREE::INVALID");
    }
    return *m_dbcm_util;
}

int TBFF_OPTIMIZATION_HV::block_of_gid(DEV_GID gid) { return dbcm_util().get_top_level_dbcm_instance_id(gid); }

std::string TBFF_OPTIMIZATION_HV::block_name(int instance) {
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    const DBCM_INSTANCE* block = bundle ? bundle->get_chip()->get_instance(instance) : nullptr;
    return block ? std::string(block->get_name().cname()) : std::string();
}

std::string TBFF_OPTIMIZATION_HV::get_block_name(int32_t re_id) {
    const int32_t element = m_routing->nodes[size_t(re_id)].value;
    return cdb_re_is_wire_element(element) ? block_name(block_of_gid(DEV_GID(element))) : std::string();
}

int32_t TBFF_OPTIMIZATION_HV::find_pulse_mux(int32_t start, int32_t& kind, DEV_GID& gid) const {
    gid = DEV_ILLEGAL_GLOBAL_ID;
    long fanins = 0;  // of the element just below on the route
    for (int32_t node = m_routing->parent_node(start); node != CDB_RE_NONE; node = m_routing->parent_node(node)) {
        const int32_t element = m_routing->nodes[size_t(node)].value;
        if (!cdb_re_is_wire_element(element)) continue;
        const DEV_GID element_gid = DEV_GID(element);
        const DEV_ELEMENT_ENUM type = m_route_info->get_dev_element_from_gid(element_gid);
        if (type == DEV_ELEMENT_PMUX || (type == DEV_ELEMENT_LAB_RE && fanins > 1)) {
            kind = type == DEV_ELEMENT_PMUX ? 0 : 1;
            gid = element_gid;
            return node;
        }
        fanins = 0;
        for (auto it = m_route_info->begin_fanin_gids(element_gid); it != m_route_info->end_fanin_gids(element_gid); ++it)
            ++fanins;
    }
    return CDB_RE_NONE;
}

void TBFF_OPTIMIZATION_HV::find_pmux_groups() {
    const TAVRO_TBFF_OPTIONS& options = tavro_tbff_options();
    PMUX_GROUPING g;

    // Registers, in node-id order.
    for (const TDB_NODE* node : tdb_live_range(m_netlist->m_nodes)) {
        if ((node->get_flags() & TDB_NODE_REGISTER) == 0) continue;
        CDB_ATOM_NODE* atom = const_cast<CDB_ATOM_NODE*>(tdb_get_atom_from_node(node));
        TBFF_CHECK(atom, "atom");
        if (!CUT_ATOM_UTIL::is_zipi_marked_reg(atom)) continue;
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(DB_PORT_CLK, 0);
        TBFF_CHECK(iterm, "iterm");
        const int32_t re_id = m_routing->iterm_node(iterm);
        TBFF_CHECK(re_id != CDB_RE_NONE, "re_id != KGL::INVALID_ID");
        int32_t kind = 0;
        DEV_GID gid = DEV_ILLEGAL_GLOBAL_ID;
        const int32_t pmux_re_id = find_pulse_mux(re_id, kind, gid);
        TBFF_CHECK(pmux_re_id != CDB_RE_NONE, "pmux_re_id != KGL::INVALID_ID");

        int instance = DBCM_TREE::INVALID;
        if (kind == 0 && !g.seen_pmuxes.count(pmux_re_id)) {
            instance = block_of_gid(gid);
            TBFF_CHECK(instance != DBCM_TREE::INVALID, "instance_id != DBCM_TREE::INVALID");
            g.block_pmuxes.insert(instance, std::vector<int32_t>{}).first->value.push_back(pmux_re_id);
        }
        const bool first_seen = g.seen_pmuxes.insert(pmux_re_id).second;

        int existing_pulse = 0;
        m_cga->get_enum_data(atom, TBFF_PULSE_WIDTH_PARAMETER, &existing_pulse);
        TBFF_CHECK(existing_pulse <= PULSE_WIDTH_2, "existing_pulse <= TDC_PULSE_WIDTH_ENUM::TDC_PULSE_WIDTH_2");
        if (instance == options.debug_top_level_instance_id)
            tavro_debug(TBFF_TEXT::DEBUG_INSTANCE, instance, block_name(instance).c_str(), int(atom->get_id()), gid);

        if (!atom->is_modifiable()) {
            const auto [entry, inserted] = g.unmodifiable_pw.insert(pmux_re_id, existing_pulse);
            if (!inserted && m_has_pulse_width_0)
                TBFF_CHECK(entry->value == existing_pulse, "insert.first.value() == existing_pulse");
            if (!inserted && !m_has_pulse_width_0)
                TBFF_CHECK((entry->value < PULSE_WIDTH_2) == (existing_pulse < PULSE_WIDTH_2),
                           "insert.first.value() < TDC_PULSE_WIDTH_2 == existing_pulse < TDC_PULSE_WIDTH_2");
            if (options.debug && tavro_debug_enabled(MSG_D_LEVEL_2)) {
                const auto block = instance == DBCM_TREE::INVALID ? g.block_pmuxes.end() : g.block_pmuxes.find(instance);
                const int mapped = block == g.block_pmuxes.end() ? -1 : block->value.front();
                tavro_debug(TBFF_TEXT::FOUND_UNMODIFIABLE, int(atom->get_id()), pmux_re_id, gid,
                            get_block_name(pmux_re_id).c_str(), mapped, TBFF_PULSE_WIDTH_PARAMETER, existing_pulse);
            }
            if (auto group = m_pmux_groups.find(pmux_re_id); group != m_pmux_groups.end()) {
                append(g.shared_registers.insert(pmux_re_id, std::vector<TBFF_REGISTER>{}).first->value, group->value);
                m_pmux_groups.erase(pmux_re_id);
                m_pmux_to_pw.insert(pmux_re_id, existing_pulse).first->value = existing_pulse;
            } else if (!first_seen && inserted) {
                tbff_pmux_changed_to_unmodifiable(pmux_re_id);
            }
            continue;
        }

        TBFF_REGISTER reg(atom, const_cast<TDB_NODE*>(node), kind, pmux_re_id);
        int level = existing_pulse;
        if (auto unmodifiable = g.unmodifiable_pw.find(pmux_re_id); unmodifiable != g.unmodifiable_pw.end()) {
            if (options.debug) tavro_debug(TBFF_TEXT::MODIFIABLE_IN_UNMODIFIABLE_GROUP, int(atom->get_id()), pmux_re_id);
            g.shared_registers.insert(pmux_re_id, std::vector<TBFF_REGISTER>{}).first->value.push_back(std::move(reg));
            level = unmodifiable->value;
        } else {
            m_pmux_groups.insert(pmux_re_id, std::vector<TBFF_REGISTER>{}).first->value.push_back(std::move(reg));
        }
        const auto [entry, inserted] = m_pmux_to_pw.insert(pmux_re_id, level);
        if (!inserted) TBFF_CHECK(level == entry->value, "existing_pulse == insert.first.value()");
    }

    const bool partial_recompile = is_partial_recompile();
    if (partial_recompile) tavro_debug(TBFF_TEXT::PARTIAL_RECOMPILE);

    for (DEV_GID gid : DYGR_ROUTE_INFO::gids(m_route_info, DEV_ELEMENT_PMUX)) {
        const int instance = block_of_gid(gid);
        TBFF_CHECK(instance != DBCM_TREE::INVALID, "instance_id != DBCM_TREE::INVALID");
        g.block_device_pmuxes.insert(instance, std::vector<DEV_GID>{}).first->value.push_back(gid);
    }

    for (const auto& [instance, pmuxes] : g.block_pmuxes) {
        const int32_t first = pmuxes.front();
        const bool debug_block = instance == options.debug_top_level_instance_id;
        const std::string name = block_name(instance);
        std::optional<int32_t> unmodifiable_found;
        for (int32_t p : pmuxes) {
            if (debug_block && cdb_re_is_wire_element(m_routing->nodes[size_t(p)].value))
                tavro_debug(TBFF_TEXT::PMUX_CHECKING, p, DEV_GID(m_routing->nodes[size_t(p)].value), instance, first);
            const auto unmodifiable = g.unmodifiable_pw.find(p);
            if (unmodifiable == g.unmodifiable_pw.end()) continue;
            if (!unmodifiable_found) {
                unmodifiable_found = unmodifiable->value;
                if (options.debug) tavro_debug(TBFF_TEXT::TLB_UNMODIFIABLE_GROUP, name.c_str(), instance, *unmodifiable_found);
            }
            TBFF_CHECK(unmodifiable->value == *unmodifiable_found, "unmodifiable_pw == unmodifiable_found.value()");
        }

        int count = 0;
        if (unmodifiable_found) {
            const int32_t u = *unmodifiable_found;
            for (int32_t p : pmuxes) {
                if (!g.unmodifiable_pw.contains(p)) {
                    const auto pw = m_pmux_to_pw.find(p);
                    TBFF_CHECK(pw != m_pmux_to_pw.end(), "pw_found != m_pmux_to_pw.end()");
                    if (pw->value == u) {
                        if (debug_block) tavro_debug(TBFF_TEXT::PMUX_ALREADY_SET, p, instance, u);
                    } else {
                        if (debug_block) tavro_debug(TBFF_TEXT::PMUX_SET, p, instance, u);
                        pw->value = u;
                        if (auto group = m_pmux_groups.find(p); group != m_pmux_groups.end())
                            append(m_fix_up_registers, group->value);
                        ++count;
                    }
                }
                if (auto shared = g.shared_registers.find(p); shared != g.shared_registers.end()) {
                    if (debug_block) tavro_debug(TBFF_TEXT::SETTING_GROUP_PULSE_WIDTH, shared->value.size(), p, u);
                    append(m_fix_up_registers, shared->value);
                    ++count;
                }
            }
        }

        const std::vector<DEV_GID>* device_pmuxes = nullptr;
        if (auto found = g.block_device_pmuxes.find(instance); found != g.block_device_pmuxes.end())
            device_pmuxes = &found->value;
        const size_t device_count = device_pmuxes ? device_pmuxes->size() : 0;
        bool skip = unmodifiable_found.has_value() || partial_recompile;
        if (!skip && pmuxes.size() != device_count) {
            if (options.debug) tavro_debug(TBFF_TEXT::TLB_PMUX_COUNT, name.c_str(), instance, device_count, pmuxes.size());
            skip = options.skip_routing_top_level_block;
        }

        m_pmux_groups.insert(first, std::vector<TBFF_REGISTER>{});
        for (int32_t p : pmuxes) {
            if (skip) {
                m_pmux_groups.erase(p);
                continue;
            }
            if (p == first) continue;
            auto group = m_pmux_groups.find(p);
            if (group == m_pmux_groups.end()) continue;
            for (TBFF_REGISTER& reg : group->value) reg.m_pmux_id = first;
            std::vector<TBFF_REGISTER> moved = std::move(group->value);
            m_pmux_groups.erase(p);
            std::vector<TBFF_REGISTER>& into = m_pmux_groups.at(first);
            std::move(moved.begin(), moved.end(), std::back_inserter(into));
        }
        if (!options.debug) continue;
        if (skip)
            tavro_debug(TBFF_TEXT::TLB_SKIPPED, name.c_str(), instance, pmuxes.size(), device_count, count);
        else
            tavro_debug(TBFF_TEXT::TLB_PROCESSED, name.c_str(), instance, pmuxes.size(), device_count, first);
    }
    if (options.debug) tavro_debug(TBFF_TEXT::FOUND_GROUPS, int(m_pmux_groups.size()));
}

