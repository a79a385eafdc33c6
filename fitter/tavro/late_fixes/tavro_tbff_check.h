#pragma once
// The optimisation's internal errors: the condition text, named after the optimisation's source.
#include "frame/tavro_component_source.h"
#include "late_fixes/tavro_tbff_texts.h"

#define TBFF_CHECK(condition, text)                                                  \
    do {                                                                             \
        if (!(condition)) TAVRO_COMPONENT_INTERNAL_ERROR(TBFF_TEXT::SOURCE, (text)); \
    } while (false)
