/*
 * Keeps INI overrides as a stack, so that the last one made is the first undone.
 */
#include "tcl/tavro_tcl_ini_override.h"

TAVRO_TCL_INI_OVERRIDES::TAVRO_TCL_INI_OVERRIDES(std::span<const TAVRO_TCL_INI_SETTING> settings) {
    m_overrides.reserve(settings.size());
    try {
        for (const TAVRO_TCL_INI_SETTING& setting : settings)
            m_overrides.push_back(std::make_unique<TAVRO_TCL_INI_OVERRIDE>(setting.name, setting.value));
    } catch (...) {
        // A constructor that throws never reaches its destructor, so the overrides already made
        // are undone here.
        restore();
        throw;
    }
}

void TAVRO_TCL_INI_OVERRIDES::restore() {
    while (!m_overrides.empty()) m_overrides.pop_back();
}
