#pragma once
// The INI options a Tcl command overrides while it runs: made in the given order, and restored to
// what they held before (their text, or unset) in the reverse order on every way out.
#include "expert/tavro_ini_scope_guard.h"
#include "tcl/tavro_tcl_texts.h"

#include <memory>
#include <span>
#include <vector>

using TAVRO_TCL_INI_OVERRIDE = TAVRO_INI_SCOPE_GUARD;

class TAVRO_TCL_INI_OVERRIDES {
public:
    explicit TAVRO_TCL_INI_OVERRIDES(std::span<const TAVRO_TCL_INI_SETTING> settings);
    ~TAVRO_TCL_INI_OVERRIDES() { restore(); }
    TAVRO_TCL_INI_OVERRIDES(const TAVRO_TCL_INI_OVERRIDES&) = delete;
    TAVRO_TCL_INI_OVERRIDES& operator=(const TAVRO_TCL_INI_OVERRIDES&) = delete;

private:
    void restore();
    std::vector<std::unique_ptr<TAVRO_TCL_INI_OVERRIDE>> m_overrides;
};
