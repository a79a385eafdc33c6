/*
 * Reduces inputs to a constant level or a real source, and compares them on that basis. The level
 * query is the base: the tie test, the identity test and the register equivalence test build on
 * it. Equivalence looks one register deep, so two registers fed by different but equivalent
 * registers do not match.
 */
#include "db/db_cut_iterms.h"

#include "stand_in/stand_in_journal.h"

#include <string>

int cut_iterm_default_level(DB_INPUT_PORT_TYPE port) { return port == DB_PORT_ENA ? 1 : 0; }

int cut_iterm_constant_level(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* source = iterm ? iterm->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    // Inversion is not applied to an input without a source.
    if (!source) return iterm ? cut_iterm_default_level(iterm->get_port_type()) : 0;
    const CDB_ATOM_TYPE type = source->get_my_node()->get_atom_type();
    if (type != CDB_ATOM_TYPE_GND && type != CDB_ATOM_TYPE_VCC) return -1;
    // Inversion flips the tie: VCC gives 1, inverted VCC 0, GND 0 and inverted GND 1.
    return (type == CDB_ATOM_TYPE_VCC) != iterm->is_inverted() ? 1 : 0;
}

bool cut_iterm_is_tied_to_default(const CDB_ATOM_ITERM* iterm) {
    // The connection test is needed because an input without a source also carries its default
    // level.
    return iterm && iterm->is_connected() && cut_iterm_constant_level(iterm) == cut_iterm_default_level(iterm->get_port_type());
}

bool iterms_are_identical(const CDB_ATOM_NODE*, const CDB_ATOM_NODE*, const CDB_ATOM_ITERM* iterm1, const CDB_ATOM_ITERM* iterm2) {
    const int level1 = cut_iterm_constant_level(iterm1);
    const int level2 = cut_iterm_constant_level(iterm2);
    // A constant never equals a signal, since 0 or 1 differs from -1. Past this line both levels
    // are -1, so both terminals exist and have a source.
    if (level1 >= 0 || level2 >= 0) return level1 == level2;
    return iterm1->get_source(CDB_TRAVERSE_HIERARCHY) == iterm2->get_source(CDB_TRAVERSE_HIERARCHY) &&
           iterm1->is_inverted() == iterm2->is_inverted();
}

bool iterms_are_from_different_but_equivalent_registers(const CDB_ATOM_ITERM* iterm1, const CDB_ATOM_ITERM* iterm2) {
    const CDB_ATOM_OTERM* source1 = iterm1 ? iterm1->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    const CDB_ATOM_OTERM* source2 = iterm2 ? iterm2->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    if (!source1 || !source2 || iterm1->is_inverted() != iterm2->is_inverted()) return false;
    const CDB_ATOM_NODE* reg1 = source1->get_my_node();
    const CDB_ATOM_NODE* reg2 = source2->get_my_node();
    if (reg1 == reg2 || !reg1->is_ff() || !reg2->is_ff()) return false;
    auto same_inputs = [](const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) {
        for (const CDB_ATOM_ITERM* input : a->iterms()) {
            const CDB_ATOM_ITERM* twin = b->get_input_term_by_type(input->get_port_type(), input->get_index());
            if (!iterms_are_identical(a, b, input, twin)) return false;
        }
        return true;
    };
    // One pass visits only the first register's inputs, so the second pass is needed to catch an
    // input that only the other has.
    return same_inputs(reg1, reg2) && same_inputs(reg2, reg1);
}

bool cdb_is_connected(const CDB_ATOM_OTERM* oterm, CDB_TRAVERSE traverse) {
    if (!oterm) return false;
    // Comparing the ends of the range stops at the first sink instead of counting them.
    const auto fanout = oterm->cfanout(traverse);
    return fanout.begin() != fanout.end();
}

void cut_add_observable_oterms(const CDB_ATOM_NODE* mac) {
    journal_record("cut_add_observable_oterms", mac ? mac->get_instance_name() : std::string("null"));
}
