// Transfer groups, the comparison of control signals and the blacklist of fixed locations.
#include "periphery/tavro_periphery_to_core_placement_groups.h"

#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_cut_iterms.h"
#include "ddb/ddb_dev_element.h"
#include "fitter/fitcc/fitter_pflow_env.h"
#include "frame/tavro_debug.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"

#include <array>
#include <unordered_set>

namespace {

// Clock enable, clears, presets, clock and the like: inputs registers of one group must share.
constexpr std::array<DB_INPUT_PORT_TYPE, 7> CONTROL_PORTS{DB_INPUT_PORT_TYPE(6),  DB_INPUT_PORT_TYPE(30),
                                                          DB_INPUT_PORT_TYPE(33), DB_INPUT_PORT_TYPE(8),
                                                          DB_INPUT_PORT_TYPE(7),  DB_INPUT_PORT_TYPE(32),
                                                          DB_INPUT_PORT_TYPE(1)};
constexpr DB_INPUT_PORT_TYPE SYNCHRONOUS_LOAD_PORT = DB_INPUT_PORT_TYPE(32);
constexpr DB_INPUT_PORT_TYPE DATA_PORT = DB_INPUT_PORT_TYPE(20);

void report_and_continue(const char* condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, TAVRO_MODULE_TAG, P2C_TEXT::SOURCE, line);
}

bool is_register(const CDB_ATOM_NODE* atom) {
    return atom->get_location_element() == DEV_ELEMENT_FF || atom->get_default_dev_element() == DEV_ELEMENT_FF;
}

bool has_source(const CDB_ATOM_ITERM* iterm) { return iterm && iterm->get_source(CDB_TRAVERSE_HIERARCHY); }

}  // namespace

bool TAVRO_P2C_GROUPS::add(CDB_ATOM_NODE* reg, const TAVRO_P2C_MATRIX& matrix, int destination) {
    if (m_p2c && m_matrices.size() != m_registers.size()) {
        report_and_continue(P2C_TEXT::P2C_GROUP_VECTORS, __LINE__);
        return false;
    }
    size_t i = 0;
    for (; i < m_matrices.size(); ++i) {
        if (m_matrices[i] != matrix) continue;
        if (TAVRO_PERIPHERY_TO_CORE_PLACEMENT::have_same_control_signals(m_registers[i].back(), reg)) break;
    }
    if (i < m_matrices.size()) {
        m_registers[i].push_back(reg);
    } else if (matrix.is_constrained()) {
        i = 0;
        m_registers.insert(m_registers.begin(), {reg});
        m_destinations.insert(m_destinations.begin(), std::set<int>());
        m_matrices.insert(m_matrices.begin(), matrix);
    } else {
        m_registers.push_back({reg});
        m_destinations.emplace_back();
        m_matrices.push_back(matrix);
    }
    if (i >= m_destinations.size()) {
        if (m_p2c) tavro_internal_error(P2C_TEXT::P2C_GROUP_INDEX, P2C_TEXT::SOURCE, __LINE__);
        report_and_continue(P2C_TEXT::C2P_GROUP_INDEX, __LINE__);
        return false;
    }
    m_destinations[i].insert(destination);
    return true;
}

int TAVRO_P2C_GROUPS::write_port_lists(std::vector<std::vector<int>>& groups) const {
    int paths = 0;
    for (const std::set<int>& destinations : m_destinations) {
        groups.emplace_back(destinations.begin(), destinations.end());
        paths += static_cast<int>(destinations.size());
    }
    return paths;
}

bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::have_same_control_signals(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) {
    if (!is_register(a)) tavro_internal_error(P2C_TEXT::FF_A, P2C_TEXT::SOURCE, __LINE__);
    if (!is_register(b)) tavro_internal_error(P2C_TEXT::FF_B, P2C_TEXT::SOURCE, __LINE__);
    std::vector<DB_INPUT_PORT_TYPE> ports(CONTROL_PORTS.begin(), CONTROL_PORTS.end());
    if (has_source(a->get_input_term_by_type(SYNCHRONOUS_LOAD_PORT)) && has_source(b->get_input_term_by_type(SYNCHRONOUS_LOAD_PORT)))
        ports.push_back(DATA_PORT);
    for (DB_INPUT_PORT_TYPE port : ports) {
        const CDB_ATOM_ITERM* input_a = a->get_input_term_by_type(port);
        const CDB_ATOM_ITERM* input_b = b->get_input_term_by_type(port);
        if (!input_a && !input_b) continue;
        if (!input_a || !input_b || !iterms_are_identical(a, b, input_a, input_b)) return false;
    }
    return true;
}
