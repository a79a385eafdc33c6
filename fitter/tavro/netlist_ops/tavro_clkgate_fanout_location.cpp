// Where a clock-gate fanout sits: its recorded tile, or for a register in the routing fabric the
// tile of the spine tap that clocks its site, else the tile of the nearest ordinary atom along
// its register chain.
#include "comp/comp_facade.h"
#include "db/db_cut.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_option.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_chain_walk.h"
#include "frame/tavro_format.h"
#include "frame/tavro_instance_names.h"
#include "netlist_ops/tavro_clkgate_fanout_run.h"
#include "tavro_internal_error.h"

namespace {

constexpr ACF_VARIABLE_TYPE_ENUM ZIPI_LOCATION_OPTION = 1286;
constexpr int SPINE_TAP_SEARCH_DEPTH = 10;

// The routing location that the user assigned to the zipi register's output; empty when none.
std::string assigned_location_text(const CDB_ATOM_NODE* reg) {
    const CDB_ATOM_OTERM* oterm = reg->get_output_term_by_type(DB_OPORT_REGOUT);
    const HDB_INSTANCE_NAME* name = oterm ? tavro_design_instance_name(oterm->get_my_node()) : nullptr;
    const auto* option =
        name ? HDB_DERIVED_OPTION<ACF_VALUE_TYPE_STRING, 0>::get_single_option(name, ZIPI_LOCATION_OPTION, true) : nullptr;
    return option ? option->get_value() : std::string();
}

// The next atom of a zipi register chain: forward the first fanout of the register's output,
// backward the driver of its data input; null where the chain ends.
const CDB_ATOM_NODE* chain_neighbour(const CDB_ATOM_NODE* reg, bool forward) {
    if (forward) {
        CDB_ATOM_OTERM* oterm = reg->get_output_term_by_type(DB_OPORT_REGOUT);
        if (!oterm) return nullptr;
        const auto fanouts = oterm->fanout(CDB_TRAVERSE_HIERARCHY);
        return fanouts.empty() ? nullptr : (*fanouts.begin())->get_my_node();
    }
    const CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_PORT_D);
    const CDB_ATOM_OTERM* source = data ? data->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    return source ? source->get_my_node() : nullptr;
}

}  // namespace

std::optional<TAVRO_CLKGATE_LOCATION> TAVRO_CLKGATE_FANOUT_REWIRER::get_fanout_location(
    RUN& run, const CDB_ATOM_NODE* fanout) const {
    if (!CUT_ATOM_UTIL::is_zipi_marked_reg(fanout)) {
        const auto found = m_atom_locations.find(static_cast<int>(fanout->get_id()));
        if (found == m_atom_locations.end()) {
            const std::string text =
                tavro_format("No recorded position for %s", tavro_atom_short_hpath(m_env, fanout).c_str());
            TAVRO_INTERNAL_ERROR(text.c_str());
        }
        return found->second;
    }
    int location_index = fanout->get_location_index();
    if (location_index == -1) {
        const std::string text = assigned_location_text(fanout);
        if (!text.empty()) {
            if (!run.location_constraints) run.location_constraints.emplace(m_env->get_cmp()->get_device_family(), true);
            const DEV_GID gid = run.location_constraints->translate_location_string_to_gid(text);
            if (gid != DEV_ILLEGAL_GLOBAL_ID) location_index = static_cast<int>(gid);
        }
    }
    if (location_index != -1) return get_spine_tap_location(run, location_index);
    if (std::optional<TAVRO_CLKGATE_LOCATION> downstream = get_chain_location(fanout, true)) return downstream;
    return get_chain_location(fanout, false);
}

std::optional<TAVRO_CLKGATE_LOCATION> TAVRO_CLKGATE_FANOUT_REWIRER::get_spine_tap_location(RUN& run,
                                                                                          int location_index) const {
    const DEV_GID spine_tap_gid =
        run.zipi.get_any_clk_re_gid_for_zipi(location_index, {DEV_ELEMENT_SPINE}, SPINE_TAP_SEARCH_DEPTH);
    const DYGR_ROUTE_ELEMENT* tap = run.route_info->get_route_element(spine_tap_gid);  // null for an invalid gid
    if (!tap) TAVRO_INTERNAL_ERROR("spine_tap_gid != DEV_ILLEGAL_GLOBAL_ID");
    return TAVRO_CLKGATE_LOCATION{tap->get_x(), tap->get_y()};
}

// Walks the zipi register chain from the fanout to its first ordinary atom; that atom's recorded
// tile, or none when the chain ends, closes on itself or the atom has no recorded tile.
std::optional<TAVRO_CLKGATE_LOCATION> TAVRO_CLKGATE_FANOUT_REWIRER::get_chain_location(const CDB_ATOM_NODE* fanout,
                                                                                      bool forward) const {
    const CDB_ATOM_NODE* atom = tavro_walk_chain(
        fanout, [](const CDB_ATOM_NODE* link) { return CUT_ATOM_UTIL::is_zipi_marked_reg(link); },
        [&](const CDB_ATOM_NODE* link) { return chain_neighbour(link, forward); });
    if (!atom) return std::nullopt;
    const auto found = m_atom_locations.find(static_cast<int>(atom->get_id()));
    if (found == m_atom_locations.end()) return std::nullopt;
    return found->second;
}
