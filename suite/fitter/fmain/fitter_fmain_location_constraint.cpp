/*
 * Finds and sets a constraint's locked locations by linear search over the sources, with one entry
 * kept per source.
 */
#include "fitter/fmain/fitter_fmain_location_constraint.h"

const FMAIN_LOCATION_CONSTRAINT::SOURCED_LOCATION* FMAIN_LOCATION_CONSTRAINT::find(FMAIN_CONSTRAINT_SOURCE source) const {
    for (const SOURCED_LOCATION& entry : m_locked)
        if (entry.source == source) return &entry;
    return nullptr;
}

void FMAIN_LOCATION_CONSTRAINT::add_locked_constraint(FMAIN_CONSTRAINT_SOURCE source, const FMAIN_LOCKED_CONSTRAINT& locked) {
    for (SOURCED_LOCATION& entry : m_locked)
        if (entry.source == source) {
            // Overwriting in place keeps the entry's position, so a replaced first location is
            // still the box that get_locked returns.
            entry.locked = locked;
            return;
        }
    m_locked.push_back({source, locked});
}

bool FMAIN_LOCATION_CONSTRAINT::has_locked_constraint(FMAIN_CONSTRAINT_SOURCE source) const { return find(source) != nullptr; }

const FMAIN_LOCKED_CONSTRAINT& FMAIN_LOCATION_CONSTRAINT::get_locked_constraint(FMAIN_CONSTRAINT_SOURCE source) const {
    const SOURCED_LOCATION* entry = find(source);
    // The fallback is a static object, so the returned reference never dangles.
    return entry ? entry->locked : ANY_LOCATION;
}
