// Transfer discovery: one walk over the netlist decides for each unplaced core register whether
// it is the end of a P2C or the start of a C2P transfer, reads the transfer's constraints,
// resolves its periphery end to a top-level port and records and groups it; then the fixed
// locations are blacklisted for the solver.
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rapid_recompile.h"
#include "fitter/fitcc/fitter_pflow_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_instance_names.h"
#include "frame/tavro_messages.h"
#include "periphery/tavro_periphery_to_core_placement_groups.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>
#include <utility>

namespace {

constexpr DB_INPUT_PORT_TYPE DISCOVERY_DATA_PORT = DB_INPUT_PORT_TYPE(20);
constexpr DB_OUTPUT_PORT_TYPE DISCOVERY_OUTPUT_PORT = DB_OUTPUT_PORT_TYPE(10);
// Must equal the mode that get_p2c_optimization_mode returns when neither atom sets a usable one,
// because take_slack_window compares against it.
constexpr int DISCOVERY_DEFAULT_MODE = 3;
constexpr int TIGHT_WIDTH_PS = 1000;
constexpr int TIGHT_MIN_LOW_PS = 900;
constexpr int TIGHT_MIN_HIGH_PS = 1300;
constexpr int TIGHT_MAX_PS = 2800;
constexpr std::array<uint32_t, 2> LOGIC_CELL_ELEMENTS{557, 644};

// A null atom counts as not placed. The walk treats a placed atom as the periphery end of a
// transfer and an unplaced flip-flop as a possible core register.
bool is_placed(const CDB_ATOM_NODE* atom) { return atom && atom->get_location_element() != 0; }

// The window is (minimum, maximum) in ps. It must end by 2800 and either be at most 1000 wide or
// start between 900 and 1300. So (1200, 2700) passes by its start despite a width of 1500, (1500,
// 2400) passes by its width of 900, and (2000, 2900) fails by its end.
bool is_tight(const SLACK_WINDOW& window) {
    const bool narrow = window.second - window.first <= TIGHT_WIDTH_PS;
    const bool early_min = TIGHT_MIN_LOW_PS <= window.first && window.first <= TIGHT_MIN_HIGH_PS;
    return (narrow || early_min) && window.second <= TIGHT_MAX_PS;
}

// The partition whose netlist holds the atom, below the design's top partition; -1 without one.
int partition_id_of(const CDB_ATOM_NODE* atom) {
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    KHD_PARTITION* top = design ? design->get_top_partition() : nullptr;
    return top ? top->get_partition_of(atom)->get_id() : -1;
}

void post_wrong_core_register(const CDB_ATOM_NODE* reg) {
    msg_post_and_delete(WTAVRO_TAVRO_P2C_WRONG_CORE_REGISTER(reg->get_string_hpath()), nullptr);
}

// A driven input: connected and reaching a source across the hierarchy.
const CDB_ATOM_OTERM* driver_of(const CDB_ATOM_ITERM* iterm) {
    return iterm && iterm->is_connected() ? iterm->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
}

bool driven_by_placed_atom(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* driver = driver_of(iterm);
    return driver && is_placed(driver->get_my_node());
}

}  // namespace

// One discovery run: the walk's working state.
class TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY {
public:
    // Keeps a reference to the placement object, so a run must not outlive it. The true and false
    // flags tell the two group objects their direction.
    DISCOVERY(TAVRO_PERIPHERY_TO_CORE_PLACEMENT& context, std::vector<TAVRO_P2C_MATRIX>& p2c_matrices,
              std::vector<TAVRO_P2C_MATRIX>& c2p_matrices, bool slack_estimation)
        : m_context(context), m_p2c_groups(p2c_matrices, true), m_c2p_groups(c2p_matrices, false),
          m_slack_estimation(slack_estimation) {}

    // False when the walk must end.
    bool visit(CDB_ATOM_NODE* reg);
    void blacklist_fixed_locations();
    TAVRO_P2C_GROUPS& p2c_groups() { return m_p2c_groups; }
    TAVRO_P2C_GROUPS& c2p_groups() { return m_c2p_groups; }

private:
    // NEXT_ATOM gives up on the register, TRY_C2P hands it to the other direction, and RECORDED
    // goes on with the walk after a success. END_WALK alone makes visit return false.
    enum class OUTCOME { NEXT_ATOM, TRY_C2P, RECORDED, END_WALK };

    // A call with a text alone resolves here, since a non-template beats a template on an equal
    // match; calls with further arguments go to the formatted overload.
    void verbose(const char* text) const {
        if (m_context.m_verbose) tavro_debug_text(text);
    }
    template <typename... ARGS>
    void verbose(const char* format, const ARGS&... args) const {
        if (m_context.m_verbose) tavro_debug(format, args...);
    }
    bool is_candidate(const CDB_ATOM_NODE* atom) const;
    void read_location(const CDB_ATOM_NODE* reg, TAVRO_P2C_MATRIX& matrix) const;
    OUTCOME try_p2c(CDB_ATOM_NODE* reg, TAVRO_P2C_MATRIX& matrix, bool assigned);
    bool take_slack_window(const CDB_ATOM_NODE* periphery, const CDB_ATOM_NODE* reg, TAVRO_P2C_MATRIX& matrix) const;
    OUTCOME try_c2p(CDB_ATOM_NODE* reg, TAVRO_P2C_MATRIX& matrix, bool assigned);
    // The destination node id of a resolved block port; -1 (with its reason) when there is none.
    int resolve_destination(int port, bool p2c) const;
    bool record(bool p2c, CDB_ATOM_NODE* reg, const TAVRO_P2C_MATRIX& matrix, const TAVRO_P2C_TRANSFER& transfer,
                const CDB_ATOM_NODE* periphery, int destination);

    TAVRO_PERIPHERY_TO_CORE_PLACEMENT& m_context;
    TAVRO_P2C_GROUPS m_p2c_groups;
    TAVRO_P2C_GROUPS m_c2p_groups;
    // When set, the slack window is used even in the default mode, but it must then be tight.
    bool m_slack_estimation;
    // Ids of the registers recorded in this run, which blacklist_fixed_locations leaves out.
    std::unordered_set<uint32_t> m_accepted;
};

bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY::is_candidate(const CDB_ATOM_NODE* atom) const {
    if (is_placed(atom) || atom->get_default_dev_element() != DEV_ELEMENT_FF) return false;
    const bool fresh = atom->is_modifiable() && !FITCC_RAPID_RECOMPILE_UTILITY::atom_from_pfit_netlist(atom->get_id());
    // A modifiable atom that is not from the pfit netlist is a candidate even with an exact
    // location constraint; any other atom only without one.
    return fresh || !m_context.m_pflow_env->location_constraints().is_exact_location(atom);
}

// An exact location takes precedence and ends the search; a locked region is looked at only
// without one. With neither, the matrix keeps its initial location fields.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY::read_location(const CDB_ATOM_NODE* reg, TAVRO_P2C_MATRIX& matrix) const {
    const PFLOW_LOCATION_CONSTRAINTS& constraints = m_context.m_pflow_env->location_constraints();
    if (constraints.has_location_constraint(reg) && constraints.is_exact_location(reg)) {
        const PFLOW_EXACT_LOCATION exact = constraints.get_exact_location(reg);
        matrix.m_location = {exact.x, exact.y, exact.z};
        return;
    }
    const FITCC_DESIGN* design = m_context.m_env->get_design();
    if (!design) return;
    const FMAIN_LOCKED_CONSTRAINT locked =
        design->get_atom_location_constraint(reg->get_id()).get_locked_constraint(FMAIN_CONSTRAINT_SOURCE_LOCKED);
    if (!locked.has_constraint()) return;
    const long long width = m_context.m_place_info->get_num_cols();
    const long long height = m_context.m_place_info->get_num_rows();
    // Sides are measured as max minus min, so a region over a full 100 by 80 grid has 99 * 79 =
    // 7821, the value the next test compares with. The cast makes the product 64-bit, so it can't
    // overflow an int.
    const long long area = static_cast<long long>(locked.get_xmax() - locked.get_xmin()) * (locked.get_ymax() - locked.get_ymin());
    if (area == (width - 1) * (height - 1)) return;  // the whole device constrains nothing
    verbose(P2C_TEXT::REGION, reg->get_string_hpath(), locked.get_xmin(), locked.get_ymin(), locked.get_xmax(), locked.get_ymax());
    // The matrix gets its own copy on the heap, because the constraint read above is local to this
    // call.
    matrix.region_constraint = std::make_shared<FMAIN_LOCKED_CONSTRAINT>(locked);
}

bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY::visit(CDB_ATOM_NODE* reg) {
    if (!is_candidate(reg)) return true;
    TAVRO_P2C_MATRIX matrix;
    matrix.m_partition_id = partition_id_of(reg);
    // Both directions are queried with a null matrix first. Reading values straight away could
    // lock routing on a register that is then rejected for having both.
    const bool p2c_assigned = m_context.have_p2c_assignment(reg, nullptr);
    const bool c2p_assigned = m_context.have_c2p_assignment(reg, nullptr);
    if (p2c_assigned && c2p_assigned) {
        verbose(P2C_TEXT::BOTH_CONSTRAINTS, reg->get_string_hpath());
        return true;
    }
    if (p2c_assigned) m_context.have_p2c_assignment(reg, &matrix);
    if (c2p_assigned) m_context.have_c2p_assignment(reg, &matrix);
    if (m_context.m_verbose) {
        verbose(P2C_TEXT::ATOM, reg->get_string_hpath());
        for (const CDB_ATOM_ITERM* iterm : reg->iterms()) verbose(P2C_TEXT::HAS_ITERM, int(iterm->get_port_type()));
    }
    read_location(reg, matrix);

    OUTCOME outcome = OUTCOME::TRY_C2P;
    // A register with its own C2P assignment skips the P2C attempt, even if a placed atom drives
    // its data input.
    if (!c2p_assigned) outcome = try_p2c(reg, matrix, p2c_assigned);
    if (outcome != OUTCOME::TRY_C2P) return outcome != OUTCOME::END_WALK;
    // The register asks for P2C, but its data input is unconnected or its driver is not placed. It
    // gets a warning and is not tried as C2P.
    if (p2c_assigned) {
        post_wrong_core_register(reg);
        return true;
    }
    return try_c2p(reg, matrix, c2p_assigned) != OUTCOME::END_WALK;
}

// Follows the data input back to its driver, which must be placed, then settles the constraints
// and the destination before recording. TRY_C2P is returned only while the register's input side
// doesn't look like a P2C end; later failures drop the register.
TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY::OUTCOME
TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY::try_p2c(CDB_ATOM_NODE* reg, TAVRO_P2C_MATRIX& matrix, bool assigned) {
    CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DISCOVERY_DATA_PORT);
    if (!data || !data->is_connected()) return OUTCOME::TRY_C2P;
    CDB_ATOM_OTERM* source = data->get_source(CDB_TRAVERSE_HIERARCHY);
    // A connected input without a source ends the attempt for both directions, unlike an
    // unconnected one, which still leaves C2P open.
    if (!source) {
        verbose(P2C_TEXT::NO_DATA_DRIVER, reg->get_string_hpath());
        return OUTCOME::NEXT_ATOM;
    }
    CDB_ATOM_NODE* periphery = source->get_my_node();
    if (!is_placed(periphery)) return OUTCOME::TRY_C2P;
    // Constraints come from the first source that has them: the register's own, already read by
    // visit, then the periphery atom's, then the slack window. When the periphery atom supplies a
    // locked wire count, it is that atom whose routing gets locked.
    if (!assigned && !m_context.have_p2c_assignment(periphery, &matrix) && !take_slack_window(periphery, reg, matrix))
        return OUTCOME::NEXT_ATOM;
    const int port = m_context.get_single_oterm_port_gid(periphery, source);
    if (port == -1) {
        verbose(P2C_TEXT::NO_U2B2_PORT);
        return OUTCOME::NEXT_ATOM;
    }
    const int destination = resolve_destination(port, true);
    if (destination == -1) return OUTCOME::NEXT_ATOM;
    // The map is shared by both directions and holds one register per destination, so the first
    // one recorded in walk order keeps it and later ones are dropped.
    if (m_context.m_port_to_core_ff.contains(destination)) {
        verbose(P2C_TEXT::P2C_VISITED);
        return OUTCOME::NEXT_ATOM;
    }
    if (m_context.m_check_core_ff_constrained_on_both_sides && m_context.core_ff_output_drives_periphery(reg)) {
        verbose(P2C_TEXT::P2C_BOTH_SIDES, reg->get_string_hpath());
        return OUTCOME::NEXT_ATOM;
    }
    // The transfer lists the receiving input, the atom that owns it and the driving atom. try_c2p
    // keeps this order, so there the periphery atom comes before the register.
    return record(true, reg, matrix, {data, reg, periphery}, periphery, destination) ? OUTCOME::RECORDED : OUTCOME::END_WALK;
}

// Fills the delay limits from the precomputed window of this atom pair. Mode 2 takes a window of
// any width, while mode 57 or slack estimation also needs it to be tight. Returning false leaves
// the matrix unchanged and makes try_p2c drop the register.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY::take_slack_window(const CDB_ATOM_NODE* periphery,
                                                                      const CDB_ATOM_NODE* reg,
                                                                      TAVRO_P2C_MATRIX& matrix) const {
    const int mode = m_context.get_p2c_optimization_mode(periphery, reg);
    if (mode == DISCOVERY_DEFAULT_MODE && !m_slack_estimation) {
        verbose(P2C_TEXT::NO_ACF);
        return false;
    }
    // The key is ordered: periphery id first, then register id.
    const auto found = m_context.m_p2c_slack_window_map.find({int(periphery->get_id()), int(reg->get_id())});
    if (found == m_context.m_p2c_slack_window_map.end()) {
        verbose(P2C_TEXT::NO_ACF);
        return false;
    }
    const SLACK_WINDOW window = found->value;
    const auto name_path = [&] {
        verbose(P2C_TEXT::FROM, periphery->get_string_hpath());
        verbose(P2C_TEXT::TO, reg->get_string_hpath());
    };
    // No delay fits when the maximum lies below the minimum, as in (1500, 1200). Equal ends are
    // accepted and leave one exact delay.
    if (window.second < window.first) {
        verbose(P2C_TEXT::IMPOSSIBLE, window.second, window.first);
        name_path();
        return false;
    }
    if ((mode == 57 || m_slack_estimation) && !is_tight(window)) {
        verbose(P2C_TEXT::LARGE_WINDOW, window.second, window.first);
        name_path();
        return false;
    }
    matrix.m_max_delay = BIG_TIME(window.second, BIG_TIME::UNIT_PS);
    matrix.m_min_delay = BIG_TIME(window.first, BIG_TIME::UNIT_PS);
    return true;
}

// Looks for exactly one placed sink on the register's output and takes it as the periphery end. If
// the register has no C2P assignment of its own, only sinks whose atom has one are counted.
TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY::OUTCOME
TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY::try_c2p(CDB_ATOM_NODE* reg, TAVRO_P2C_MATRIX& matrix, bool assigned) {
    const auto wrong_shape = [&] {
        // Only an assigned register is warned about; for the others, having no such sink is an
        // ordinary case.
        if (assigned) post_wrong_core_register(reg);
        return OUTCOME::NEXT_ATOM;
    };
    CDB_ATOM_OTERM* output = reg->get_output_term_by_type(DISCOVERY_OUTPUT_PORT);
    if (!output) return wrong_shape();
    int count = 0;
    CDB_ATOM_ITERM* sink = nullptr;
    for (CDB_ATOM_ITERM* fanout : output->fanout(CDB_TRAVERSE_HIERARCHY)) {
        CDB_ATOM_NODE* atom = fanout->get_my_node();
        if (!is_placed(atom) || (!assigned && !m_context.have_c2p_assignment(atom, nullptr))) continue;
        sink = fanout;
        // A second match already rules the register out, so the rest of the fanout needn't be
        // visited.
        if (++count == 2) break;
    }
    if (count != 1) return wrong_shape();
    CDB_ATOM_NODE* periphery = sink->get_my_node();
    // The loop only queried the sink's assignment, so its values are read here. As the same query
    // has just succeeded, a failure means inconsistent data and stops the walk. For an assigned
    // register, visit has already filled the matrix.
    if (!assigned && !m_context.have_c2p_assignment(periphery, &matrix)) {
        MSG_INTERNAL_ERROR::report(P2C_TEXT::C2P_DESTINATION_VALUES, TAVRO_MODULE_TAG, P2C_TEXT::SOURCE, __LINE__);
        return OUTCOME::END_WALK;
    }
    const int port = m_context.get_single_iterm_port_gid(periphery, sink);
    if (port == -1) {
        verbose(P2C_TEXT::NO_U2B2_PORT);
        return OUTCOME::NEXT_ATOM;
    }
    const int destination = resolve_destination(port, false);
    if (destination == -1) return OUTCOME::NEXT_ATOM;
    if (m_context.m_port_to_core_ff.contains(destination)) {
        verbose(P2C_TEXT::C2P_VISITED);
        return OUTCOME::NEXT_ATOM;
    }
    // Mirrors the check in try_p2c, but the input test also looks back through one logic cell,
    // while the output test sees direct sinks only.
    if (m_context.m_check_core_ff_constrained_on_both_sides && m_context.core_ff_input_driven_by_periphery(reg)) {
        verbose(P2C_TEXT::C2P_BOTH_SIDES, reg->get_string_hpath());
        return OUTCOME::NEXT_ATOM;
    }
    return record(false, reg, matrix, {sink, periphery, reg}, periphery, destination) ? OUTCOME::RECORDED : OUTCOME::END_WALK;
}

int TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY::resolve_destination(int port, bool p2c) const {
    int top = m_context.get_most_top_level_port_gid(port, p2c);
    if (top == -1) {
        verbose(P2C_TEXT::NO_STITCHED_PORT);
        // A port without a stitched top-level port stands in for itself. The fallback also keeps
        // -1 from reaching the unsigned cast below.
        top = port;
    }
    const int destination = m_context.get_siso_end_node_id(static_cast<unsigned>(top), p2c);
    if (destination == -1) verbose(P2C_TEXT::NO_PORT_MAPPING);
    return destination;
}

// Writes the status entry and the transfer first, then offers the register to the groups of its
// direction. False means the groups refused it, which the callers turn into END_WALK.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY::record(bool p2c, CDB_ATOM_NODE* reg, const TAVRO_P2C_MATRIX& matrix,
                                                          const TAVRO_P2C_TRANSFER& transfer,
                                                          const CDB_ATOM_NODE* periphery, int destination) {
    (p2c ? m_context.m_p2c_status : m_context.m_c2p_status).insert(reg->get_string_hpath(), 0u).first->value = 0;
    (p2c ? m_context.m_p2c_transfers : m_context.m_c2p_transfers).push_back(transfer);
    if (m_context.m_verbose) {
        // The block serves the debug line only; a null one is shown as position -1, -1.
        const DYGR_PLACE_BLOCK* block = m_context.m_place_info->get_place_block(static_cast<DEV_GID>(periphery->get_location_index()));
        verbose(P2C_TEXT::RECORDED, periphery->get_string_hpath(), block ? block->get_x() : -1, block ? block->get_y() : -1,
                int(reg->get_id()), reg->get_string_hpath(), matrix.m_max_wire, matrix.m_min_wire,
                matrix.m_max_delay.to_string(BIG_TIME::UNIT_PS), matrix.m_min_delay.to_string(BIG_TIME::UNIT_PS));
    }
    if (!(p2c ? m_p2c_groups : m_c2p_groups).add(reg, matrix, destination)) return false;
    // The destination is claimed and the register exempted from blacklisting only after the groups
    // have taken it.
    m_context.m_port_to_core_ff.insert(destination, reg).first->value = reg;
    m_accepted.insert(reg->get_id());
    verbose(P2C_TEXT::TOP_LEVEL_PORT, destination, periphery->get_string_hpath());
    return true;
}

void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::DISCOVERY::blacklist_fixed_locations() {
    for (CDB_ATOM_NODE* atom : m_context.m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!atom->is_ff() && !atom->is_lcell() && !atom->is_lutram()) continue;
        // Recorded registers are left out because the solver has yet to place them; their own
        // constraints must not block their locations.
        if (m_accepted.count(atom->get_id()) || CUT_ATOM_UTIL::is_zipi_marked_reg_with_place_check(atom, true)) continue;
        m_context.blacklist_fixed_location(atom);
    }
}

void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::blacklist_fixed_location(CDB_ATOM_NODE* atom) {
    const PFLOW_LOCATION_CONSTRAINTS& constraints = m_pflow_env->location_constraints();
    if (constraints.is_exact_location(atom)) {
        const PFLOW_EXACT_LOCATION exact = constraints.get_exact_location(atom);
        // The key is x and y only, so atoms that differ just in z share one list; z appears in the
        // debug line alone.
        m_blocked_locations.insert(std::pair<int, int>(exact.x, exact.y), std::vector<CDB_ATOM_NODE*>()).first->value.push_back(atom);
        if (m_verbose) tavro_debug(P2C_TEXT::BLACKLIST_EXACT, exact.x, exact.y, int(atom->get_id()), atom->get_string_hpath(), exact.z);
        return;
    }
    const std::vector<FPP_BBOX> boxes = constraints.get_region_boxes(atom);
    // Without an exact location, only a single box of area 1 counts as fixed, and its minimum
    // corner is the key. Larger or multiple boxes leave the atom a choice, so nothing is blocked.
    if (boxes.size() != 1 || boxes.front().area() != 1) return;
    m_blocked_locations.insert(std::pair<int, int>(boxes.front().xmin, boxes.front().ymin), std::vector<CDB_ATOM_NODE*>()).first->value.push_back(atom);
    if (m_verbose) tavro_debug(P2C_TEXT::BLACKLIST_BOX, int(atom->get_id()), atom->get_string_hpath(), boxes.front().xmin, boxes.front().ymin);
}

bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::find_p2c_c2p_destinations(std::vector<std::vector<int>>& p2c_groups,
                                                                   std::vector<std::vector<int>>& c2p_groups,
                                                                   std::vector<TAVRO_P2C_MATRIX>& p2c_matrices,
                                                                   std::vector<TAVRO_P2C_MATRIX>& c2p_matrices) {
    // Read once, on the first call in the process; later changes of the option have no effect.
    static const bool slack_estimation = cfg_is_on(P2C_TEXT::OPTION_SLACK_ESTIMATION);
    // Destinations claimed by an earlier call must not block this one. The transfer lists and
    // blocked locations are not cleared here.
    m_port_to_core_ff = KTL_HASH_LITE<int, CDB_ATOM_NODE*>();
    if (m_verbose) tavro_debug(P2C_TEXT::DEVICE_SIZE, m_place_info->get_num_cols(), m_place_info->get_num_rows());
    DISCOVERY discovery(*this, p2c_matrices, c2p_matrices, slack_estimation);
    // A false from visit ends only the walk: the steps below still run on what was recorded so
    // far, and the function returns true either way.
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY))
        if (!discovery.visit(atom)) break;
    // Must come after the walk, since it relies on the complete set of accepted registers.
    discovery.blacklist_fixed_locations();
    // The caller's group lists are passed on only inside these two debug calls, so removing the
    // calls would also drop that output.
    tavro_debug(P2C_TEXT::P2C_PATHS, discovery.p2c_groups().write_port_lists(p2c_groups));
    tavro_debug(P2C_TEXT::C2P_PATHS, discovery.c2p_groups().write_port_lists(c2p_groups));
    return true;
}

// One placed sink is enough, whether or not it carries an assignment.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::core_ff_output_drives_periphery(const CDB_ATOM_NODE* reg) const {
    CDB_ATOM_OTERM* output = reg->get_output_term_by_type(DISCOVERY_OUTPUT_PORT);
    if (!output) return false;
    for (CDB_ATOM_ITERM* fanout : output->fanout(CDB_TRAVERSE_HIERARCHY))
        if (is_placed(fanout->get_my_node())) return true;
    return false;
}

bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::core_ff_input_driven_by_periphery(const CDB_ATOM_NODE* reg) const {
    const CDB_ATOM_OTERM* driver = driver_of(reg->get_input_term_by_type(DISCOVERY_DATA_PORT));
    if (!driver) return false;
    const CDB_ATOM_NODE* atom = driver->get_my_node();
    if (is_placed(atom)) return true;
    // If the direct driver is not placed, the search goes back one level, and only through the two
    // listed cell types. A placed atom behind one such cell is found; behind two in a row it is
    // not.
    if (std::find(LOGIC_CELL_ELEMENTS.begin(), LOGIC_CELL_ELEMENTS.end(), atom->get_default_dev_element()) == LOGIC_CELL_ELEMENTS.end())
        return false;
    for (const CDB_ATOM_ITERM* input : atom->iterms())
        if (driven_by_placed_atom(input)) return true;
    return false;
}
