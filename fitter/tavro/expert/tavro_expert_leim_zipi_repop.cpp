// The repopulation of zipi registers on LEIM fanouts after the prototype fit router: each fanout
// of a zipi-marked register is traced up its routing tree to the nearest zipi site, and the
// register (with the zipi register in front of it, when that one sits on routing) is placed there
// through the change manager.
#include "cdb_re_routing_sys.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cut.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "expert/tavro_expert.h"
#include "fitter/fit/fitter_fitapi.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/vcm/fitter_vcm.h"
#include "frame/tavro_component_source.h"

#include <vector>

namespace {

const DYGR_ROUTE_INFO* current_route_info() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (!device || !device->get_die_info() || !device->get_die_info()->get_dygr_die_info()) return nullptr;
    return device->get_die_info()->get_dygr_die_info()->get_route_info();
}

// The element of the nearest zipi site at or above the sink's first routing node.
int32_t zipi_site_above(const CDB_RE_ROUTING& routing, const DYGR_ROUTE_INFO* route_info, CDB_ATOM_ITERM* sink) {
    const CDB_RE_ROUTE_IDS& ids = routing.find_term_node(sink, CDB_ATOM_LOGICAL_PORT(sink));
    if (ids.empty() || ids.front() == CDB_RE_NONE)
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "LEIM zipi fanout must be routed");
    int32_t node = ids.front();
    while (!(route_info && route_info->is_zipi_site(static_cast<DEV_GID>(routing.nodes[node].value)))) {
        node = routing.parent_node(node);
        if (node == CDB_RE_NONE) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "re_id != KGL::INVALID_ID");
    }
    return routing.nodes[node].value;
}

// A zipi-marked register that sits on a routing element (a location below -1).
bool is_zipi_register_on_routing(const CDB_ATOM_NODE* atom) {
    return atom && CUT_ATOM_UTIL::is_zipi_marked_reg(atom) && atom->get_location_index() < -1;
}

}  // namespace

bool TAVRO_EXPERT::leim_zipi_repop() {
    VCM vcm(VCM_STATE(2), false, FITAPI_FITCC::get_ptr_to_fitcc_env(), "FIT router LEIM zipi repop",
            {{"hydra_enable_wire_map", "off"}});
    vcm.set_implement_skip_iu2b2(true);
    const DYGR_ROUTE_INFO* route_info = current_route_info();
    FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "env");
    CDB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    if (!chip) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "chip_entry");
    const CDB_RE_ROUTING& routing = *chip->get_routing();

    for (CDB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!CUT_ATOM_UTIL::is_zipi_marked_reg_with_place_check(atom, false)) continue;
        CDB_ATOM_OTERM* output = atom->get_output_term_by_type(DB_OPORT_REGOUT, 0);
        if (!output) continue;
        for (CDB_ATOM_ITERM* sink : output->fanout(CDB_TRAVERSE_HIERARCHY)) {
            // The data input of a zipi register on routing has its tree merged into that
            // register's; the pair is placed with that register's own fanouts.
            if (sink->get_port_type() == DB_PORT_D && is_zipi_register_on_routing(sink->get_my_node())) continue;
            std::vector<int32_t> locations{zipi_site_above(routing, route_info, sink)};
            const CDB_ATOM_ITERM* data = atom->get_input_term_by_type(DB_PORT_D, 0);
            const CDB_ATOM_OTERM* source = data ? data->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
            const CDB_ATOM_NODE* driver = source ? source->get_my_node() : nullptr;
            if (is_zipi_register_on_routing(driver)) locations.insert(locations.begin(), driver->get_location_index());
            if (vcm.place_zipis_from_iterm_and_update_netlist(locations, sink) != VCM_STATUS_SUCCESS)
                TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "vcm place LEIM zipi failed");
        }
    }
    return vcm.implement().status == VCM_STATUS_SUCCESS;
}
