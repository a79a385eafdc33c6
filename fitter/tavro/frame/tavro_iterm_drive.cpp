/*
 * Classifies an input by the type of the atom that owns its source terminal.
 */
#include "frame/tavro_iterm_drive.h"

TAVRO_ITERM_DRIVE tavro_iterm_drive(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* source = iterm ? iterm->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    // Covers both a null terminal and a missing source.
    if (!source) return TAVRO_ITERM_DRIVE::NONE;
    switch (source->get_my_node()->get_atom_type()) {
    case CDB_ATOM_TYPE_GND: return TAVRO_ITERM_DRIVE::CONSTANT_LOW;
    case CDB_ATOM_TYPE_VCC: return TAVRO_ITERM_DRIVE::CONSTANT_HIGH;
    default: return TAVRO_ITERM_DRIVE::SIGNAL;
    }
}
