/*
 * Edits the atom netlist in one pass over its modifiable MACs: each goes first through sign
 * extension and then through the coefficient-select copy, and the first false result ends the
 * pass. The basic mode picks the ports, and a port's natural width sets the highest bit to fill.
 * Raising the width of AY or BY can lead on into the scan chain and so change later MACs too.
 * Connections go through m_atom_mod_util and widths through m_mac_util, and the two have to be
 * kept in step.
 */
#include "dsp/tavro_mac_sign_extension.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "db/db_amm.h"
#include "db/db_cut_atom_dumper.h"
#include "db/db_cut_iterms.h"
#include "db/db_cut_mac.h"
#include "dsp/tavro_mac_cga_flags.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_msgr.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "tavro_internal_error.h"

#include <algorithm>

namespace {

constexpr int ATOM_MOD_ALGORITHM_SIGN_EXTENSION = 9;
constexpr int MAC_MODE_4 = 4;
constexpr int MAC_MODE_34 = 34;
constexpr const char* DEBUG_OPTION = "tavro_mac_sign_ext_debug";

bool is_connected(const CDB_ATOM_ITERM* iterm) { return iterm && iterm->is_connected(); }

// The connected bit above a port's width carries the sign bit's signal (or an equivalent register's).
void check_same_signal(const CDB_ATOM_NODE* mac, const CDB_ATOM_ITERM* iterm, const CDB_ATOM_ITERM* reference) {
    if (!iterms_are_identical(mac, mac, iterm, reference) && !iterms_are_from_different_but_equivalent_registers(iterm, reference))
        TAVRO_INTERNAL_ERROR("iterms_are_identical(mac, mac, iterm, src_iterm) || "
                             "iterms_are_from_different_but_equivalent_registers(iterm, src_iterm)");
}

bool cga_flag(const CGA_INTERFACE* cga, const CDB_ATOM_NODE* mac, CGA_BOOL_DATA_ENUM parameter) {
    bool value = false;
    return cga->get_bool_data(mac, parameter, &value) && value;
}

}  // namespace

TAVRO_MAC_SIGN_EXTENSION::TAVRO_MAC_SIGN_EXTENSION(FITCC_ENV* env)
    : m_debug(cfg_is_on(DEBUG_OPTION, false)),
      m_env(env),
      m_messenger(std::make_unique<FITCC_MSGR>(env)),
      m_cga(cga_current_interface()),
      m_atom_mod_util(env->create_atom_mod_utility_for_algorithm(ATOM_MOD_ALGORITHM_SIGN_EXTENSION, nullptr)),
      m_mac_util(std::make_unique<CUT_MAC_UNIFIED_UTIL>(std::make_shared<CUT_MAC_ATOM_PARAM_MOD_INTERFACE>())),
      m_base_family(static_cast<int>(env->get_base_family_code())),
      m_ports_27x27{DB_PORT_MAC_AX, DB_PORT_MAC_AY, DB_PORT_MAC_AZ},
      m_ports_mode_34{DB_PORT_MAC_AX, DB_PORT_MAC_AY, DB_PORT_MAC_AZ, DB_PORT_MAC_BX, DB_DATA_BY,
                      DB_PORT_MAC_BZ, DB_PORT_MAC_CX, DB_PORT_MAC_CY, DB_PORT_MAC_DX, DB_PORT_MAC_DY},
      m_ports_other{DB_PORT_MAC_AX, DB_PORT_MAC_AY, DB_PORT_MAC_AZ, DB_PORT_MAC_BX, DB_DATA_BY, DB_PORT_MAC_BZ} {}

// Defined here and not in the header because the unique_ptr members point to types that the header
// only forward-declares, and deleting them needs the complete types.
TAVRO_MAC_SIGN_EXTENSION::~TAVRO_MAC_SIGN_EXTENSION() = default;

// The reference is to a member list, so it stays valid while this object lives. Mode 27x27 takes
// only the A ports, mode 34 adds C and D ports to those of A and B, and the other modes take A and
// B.
const std::vector<DB_INPUT_PORT_TYPE>& TAVRO_MAC_SIGN_EXTENSION::get_extension_ports(int mode) const {
    if (mode == CDB_MAC_MODE_M27X27) return m_ports_27x27;
    return mode == MAC_MODE_34 ? m_ports_mode_34 : m_ports_other;
}

void TAVRO_MAC_SIGN_EXTENSION::mark_modified(const CDB_ATOM_NODE* mac) {
    m_env->indicate_that_atom_netlist_is_modified(mac->get_id(), false, false);
}

bool TAVRO_MAC_SIGN_EXTENSION::work() {
    tavro_debug_text("START MAC Sign Extension:");
    CUT_ATOM_DUMPER dumper(m_env->get_chip_db_entry());
    if (m_debug) dumper.dump_current_atom_netlist(FIO_PATH("tavro_mac_pre_sign_ext.echo"), false, false);
    m_macs_per_mode.fill(0);
    m_extended_per_mode.fill(0);
    bool result = true;
    if (m_atom_mod_util) {
        for (CDB_ATOM_NODE* atom : m_env->get_atom_netlist()->modifiable_nodes(CDB_TRAVERSE_HIERARCHY)) {
            if (!atom->is_mac()) continue;
            // A failed sign extension skips the coefficient copy. The observable outputs are still
            // added for the failing MAC, because that call stands before the break.
            const bool ok = perform_sign_extension(atom) && perform_duplication_coeff_select(atom);
            cut_add_observable_oterms(atom);
            if (!ok) {
                result = false;
                break;
            }
        }
    }
    if (m_debug) dumper.dump_current_atom_netlist(FIO_PATH("tavro_mac_post_sign_ext.echo"), false, false);
    print_summary();
    // Reached after a failure too, so a message queued by the coefficient-select check is still
    // posted.
    m_messenger->post();
    return result;
}

void TAVRO_MAC_SIGN_EXTENSION::print_summary() const {
    if (!tavro_debug_enabled(MSG_D_LEVEL_2)) return;
    std::string text = "\tMAC Sign Extension Summary:";
    for (int mode = 0; mode < CDB_MAC_MODE_COUNT; ++mode) {
        if (m_macs_per_mode[size_t(mode)] == 0) continue;
        text += tavro_format("\n\t\tNumber of MACs of mode %d: %d", mode, m_macs_per_mode[size_t(mode)]);
        if (m_extended_per_mode[size_t(mode)] != 0)
            text += tavro_format("\n\t\t\tnumber of these sign extended: %d", m_extended_per_mode[size_t(mode)]);
    }
    tavro_debug_text(text);
}

bool TAVRO_MAC_SIGN_EXTENSION::perform_sign_extension(CDB_ATOM_NODE* mac) {
    const int mode = m_mac_util->get_basic_mode(mac);
    TAVRO_ASSERT(mode >= 0 && mode < CDB_MAC_MODE_COUNT);
    ++m_macs_per_mode[size_t(mode)];
    for (DB_INPUT_PORT_TYPE port : get_extension_ports(mode)) {
        const int natural_width = m_mac_util->get_input_port_natural_width(mac, port);
        // A natural width of 0 skips the port. The bound passed is the index of the last bit, so a
        // natural width of 27 gives 26.
        if (natural_width != 0 && !sign_extend_port(mac, port, 0, natural_width - 1)) return false;
    }
    return true;
}

// Fills the bits from the port's present width up to and including `last`. With width 18 and last
// 26, bits 18 to 26 are joined to the source of bit 17 and the width becomes 27. An unsigned port
// or one of width 0 is left alone and counts as success.
bool TAVRO_MAC_SIGN_EXTENSION::sign_extend_port(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int, int last) {
    const int width = m_mac_util->get_input_port_width(mac, port);
    if (!m_mac_util->is_signed_input_port(mac, port) || width == 0) return true;
    const CDB_ATOM_ITERM* sign_bit = mac->get_input_term_by_type(port, uint16_t(width - 1));
    // This check comes before any comparison of widths, so a signed port that is already wide
    // enough also fails when its top bit is open.
    if (!is_connected(sign_bit)) {
        tavro_debug("Error: Could not sign extend MAC %d", int(mac->get_id()));
        msg_post_and_delete(ETAVRO_TAVRO_ILLEGAL_DSP_ATOM(mac->get_string_hpath()), msg_get_default_report());
        return false;
    }
    CDB_ATOM_OTERM* sign_source = sign_bit->get_source(CDB_TRAVERSE_THIS_NETLIST);
    bool extended = false;
    for (int i = width; i <= last; ++i) {
        const CDB_ATOM_ITERM* iterm = mac->get_input_term_by_type(port, uint16_t(i));
        if (is_connected(iterm)) {
            check_same_signal(mac, iterm, sign_bit);
            continue;
        }
        m_atom_mod_util->connect(sign_source, mac, port, uint16_t(i));
        mark_modified(mac);
        extended = true;
        if (m_debug) tavro_debug("TAVRO_MAC_SIGN: Copy iterm to MAC %d, Port %d, Iterm %d", int(mac->get_id()), int(port), i);
    }
    bool result = true;
    // The width is raised even when the loop found the upper bits connected already, so the test
    // is on the old width and not on `extended`.
    if (width < last + 1) {
        m_mac_util->set_input_port_width(mac, port, last + 1);
        if (m_debug) tavro_debug("TAVRO_MAC_SIGN: Set data width %d on MAC %d port %d", last + 1, int(mac->get_id()), int(port));
        const bool family_chains = m_base_family == 50 || m_base_family == 29;
        if (family_chains && (port == DB_PORT_MAC_AY || port == DB_DATA_BY) && is_output_port_connected(mac, DB_OPORT_MAC_SCANOUT)) {
            const bool chained_merge = cga_flag(m_cga, mac, CGA_BOOL_SCAN_CHAINED_MERGE);
            const int mode = m_mac_util->get_basic_mode(mac);
            // For AY the chain is widened when exactly one of chained merge and 27x27 mode holds;
            // a 27x27 MAC with chained merge on is left as it is. For BY it takes no chained merge
            // and a mode that is neither 27x27 nor 4.
            const bool widens = port == DB_PORT_MAC_AY
                                    ? (chained_merge && mode != CDB_MAC_MODE_M27X27) || (!chained_merge && mode == CDB_MAC_MODE_M27X27)
                                    : !chained_merge && mode != CDB_MAC_MODE_M27X27 && mode != MAC_MODE_4;
            if (widens) result = widen_scan_chain(mac, width, last);
        }
    }
    if (extended) ++m_extended_per_mode[size_t(m_mac_util->get_basic_mode(mac))];
    return result;
}

// Carries SCANOUT bits `first` to `last` over to SCANIN of the next MAC, raises the width on both
// sides of the link, and calls itself for that MAC while the chain goes on. A SCANOUT that already
// holds bit `last` ends the walk with success.
bool TAVRO_MAC_SIGN_EXTENSION::widen_scan_chain(CDB_ATOM_NODE* mac, int first, int last) {
    if (!m_widened.insert(mac).second) return true;  // met before in this call: the chain runs in a circle
    const int width = m_mac_util->get_output_port_width(mac, DB_OPORT_MAC_SCANOUT);
    if (last < width) return true;
    CDB_ATOM_NODE* dst_mac = nullptr;
    // Bit 0 names the next MAC, and each further SCANOUT bit has to feed the same one, judged by
    // its first fanout. This is settled before any connection is made.
    for (int i = 0; i < width; ++i) {
        const CDB_ATOM_OTERM* oterm = mac->get_output_term_by_type(DB_OPORT_MAC_SCANOUT, uint16_t(i));
        if (!(oterm != nullptr)) TAVRO_INTERNAL_ERROR("oterm != nullptr");
        const CDB_ATOM_ITERM* iterm = oterm->begin_raw_iterm_fanout();
        if (i == 0) dst_mac = iterm ? iterm->get_my_node() : nullptr;
        if (!(dst_mac != nullptr)) TAVRO_INTERNAL_ERROR("dst_mac != nullptr");
        if (!iterm || !(dst_mac == iterm->get_my_node())) TAVRO_INTERNAL_ERROR("dst_mac == iterm->get_my_node()");
    }
    if (!dst_mac) TAVRO_INTERNAL_ERROR("dst_mac != nullptr");
    if (!dst_mac->is_mac()) TAVRO_INTERNAL_ERROR("dst_mac->is_mac()");
    for (int i = first; i <= last; ++i) {
        CDB_ATOM_OTERM* scan_out = mac->get_output_term_by_type(DB_OPORT_MAC_SCANOUT, uint16_t(i));
        if (!scan_out) scan_out = mac->add_oterm(DB_OPORT_MAC_SCANOUT, uint16_t(i));
        m_atom_mod_util->connect(scan_out, dst_mac, DB_PORT_MAC_SCANIN, uint16_t(i));
    }
    m_mac_util->set_output_port_width(mac, DB_OPORT_MAC_SCANOUT, last + 1);
    if (m_debug) tavro_debug("TAVRO_MAC_SIGN: Set output data width %d on MAC %d port %d", last + 1, int(mac->get_id()), int(DB_OPORT_MAC_SCANOUT));
    m_mac_util->set_input_port_width(dst_mac, DB_PORT_MAC_SCANIN, last + 1);
    if (m_debug) tavro_debug("TAVRO_MAC_SIGN: Set input data width %d on MAC %d port %d", last + 1, int(dst_mac->get_id()), int(DB_PORT_MAC_SCANIN));
    mark_modified(mac);
    mark_modified(dst_mac);
    // The walk goes on only if the next MAC's own SCANOUT is in use and its shared-sign flag is
    // on, and if it is also in 27x27 mode, in mode 4 or has chained merge on. The bit range is
    // handed down unchanged.
    const int next_mode = m_mac_util->get_basic_mode(dst_mac);
    if (is_output_port_connected(dst_mac, DB_OPORT_MAC_SCANOUT) && cga_flag(m_cga, dst_mac, CGA_BOOL_SECOND_OPERAND_SIGN_SHARED) &&
        (next_mode == CDB_MAC_MODE_M27X27 || next_mode == MAC_MODE_4 || cga_flag(m_cga, dst_mac, CGA_BOOL_SCAN_CHAINED_MERGE)))
        return widen_scan_chain(dst_mac, first, last);
    return true;
}

// The family check stands before the mode check, so an unlisted base family is an internal error
// for a MAC of any mode. After that, only 27x27 MACs whose operand source maximum is 0 go on to
// the copy.
bool TAVRO_MAC_SIGN_EXTENSION::perform_duplication_coeff_select(CDB_ATOM_NODE* mac) {
    if (m_base_family != 15 && m_base_family != 29 && m_base_family != 50 && m_base_family != 52) TAVRO_INTERNAL_ERROR("Unsupported family");
    if (m_mac_util->get_basic_mode(mac) != CDB_MAC_MODE_M27X27) return true;
    int max = 0;
    if (!m_cga->get_enum_data(mac, CGA_ENUM_OPERAND_SOURCE_MAX, &max))
        TAVRO_INTERNAL_ERROR("m_cga_interface->get_enum_data(mac, CGA_ENUM_OPERAND_SOURCE_MAX, &max)");
    if (max != 0) return true;
    const int bits = std::max(m_mac_util->get_input_port_width(mac, DB_PORT_MAC_COEFSELA), m_mac_util->get_input_port_width(mac, DB_PORT_MAC_COEFSELB));
    for (int i = 0; i < bits; ++i) {
        const CDB_ATOM_ITERM* source_bit = mac->get_input_term_by_type(DB_PORT_MAC_COEFSELA, uint16_t(i));
        if (!is_connected(source_bit)) return true;  // a narrower first select: nothing more to copy or check
        const CDB_ATOM_ITERM* copy_bit = mac->get_input_term_by_type(DB_PORT_MAC_COEFSELB, uint16_t(i));
        if (is_connected(copy_bit)) {
            check_same_signal(mac, copy_bit, source_bit);
            continue;
        }
        m_atom_mod_util->connect(source_bit->get_source(CDB_TRAVERSE_THIS_NETLIST), mac, DB_PORT_MAC_COEFSELB, uint16_t(i));
        mark_modified(mac);
        if (m_debug) tavro_debug("TAVRO_MAC_DUP: Copy iterm to MAC %d, Port %d, Iterm %d", int(mac->get_id()), int(DB_PORT_MAC_COEFSELB), i);
    }
    // A nonzero clock parameter type means the register choice is read and written as a clock
    // enable, otherwise as a clock. Both selects go through the same lambda, so like is compared
    // with like.
    const bool by_enables = m_mac_util->get_mac_clk_param_type(mac) != 0;
    auto reg = [&](DB_INPUT_PORT_TYPE port) {
        return by_enables ? m_mac_util->get_input_port_clock_enable(mac, nullptr, port, 0) : m_mac_util->get_input_port_clock(mac, port);
    };
    const int source_reg = reg(DB_PORT_MAC_COEFSELA);
    const int copy_reg = reg(DB_PORT_MAC_COEFSELB);
    // A copy register of 0 takes over the source's value. Source 1 with copy 0 makes the copy 1, 1
    // with 1 passes, and 1 with 2 queues a message and fails the MAC.
    if (copy_reg == 0) {
        if (by_enables) m_mac_util->set_input_port_clock_enable(mac, DB_PORT_MAC_COEFSELB, source_reg, 0);
        else m_mac_util->set_input_port_clock(mac, DB_PORT_MAC_COEFSELB, source_reg);
        return true;
    }
    if (copy_reg == source_reg) return true;
    m_messenger->add_msg(ETAVRO_TAVRO_COEF_SEL_CLK_MISMATCH(mac->get_string_hpath()));
    return false;
}

// One connected bit is enough. Only bits within the port's width are looked at, so a port of width
// 0 counts as unconnected.
bool TAVRO_MAC_SIGN_EXTENSION::is_output_port_connected(const CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port) const {
    const int width = m_mac_util->get_output_port_width(mac, port);
    for (int i = 0; i < width; ++i)
        if (cdb_is_connected(mac->get_output_term_by_type(port, uint16_t(i)), CDB_TRAVERSE_HIERARCHY)) return true;
    return false;
}
