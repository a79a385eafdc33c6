#pragma once
// Scoped override of one INI option: the constructor sets the option to a value, the destructor
// puts back exactly what was there before (the earlier text, or unset when it was unset), so a
// user's own setting survives a temporary override by a pass.
#include "ccl/ccl_cfg_ini.h"

#include <string>
#include <string_view>

class TAVRO_INI_SCOPE_GUARD {
public:
    TAVRO_INI_SCOPE_GUARD(std::string_view name, std::string_view value)
        : m_name(name), m_was_set(cfg_is_set(name)), m_previous(m_was_set ? cfg_get_value(name) : "")
    {
        cfg_set_value(m_name, value);
    }
    // Setting the empty text unsets the option, which is the state to restore when it was unset.
    ~TAVRO_INI_SCOPE_GUARD() { cfg_set_value(m_name, m_was_set ? m_previous : std::string()); }

    TAVRO_INI_SCOPE_GUARD(const TAVRO_INI_SCOPE_GUARD&) = delete;
    TAVRO_INI_SCOPE_GUARD& operator=(const TAVRO_INI_SCOPE_GUARD&) = delete;

private:
    std::string m_name;
    bool m_was_set;
    std::string m_previous;
};
