// The optimiser's edge records and optimisation elements: one record per I/O (or PLL) timing edge
// with slack, one element per chain of an atom, the chains left alone (clock-fed pad-to-core
// chains, user-assigned or reuse-protected chains), the fine chains, the output-enable cases and
// the edges each element shifts one way or the other.
#include "ccl/ccl_gen.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "delay_chains/tavro_delay_chain_pins.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <map>

namespace {

// The D1, D5 and D6 codes decide which fine chains are appended; D5, D6 and their OE counterparts
// decide whether an element is attached to an output-enable edge.
constexpr CGA_UINT_DATA_ENUM D1_CHAIN = 144;
constexpr CGA_UINT_DATA_ENUM D5_CHAIN = 152;
constexpr CGA_UINT_DATA_ENUM D6_CHAIN = 153;
constexpr CGA_UINT_DATA_ENUM D5_OE_CHAIN = 298;
constexpr CGA_UINT_DATA_ENUM D6_OE_CHAIN = 299;
constexpr int VERDANEV_FAMILY = 63;
constexpr int LUMBRAVGZ_FAMILY = 9;
const char* const UNDERLINE = "______________________________________________________";

// Elements of these two groups take their atoms from the edge's PLL entry, whereas those of the
// pin groups find theirs through get_io_atom.
bool is_pll_group(TAVRO_OPT_ELEMENT_GROUP_TYPE group) {
    return group == TAVRO_OPT_ELEMENT_PLL_DELAY_CHAIN || group == TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT;
}

bool has_fine_chains(int family) { return family == 7 || family == 40 || family == 67; }

void require_core_to_pin(TAVRO_OPT_ELEMENT_GROUP_TYPE i_group_type) {
    TAVRO_ASSERT((TAVRO_OPT_ELEMENT_GROUP_TYPE)i_group_type == TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN);
}

// The PLL map's entries in ascending edge id, so elements repeat run to run.
std::vector<const PLL_AFFECTED_TDB_EDGE*> by_edge_id(const std::unordered_map<int32_t, PLL_AFFECTED_TDB_EDGE>& map) {
    // The hash map has no defined iteration order, so the entries are sorted through this map
    // first. The returned pointers lead into the caller's map, which must stay alive and keep its
    // entries while they are used.
    std::map<int32_t, const PLL_AFFECTED_TDB_EDGE*> sorted;
    for (const auto& [id, entry] : map) sorted.emplace(id, &entry);
    std::vector<const PLL_AFFECTED_TDB_EDGE*> entries;
    for (const auto& [id, entry] : sorted) entries.push_back(entry);
    return entries;
}

void add_once(std::vector<TDB_EDGE_SLACK_INFO*>& list, std::unordered_set<const TDB_EDGE_SLACK_INFO*>& members,
              TDB_EDGE_SLACK_INFO* record) {
    // The vector keeps the order in which records arrive and the set answers quickly whether one
    // is already there. The two must be changed together, or a record could be listed twice or be
    // left out.
    if (members.insert(record).second) list.push_back(record);
}

}  // namespace

// Adds the fine chain that goes with each coarse chain found, behind the existing entries: 144
// brings 300, 152 brings 305 and 153 brings 301. For family 7 the list {144, 153} becomes {144,
// 153, 300, 301}; a family without fine chains keeps its list unchanged.
void tavro_append_fine_delay_chains(int family, std::vector<CGA_UINT_DATA_ENUM>& types) {
    if (types.empty() || !has_fine_chains(family)) return;
    const auto has = [&types](CGA_UINT_DATA_ENUM type) { return std::find(types.begin(), types.end(), type) != types.end(); };
    const bool d1 = has(D1_CHAIN);
    const bool d5 = has(D5_CHAIN);
    const bool d6 = has(D6_CHAIN);
    if (d1) types.push_back(300);
    if (d5) types.push_back(305);
    if (d6) types.push_back(301);
}

// Tells whether an element joins the record of an edge that needs the output-enable offset. In
// family 63, type 153 on an output-enable edge gives false and type 152 gives true. The caller
// builds the element before asking, so false only keeps this edge out of the element's edge lists.
bool tavro_oe_offset_element_attached(int family, TAVRO_OPT_ELEMENT_GROUP_TYPE group, bool is_oe_edge, CGA_UINT_DATA_ENUM type) {
    const bool oe_families = family == VERDANEV_FAMILY || family == LUMBRAVGZ_FAMILY;
    if (is_oe_edge && type == D6_CHAIN) {
        require_core_to_pin(group);
        if (!oe_families) TAVRO_INTERNAL_ERROR("m_family_enum == DEV_FAMILY_VERDANEV || m_family_enum == DEV_FAMILY_LUMBRAVGZ");
        return false;
    }
    // Two cases stay unattached: the D5 chain on an output-enable edge outside the two families,
    // and an OE chain, in any family, on an edge that is not an output-enable edge.
    if ((is_oe_edge && type == D5_CHAIN && !oe_families) || (!is_oe_edge && (type == D5_OE_CHAIN || type == D6_OE_CHAIN))) {
        require_core_to_pin(group);
        return false;
    }
    return true;
}

// The order of the passes fixes the order of m_optimization_elements, which the groups and dumps
// then follow. The pin passes hand over no PLL entry, while the PLL passes must, because the atoms
// and relationships are read from it.
void TAVRO_AUTO_DELAY_CHAIN_OP::build_optimization_elements() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "build_optimization_elements", BIN_LEVEL);
    for (TDB_EDGE* edge : *m_delay_chain_op->get_pin_to_core_edges())
        build_optimization_elements_for_edge(TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, edge, nullptr);
    for (TDB_EDGE* edge : *m_delay_chain_op->get_core_to_pin_edges())
        build_optimization_elements_for_edge(TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, edge, nullptr);
    if (m_set_pll_delay_chains)
        for (const PLL_AFFECTED_TDB_EDGE* entry : by_edge_id(*m_delay_chain_op->get_pll_edges()))
            build_optimization_elements_for_edge(TAVRO_OPT_ELEMENT_PLL_DELAY_CHAIN, entry->edge, entry);
    if (m_set_pll_phase_shift)
        for (const PLL_AFFECTED_TDB_EDGE* entry : by_edge_id(*m_delay_chain_op->get_pll_phase_edges()))
            build_optimization_elements_for_edge(TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT, entry->edge, entry);
    // This has to come last: it derives the elements' edge lists from the finished records, and a
    // record made afterwards would reach no element.
    update_optimization_elements_tdb_edge_lists();
}

void TAVRO_AUTO_DELAY_CHAIN_OP::build_optimization_elements_for_edge(TAVRO_OPT_ELEMENT_GROUP_TYPE group, TDB_EDGE* edge,
                                                                     const PLL_AFFECTED_TDB_EDGE* pll_edge) {
    // Edges without usable slack are dropped before anything is allocated. The source node is
    // tested here because skip_creating_optimization_element later passes it on to the clock test.
    if (!edge || !edge->get_src_node() || edge->get_slack() == TAVRO_NO_EDGE_SLACK) return;
    std::vector<CGA_UINT_DATA_ENUM> types;
    bool need_oe_offset = false;
    bool is_oe_edge = false;
    get_optimization_elements_for_given_edge(edge, types, group, &need_oe_offset, &is_oe_edge);
    TDB_EDGE_SLACK_INFO* tdb_edge_slack_info = nullptr;
    bool oe_atom_recorded = false;
    for (CGA_UINT_DATA_ENUM type : types) {
        if (skip_creating_optimization_element(edge, type)) continue;
        // The record is made only when the first chain survives the skip test, so an edge whose
        // chains are all skipped leaves none. Later chains of the edge share the same record.
        if (!tdb_edge_slack_info) {
            tdb_edge_slack_info = build_tdb_edge_slack_info_for_given_edge(edge, group);
            if (!tdb_edge_slack_info) {
                MSG_INTERNAL_ERROR::report("tdb_edge_slack_info != NULL", TAVRO_MODULE_TAG, TAVRO_SOURCE_FILE, __LINE__);
                return;
            }
        }
        // The atom is noted once per edge, and the set removes repeats between edges. Control then
        // goes on to the common element code below; only the PLL branch leaves the iteration
        // early.
        if (need_oe_offset && !oe_atom_recorded) {
            require_core_to_pin(group);
            m_oe_offset_atoms.insert(m_delay_chain_op->get_io_atom(edge, D5_CHAIN));
            oe_atom_recorded = true;
        } else if (is_pll_group(group)) {
            auto atom_iter = pll_edge->atoms.begin();
            auto rel_iter = pll_edge->relationships.begin();
            // Atoms and relationships are parallel lists, walked in step: atoms {A, B} with
            // relationships {0, 1} link A's element with 0 and B's with 1. The asserts after the
            // loop check that neither list was longer than the other.
            for (; atom_iter != pll_edge->atoms.end() && rel_iter != pll_edge->relationships.end(); ++atom_iter, ++rel_iter) {
                OPTIMIZATION_ELEMENT* element = is_there_existing_optimization_element(edge, type, *atom_iter);
                if (!element) element = build_optimization_element(edge, type, group, tdb_edge_slack_info->edge_type, *atom_iter);
                tdb_edge_slack_info->elements.emplace_back(element, *rel_iter);
            }
            TAVRO_ASSERT(atom_iter == pll_edge->atoms.end());
            TAVRO_ASSERT(rel_iter == pll_edge->relationships.end());
            // The code below passes a null atom, which resolve_element_atom treats as an internal
            // error for a PLL type, so PLL chains must not reach it.
            continue;
        }
        // With a null atom the lookup and the build both find the I/O atom from the edge and type,
        // so all edges that lead to the same atom share one element per chain type.
        OPTIMIZATION_ELEMENT* element = is_there_existing_optimization_element(edge, type, nullptr);
        if (!element) element = build_optimization_element(edge, type, group, tdb_edge_slack_info->edge_type, nullptr);
        const bool attached = !need_oe_offset || tavro_oe_offset_element_attached(m_family_enum, group, is_oe_edge, type);
        // The -1 stands for "no PLL relationship"; update_optimization_elements_tdb_edge_lists
        // does not read the value for the two pin groups.
        if (attached) tdb_edge_slack_info->elements.emplace_back(element, -1);
    }
}

void TAVRO_AUTO_DELAY_CHAIN_OP::get_optimization_elements_for_given_edge(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types,
                                                                         TAVRO_OPT_ELEMENT_GROUP_TYPE group,
                                                                         bool* need_oe_offset, bool* is_oe_edge) {
    m_delay_chain_op->get_delay_chain_type_vec_new(edge, types, group, need_oe_offset, is_oe_edge);
    // The fine chains can only be added after the call above has filled the list, since they
    // depend on the coarse chains found in it.
    tavro_append_fine_delay_chains(m_family_enum, types);
}

void TAVRO_AUTO_DELAY_CHAIN_OP::debug_skipped_chain(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom,
                                                    const char* reason, const char* last_line) const {
    if (!m_verbose) return;
    tavro_debug_text(UNDERLINE);
    tavro_debug("**** Edge:       %d ", edge->get_id());
    tavro_debug("**** Delay Type: %s ", TAVRO_DELAY_CHAIN_OP::get_delay_chain_type_name(type));
    // The reason is used as a format, so it must contain one %s for the pin name and no other
    // conversion; last_line is printed as plain text. A null atom gives an empty name.
    tavro_debug(reason, atom ? tavro_delay_chain_pin_name(atom).c_str() : "");
    tavro_debug_text(last_line);
    tavro_debug_text(UNDERLINE);
}

bool TAVRO_AUTO_DELAY_CHAIN_OP::skip_creating_optimization_element(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type) {
    CDB_ATOM_NODE* io_atom = m_delay_chain_op->get_io_atom(edge, type);
    // PLL types are let through before the null test because their atoms come from the PLL entry,
    // not from get_io_atom.
    if (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type)) return false;
    // No atom carries the chain on this edge (the legacy model's I/O atoms carry the single
    // chains only): there is no setting to optimise.
    if (io_atom == nullptr) return true;
    if (type == 12 || type == 13) {
        if (!is_edge_clock_source(edge->get_src_node())) return false;
        debug_skipped_chain(edge, type, io_atom, "**** pin:        %s  is used as a clk.",
                            "****             skipping the pad-to-core delay chain processing");
        return true;
    }
    // Without a reuse utility nothing is preserved.
    FITCC_INCREMENTAL_UTILITY* reuse = m_env->get_netlist_reuse_utility();
    const bool allowed = !reuse || reuse->allowed_to_optimize_delay_chain(io_atom);
    // Either reason alone is enough to leave the chain as it is: a refusal by the reuse utility or
    // a setting made by the user.
    if (allowed && !has_user_option(io_atom, type)) return false;
    debug_skipped_chain(edge, type, io_atom,
                        "**** pin:        %s  has a user assignment or was prevented from being optimized by AMM.",
                        "****             skipping the delay chain processing");
    return true;
}

// A PLL type and a null atom both count as having no user setting. The type is tested first so
// that a fake PLL code never reaches the lookup of real settings.
bool TAVRO_AUTO_DELAY_CHAIN_OP::has_user_option(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type) const {
    if (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type)) return false;
    return atom && m_delay_chain_util_body->has_user_uint_setting(atom, type);
}

bool TAVRO_AUTO_DELAY_CHAIN_OP::is_edge_clock_source(TDB_NODE* node) const { return m_delay_chain_op->is_clock_source(node); }

unsigned TAVRO_AUTO_DELAY_CHAIN_OP::get_delay_chain_setting(CDB_ATOM_NODE* atom, CGA_UINT_DATA_ENUM type) const {
    if (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type))
        return m_delay_chain_util_body->get_delay_chain_setting_for_time_data(
            atom, FSAC_DELAY_CHAIN_UTIL_BODY::convert_fake_uint_enum_to_time_enum(type));
    return m_delay_chain_util_body->get_delay_chain_unit_value_on_atom(atom, type);
}

// An atom given by the caller wins; otherwise the I/O atom of the edge is used, which may be null.
// Building and looking up both come through here, so they form the same key for the same chain.
CDB_ATOM_NODE* TAVRO_AUTO_DELAY_CHAIN_OP::resolve_element_atom(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type, CDB_ATOM_NODE* atom) {
    if (atom) return atom;
    if (FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(type)) TAVRO_INTERNAL_ERROR("We need an atom to define a PLL delay chain.");
    return m_delay_chain_op->get_io_atom(edge, type);
}

// The caller must first have found that no element exists for this atom and type. emplace does not
// replace an entry, so a second element would enter the vector but never be found through the map.
// The vector, the map, the records and the groups all hold this same raw pointer.
OPTIMIZATION_ELEMENT* TAVRO_AUTO_DELAY_CHAIN_OP::build_optimization_element(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type,
                                                                           TAVRO_OPT_ELEMENT_GROUP_TYPE group,
                                                                           TAVRO_TDB_EDGE_TYPE edge_type, CDB_ATOM_NODE* atom) {
    atom = resolve_element_atom(edge, type, atom);
    auto* element = new OPTIMIZATION_ELEMENT;
    element->type = type;
    element->edge_type = edge_type;
    element->group_type = group;
    element->atom = atom;
    // The search starts from the setting now on the atom, or from 0 if there is no atom.
    const int setting = atom ? int(get_delay_chain_setting(atom, type)) : 0;
    element->initial_setting = element->current_best_setting = element->tmp_setting = setting;
    element->min_setting = 0;
    // Both ends of the range are included when settings are tried, so a maximum of 7 means eight
    // settings, 0 to 7.
    element->max_setting = int(get_max_delay_chain_setting(type));
    m_optimization_elements.push_back(element);
    m_element_map.emplace(ELEMENT_KEY{atom, type}, element);
    if (m_verbose) {
        tavro_debug("Creating optimization element for edge:       %d", edge->get_id());
        tavro_debug("                            delay type: %s", TAVRO_DELAY_CHAIN_OP::get_delay_chain_type_name(type));
    }
    return element;
}

OPTIMIZATION_ELEMENT* TAVRO_AUTO_DELAY_CHAIN_OP::is_there_existing_optimization_element(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type,
                                                                                       CDB_ATOM_NODE* atom) {
    atom = resolve_element_atom(edge, type, atom);
    // The key is the pair of atom and type, so one atom has a separate element for each of its
    // chains. A null result tells the caller to build the element.
    const auto it = m_element_map.find(ELEMENT_KEY{atom, type});
    if (it == m_element_map.end()) return nullptr;
    if (m_verbose) tavro_debug("Found optimization element for edge %d in map", edge->get_id());
    return it->second;
}

TDB_EDGE_SLACK_INFO* TAVRO_AUTO_DELAY_CHAIN_OP::build_tdb_edge_slack_info_for_given_edge(TDB_EDGE* edge,
                                                                                          TAVRO_OPT_ELEMENT_GROUP_TYPE group) {
    // Only the id and the group are set here; the caller links the elements to the record as it
    // goes through the edge's chains.
    auto* record = new TDB_EDGE_SLACK_INFO;
    record->edge_id = edge->get_id();
    record->group_type = group;
    m_tdb_edge_slack_infos.push_back(record);
    return record;
}

// Turns each record's links into the edge lists of the elements. An edge is positive when more
// delay takes setup slack and gives hold slack, and negative when the effect is reversed; pin
// chains are always positive.
void TAVRO_AUTO_DELAY_CHAIN_OP::update_optimization_elements_tdb_edge_lists() {
    for (TDB_EDGE_SLACK_INFO* record : m_tdb_edge_slack_infos) {
        for (const auto& [element, relationship] : record->elements) {
            if (record->edge_type != TAVRO_TDB_EDGE_TYPE_DATA) TAVRO_INTERNAL_ERROR("Unsupported edge type.");
            bool positive = true;
            switch (element->group_type) {
                case TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN:
                case TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN: break;
                case TAVRO_OPT_ELEMENT_PLL_DELAY_CHAIN: {
                    const bool first_pair = element->type == 414 || element->type == 417;
                    if (!first_pair && element->type != 415 && element->type != 416)
                        TAVRO_INTERNAL_ERROR("Not a valid PLL delay chain type");
                    if (relationship != 0 && relationship != 1) TAVRO_INTERNAL_ERROR("Not a valid PLL edge relationship");
                    // Types 414 and 417 are positive with relationship 0 and negative with 1;
                    // types 415 and 416 are the other way round. So 414 with 1 is negative, and
                    // 415 with 1 is positive.
                    positive = (relationship == 0) == first_pair;
                    break;
                }
                case TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT:
                    if (relationship != 0 && relationship != 1) TAVRO_INTERNAL_ERROR("Not a valid PLL edge relationship");
                    positive = relationship == 0;
                    break;
            }
            // The repeat check works per list, so an element linked to one edge with both
            // relationships has it once in each list.
            if (positive) add_once(element->pos_edges, element->pos_edge_set, record);
            else add_once(element->neg_edges, element->neg_edge_set, record);
        }
    }
}

bool TAVRO_AUTO_DELAY_CHAIN_OP::is_edge_in_vec_list(const TDB_EDGE_SLACK_INFO* record,
                                                    const std::vector<TDB_EDGE_SLACK_INFO*>& list) {
    // Records are compared by address, so two records with the same edge id count as different.
    return std::find(list.begin(), list.end(), record) != list.end();
}
