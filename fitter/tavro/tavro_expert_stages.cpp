// The stage methods whose components are not built yet: each prints its "not built yet" line and
// answers the neutral result (see tavro_placeholder.h).
#include "tavro_expert.h"
#include "tavro_placeholder.h"

bool TAVRO_EXPERT::process_design_without_device() {
    return tavro_not_built_yet("TAVRO_EXPERT::process_design_without_device");
}
bool TAVRO_EXPERT::check_constraint_legality() { return tavro_not_built_yet("TAVRO_EXPERT::check_constraint_legality"); }
bool TAVRO_EXPERT::global_route() { return tavro_not_built_yet("TAVRO_EXPERT::global_route"); }
bool TAVRO_EXPERT::route() { return tavro_not_built_yet("TAVRO_EXPERT::route"); }

void TAVRO_EXPERT::check_and_report(bool enabled, bool full_check) {
    tavro_not_built_yet("TAVRO_EXPERT::check_and_report",
                        tavro_flags_text({enabled, full_check}));
}

bool TAVRO_EXPERT::bsyn(const char* step_name) {
    return tavro_not_built_yet("TAVRO_EXPERT::bsyn", step_name ? step_name : "");
}

bool TAVRO_EXPERT::bsyn_post_route_fixup_iter(bool first, bool second, bool& out1, bool& out2) {
    out1 = out2 = false;
    return tavro_not_built_yet("TAVRO_EXPERT::bsyn_post_route_fixup_iter",
                               tavro_flags_text({first, second}));
}

bool TAVRO_EXPERT::retime() { return tavro_not_built_yet("TAVRO_EXPERT::retime"); }
bool TAVRO_EXPERT::finalize() { return tavro_not_built_yet("TAVRO_EXPERT::finalize"); }
