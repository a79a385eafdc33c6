/*
 * Both assignments leave the target untouched and return it for chaining.
 */
#include "tavro_postroute_ops.h"

TAVRO_POSTROUTE_OPS& TAVRO_POSTROUTE_OPS::operator=(const TAVRO_POSTROUTE_OPS&) { return *this; }
TAVRO_POSTROUTE_OPS& TAVRO_POSTROUTE_OPS::operator=(TAVRO_POSTROUTE_OPS&&) { return *this; }
