/*
 * Answers, pair by pair, whether a register may go into an I/O cell, by one of two methods fixed
 * at construction from the family. Both follow the same pattern: test the pair, record it at once
 * if it fits, otherwise explain the refusal. Because accepted pairs are recorded, an answer can
 * depend on the pairs accepted before it, so a query is not free of side effects even though the
 * methods are const.
 */
#include "netlist_ops/tavro_register_packer_clk_region_callback.h"

#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_place.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "periph/periph_place_steps.h"
#include "tavro_internal_error.h"

#include <string>
#include <vector>

namespace {

// Gives null when there is no current device or it has no die; the caller turns that into an
// illegal site id.
const DYGR_PLACE_INFO* current_place_info() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    return die ? die->get_dygr_die_info()->get_place_info() : nullptr;
}

// The register site of the I/O cell at (x, y) in the buffer's clock region.
DEV_GID io_register_site(const DYGR_PLACE_INFO& place, const FMAIN_LOCKED_CONSTRAINT& io_loc, DEV_ELEMENT_ENUM register_element) {
    const int x = io_loc.get_xmin();
    const int y = io_loc.get_ymin();
    const DEV_GID buffer = place.get_location_gid(x, y, io_loc.get_sub_location());
    // An I/O location may hold register sites of several clock regions, so the buffer's own region
    // selects among them.
    const int region = place.get_attribute(buffer, DYGR_PLACE_ATTRIBUTE_CLOCK_REGION);
    DEV_GID target_gid = DEV_ILLEGAL_GLOBAL_ID;
    for (DEV_GID gid : place.get_place_block_gids(x, y)) {
        if (place.get_place_block(gid)->get_element_enum() != register_element ||
            place.get_attribute(gid, DYGR_PLACE_ATTRIBUTE_CLOCK_REGION) != region)
            continue;
        // Exactly one site must match: a second match fails here, and no match fails after the
        // loop. With two matching-element sites in regions 3 and 4 and the buffer in region 4,
        // only the second is taken.
        TAVRO_ASSERT(target_gid == DEV_ILLEGAL_GLOBAL_ID);
        target_gid = gid;
    }
    TAVRO_ASSERT(target_gid != DEV_ILLEGAL_GLOBAL_ID);
    return target_gid;
}

}  // namespace

TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK::TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK(DEV_FAMILY_ENUM internal_family)
    : m_use_lchip(internal_family != DEV_FAMILY_PELKOR && internal_family != DEV_FAMILY_CORVANE) {
    // On the clock-checking families the chip model stays uninitialized, so m_lchip must not be
    // used unless m_use_lchip is set.
    if (!m_use_lchip) return;
    FITCC_ENV* env = FITCC_ENV::get_env();
    m_lchip.initialize_devices(env->get_atom_netlist(), env->get_chip_db_entry()->get_routing(), true, 1, 0);
}

bool TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK::is_io_packing_feasible(const FSAC_REGPACK_CANDIDATE_PAIR& pair, int,
                                                                        FSAC_RP_EXPLANATION* why) const {
    return m_use_lchip ? lchip_feasible(pair, why) : clock_region_feasible(pair, why);
}

bool TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK::lchip_feasible(const FSAC_REGPACK_CANDIDATE_PAIR& pair,
                                                                FSAC_RP_EXPLANATION* why) const {
    if (m_lchip.can_pack_atoms(pair.first, pair.second, 0)) {
        // Packing into the model right away makes later queries see this pair as taken.
        m_lchip.pack_atoms(pair.first, pair.second, 0);
        return true;
    }
    if (why) why->add_io_explanation(FSAC_IO_RP_STATUS_REFUSED, pair.first, pair.second);
    return false;
}

bool TAVRO_REGISTER_PACKER_CLK_REGION_CALLBACK::clock_region_feasible(const FSAC_REGPACK_CANDIDATE_PAIR& pair,
                                                                       FSAC_RP_EXPLANATION* why) const {
    const CDB_ATOM_NODE* io_atom = pair.second;
    TAVRO_ASSERT(io_atom->is_io_obuf() || io_atom->is_io_ibuf());
    // The assertion above leaves two cases, so an atom that is not an output buffer is an input
    // buffer here.
    const DEV_ELEMENT_ENUM register_element = io_atom->is_io_obuf() ? DEV_ELEMENT_IO_OREG : DEV_ELEMENT_IO_IREG;

    const FMAIN_LOCATION_CONSTRAINT constraint =
        FITCC_ENV::get_env()->get_design()->get_pre_or_post_fit_location_constraint(io_atom->get_id());
    // Without a locked location there is no site to check against; the pair is accepted and no
    // clock use is recorded.
    if (!constraint.has_locked_constraint(FMAIN_CONSTRAINT_SOURCE_LOCATION_LOCK)) return true;
    const FMAIN_LOCKED_CONSTRAINT& io_loc_locked = constraint.get_locked_constraint(FMAIN_CONSTRAINT_SOURCE_LOCATION_LOCK);
    // The site lookup uses only the minimum x and y and the sub-location, which identify one place
    // only if the lock is exact.
    TAVRO_ASSERT(io_loc_locked.is_specified_exactly());

    const DYGR_PLACE_INFO* place = current_place_info();
    const DEV_GID target_gid = place ? io_register_site(*place, io_loc_locked, register_element) : DEV_ILLEGAL_GLOBAL_ID;
    TAVRO_ASSERT(target_gid != DEV_ILLEGAL_GLOBAL_ID);
    std::vector<std::string> messages;
    if (CCLK::can_use_clocks(pair.first, target_gid, io_atom, messages)) {
        // Recorded only after the check passed, so a refused pair leaves no clock use behind.
        CCLK::use_clocks(pair.first, target_gid);
        return true;
    }
    if (why) {
        why->add_io_explanation(FSAC_IO_RP_STATUS_REFUSED, pair.first, io_atom);
        why->io_set_submessages(std::move(messages));
    }
    return false;
}
