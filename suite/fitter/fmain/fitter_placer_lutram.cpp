/*
 * Moves zipi registers that feed LUTRAM data inputs to a routing site close to the input's pin.
 * For each LUTRAM in the netlist's walk, the input is traced to its driving register and its pin
 * is searched upstream for a site. The register moves only if no atom holds that site, so earlier
 * LUTRAMs in the walk have first choice.
 */
#include "fitter/fmain/fitter_placer_lutram.h"

#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "ddb/ddb_dygr.h"
#include "fitter/route/fitter_route_device.h"
#include "fitter/route/fitter_route_terminals.h"
#include "kcl/kcl_zipi.h"

#include <deque>
#include <optional>
#include <set>
#include <vector>

namespace {

std::optional<DEV_GID> first_zipi_upstream(const ROUTE_DEVICE& device, DEV_GID start) {
    const ZIPI::UTIL zipi(&device.device());
    // First in, first out, so the site found is the fewest fan-in steps away; the visited set
    // keeps loops in the routing from running forever.
    std::deque<DEV_GID> queue{start};
    std::set<DEV_GID> visited{start};
    std::vector<DEV_GID> fanins;
    while (!queue.empty()) {
        const DEV_GID gid = queue.front();
        queue.pop_front();
        if (zipi.is_zipi(gid, &device.route_info(), &device.place_info())) return gid;
        device.die().get_fanin_gids(gid, fanins);
        for (DEV_GID fanin : fanins)
            if (visited.insert(fanin).second) queue.push_back(fanin);
    }
    return std::nullopt;
}

}  // namespace

void placer_put_lutram_input_registers(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist) {
    // Every location in use, kept up to date with the moves below so that no two atoms end on one
    // site; -1 marks an atom without a place.
    std::set<int32_t> taken;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->get_location_index() != -1) taken.insert(atom->get_location_index());
    for (CDB_ATOM_NODE* lutram : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        const CDB_ATOM_ITERM* data_in = lutram->is_lutram() ? lutram->get_input_term_by_type(DB_PORT_RAM_DATA_IN) : nullptr;
        const CDB_ATOM_OTERM* source = data_in ? data_in->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
        CDB_ATOM_NODE* reg = source ? source->get_my_node() : nullptr;
        if (!reg || !CUT_ATOM_UTIL::is_zipi_marked_reg(reg)) continue;
        const std::optional<uint32_t> pin = route_sink_node(device, data_in);
        const std::optional<DEV_GID> site = pin ? first_zipi_upstream(device, dygr_gid_of_node(*pin)) : std::nullopt;
        if (!site || int32_t(*site) == reg->get_location_index() || taken.count(int32_t(*site))) continue;
        // The old site is given up, so a register handled later in the walk may move into it.
        taken.erase(reg->get_location_index());
        taken.insert(int32_t(*site));
        reg->set_location_index(int32_t(*site));
        reg->set_location_element(uint32_t(device.element(dygr_node_of_gid(*site)).get_element_enum()));
    }
}
