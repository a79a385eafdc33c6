/*
 * Sends a notice to the debug text and then answers false.
 */
#include "tavro_rudi.h"

#include "tavro_debug.h"

bool tavro_rudi_active() {
    tavro_debug_text("not built yet: tavro_rudi_active");
    return false;
}
