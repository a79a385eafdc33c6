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
#include <utility>
#include <vector>

namespace {

constexpr int PULSE_WIDTH_2 = 2;  // the widest level

// The local tables of one grouping.
struct PMUX_GROUPING {
    KTL_HASH_LITE<int32_t, int32_t> unmodifiable_pw;     // pmux -> level of its first unmodifiable register
    // The order counts: the first pmux becomes the key of the merged group.
    KTL_HASH_LITE<int, std::vector<int32_t>> block_pmuxes;       // block -> kind-0 pmuxes, first met first
    KTL_HASH_LITE<int32_t, std::vector<TBFF_REGISTER>> shared_registers;  // pmux -> modifiable registers
};

// What the register pass knows of one pmux, so that each register costs one array look-up: the
// walk's result, whether an unmodifiable register uses the pmux, and its entries of the group and
// level tables (entries of those tables never move while the pass runs).
struct PMUX_SLOT {
    int32_t re_id;
    int32_t kind;
    DEV_GID gid;
    // The marker has to be negative because 0 is a real level.
    int unmodifiable_level = -1;  // the pmux's level in unmodifiable_pw; -1 when absent
    // Becomes null again when the group is moved to shared_registers after an unmodifiable
    // register turns up.
    std::vector<TBFF_REGISTER>* group = nullptr;
    int32_t* level = nullptr;
};

// The pmuxes of one register pass, met first to last. A walk up a clock route depends only on
// the first node above the register that stands for a routing element (the nodes below it leave
// the walk's state as it starts), so the walk runs once per such node.
class PMUX_SLOTS {
public:
    explicit PMUX_SLOTS(size_t route_nodes) : m_slot_of_element(route_nodes, -1) {}

    // The slot of the pmux at or above the element node, walked (`walk` gives pmux, kind and gid)
    // the first time.
    template <class WALK>
    std::pair<PMUX_SLOT*, bool> of_element(int32_t element, WALK&& walk) {
        // The reference stays good across the walk, since this vector is sized once in the
        // constructor and does not grow.
        int32_t& index = m_slot_of_element[size_t(element)];
        if (index >= 0) return {&m_slots[size_t(index)], false};
        int32_t kind = 0;
        DEV_GID gid = DEV_ILLEGAL_GLOBAL_ID;
        const int32_t re_id = walk(kind, gid);
        // A failed walk is not recorded, so the next register below the same element walks again.
        if (re_id == CDB_RE_NONE) return {nullptr, false};
        // Two elements can lead to one pmux and must share its slot. If elements 40 and 57 both
        // end at pmux 12, element 40 creates slot 0 and returns true, while 57 finds slot 0 and
        // returns false. The flag therefore means first sight of the pmux, not of the element.
        const auto [entry, inserted] = m_slot_of_pmux.insert(re_id, int32_t(m_slots.size()));
        if (inserted) m_slots.push_back({re_id, kind, gid});
        index = entry->value;
        // The pointer goes into a growing vector, so use it only until the next call.
        return {&m_slots[size_t(index)], inserted};
    }

private:
    std::vector<int32_t> m_slot_of_element;  // by routing node id
    KTL_HASH_LITE<int32_t, int32_t> m_slot_of_pmux;
    std::vector<PMUX_SLOT> m_slots;
};

bool is_partial_recompile() {
    // Without a design or a top partition the compile counts as not partial.
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    const KHD_PARTITION* top = design ? design->get_top_partition() : nullptr;
    return top != nullptr && top->is_partial_recompile();
}

void append(std::vector<TBFF_REGISTER>& to, const std::vector<TBFF_REGISTER>& registers) {
    to.insert(to.end(), registers.begin(), registers.end());
}

// The value of the key's entry; null when the table has none.
template <class VALUE>
VALUE* find_value(KTL_HASH_LITE<int32_t, VALUE>& table, int32_t key) {
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->value;
}

}  // namespace

const CUT_DEV_DYGR_DBCM_UTIL& TBFF_OPTIMIZATION_HV::dbcm_util() {
    // Made on first use and then kept, so that runs which never ask for a block do not build it.
    if (!m_dbcm_util) {
        const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
        m_dbcm_util = cut_dev_obtain_dygr_dbcm_util(m_dygr_die_info, bundle ? bundle->get_device() : nullptr);
        TBFF_CHECK(m_dbcm_util, "instance_id != DBCM_TREE::INVALID");
    }
    return *m_dbcm_util;
}

int TBFF_OPTIMIZATION_HV::block_of_gid(DEV_GID gid) { return dbcm_util().get_top_level_dbcm_instance_id(gid); }

// The device census: every pmux gid of the device under its routing top-level block. The device
// does not change while the object lives, so the census is taken once.
const TBFF_BLOCK_GIDS& TBFF_OPTIMIZATION_HV::device_pmuxes_by_block() {
    if (m_device_pmuxes_by_block) return *m_device_pmuxes_by_block;
    TBFF_BLOCK_GIDS census;
    for (DEV_GID gid : DYGR_ROUTE_INFO::gids(m_route_info, DEV_ELEMENT_PMUX)) {
        const int instance = block_of_gid(gid);
        TBFF_CHECK(instance != DBCM_TREE::INVALID, "instance_id != DBCM_TREE::INVALID");
        // insert returns the existing list when the block is already known, so gids of one block
        // collect in a single vector.
        census.insert(instance, std::vector<DEV_GID>{}).first->value.push_back(gid);
    }
    m_device_pmuxes_by_block = std::make_unique<TBFF_BLOCK_GIDS>(std::move(census));
    return *m_device_pmuxes_by_block;
}

std::string TBFF_OPTIMIZATION_HV::block_name(int instance) {
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    const std::optional<DBCM_INSTANCE> block = bundle ? bundle->get_chip()->get_instance(instance) : std::nullopt;
    return block ? std::string(block->get_name().cname()) : std::string();
}

std::string TBFF_OPTIMIZATION_HV::get_block_name(int32_t re_id) {
    // The node's value is a device gid only when it passes the wire-element test; other nodes have
    // no block to name.
    const int32_t element = m_routing->nodes[size_t(re_id)].value;
    return cdb_re_is_wire_element(element) ? block_name(block_of_gid(DEV_GID(element))) : std::string();
}

// Climbs parent by parent, starting above `start`, which itself is not examined. A PMUX element
// ends the walk at once. A LAB_RE element ends it only if the element below has several fan-ins:
// with LAB_RE elements A, B and C going up, having 1, 3 and 2 fan-ins, A sees 0 and B sees 1, so
// both are passed, and C sees 3 and is returned as kind 1.
int32_t TBFF_OPTIMIZATION_HV::find_pulse_mux(int32_t start, int32_t& kind, DEV_GID& gid) const {
    gid = DEV_ILLEGAL_GLOBAL_ID;
    long fanins = 0;  // of the element just below on the route
    for (int32_t node = m_routing->parent_node(start); node != CDB_RE_NONE; node = m_routing->parent_node(node)) {
        const int32_t element = m_routing->nodes[size_t(node)].value;
        // Nodes that stand for no element are passed without touching the fan-in count, which
        // still belongs to the last real element below.
        if (!cdb_re_is_wire_element(element)) continue;
        const DEV_GID element_gid = DEV_GID(element);
        const DEV_ELEMENT_ENUM type = m_route_info->get_dev_element_from_gid(element_gid);
        if (type == DEV_ELEMENT_PMUX || (type == DEV_ELEMENT_LAB_RE && fanins > 1)) {
            kind = type == DEV_ELEMENT_PMUX ? 0 : 1;
            gid = element_gid;
            return node;
        }
        // Counts the fan-ins that the device offers, not those the route uses; the result is
        // tested at the next element up.
        fanins = 0;
        for (auto it = m_route_info->begin_fanin_gids(element_gid); it != m_route_info->end_fanin_gids(element_gid); ++it)
            ++fanins;
    }
    return CDB_RE_NONE;
}

// Works in two stages. The register pass sorts zipi registers by pmux and sets aside those that
// share a pmux with an unmodifiable register. The block pass then handles the kind-0 pmuxes of
// each routing block together: it collects fix-up registers, and either drops the block's groups
// or merges them under the first pmux. Later steps depend on each register's m_pmux_id having a
// level in m_pmux_to_pw.
void TBFF_OPTIMIZATION_HV::find_pmux_groups() {
    const TAVRO_TBFF_OPTIONS& options = tavro_tbff_options();
    PMUX_GROUPING g;
    PMUX_SLOTS slots(m_routing->nodes.size());

    // Registers, in node-id order.
    for (const TDB_NODE* node : tdb_live_range(m_netlist->m_nodes)) {
        if ((node->get_flags() & TDB_NODE_REGISTER) == 0) continue;
        CDB_ATOM_NODE* atom = const_cast<CDB_ATOM_NODE*>(tdb_get_atom_from_node(node));
        TBFF_CHECK(atom, "atom");
        if (!CUT_ATOM_UTIL::is_zipi_marked_reg(atom)) continue;
        const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(DB_PORT_CLK, 0);
        TBFF_CHECK(iterm, "iterm");
        // A clock that reaches the register through no routing, or through no pmux, has no pulse
        // to change: the register takes no part, as in the analysis-only mode.
        const int32_t re_id = m_routing->iterm_node(iterm);
        if (re_id == CDB_RE_NONE) {
            if (options.debug) tavro_debug(TBFF_TEXT::NO_CLOCK_ROUTING, int(atom->get_id()));
            continue;
        }
        // Finds the first node above the register that stands for an element. It is the key under
        // which the walk's result is shared, although the walk itself starts from the register's
        // own node.
        int32_t element = m_routing->parent_node(re_id);
        while (element != CDB_RE_NONE && !cdb_re_is_wire_element(m_routing->nodes[size_t(element)].value))
            element = m_routing->parent_node(element);
        const auto [slot, first_seen] = element == CDB_RE_NONE
            ? std::pair<PMUX_SLOT*, bool>{nullptr, false}
            : slots.of_element(element, [&](int32_t& kind, DEV_GID& gid) { return find_pulse_mux(re_id, kind, gid); });
        if (!slot) {
            if (options.debug) tavro_debug(TBFF_TEXT::NO_PULSE_MUX, int(atom->get_id()));
            continue;
        }
        const int32_t pmux_re_id = slot->re_id;
        // The member tables may already hold this pmux from an earlier grouping on the same
        // object, so the slot begins with what they contain.
        if (first_seen) {
            slot->group = find_value(m_pmux_groups, pmux_re_id);
            slot->level = find_value(m_pmux_to_pw, pmux_re_id);
        }

        int instance = DBCM_TREE::INVALID;
        // A kind-0 pmux enters its block's list once, at first sight. Kind-1 pmuxes get no block,
        // so the block loop below neither merges nor drops their groups.
        if (slot->kind == 0 && first_seen) {
            instance = block_of_gid(slot->gid);
            TBFF_CHECK(instance != DBCM_TREE::INVALID, "instance_id != DBCM_TREE::INVALID");
            g.block_pmuxes.insert(instance, std::vector<int32_t>{}).first->value.push_back(pmux_re_id);
        }

        // Starts at 0, so an atom for which the call stores nothing counts as level 0.
        int existing_pulse = 0;
        m_cga->get_enum_data(atom, TBFF_PULSE_WIDTH_PARAMETER, &existing_pulse);
        TBFF_CHECK(existing_pulse <= PULSE_WIDTH_2, "existing_pulse <= TDC_PULSE_WIDTH_ENUM::TDC_PULSE_WIDTH_2");
        if (instance == options.debug_top_level_instance_id)
            tavro_debug(TBFF_TEXT::DEBUG_INSTANCE, instance, block_name(instance).c_str(), int(atom->get_id()), slot->gid);

        // An unmodifiable register never joins a group; it only fixes the level that the others on
        // its pmux must follow.
        if (!atom->is_modifiable()) {
            const auto [entry, inserted] = g.unmodifiable_pw.insert(pmux_re_id, existing_pulse);
            // Where levels 0 and 1 differ, all unmodifiable registers of a pmux must have exactly
            // the same level.
            if (!inserted && m_has_pulse_width_0)
                TBFF_CHECK(entry->value == existing_pulse, "insert.first.value() == existing_pulse");
            // Without a distinct level 0, levels 0 and 1 count as equal: 0 beside 1 passes, 1
            // beside 2 is an error. The level met first is the one kept.
            if (!inserted && !m_has_pulse_width_0)
                TBFF_CHECK((entry->value < PULSE_WIDTH_2) == (existing_pulse < PULSE_WIDTH_2),
                           "insert.first.value() < TDC_PULSE_WIDTH_2 == existing_pulse < TDC_PULSE_WIDTH_2");
            slot->unmodifiable_level = entry->value;
            if (options.debug && tavro_debug_enabled(MSG_D_LEVEL_2)) {
                const auto block = instance == DBCM_TREE::INVALID ? g.block_pmuxes.end() : g.block_pmuxes.find(instance);
                const int mapped = block == g.block_pmuxes.end() ? -1 : block->value.front();
                tavro_debug(TBFF_TEXT::FOUND_UNMODIFIABLE, int(atom->get_id()), pmux_re_id, slot->gid,
                            get_block_name(pmux_re_id).c_str(), mapped, TBFF_PULSE_WIDTH_PARAMETER, existing_pulse);
            }
            // Modifiable registers were met before this one. They leave the group, so widening and
            // tightening do not touch them, and wait in shared_registers to follow the
            // unmodifiable level.
            if (slot->group) {
                append(g.shared_registers.insert(pmux_re_id, std::vector<TBFF_REGISTER>{}).first->value, *slot->group);
                m_pmux_groups.erase(pmux_re_id);
                slot->group = nullptr;
                if (!slot->level) slot->level = &m_pmux_to_pw.insert(pmux_re_id, existing_pulse).first->value;
                *slot->level = existing_pulse;
            } else if (!first_seen && inserted) {
                tbff_pmux_changed_to_unmodifiable(pmux_re_id);
            }
            continue;
        }

        int level = existing_pulse;
        std::vector<TBFF_REGISTER>* into = slot->group;
        if (slot->unmodifiable_level >= 0) {
            if (options.debug) tavro_debug(TBFF_TEXT::MODIFIABLE_IN_UNMODIFIABLE_GROUP, int(atom->get_id()), pmux_re_id);
            into = &g.shared_registers.insert(pmux_re_id, std::vector<TBFF_REGISTER>{}).first->value;
            // The register's own level is ignored here. It must take the unmodifiable one, so that
            // is also what the level table is checked against.
            level = slot->unmodifiable_level;
        } else if (!into) {
            into = slot->group = &m_pmux_groups.insert(pmux_re_id, std::vector<TBFF_REGISTER>{}).first->value;
        }
        into->emplace_back(atom, const_cast<TDB_NODE*>(node), slot->kind, pmux_re_id);
        // One pmux has one level: the first register records it and later ones must agree,
        // otherwise the run stops with an internal error.
        if (!slot->level) {
            slot->level = &m_pmux_to_pw.insert(pmux_re_id, level).first->value;
        } else {
            TBFF_CHECK(level == *slot->level, "existing_pulse == insert.first.value()");
        }
    }

    const bool partial_recompile = is_partial_recompile();
    if (partial_recompile) tavro_debug(TBFF_TEXT::PARTIAL_RECOMPILE);

    const TBFF_BLOCK_GIDS& block_device_pmuxes = device_pmuxes_by_block();

    for (const auto& [instance, pmuxes] : g.block_pmuxes) {
        const int32_t first = pmuxes.front();
        const bool debug_block = instance == options.debug_top_level_instance_id;
        const std::string name = options.debug ? block_name(instance) : std::string();  // debug texts only
        // Holds the one level that the block's unmodifiable registers impose. It stays empty when
        // there are none, and a 0 in it is still a found level.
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
                    // Must hold because a listed pmux has at least one register; with no
                    // unmodifiable one it has a modifiable one, which recorded a level.
                    TBFF_CHECK(pw != m_pmux_to_pw.end(), "pw_found != m_pmux_to_pw.end()");
                    if (pw->value == u) {
                        if (debug_block) tavro_debug(TBFF_TEXT::PMUX_ALREADY_SET, p, instance, u);
                    } else {
                        if (debug_block) tavro_debug(TBFF_TEXT::PMUX_SET, p, instance, u);
                        // The table has to change along with the list, as apply_pulse_widths takes
                        // the level from it. In a block with an unmodifiable pmux at 2 and two
                        // others at 0 and 2, the one at 0 is set to 2 and its registers are added
                        // to the fix-up list; the one already at 2 needs nothing.
                        pw->value = u;
                        if (auto group = m_pmux_groups.find(p); group != m_pmux_groups.end())
                            append(m_fix_up_registers, group->value);
                        ++count;
                    }
                }
                // These registers sit on the unmodifiable pmux itself. Their own atoms may hold
                // another level, as it was not compared, so they are listed without a test.
                if (auto shared = g.shared_registers.find(p); shared != g.shared_registers.end()) {
                    if (debug_block) tavro_debug(TBFF_TEXT::SETTING_GROUP_PULSE_WIDTH, shared->value.size(), p, u);
                    append(m_fix_up_registers, shared->value);
                    // Counts pmuxes and not registers, and serves only the debug text.
                    ++count;
                }
            }
        }

        const std::vector<DEV_GID>* device_pmuxes = nullptr;
        if (auto found = block_device_pmuxes.find(instance); found != block_device_pmuxes.end())
            device_pmuxes = &found->value;
        const size_t device_count = device_pmuxes ? device_pmuxes->size() : 0;
        // A block with a fixed level cannot be widened as one group. Its fix-up registers were
        // copied above, so dropping the groups below does not lose them.
        bool skip = unmodifiable_found.has_value() || partial_recompile;
        // Some device pmuxes of the block were reached by no register of this pass, for example 3
        // met out of 4. The option decides whether such a block is left out.
        if (!skip && pmuxes.size() != device_count) {
            if (options.debug) tavro_debug(TBFF_TEXT::TLB_PMUX_COUNT, name.c_str(), instance, device_count, pmuxes.size());
            skip = options.skip_routing_top_level_block;
        }

        // The entry may be created here even for a skipped block; the loop below removes it again,
        // because the first pmux is in the list too.
        std::vector<TBFF_REGISTER>& into = m_pmux_groups.insert(first, std::vector<TBFF_REGISTER>{}).first->value;
        if (!skip) {
            size_t registers = 0;
            // Adds up the registers of all the block's groups, the first included, so the merge
            // below needs no reallocation.
            for (int32_t p : pmuxes)
                if (const auto* group = find_value(m_pmux_groups, p)) registers += group->size();
            into.reserve(registers);
        }
        for (int32_t p : pmuxes) {
            if (skip) {
                m_pmux_groups.erase(p);
                continue;
            }
            // The first pmux's group is the target, so merging it into itself and erasing it would
            // lose the block.
            if (p == first) continue;
            std::vector<TBFF_REGISTER>* group = find_value(m_pmux_groups, p);
            if (!group) continue;
            // Group levels are looked up by m_pmux_id, so merged registers must carry the
            // surviving key; their old key no longer has a group.
            for (TBFF_REGISTER& reg : *group) reg.m_pmux_id = first;
            // Moving avoids copying both slack tables of each register. The emptied source group
            // is erased right after.
            into.insert(into.end(), std::make_move_iterator(group->begin()), std::make_move_iterator(group->end()));
            m_pmux_groups.erase(p);
        }
        if (!options.debug) continue;
        if (skip)
            tavro_debug(TBFF_TEXT::TLB_SKIPPED, name.c_str(), instance, pmuxes.size(), device_count, count);
        else
            tavro_debug(TBFF_TEXT::TLB_PROCESSED, name.c_str(), instance, pmuxes.size(), device_count, first);
    }
    if (options.debug) tavro_debug(TBFF_TEXT::FOUND_GROUPS, int(m_pmux_groups.size()));
}

