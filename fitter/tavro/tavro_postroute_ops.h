#pragma once
// The route-stage operations that the host calls: a class of static operations without data,
// exported with the module's interface. The operations come with the route stage.
#include "tavro_exports.h"

class TAVRO_EXPORT TAVRO_POSTROUTE_OPS {
public:
    TAVRO_POSTROUTE_OPS() = default;
    TAVRO_POSTROUTE_OPS(const TAVRO_POSTROUTE_OPS&) = default;
    TAVRO_POSTROUTE_OPS(TAVRO_POSTROUTE_OPS&&) = default;
    // Nothing to assign: the class has no data.
    TAVRO_POSTROUTE_OPS& operator=(const TAVRO_POSTROUTE_OPS&);
    TAVRO_POSTROUTE_OPS& operator=(TAVRO_POSTROUTE_OPS&&);
};
