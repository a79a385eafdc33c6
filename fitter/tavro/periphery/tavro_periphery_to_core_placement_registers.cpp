/*
 * Places the core register at one end of each routing chain and records the result on the atom.
 * place_chain_registers walks the roots, chain_register_site derives the register and its site
 * from the chain's LAB-side element, and place_register checks the location constraints before it
 * writes anything. Routed registers also get port mappings through write_bcm_mapping. Chains whose
 * register is refused are erased from the forest, and the status maps keep 1 for placed and 2 for
 * placed and routed. The register must already be in m_port_to_core_ff under its port, or the run
 * stops with an internal error.
 */
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dsym.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_pflow_env.h"
#include "frame/tavro_debug.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"

#include <cstdlib>
#include <span>

namespace {

// Width of the window of LAB register outputs; with an offset of 89 the accepted indices are 89 to
// 128.
constexpr int P2C_NUM_SUBLOCS = 40;
constexpr int P2C_LABOUT_LIMIT = 20;

[[noreturn]] void p2c_register_fatal(const char* condition, int line) {
    tavro_internal_error(condition, P2C_TEXT::SOURCE, line);
}

// The leaf of a chain from `root`; a node with more than one child is an internal error.
int32_t p2c_chain_leaf(const TAVRO_P2C_FOREST& forest, int32_t root) {
    int32_t node = root;
    while (forest.nodes[node].first_child != -1) {
        if (forest.nodes[node].first_child != forest.nodes[node].last_child) p2c_register_fatal(P2C_TEXT::NOT_A_CHAIN, __LINE__);
        node = forest.nodes[node].first_child;
    }
    return node;
}

// The first register output of the family's LAB window.
int p2c_lab_output_offset(int base_family) {
    // The value is subtracted from a LAB output's index in chain_register_site, so a wrong entry
    // would shift every register of that family to another sub-location.
    switch (base_family) {
        case 29: return 89;
        case 50: return 94;
        case 52: return 90;
        default: p2c_register_fatal(P2C_TEXT::UNSUPPORTED_FAMILY, __LINE__);
    }
}

// The register sub-location (c) and the wire-LUT flag a LEIM of index s feeds, per family.
struct P2C_LEIM_ROW {
    int remainder;
    int largest;
    int offset;
    bool wire_lut;
};
// Only four of the eight remainders have a row; an index with another remainder finds no register
// and ends in the internal error of get_p2c_ff_location.
constexpr P2C_LEIM_ROW P2C_LEIMS_29_50[] = {{3, 75, 1, true}, {4, 76, 4, true}, {0, 72, 2, false}, {7, 79, 5, false}};
constexpr P2C_LEIM_ROW P2C_LEIMS_52[] = {{0, 72, 1, false}, {1, 73, 2, true}, {6, 78, 4, true}, {7, 79, 5, false}};

}  // namespace

// Maps the bracketed number to one of four ports by its remainder modulo 4: LABOUT[6] gives 6 % 4
// = 2 and so b1leout[0]. Numbers from 20 up are refused.
std::string get_c2p_bcm_port_name(const std::string& labout) {
    if (labout.find("LABOUT") == std::string::npos) p2c_register_fatal(P2C_TEXT::NOT_LABOUT, __LINE__);
    const size_t open = labout.find('[');
    const size_t close = labout.find(']');
    // A name without a bracketed number is no LAB output this table knows, like a number of 20.
    if (open == std::string::npos || close == std::string::npos || close <= open + 1)
        p2c_register_fatal(P2C_TEXT::LABOUT_NUMBER, __LINE__);
    const std::string digits = labout.substr(open + 1, close - open - 1);
    // Refusing anything but digits keeps signs and spaces away from atoi, so the number cannot be
    // negative when it indexes the table.
    if (digits.find_first_not_of("0123456789") != std::string::npos) p2c_register_fatal(P2C_TEXT::LABOUT_NUMBER, __LINE__);
    const int num = std::atoi(digits.c_str());
    if (num >= P2C_LABOUT_LIMIT) p2c_register_fatal(P2C_TEXT::LABOUT_NUMBER, __LINE__);
    static const char* const names[] = {"b0leout[0]", "b0leout[1]", "b1leout[0]", "b1leout[1]"};
    return names[num % 4];
}

// Returns the port of the first pattern contained in the name. Family 52 tells index 0 from 1, so
// LEIME1 gives leime1_, while families 50 and 29 look at the letter alone and give leime.
std::string TAVRO_PERIPHERY_TO_CORE_PLACEMENT::get_p2c_bcm_port_name(const std::string& leim) const {
    struct NAME {
        const char* pattern;
        const char* port;
    };
    static const NAME family_52[] = {{"LEIME0", "leime0_"}, {"LEIME1", "leime1_"}, {"LEIMF0", "leimf0_"}, {"LEIMF1", "leimf1_"}};
    static const NAME family_29_50[] = {{"LEIME", "leime"}, {"LEIMF", "leimf"}, {"LEIMA", "leima"}, {"LEIMB", "leimb"}};
    const int family = m_env->get_base_family_code();
    if (family != 52 && family != 50 && family != 29) p2c_register_fatal(P2C_TEXT::UNSUPPORTED_FAMILIES, __LINE__);
    for (const NAME& name : family == 52 ? std::span<const NAME>(family_52) : std::span<const NAME>(family_29_50))
        if (leim.find(name.pattern) != std::string::npos) return name.port;
    p2c_register_fatal(P2C_TEXT::UNSUPPORTED_LEIM, __LINE__);
}

// Returns the wire-LUT flag and the global id of the register location that a LEIM feeds. For
// family 50 and index 11, 11 % 8 = 3 selects the first row, and 6 * (11 / 8) + 1 gives
// sub-location 7 with the flag true.
std::pair<bool, unsigned> TAVRO_PERIPHERY_TO_CORE_PLACEMENT::get_p2c_ff_location(int leim) const {
    const DYGR_ROUTE_NODE node = m_route_graph->get_dygr_route_element(static_cast<uint32_t>(leim))->get_route_node();
    const int s = node.get_index();
    const int family = m_env->get_base_family_code();
    // The span stays empty for any other family, so the loop is passed over and the internal error
    // below is reached.
    std::span<const P2C_LEIM_ROW> rows;
    if (family == 50 || family == 29) rows = P2C_LEIMS_29_50;
    if (family == 52) rows = P2C_LEIMS_52;
    for (const P2C_LEIM_ROW& row : rows) {
        if (s < 0 || s % 8 != row.remainder || s > row.largest) continue;
        return {row.wire_lut, m_place_info->get_location_gid(node.get_x(), node.get_y(), 6 * (s / 8) + row.offset)};
    }
    p2c_register_fatal(P2C_TEXT::NO_SUBLOCATION, __LINE__);
}

// Returns false before anything is changed when the constraints refuse the site, so the caller can
// drop the chain. On success the atom carries its location, the lock metadata and a status entry.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::place_register(CDB_ATOM_NODE* reg, const P2C_SITE& site, bool p2c, bool routed) {
    const unsigned location_gid = site.location_gid;
    const int lab_element = site.lab_element;
    if (location_gid == DEV_ILLEGAL_GLOBAL_ID) p2c_register_fatal(P2C_TEXT::NO_FF_LOCATION, __LINE__);
    const DYGR_PLACE_BLOCK* block = m_place_info->get_place_block(location_gid);
    const DEV_ELEMENT_ENUM kind = block->get_element_enum();
    const PFLOW_LOCATION_CONSTRAINTS& constraints = m_pflow_env->location_constraints();
    const PFLOW_EXACT_LOCATION exact = constraints.get_exact_location(reg);
    // An exact location constraint that names this very block, in x, y, z and element kind,
    // overrides a refusal by the general acceptability check.
    const bool exact_match = exact.x == block->get_x() && exact.y == block->get_y() && exact.z == block->get_z() && exact.element == kind;
    if (!constraints.is_location_acceptable(reg, location_gid) && !exact_match) return false;

    reg->set_location_element(static_cast<uint32_t>(kind));
    reg->set_location_index(static_cast<int32_t>(location_gid));
    // Port mappings name the LAB port that the route uses, so they are written only when the chain
    // is routed.
    if (routed) write_bcm_mapping(reg, site, p2c);
    m_a2c->set_atom_metadata(reg, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, P2C_TEXT::META_LOCATION_LOCK),
                             KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, P2C_TEXT::META_LOCKED));
    // Registers are collected per x and y, without z, so several registers in one LAB share a
    // list.
    m_blocked_locations.insert(std::pair<int, int>(block->get_x(), block->get_y()), std::vector<CDB_ATOM_NODE*>())
        .first->value.push_back(reg);
    // The status is keyed by the full path name, the same key the report looks up, and an earlier
    // entry is overwritten.
    const std::string name = reg->get_string_hpath();
    (p2c ? m_p2c_status : m_c2p_status).insert(name, 0u).first->value = routed ? 2u : 1u;
    if (m_verbose) {
        tavro_debug(P2C_TEXT::CORE_REGISTER, name, lab_element, block->get_x(), block->get_y(), block->get_z());
        tavro_debug(P2C_TEXT::PLACING, name, cdb_atom_type_name(reg->get_atom_type()), dsym_enum_to_string(kind),
                    m_route_info->get_element_type_name(dygr_gid_of_node(static_cast<uint32_t>(lab_element))));
    }
    return true;
}

void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::write_bcm_mapping(CDB_ATOM_NODE* reg, const P2C_SITE& site, bool p2c) {
    const int lab_element = site.lab_element;
    const int family = m_env->get_base_family_code();
    // For these two families a register that drives the periphery gets no port mapping at all.
    if (!p2c && (family == 52 || family == 15)) return;
    const DYGR_ROUTE_ELEMENT* element = m_route_graph->get_dygr_route_element(static_cast<uint32_t>(lab_element));
    const std::string name = m_route_info->get_bcm_port_name(element->get_element_enum(), element->get_index());
    // An empty port name skips the mapping only; the wire-LUT metadata below is still written for
    // a register fed from the periphery.
    if (!name.empty()) {
        const std::string port = p2c ? get_p2c_bcm_port_name(name) : get_c2p_bcm_port_name(name);
        if (m_verbose) tavro_debug(P2C_TEXT::BCM_MAPPING, port);
        const KSYM symbol = KSYM::use(KSYM_NAMESPACE_NAME, port);
        // The mapping goes on the terminal that touches the chain: the D input when the periphery
        // drives the register, the register output in the other direction.
        if (p2c) {
            m_a2c->set_atom_mapping(reg->get_input_term_by_type(DB_PORT_D), symbol, false);
        } else {
            m_a2c->set_atom_mapping(reg->get_output_term_by_type(DB_OPORT_REGOUT), symbol, false);
        }
        m_a2c_mapping_changed = true;
    }
    if (!p2c) return;
    m_a2c->set_atom_metadata(reg, KSYM::use(KSYM_NAMESPACE_NAME, P2C_TEXT::META_USE_WIRELUT),
                             KSYM::use(KSYM_NAMESPACE_NAME, site.wire_lut_disabled ? P2C_TEXT::WIRELUT_DISABLE : P2C_TEXT::WIRELUT_ENABLE));
    m_a2c_mapping_changed = true;
}

// Registers the constraints refuse are appended to unplaced; the other direction passes no list
// and merely drops the chain.
int TAVRO_PERIPHERY_TO_CORE_PLACEMENT::place_c2p_core_registers(TAVRO_P2C_FOREST& forest, std::vector<CDB_ATOM_NODE*>& unplaced,
                                                                bool routed) {
    return place_chain_registers(forest, false, routed, &unplaced);
}

int TAVRO_PERIPHERY_TO_CORE_PLACEMENT::place_p2c_core_registers(TAVRO_P2C_FOREST& forest, bool routed) {
    return place_chain_registers(forest, true, routed, nullptr);
}

// Shared by both directions. Returns the number of registers placed, and afterwards the forest
// holds only chains whose register was placed.
int TAVRO_PERIPHERY_TO_CORE_PLACEMENT::place_chain_registers(TAVRO_P2C_FOREST& forest, bool p2c, bool routed,
                                                             std::vector<CDB_ATOM_NODE*>* unplaced) {
    int placed = 0;
    std::vector<int32_t> refused;
    for (int32_t root = forest.first_root; root != -1; root = forest.nodes[root].next_sibling) {
        const auto [reg, site] = chain_register_site(forest, root, p2c);
        if (place_register(reg, site, p2c, routed)) {
            ++placed;
            continue;
        }
        refused.push_back(root);
        if (unplaced) unplaced->push_back(reg);
    }
    // Erasing waits until the walk is over, because the loop still reads next_sibling from the
    // root it has just handled.
    for (const int32_t root : refused) forest.erase(root);
    return placed;
}

// Finds the register through the port end of the chain and the location through the other end. The
// element returned with the site is that LAB-side one, which write_bcm_mapping later turns into a
// port name.
std::pair<CDB_ATOM_NODE*, TAVRO_PERIPHERY_TO_CORE_PLACEMENT::P2C_SITE> TAVRO_PERIPHERY_TO_CORE_PLACEMENT::chain_register_site(
    const TAVRO_P2C_FOREST& forest, int32_t root, bool p2c) {
    const int32_t leaf = p2c_chain_leaf(forest, root);
    // A P2C chain starts at the periphery port and ends at a LEIM; a C2P chain runs from a LAB
    // output to the port.
    CDB_ATOM_NODE* reg = m_port_to_core_ff.insert(forest.nodes[p2c ? root : leaf].value, nullptr).first->value;
    // The lookup inserts a null entry for an unknown port, so this check covers both an absent and
    // an empty entry.
    if (!reg) p2c_register_fatal(P2C_TEXT::NO_ATOM_TO_PLACE, __LINE__);
    if (p2c) {
        const int leim = forest.nodes[leaf].value;
        const auto [wire_lut_disabled, location] = get_p2c_ff_location(leim);
        return {reg, {location, leim, wire_lut_disabled}};
    }
    const int lab_element = forest.nodes[root].value;
    const DYGR_ROUTE_NODE node = m_route_graph->get_dygr_route_element(static_cast<uint32_t>(lab_element))->get_route_node();
    const int offset = p2c_lab_output_offset(m_env->get_base_family_code());
    const int index = node.get_index();
    if (!(index >= offset && index < offset + P2C_NUM_SUBLOCS)) p2c_register_fatal(P2C_TEXT::INDEX_OUTSIDE_WINDOW, __LINE__);
    const int d = index - offset;
    // Skips every third sub-location: d = 0, 1, 2, 3 gives 1, 2, 4, 5, and the last d = 39 gives
    // 39 + 19 + 1 = 59. These are the same positions in each group of six that the LEIM tables
    // use.
    return {reg, {m_place_info->get_location_gid(node.get_x(), node.get_y(), d + d / 2 + 1), lab_element, false}};
}
