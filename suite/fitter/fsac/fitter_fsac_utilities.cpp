/*
 * Implements the family's fitter utilities, many of which consist of a constructor that turns its
 * arguments into a lifetime record. The working parts are the delay-chain methods, the LUTRAM
 * check, the device view and the DSP port width. Delay-chain settings live in the current
 * configuration interface rather than in the utility, so reads go straight there, while writes
 * first pass through the call journal, which can refuse them.
 */
#include "fitter/fsac/fitter_fsac_utilities.h"

#include "atm/atm_cga.h"
#include "db/db_cut_atom_io.h"
#include "db/db_cut_delay_chain.h"
#include "db/db_cut_mac.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_device.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_netlist_check.h"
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
    const FITCC_ENV* env = FITCC_ENV::get_env();
    CDB_ATOM_NETLIST* netlist = env ? env->get_atom_netlist() : nullptr;
    // No netlist counts as a pass, since there is nothing to check.
    const bool ok = !netlist || fsac_report_netlist_problems(fsac_lutram_problems(*netlist));
    // The journal call stands left of the && so that it is made even when the checks have failed.
    return journal_record("FSAC_LUT_RAM_CONVERSION_UTIL::perform_prefit_lutram_netlist_checks").as_bool() && ok;
}

FSAC_DELAY_CHAIN_UTIL_BODY::FSAC_DELAY_CHAIN_UTIL_BODY(DEV_FAMILY_ENUM family)
    : m_family(family), m_lifetime("FSAC_DELAY_CHAIN_UTIL_BODY", std::to_string(family)) {}

unsigned FSAC_DELAY_CHAIN_UTIL_BODY::get_delay_chain_unit_value_on_atom(const CDB_ATOM_NODE* atom, int type) const {
    unsigned value = 0;
    // A failed read gives 0, so the caller cannot tell a missing setting from a stored 0.
    return cga_current_interface()->get_uint_data(atom, type, &value) ? value : 0;
}

// The time type is used as given. A caller holding a fake PLL type converts it first with
// convert_fake_uint_enum_to_time_enum, which turns 414 into 3414.
unsigned FSAC_DELAY_CHAIN_UTIL_BODY::get_delay_chain_setting_for_time_data(const CDB_ATOM_NODE* atom, int time_type) const {
    int64_t value = 0;
    return cga_current_interface()->get_time_data(atom, time_type, &value) ? static_cast<unsigned>(value) : 0;
}

bool FSAC_DELAY_CHAIN_UTIL_BODY::set_delay_chain_uint_value_on_atom(const CDB_ATOM_NODE* atom, int type, unsigned value) {
    // The record is made before the store is touched, so a refused write still appears in the
    // journal. The value is passed on unchanged; comparing it with get_max_delay_chain_setting is
    // left to the caller.
    const bool written = journal_record("FSAC_DELAY_CHAIN_UTIL_BODY::set_delay_chain_uint_value_on_atom",
                                        std::to_string(atom->get_id()) + ", " + std::to_string(type) + ", " +
                                            std::to_string(value))
                             .as_bool();
    if (written) cga_current_interface()->set_uint_data(atom, type, value);
    return written;
}

bool FSAC_DELAY_CHAIN_UTIL_BODY::set_delay_chain_time_value_on_atom(const CDB_ATOM_NODE* atom, int time_type, int value) {
    // Works as in the unsigned setter: the journal's answer decides whether the store is written.
    const bool written = journal_record("FSAC_DELAY_CHAIN_UTIL_BODY::set_delay_chain_time_value_on_atom",
                                        std::to_string(atom->get_id()) + ", " + std::to_string(time_type) + ", " +
                                            std::to_string(value))
                             .as_bool();
    if (written) cga_current_interface()->set_time_data(atom, time_type, value);
    return written;
}

unsigned FSAC_DELAY_CHAIN_UTIL_BODY::get_max_delay_chain_setting(int type) {
    const CUT_DELAY_CHAIN_TYPE_INFO* info = cut_find_delay_chain_type(type);
    return info ? info->max_setting : 0;
}

bool FSAC_DELAY_CHAIN_UTIL_BODY::has_user_uint_setting(const CDB_ATOM_NODE* atom, int type) const {
    bool value = false;
    // Only the success of the read counts; the boolean itself is discarded, so a stored false also
    // answers true.
    return cga_current_interface()->get_bool_data(atom, CUT_ATOM_IO::get_delay_chain_cga_bool_enum(type), &value);
}

bool FSAC_DELAY_CHAIN_UTIL_BODY::is_dq(const CDB_ATOM_NODE* atom) const {
    return cut_is_io_pad_atom(atom) && atom->has_setting(CUT_SETTING_IO_DQ);
}

CDB_ATOM_NODE* FSAC_DELAY_CHAIN_UTIL_BODY::get_atom_with_delay_chain_property(CDB_ATOM_NODE* atom, int type) const {
    if (!cut_is_io_pad_atom(atom)) return nullptr;
    // The test above lets through buffers as well as pads. A buffer is returned at once, without
    // comparing its direction with the chain type.
    if (!atom->is_io_pad()) return atom;
    const CUT_DELAY_CHAIN_TYPE_INFO* info = cut_find_delay_chain_type(type);
    if (!info) return nullptr;
    CDB_ATOM_NODE* buffer = cut_get_related_io_atom(atom);
    const bool input = info->role == CUT_DELAY_CHAIN_ROLE::INPUT;
    // From a pad, the related buffer must match the chain's role: an input chain needs an input
    // buffer, and any other role needs an output buffer. A mismatch gives null, as does a pad with
    // no related buffer.
    return buffer && (input ? buffer->is_io_ibuf() : buffer->is_io_obuf()) ? buffer : nullptr;
}

FSAC_RAM_PACKING_CHECK_BODY::FSAC_RAM_PACKING_CHECK_BODY(FITCC_ENV* env)
    : m_lifetime("FSAC_RAM_PACKING_CHECK_BODY", env_argument(env)) {}

// With an environment and merge set, the recorded text is "env, true".
FSAC_PK_MERGE_RAM_OP_BODY::FSAC_PK_MERGE_RAM_OP_BODY(FITCC_ENV* env, bool merge)
    : m_lifetime("FSAC_PK_MERGE_RAM_OP_BODY", env_argument(env) + (merge ? ", true" : ", false")) {}

FSAC_CLKBUF_FIX_ATOM_NETLIST::FSAC_CLKBUF_FIX_ATOM_NETLIST(FITCC_ENV* env)
    : m_lifetime("FSAC_CLKBUF_FIX_ATOM_NETLIST", env_argument(env)) {}

FSAC_GND_LCELL_MANAGER::FSAC_GND_LCELL_MANAGER(FITCC_ENV* env)
    : m_lifetime("FSAC_GND_LCELL_MANAGER", env_argument(env)) {}

FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY::FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY(FITCC_ENV* env)
    : m_lifetime("FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY", env_argument(env)) {}

void fsac_bin_set_env(FITCC_ENV* env) { journal_record("fsac_bin_set_env", env_argument(env)); }

// The environment argument is ignored, and the die comes from the process-wide current device.
// Each lookup may yield null, which is carried through to a null result.
FITCC_DEVICE* fsac_device_factory_fn(FITCC_ENV*) {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die ? die->get_dygr_die_info() : nullptr;
    return dygr ? new FITCC_DEVICE(dygr->get_place_info()) : nullptr;
}

// Starts from the width set on the MAC, with a negative one raised to 0, and widens it to the
// highest terminal index plus one. A set width of 2 and a terminal at index 4 give 5; a set width
// of 8 stays 8.
int FSAC_RP_UTIL::get_kdsp_input_port_width(const CUT_MAC_UNIFIED_UTIL* mac_util, const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) {
    // Connected terminals are among those counted, so one walk serves when no width is set.
    int width = std::max(mac_util->get_set_input_port_width(mac, port), 0);
    // Slots can be null, so each is tested before its port type is read.
    for (const CDB_ATOM_ITERM* iterm : mac->iterm_slots())
        if (iterm && iterm->get_port_type() == port) width = std::max(width, iterm->get_index() + 1);
    return width;
}

void FSAC_RP_UTIL::sweep_inverters_and_wire_luts_at_packable_boundaries() {
    journal_record("FSAC_RP_UTIL::sweep_inverters_and_wire_luts_at_packable_boundaries");
}
