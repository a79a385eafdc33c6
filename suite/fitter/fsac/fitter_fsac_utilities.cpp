#include "fitter/fsac/fitter_fsac_utilities.h"

#include "db/db_cut_mac.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_device.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <string>

namespace {
// The recorded argument naming an environment: whether there was one.
std::string env_argument(const FITCC_ENV* env) { return env ? "env" : "null"; }
}  // namespace

FSAC_LUT_RAM_CONVERSION_UTIL::FSAC_LUT_RAM_CONVERSION_UTIL(FITCC_ENV* env)
    : m_lifetime("FSAC_LUT_RAM_CONVERSION_UTIL", env_argument(env)) {}

bool FSAC_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks() {
    return journal_record("FSAC_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks").as_bool();
}

FSAC_DELAY_CHAIN_UTIL_BODY::FSAC_DELAY_CHAIN_UTIL_BODY(DEV_FAMILY_ENUM family)
    : m_family(family), m_lifetime("FSAC_DELAY_CHAIN_UTIL_BODY", std::to_string(family)) {}

FSAC_RAM_PACKING_CHECK_BODY::FSAC_RAM_PACKING_CHECK_BODY(FITCC_ENV* env)
    : m_lifetime("FSAC_RAM_PACKING_CHECK_BODY", env_argument(env)) {}

FSAC_PK_MERGE_RAM_OP_BODY::FSAC_PK_MERGE_RAM_OP_BODY(FITCC_ENV* env, bool merge)
    : m_lifetime("FSAC_PK_MERGE_RAM_OP_BODY", env_argument(env) + (merge ? ", true" : ", false")) {}

FSAC_CLKBUF_FIX_ATOM_NETLIST::FSAC_CLKBUF_FIX_ATOM_NETLIST(FITCC_ENV* env)
    : m_lifetime("FSAC_CLKBUF_FIX_ATOM_NETLIST", env_argument(env)) {}

FSAC_GND_LCELL_MANAGER::FSAC_GND_LCELL_MANAGER(FITCC_ENV* env)
    : m_lifetime("FSAC_GND_LCELL_MANAGER", env_argument(env)) {}

FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY::FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY(FITCC_ENV* env)
    : m_lifetime("FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY", env_argument(env)) {}

void fsac_bin_set_env(FITCC_ENV* env) { journal_record("fsac_bin_set_env", env_argument(env)); }

FITCC_DEVICE* fsac_device_factory_fn(FITCC_ENV*) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die ? die->get_dygr_die_info() : nullptr;
    return dygr ? new FITCC_DEVICE(dygr->get_place_info()) : nullptr;
}

int FSAC_RP_UTIL::get_kdsp_input_port_width(const CUT_MAC_UNIFIED_UTIL* mac_util, const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) {
    int width = mac_util->get_input_port_width(mac, port);
    for (const CDB_ATOM_ITERM* iterm : mac->iterms())
        if (iterm->get_port_type() == port) width = std::max(width, iterm->get_index() + 1);
    return width;
}

void FSAC_RP_UTIL::sweep_inverters_and_wire_luts_at_packable_boundaries() {
    journal_record("FSAC_RP_UTIL::sweep_inverters_and_wire_luts_at_packable_boundaries");
}
