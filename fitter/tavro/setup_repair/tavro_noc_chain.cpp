// The chains of zipi registers between a connection's driver and its sink, and their placement.
#include "db/db_cut.h"
#include "db/db_place_db.h"
#include "ddb/ddb_dev_element.h"
#include "fitter/vcm/fitter_vcm.h"
#include "frame/tavro_chain_walk.h"
#include "frame/tavro_component_source.h"
#include "setup_repair/tavro_noc.h"

#include <algorithm>

namespace {

// Every precondition of the chain code goes through here, so a broken chain or missing handle
// stops as an internal error carrying the given text.
void noc_require_in_chain(bool condition, const char* text) {
    if (!condition) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_NOC_SOURCE, text);
}

// Never returns null: a missing input terminal and an input without a source are both internal
// errors. The chain walks can therefore use each result unchecked, and a register without a data
// input stops here with the text "iterm".
CDB_ATOM_OTERM* noc_source_of(const CDB_ATOM_ITERM* iterm) {
    noc_require_in_chain(iterm != nullptr, "iterm");
    CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    noc_require_in_chain(source != nullptr, "oterm");
    return source;
}

CDB_ATOM_ITERM* noc_data_input_of(const CDB_ATOM_NODE* reg) { return reg->get_input_term_by_type(DB_PORT_D, 0); }

bool noc_is_zipi_source(const CDB_ATOM_OTERM* source) { return CUT_ATOM_UTIL::is_zipi_marked_reg(source->get_my_node()); }

// Unlike noc_source_of, answers null for a null terminal or a missing source, so place_zipis can
// raise its own "zipi" error.
CDB_ATOM_NODE* noc_atom_of_source(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* source = iterm ? iterm->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    return source ? source->get_my_node() : nullptr;
}

}  // namespace

// Zipi registers that feed only each other have no driver in front of them: "non_zipi_oterm".
CDB_ATOM_OTERM* TAVRO_NOC::get_non_zipi_driver(CDB_ATOM_ITERM* sink) const {
    // Steps from a register's output to the source of its D input until the source is no zipi
    // register. For driver -> r1 -> r2 -> sink it visits r2, then r1, and returns the driver's
    // output. A sink fed directly by the driver takes no step.
    CDB_ATOM_OTERM* driver = tavro_walk_chain(noc_source_of(sink), noc_is_zipi_source, [](const CDB_ATOM_OTERM* source) {
        return noc_source_of(noc_data_input_of(source->get_my_node()));
    });
    noc_require_in_chain(driver != nullptr, "non_zipi_oterm");
    return driver;
}

std::vector<HYDRA::CONNECTION_ARC> TAVRO_NOC::get_connection_arcs(CDB_ATOM_ITERM* sink) const {
    // The walk runs from the sink to the driver, so the arcs are gathered backwards and reversed
    // at the end. For driver -> r1 -> r2 -> sink they are pushed as sink, r2.D, r1.D and returned
    // as r1.D, r2.D, sink. Without registers only the sink's arc remains.
    std::vector<HYDRA::CONNECTION_ARC> arcs = {{sink, -1}};
    tavro_walk_chain(noc_source_of(sink), noc_is_zipi_source, [&arcs](const CDB_ATOM_OTERM* source) {
        CDB_ATOM_ITERM* data = noc_data_input_of(source->get_my_node());
        arcs.push_back({data, -1});
        return noc_source_of(data);
    });
    std::reverse(arcs.begin(), arcs.end());
    return arcs;
}

bool TAVRO_NOC::place_zipis(const HYDRA::IR_RESULT& result, const std::vector<CDB_ATOM_ITERM*>& sinks) const {
    PLACE_DB* place_db = PLACE_DB::get();
    noc_require_in_chain(place_db != nullptr, "place_db");
    for (CDB_ATOM_ITERM* sink : sinks) {
        const CDB_ATOM_OTERM* driver = get_non_zipi_driver(sink);
        noc_require_in_chain(driver != nullptr, "non_zipi_oterm");
        const std::vector<int32_t> placements = result.get_zipi_placements(driver, sink);
        CDB_ATOM_NODE* zipi = noc_atom_of_source(sink);
        noc_require_in_chain(zipi != nullptr, "zipi");
        // The walk starts at the register nearest the sink, so the placements are taken last to
        // first. With placements {p0, p1} and driver -> r1 -> r2 -> sink, r2 gets p1 and r1 gets
        // p0. A surplus placement reaches a non-zipi atom and fails the check below.
        for (auto placement = placements.rbegin(); placement != placements.rend(); ++placement) {
            noc_require_in_chain(CUT_ATOM_UTIL::is_zipi_marked_reg(zipi), "CUT_ATOM_UTIL::is_zipi_marked_reg(zipi)");
            place_db->place_atom(zipi, *placement, ~0u, true);
            zipi = noc_atom_of_source(noc_data_input_of(zipi));
            noc_require_in_chain(zipi != nullptr, "zipi");
        }
        // Catches too few placements: a register left over would still be the current atom. With
        // none at all, the sink must be fed directly by the driver.
        noc_require_in_chain(!CUT_ATOM_UTIL::is_zipi_marked_reg(zipi), "!CUT_ATOM_UTIL::is_zipi_marked_reg(zipi)");
        noc_require_in_chain(zipi == driver->get_my_node(), "zipi==non_zipi_oterm->get_my_node()");
    }
    return true;
}

bool TAVRO_NOC::unplace_zipis(const ZIPI_SET& zipis) const {
    VCM vcm(VCM_STATE_PLACED, false, m_env, "noc", {});
    for (CDB_ATOM_NODE* atom : zipis) {
        vcm.set_location(atom, static_cast<int32_t>(DEV_ILLEGAL_GLOBAL_ID));
        // The location is read back after each single change, so the change must already be
        // visible on the atom while the change manager is still alive.
        noc_require_in_chain(atom->get_location_index() == static_cast<int32_t>(DEV_ILLEGAL_GLOBAL_ID),
                         "atom->get_location_index()==DEV_ILLEGAL_GLOBAL_ID");
    }
    return true;
}
