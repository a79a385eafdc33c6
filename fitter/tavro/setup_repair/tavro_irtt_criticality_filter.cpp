/*
 * Reads the filter's settings from the INI and maps a criticality through the curve they select.
 */
#include "setup_repair/tavro_irtt_criticality_filter.h"

#include "setup_repair/tavro_irtt_options.h"

#include <cmath>

IRTT_CRIT_FILTER IRTT_CRIT_FILTER::from_ini() {
    return {IRTT_OPTION::crit_filter_func.value(), float(IRTT_OPTION::crit_filter_func_ceil.value()),
            float(IRTT_OPTION::crit_filter_func_floor.value())};
}

float irtt_filter_criticality(float x, const IRTT_CRIT_FILTER& filter) {
    const float c = filter.ceiling;
    const float f = filter.floor;
    switch (filter.function) {
    case 0:
        return std::cbrt(x) * c;
    case 1:
        // At x = 0.8 the exponent is 0, giving the middle of the band: 0.55 for 0.2 to 0.9.
        return f + (c - f) / float(1.0 + std::exp(-16.0 * (double(x) - 0.8)));
    case 2:
        return f + (c - f) * x;
    case 3: {
        const float capped = x < c ? x : c;
        // Applied last, so the floor wins over a lower ceiling.
        return f > capped ? f : capped;
    }
    default:
        return x;
    }
}
