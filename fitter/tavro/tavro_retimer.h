#pragma once
// The retiming operations of the netlist operations: a class of static operations without data,
// exported with the module's interface. The operations come with the netlist operations.
#include "tavro_exports.h"

class TAVRO_EXPORT TAVRO_RETIMER {
public:
    TAVRO_RETIMER() = default;
    TAVRO_RETIMER(const TAVRO_RETIMER&) = default;
    TAVRO_RETIMER(TAVRO_RETIMER&&) = default;
    // Nothing to assign: the class has no data.
    TAVRO_RETIMER& operator=(const TAVRO_RETIMER&);
    TAVRO_RETIMER& operator=(TAVRO_RETIMER&&);
};
