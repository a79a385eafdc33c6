/*
 * Classifies terminals and atoms around I/O buffers by looking one connection back to the driver
 * or forward over the fanout. Usage numbers are resolved through two tables, one for inputs and
 * one for outputs, whose rows pair a number with a test. The register and delay-chain queries
 * share the same small helpers, so a change to one of these shifts several answers. Nothing is
 * cached, and each query reads the netlist as it stands.
 */
#include "db/db_cut_io_timing.h"

#include "db/db_cut_register_kind.h"

#include <algorithm>
#include <iterator>

namespace {

const CDB_ATOM_NODE* driver_atom(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* source = iterm ? iterm->get_source() : nullptr;
    return source ? source->get_my_node() : nullptr;
}

// Whether some input the output drives passes the test.
template <typename TEST>
bool feeds(const CDB_ATOM_OTERM* oterm, TEST test) {
    // A null output feeds nothing, so callers can pass the result of a terminal lookup directly.
    if (!oterm) return false;
    for (const CDB_ATOM_ITERM* sink : oterm->cfanout(CDB_TRAVERSE_HIERARCHY))
        if (test(sink)) return true;
    return false;
}

bool is_obuf_input(const CDB_ATOM_ITERM* iterm, DB_INPUT_PORT_TYPE port) {
    return iterm->get_my_node()->is_io_obuf() && iterm->get_port_type() == port;
}

bool is_pad_input_from(const CDB_ATOM_ITERM* iterm, bool from_output_buffer) {
    if (!iterm->get_my_node()->is_io_pad() || iterm->get_port_type() != DB_PORT_PAD_IN) return false;
    const CDB_ATOM_NODE* driver = driver_atom(iterm);
    // Comparing the two truth values covers both usages. A pad input without a driver gives false,
    // so it matches usage 380 and not 68, as does one driven by anything but an output buffer.
    return (driver && driver->is_io_obuf()) == from_output_buffer;
}

bool is_register_output(const CDB_ATOM_OTERM* oterm) {
    return oterm->get_my_node()->is_ff() && oterm->get_port_type() == DB_OPORT_REGOUT;
}

struct ITERM_USAGE {
    int usage;
    bool (*holds)(const CDB_ATOM_ITERM*);
};
struct OTERM_USAGE {
    int usage;
    bool (*holds)(const CDB_ATOM_OTERM*);
};

// Numbers are unique only within a table: 9 is an output buffer's data here, but a pad feeding an
// input buffer in the output table.
const ITERM_USAGE ITERM_USAGES[] = {
    {9, [](const CDB_ATOM_ITERM* t) { return is_obuf_input(t, DB_PORT_DATAA); }},
    {20, [](const CDB_ATOM_ITERM* t) { return t->get_port_type() == DB_PORT_D; }},
    {22, [](const CDB_ATOM_ITERM* t) { return is_obuf_input(t, DB_PORT_OE); }},
    {68, [](const CDB_ATOM_ITERM* t) { return is_pad_input_from(t, true); }},
    {380, [](const CDB_ATOM_ITERM* t) { return is_pad_input_from(t, false); }},
};

// Rows 257 and 258 can both hold for a register that drives data and enable. Rows 514 and 515
// exclude each other through the DDIO setting.
const OTERM_USAGE OTERM_USAGES[] = {
    {9, [](const CDB_ATOM_OTERM* t) {
         return t->get_my_node()->is_io_pad() &&
                feeds(t, [](const CDB_ATOM_ITERM* sink) { return sink->get_my_node()->is_io_ibuf(); });
     }},
    {257, [](const CDB_ATOM_OTERM* t) {
         return is_register_output(t) && feeds(t, [](const CDB_ATOM_ITERM* s) { return is_obuf_input(s, DB_PORT_DATAA); });
     }},
    {258, [](const CDB_ATOM_OTERM* t) {
         return is_register_output(t) && feeds(t, [](const CDB_ATOM_ITERM* s) { return is_obuf_input(s, DB_PORT_OE); });
     }},
    {514, [](const CDB_ATOM_OTERM* t) {
         return is_register_output(t) && cut_is_input_path_register(t->get_my_node()) &&
                !t->get_my_node()->has_setting(CUT_SETTING_DDIO_INPUT_REGISTER);
     }},
    {515, [](const CDB_ATOM_OTERM* t) {
         return is_register_output(t) && cut_is_input_path_register(t->get_my_node()) &&
                t->get_my_node()->has_setting(CUT_SETTING_DDIO_INPUT_REGISTER);
     }},
};

template <typename ROW, size_t N, typename TERM>
bool table_holds(const ROW (&table)[N], const TERM* term, int usage) {
    // An unlisted number finds no row and answers false. The null test precedes the row's test,
    // which uses the terminal unchecked.
    const auto row = std::find_if(std::begin(table), std::end(table), [usage](const ROW& r) { return r.usage == usage; });
    return term && row != std::end(table) && row->holds(term);
}

bool register_feeds_obuf(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) {
    return atom && atom->is_ff() &&
           feeds(atom->get_output_term_by_type(DB_OPORT_REGOUT),
                 [port](const CDB_ATOM_ITERM* sink) { return is_obuf_input(sink, port); });
}

}  // namespace

bool cut_iterm_has_io_usage(const CDB_ATOM_ITERM* iterm, int usage) { return table_holds(ITERM_USAGES, iterm, usage); }

bool cut_oterm_has_io_usage(const CDB_ATOM_OTERM* oterm, int usage) { return table_holds(OTERM_USAGES, oterm, usage); }

bool cut_is_connected_to_delay_chain(const CDB_ATOM_ITERM* iterm, int kind) {
    const CDB_ATOM_NODE* driver = driver_atom(iterm);
    // Any kind other than 8 answers false, whatever drives the input.
    return kind == CUT_DELAY_CHAIN_KIND_PAD_TO_CORE && driver && driver->is_io_ibuf();
}

int cut_get_delay_chain_index(const CDB_ATOM_ITERM* iterm, int kind) {
    if (!cut_is_connected_to_delay_chain(iterm, kind)) return 0;
    // 0 means chain 0 as well as no chain at all, so a caller that must tell them apart asks
    // cut_is_connected_to_delay_chain first.
    return iterm->is_used_as(CUT_USAGE_PAD_TO_CORE_CHAIN_1) ? 1 : 0;
}

bool cut_is_io_register_atom(const CDB_ATOM_NODE* atom) {
    return CUT_REGISTER_UTIL::is_io_register_kind(CUT_REGISTER_UTIL::get_register_kind(atom));
}

bool cut_is_input_path_register(const CDB_ATOM_NODE* atom) {
    if (!atom || !atom->is_ff()) return false;
    const CDB_ATOM_NODE* driver = driver_atom(atom->get_input_term_by_type(DB_PORT_D));
    // The buffer must drive the data input itself: with a logic cell between them the driver is
    // that cell, and the answer is false.
    return driver && driver->is_io_ibuf();
}

bool cut_is_output_path_register(const CDB_ATOM_NODE* atom) { return register_feeds_obuf(atom, DB_PORT_DATAA); }

// This and the data query are independent, so one register can be on both paths.
bool cut_is_oe_path_register(const CDB_ATOM_NODE* atom) { return register_feeds_obuf(atom, DB_PORT_OE); }

bool cut_uses_alternate_input_chain(const CDB_ATOM_NODE* atom) {
    return atom && atom->has_setting(CUT_SETTING_ALTERNATE_INPUT_CHAIN);
}

bool cut_is_excluded_atom_kind(const CDB_ATOM_NODE* atom) {
    // The atom is used unchecked here and in the two queries below, unlike in the register
    // queries, so it must not be null.
    return !(atom->is_lcell() || atom->is_ff() || atom->is_ram() || atom->is_lutram() || atom->is_mac() ||
             atom->is_dsp_block());
}

bool cut_is_input_atom(const CDB_ATOM_NODE* atom) { return atom->is_io_ibuf() || atom->is_input_pad(); }

// is_input_pad decides a pad's side, so a pad that is no buffer is on exactly one of the two.
bool cut_is_output_atom(const CDB_ATOM_NODE* atom) { return atom->is_io_obuf() || (atom->is_io_pad() && !atom->is_input_pad()); }
