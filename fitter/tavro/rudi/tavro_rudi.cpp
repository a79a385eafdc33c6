#include "rudi/tavro_rudi.h"

#include "frame/tavro_debug.h"
#include "frame/tavro_placeholder.h"

bool tavro_rudi_active() {
    tavro_debug_text("not built yet: tavro_rudi_active");
    return false;
}

void rudi_push_routing_to_partitions() { tavro_not_built_yet("rudi_push_routing_to_partitions"); }
void tavro_rudi_finish() { tavro_not_built_yet("tavro_rudi_finish"); }
