/*
 * Builds the context of a periphery-core transfer run and the tables that say which routing and
 * locations are open to it. The constructor gathers the borrowed services, reads the switches,
 * loads the default timing model, derives the scaling factors from it and records what is already
 * occupied. The table of usable wires is a separate step that reads the occupied locations, so it
 * has to follow them. A missing mandatory service or timing model ends in a fatal internal error,
 * which does not return.
 */
#include "periphery/tavro_periphery_to_core_placement.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re.h"
#include "db/db_cut.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_option.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dstr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_fdi_data.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_pflow_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_instance_names.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"
#include "postroute/tavro_routing_graph_view.h"
#include "tavro_internal_error.h"

#include <algorithm>

const BIG_TIME P2C_UNSET_MAX_DELAY(-1, BIG_TIME::UNIT_PS);
const BIG_TIME P2C_UNSET_MIN_DELAY(-1, BIG_TIME::UNIT_PS);

namespace {

constexpr DEV_FAMILY_ENUM P2C_SLACK_FAMILY = DEV_FAMILY_ENUM(52);
constexpr ACF_VARIABLE_TYPE_ENUM P2C_OPTIMIZATION_MODE = 897;
constexpr DEV_ELEMENT_ENUM P2C_EXCLUDED_ELEMENT = DEV_ELEMENT_ENUM(287);
constexpr uint32_t P2C_USABLE_CLASSES = 0x8F2;  // classes 1, 4, 5, 6, 7 and 11
constexpr int P2C_MAX_CLASS = 11;
constexpr int P2C_CRF_GRAPH = 2;

using P2C_MODE_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>;

[[noreturn]] void p2c_fatal(const char* condition, int line) { tavro_internal_error(condition, P2C_TEXT::SOURCE, line); }

// A null option means that nothing is assigned and counts as no slack mode.
bool is_slack_mode(const P2C_MODE_OPTION* option) {
    return option && (option->get_value() == 2 || option->get_value() == 57);
}

// Gives null as soon as one link of the chain is missing, so callers must test the result.
DYGR_DIE_INFO* p2c_die_of(const DEV_DEVICE* device) {
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    return die ? die->get_dygr_die_info() : nullptr;
}

}  // namespace

// Regions are compared by their boxes and not by pointer, so two matrices with separate constraint
// objects over the same box count as equal.
bool TAVRO_P2C_MATRIX::operator!=(const TAVRO_P2C_MATRIX& other) const {
    if (m_max_wire != other.m_max_wire || m_min_wire != other.m_min_wire || m_max_delay != other.m_max_delay ||
        m_min_delay != other.m_min_delay || m_lock_routing != other.m_lock_routing ||
        m_partition_id != other.m_partition_id || m_location != other.m_location)
        return true;
    // With at most one region present there is no box to compare: both missing means equal, one
    // missing means different.
    if (!region_constraint || !other.region_constraint) return static_cast<bool>(region_constraint) != static_cast<bool>(other.region_constraint);
    const FMAIN_LOCKED_CONSTRAINT& a = *region_constraint;
    const FMAIN_LOCKED_CONSTRAINT& b = *other.region_constraint;
    return a.get_xmin() != b.get_xmin() || a.get_xmax() != b.get_xmax() || a.get_ymin() != b.get_ymin() ||
           a.get_ymax() != b.get_ymax();
}

// One coordinate other than -1 is enough: (5, -1, -1) already counts as constrained.
bool TAVRO_P2C_MATRIX::is_constrained() const {
    const auto& [x, y, z] = m_location;
    return x != -1 || y != -1 || z != -1 || region_constraint != nullptr;
}

// The order of the steps matters: need_slack_estimation reads the atom netlist,
// compute_scaling_factors needs the default timing model, and collect_occupied_routing needs the
// chip entry and the route information.
TAVRO_PERIPHERY_TO_CORE_PLACEMENT::TAVRO_PERIPHERY_TO_CORE_PLACEMENT(FITCC_ENV* env) : m_env(env) {
    m_device = DMGR_UTILITY::get_current_device();
    // Without die information the three pointers stay null, and build_usable_wire_weight_cache
    // then returns with its table untouched.
    if (DYGR_DIE_INFO* die = p2c_die_of(m_device)) {
        m_route_info = die->get_route_info();
        m_place_info = die->get_place_info();
        m_route_graph = m_route_info ? m_route_info->get_route_graph(0) : nullptr;
    }
    m_atom_netlist = env->get_atom_netlist();
    const DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    if (!bundle) p2c_fatal(P2C_TEXT::NO_BUNDLE, __LINE__);
    m_port_map_db = bundle->get_port_map_db();
    m_dbcm_device = bundle->get_device();
    m_chip_db_entry = env->get_chip_db_entry();
    if (!m_chip_db_entry) p2c_fatal(P2C_TEXT::NO_CHIP_ENTRY, __LINE__);

    m_verbose = cfg_is_on(P2C_TEXT::OPTION_VERBOSE);
    m_perform_slack_estimation = need_slack_estimation();
    // The slack decision is an input to this switch, so it has to be taken first.
    m_disallow_partial_placement = cfg_is_on(P2C_TEXT::OPTION_DISALLOW_PARTIAL, m_perform_slack_estimation);
    m_publish_routing = cfg_is_on(P2C_TEXT::OPTION_PUBLISH, true);
    m_publish_routing_for_wire_based = cfg_is_on(P2C_TEXT::OPTION_PUBLISH_WIRE_BASED);
    m_check_core_ff_constrained_on_both_sides = cfg_is_on(P2C_TEXT::OPTION_BOTH_SIDES, true);
    m_use_two_corners = cfg_is_on(P2C_TEXT::OPTION_TWO_CORNERS);

    m_stitched_port_map_built = false;
    m_a2c_mapping_changed = false;
    m_pflow_env = PFLOW_ENV::get();
    m_a2c = A2C_INTERFACE::get_instance();
    if (!m_a2c) p2c_fatal(P2C_TEXT::NO_A2C, __LINE__);
    m_tdc_utility = nullptr;
    m_default_timing_model = load_default_timing_model();
    m_switch_delay_cache_built = false;
    compute_scaling_factors();
    collect_occupied_routing();
}

TAVRO_PERIPHERY_TO_CORE_PLACEMENT::~TAVRO_PERIPHERY_TO_CORE_PLACEMENT() = default;

// The tests run from cheap to costly: the family gate, the INI switch, the project's option, and
// last a walk over the atoms that stops at the first one in a slack mode. Atoms without a design
// instance name are passed over.
bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::need_slack_estimation() const {
    if (m_env->get_base_family_code() != P2C_SLACK_FAMILY) return false;
    if (cfg_is_on(P2C_TEXT::OPTION_SLACK_ESTIMATION)) return true;
    const HDB_OPTION_INTERFACE* project = m_env->get_cmp() ? m_env->get_cmp()->get_option_interface() : nullptr;
    if (project && is_slack_mode(P2C_MODE_OPTION::get_single_option(project, P2C_OPTIMIZATION_MODE, true))) return true;
    if (!m_atom_netlist) return false;
    for (const CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        const HDB_INSTANCE_NAME* name = tavro_design_instance_name(atom);
        if (name && is_slack_mode(P2C_MODE_OPTION::get_single_option(name, P2C_OPTIMIZATION_MODE, true))) return true;
    }
    return false;
}

std::shared_ptr<const FDI_TIMING_MODEL> TAVRO_PERIPHERY_TO_CORE_PLACEMENT::load_default_timing_model() const {
    const DEV_BASIC_INFO* basic = m_device ? m_device->get_basic_info() : nullptr;
    const DEV_DEVICE_ENUM device = basic ? basic->get_device_enum() : DEV_DEVICE_ENUM{};
    const DEV_TIMING_MODEL_ENUM loaded = DMGR_UTILITY::get_loaded_timing_model_enum(0);
    bool is_real = false;
    bool is_fully_sampled = false;
    std::shared_ptr<const FDI_TIMING_MODEL> model =
        FDI_TIMING_MODEL::get_timing_model(device, 0, loaded, &is_real, &is_fully_sampled, true, false, false);
    // Only a real model that is not fully sampled is replaced. Any other result is returned as it
    // came, even null, which compute_scaling_factors turns into a fatal error.
    if (is_real && !is_fully_sampled) {
        tavro_debug(P2C_TEXT::NOT_DEFAULT_SLOW, dstr_get_user_string(loaded));
        const DEV_PART_ENUM part = basic ? basic->get_part_enum() : DEV_PART_ENUM{};
        const auto slow = DEV_TIMING_MODEL_ENUM(DEV_OPERATING_CONDITIONS().get_default_slow_timing_corner(part));
        tavro_debug(P2C_TEXT::LOADING_DEFAULT_SLOW, dstr_get_user_string(part), dstr_get_user_string(slow));
        // Drops this function's hold on the first model before the second is requested, so it does
        // not keep both.
        model.reset();
        model = FDI_TIMING_MODEL::get_timing_model(device, 0, slow, &is_real, &is_fully_sampled, false, false, false);
    }
    tavro_debug(P2C_TEXT::LOADED_SLOW, is_real ? "TRUE" : "FALSE", is_fully_sampled ? "TRUE" : "FALSE");
    return model;
}

// Compares the default model, taken for index 0, with the model loaded for index 1; both must
// exist.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::compute_scaling_factors() {
    if (!m_default_timing_model) p2c_fatal(P2C_TEXT::NO_TIMING_MODEL, __LINE__);
    const DEV_TIMING_MODEL_ENUM model_enum = DMGR_UTILITY::get_loaded_timing_model_enum(1);
    if (model_enum == DEV_TIMING_MODEL_INVALID) p2c_fatal(P2C_TEXT::INVALID_TIMING_MODEL, __LINE__);
    const std::shared_ptr<const FDI_TIMING_MODEL> other =
        FDI_TIMING_MODEL::get_timing_model(m_device->get_basic_info()->get_device_enum(), 1, model_enum);
    if (!other) p2c_fatal(P2C_TEXT::INVALID_TIMING_MODEL, __LINE__);
    const std::array<float, 4> local = m_default_timing_model->get_scaling_factors(*other, 0);
    if (m_verbose) tavro_debug(P2C_TEXT::LOCAL_SCALING, double(local[0]), double(local[1]));
    m_delay_scaling_factor = 1.0f;
    const std::array<float, 4> global = m_default_timing_model->get_scaling_factors(*other, 1);
    if (m_verbose) tavro_debug(P2C_TEXT::GLOBAL_SCALING, double(global[0]), double(global[1]));
    // The first two factors give the lower bound and the last two the upper one: {0.9, 0.8, 1.1,
    // 1.2} yields 0.8 for the minimum and 1.2 for the maximum.
    m_hold_min_scaling_factor = global[1] < global[0] ? global[1] : global[0];
    m_hold_max_scaling_factor = global[3] > global[2] ? global[3] : global[2];
}

// Fills two sets from two sources: the nodes of the existing routing go in by route node id, and
// the sites of the marked registers go in both by location gid and by route node id.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::collect_occupied_routing() {
    const CDB_RE_ROUTING* routing = m_chip_db_entry->get_routing();
    if (routing && routing->get_dygr_route_info()) {
        const TAVRO_ROUTING_GRAPH_VIEW crf(routing, routing->get_dygr_route_info(), P2C_CRF_GRAPH);
        // The stored value carries the routing bit on top of the element id. Masking it off leaves
        // the bare id, so the routing bit plus 5 is recorded as 5.
        for (int32_t node : crf.nodes())
            m_occupied_route_nodes.insert(static_cast<int>(static_cast<uint32_t>(routing->nodes[node].value) & ~DEV_GID_ROUTING_BIT));
    }
    if (!m_atom_netlist) return;
    for (const CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!CUT_ATOM_UTIL::is_zipi_marked_reg_with_place_check(atom, true)) continue;
        const DEV_GID gid = static_cast<DEV_GID>(atom->get_location_index());
        // A marked register without a location is reported and ends the walk; what was recorded up
        // to then stays.
        if (gid == DEV_ILLEGAL_GLOBAL_ID) {
            MSG_INTERNAL_ERROR::report(P2C_TEXT::NO_ZIPI_LOCATION, TAVRO_MODULE_TAG, P2C_TEXT::SOURCE, __LINE__);
            return;
        }
        m_occupied_location_gids.insert(gid);
        m_occupied_route_nodes.insert(m_route_info->get_node_id(0, gid));
    }
}

// An element gets an entry only when it passes all the filters, so a missing key means not usable,
// which is different from a weight of 0.
void TAVRO_PERIPHERY_TO_CORE_PLACEMENT::build_usable_wire_weight_cache() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, P2C_TEXT::BIN_USABLE_WIRES, 0x7fffffff, P2C_TEXT::BIN_CATEGORY);
    DYGR_DIE_INFO* die = p2c_die_of(m_device);
    if (!die || !m_route_graph) return;
    // The blacklist has to be set up on the die before it is fetched and queried below.
    DYGR_BLACKLISTING_LOADER::setup_blacklisting(die);
    const DYGR_BLACKLISTING* blacklist = die->get_blacklisting();
    const DEV_BASIC_INFO* basic = m_device->get_basic_info();
    for (uint32_t i = 0; i < m_route_graph->get_num_elements(); ++i) {
        const DYGR_ROUTE_ELEMENT* element = m_route_graph->get_dygr_route_element(i);
        if (!element) continue;
        const DYGR_ROUTE_NODE node = element->get_route_node();
        const DEV_GID gid = m_route_info->get_gid(node);
        // Only occupied locations are tested here. Nodes in m_occupied_route_nodes are not looked
        // up, so an entry in the table does not prove that a wire is free.
        if (m_occupied_location_gids.count(gid) || node.get_element_enum() == P2C_EXCLUDED_ELEMENT || blacklist->is_blacklisted(gid))
            continue;
        const DEV_ELEMENT_DESC* desc = basic->get_element_by_enum(node.get_element_enum());
        const int element_class = desc ? desc->get_int_data(DEV_ELEMENT_DESC_INT_CLASS) : 0;
        // The range test comes first because a shift by a negative or too large count is
        // undefined. Class 4 gives 0x8F2 >> 4 = 0x8F, whose lowest bit is 1, and is kept; class 2
        // gives 0x23C, whose lowest bit is 0, and is skipped. An element without a descriptor
        // counts as class 0 and is skipped too.
        if (element_class < 0 || element_class > P2C_MAX_CLASS || !((P2C_USABLE_CLASSES >> element_class) & 1u)) continue;
        // The key is the element's index in the route graph, not its gid.
        m_usable_wire_weights[static_cast<int>(i)] = element_class == 4 || element_class == 5 ? 1 : 0;
    }
}
