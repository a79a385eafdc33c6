/*
 * Answers questions about I/O atoms and their delay chains without changing the netlist. Facts
 * about a chain type come from one constant table, which the getters and is_delay_chain_used reach
 * through cut_find_delay_chain_type. Facts about a pin come from following an atom's single input
 * back to its driver or its single output on to its sinks; is_pll_compensated combines both steps
 * to get from a pad to its input buffer and on to a PLL.
 */
#include "db/db_cut_atom_io.h"

#include "db/db_cut_pll.h"

#include <algorithm>
#include <array>

namespace {

using ROLE = CUT_DELAY_CHAIN_ROLE;

// The table's types run from 12 to 449, so the two number ranges, 1012 to 1449 and 2012 to 2449,
// stay apart. A type of 1012 or more would reach into the configuration range.
constexpr int DEV_BOOL_BASE = 1000;   // device boolean of chain type t: 1000 + t
constexpr int CGA_BOOL_BASE = 2000;   // configuration boolean of chain type t: 2000 + t

// Derives both boolean numbers from the type, so row(14, ...) gets 2014 and 1014. The variable
// comes last here, unlike in the struct, so that rows users cannot assign may leave it out and get
// 0.
constexpr CUT_DELAY_CHAIN_TYPE_INFO row(int type, ROLE role, unsigned max_setting, ACF_VARIABLE_TYPE_ENUM variable = 0) {
    return {type, role, variable, CGA_BOOL_BASE + type, DEV_BOOL_BASE + type, max_setting};
}

// Sorted by type.
constexpr std::array DELAY_CHAIN_TYPES = {
    row(12, ROLE::INPUT, 7, ACF_PAD_TO_CORE_DELAY_CHAIN_0),
    row(13, ROLE::INPUT, 7, ACF_PAD_TO_CORE_DELAY_CHAIN_1),
    row(14, ROLE::OUTPUT, 3, ACF_TCO_DELAY_CHAIN),
    row(15, ROLE::INPUT, 1, ACF_PAD_TO_INPUT_REGISTER_DELAY),
    row(16, ROLE::OUTPUT_ENABLE, 3, ACF_TCOE_DELAY_CHAIN),
    row(17, ROLE::INPUT, 15), row(18, ROLE::INPUT, 15), row(19, ROLE::OUTPUT, 15),
    row(144, ROLE::INPUT, 15, ACF_D1_DELAY_CHAIN),
    row(145, ROLE::INPUT, 15, ACF_D2_DELAY_CHAIN),
    row(146, ROLE::INPUT, 15, ACF_D3_0_DELAY_CHAIN),
    row(147, ROLE::INPUT, 15), row(148, ROLE::OUTPUT, 15), row(149, ROLE::INPUT, 15),
    row(150, ROLE::OUTPUT, 15), row(151, ROLE::OUTPUT, 15), row(152, ROLE::OUTPUT, 15), row(153, ROLE::OUTPUT, 15),
    row(154, ROLE::OUTPUT_ENABLE, 15), row(155, ROLE::OUTPUT_ENABLE, 15), row(156, ROLE::OUTPUT_ENABLE, 15),
    row(157, ROLE::OUTPUT_ENABLE, 15), row(158, ROLE::OUTPUT_ENABLE, 15),
    row(294, ROLE::INPUT, 7, ACF_INPUT_REGISTER_DELAY_CHAIN),
    row(295, ROLE::OUTPUT_ENABLE, 15),
    row(296, ROLE::INPUT, 1, ACF_PAD_TO_DDIO_REGISTER_DELAY),
    row(298, ROLE::OUTPUT_ENABLE, 63), row(299, ROLE::OUTPUT_ENABLE, 63), row(300, ROLE::INPUT, 63),
    row(301, ROLE::OUTPUT, 63), row(302, ROLE::OUTPUT_ENABLE, 63), row(303, ROLE::OUTPUT_ENABLE, 63),
    row(304, ROLE::INPUT, 63), row(305, ROLE::OUTPUT, 63),
    row(414, ROLE::PLL, 31), row(415, ROLE::PLL, 31), row(416, ROLE::PLL, 31), row(417, ROLE::PLL, 31),
    row(418, ROLE::PLL, 7),
    row(430, ROLE::OUTPUT, 63, ACF_OUTPUT_DELAY_CHAIN),
    row(431, ROLE::OUTPUT_ENABLE, 63, ACF_OUTPUT_ENABLE_DELAY_CHAIN),
    row(446, ROLE::INPUT, 63, ACF_INPUT_DELAY_CHAIN),
    row(447, ROLE::INPUT, 63, ACF_INPUT_DELAY_CHAIN_1),
    row(448, ROLE::INPUT, 63), row(449, ROLE::INPUT, 3),
};

bool role_uses(const CDB_ATOM_NODE* atom, ROLE role) {
    switch (role) {
        case ROLE::INPUT: return atom->is_io_ibuf();
        case ROLE::OUTPUT:
        case ROLE::OUTPUT_ENABLE: return atom->is_io_obuf();
        // PLL chains (414 to 418) belong to no I/O atom, so the answer is false whatever the atom.
        case ROLE::PLL: break;
    }
    return false;
}

// Null when the atom has no single input or that input has no source. The atom itself must not be
// null.
CDB_ATOM_NODE* driver_of(const CDB_ATOM_NODE* atom) {
    const CDB_ATOM_ITERM* input = atom->get_single_iterm();
    const CDB_ATOM_OTERM* source = input ? input->get_source() : nullptr;
    return source ? source->get_my_node() : nullptr;
}

// The first atom the output feeds that the test accepts.
template <typename TEST>
CDB_ATOM_NODE* fanout_atom(const CDB_ATOM_NODE* atom, TEST test) {
    const CDB_ATOM_OTERM* output = atom->get_single_oterm();
    if (!output) return nullptr;
    // Sinks are searched across the hierarchy, so a match in another netlist level counts; with
    // several matches the fanout order decides.
    for (const CDB_ATOM_ITERM* sink : output->cfanout(CDB_TRAVERSE_HIERARCHY))
        if (test(sink->get_my_node())) return sink->get_my_node();
    return nullptr;
}

}  // namespace

const CUT_DELAY_CHAIN_TYPE_INFO* cut_find_delay_chain_type(int type) {
    // The binary search relies on the table being sorted; a row out of order could be missed. Type
    // 20 lands on the row of 144 and is turned down by the equality test, while 500 lands on the
    // end, which is tested before it is read. The result points into the table and must not be
    // deleted.
    const auto it = std::lower_bound(DELAY_CHAIN_TYPES.begin(), DELAY_CHAIN_TYPES.end(), type,
                                     [](const CUT_DELAY_CHAIN_TYPE_INFO& info, int key) { return info.type < key; });
    return it != DELAY_CHAIN_TYPES.end() && it->type == type ? &*it : nullptr;
}

bool cut_is_io_pad_atom(const CDB_ATOM_NODE* atom) {
    return atom && (atom->is_io_pad() || atom->is_io_ibuf() || atom->is_io_obuf());
}

bool cut_uses_alternate_assignment_terminal(const CDB_ATOM_NODE* atom) {
    return cut_is_io_pad_atom(atom) && atom->has_setting(CDB_SETTING_IO_ALTERNATE_ASSIGNMENT);
}

CDB_ATOM_OTERM* cut_get_io_assignment_oterm(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port_type) {
    if (!cut_is_io_pad_atom(atom)) return nullptr;
    // One port type is valid per atom: with the alternate setting 116 gives the output and 7 gives
    // null, without it the reverse.
    const DB_OUTPUT_PORT_TYPE expected =
        cut_uses_alternate_assignment_terminal(atom) ? CUT_OPORT_IO_ALTERNATE_ASSIGNMENT : CUT_OPORT_IO_ASSIGNMENT;
    return port_type == expected ? atom->get_single_oterm() : nullptr;
}

bool CUT_ATOM_IO::is_available(DEV_FAMILY_ENUM base_family) {
    return base_family == DEV_FAMILY_CORVANE || base_family == DEV_FAMILY_OBDANA || base_family == DEV_FAMILY_HALVIK ||
           base_family == DEV_FAMILY_PELKOR;
}

CUT_ATOM_IO* CUT_ATOM_IO::create_util(const void*, DEV_FAMILY_ENUM base_family, bool) {
    return is_available(base_family) ? new CUT_ATOM_IO(base_family) : nullptr;
}

ACF_VARIABLE_TYPE_ENUM CUT_ATOM_IO::get_delay_chain_acf_variable(int type) {
    const CUT_DELAY_CHAIN_TYPE_INFO* info = cut_find_delay_chain_type(type);
    // 0 has two meanings here: an unknown type, or a known one without a variable, such as 17. In
    // the two boolean getters below it means only an unknown type.
    return info ? info->variable : 0;
}

int CUT_ATOM_IO::get_delay_chain_cga_bool_enum(int type) {
    const CUT_DELAY_CHAIN_TYPE_INFO* info = cut_find_delay_chain_type(type);
    return info ? info->cga_bool : 0;
}

int CUT_ATOM_IO::get_delay_chain_dev_bool_enum(int type) {
    const CUT_DELAY_CHAIN_TYPE_INFO* info = cut_find_delay_chain_type(type);
    return info ? info->dev_bool : 0;
}

int CUT_ATOM_IO::get_max_pad_to_core_delay_chains(DEV_FAMILY_ENUM family) {
    // The family is mapped to its base first, so a derived family gets the count of its base.
    return DEV_FAMILY_MANAGER().get_base_family_enum(family) == DEV_FAMILY_CORVANE ? 1 : 2;
}

bool CUT_ATOM_IO::is_delay_chain_used(const CDB_ATOM_NODE* atom, int type) const {
    const CUT_DELAY_CHAIN_TYPE_INFO* info = cut_find_delay_chain_type(type);
    // Only the role decides; whether the device has the chain is not asked.
    return atom && info && role_uses(atom, info->role);
}

CDB_ATOM_NODE* cut_get_related_io_atom(const CDB_ATOM_NODE* atom) {
    if (!atom) return nullptr;
    if (atom->is_io_ibuf()) {
        CDB_ATOM_NODE* pad = driver_of(atom);
        // A buffer driven by something other than a pad has no related atom.
        return pad && pad->is_io_pad() ? pad : nullptr;
    }
    if (atom->is_io_obuf()) return fanout_atom(atom, [](const CDB_ATOM_NODE* sink) { return sink->is_io_pad(); });
    if (!atom->is_io_pad()) return nullptr;
    // The input buffer is tried first, so a pad with both buffers, as on a bidirectional pin,
    // answers with its input buffer.
    if (CDB_ATOM_NODE* buffer = fanout_atom(atom, [](const CDB_ATOM_NODE* sink) { return sink->is_io_ibuf(); }))
        return buffer;
    CDB_ATOM_NODE* driver = driver_of(atom);
    return driver && driver->is_io_obuf() ? driver : nullptr;
}

bool CUT_ATOM_IO::is_pll_compensated(const CDB_ATOM_NODE* atom) const {
    if (!atom || !(atom->is_io_pad() || atom->is_io_ibuf())) return false;
    const CDB_ATOM_NODE* buffer = atom->is_io_ibuf() ? atom : get_related_atom(atom);
    // The related atom of a pad may be its output buffer, which carries no signal into a PLL, so
    // it is turned down here.
    if (!buffer || !buffer->is_io_ibuf()) return false;
    // The PLL must be a direct sink of the buffer. The mode is part of the test, so a PLL with
    // mode 0 does not end the search and a later one with another mode still counts.
    return fanout_atom(buffer, [](const CDB_ATOM_NODE* sink) {
               return sink->is_pll() && CUT_PLL_UTIL::get_compensation_mode(sink).value() != 0;
           }) != nullptr;
}
