// The stage methods whose components are not built yet: each prints its "not built yet" line and
// answers the neutral result (see tavro_placeholder.h).
#include "tavro_expert.h"
#include "tavro_placeholder.h"

#include <string>

bool TAVRO_EXPERT::global_route() { return tavro_not_built_yet("TAVRO_EXPERT::global_route"); }
bool TAVRO_EXPERT::route() { return tavro_not_built_yet("TAVRO_EXPERT::route"); }

bool TAVRO_EXPERT::bsyn(const char* step_name) {
    return tavro_not_built_yet("TAVRO_EXPERT::bsyn", step_name ? step_name : "");
}

bool TAVRO_EXPERT::bsyn_post_route_fixup_iter(bool first, bool second, bool& out1, bool& out2) {
    out1 = out2 = false;
    return tavro_not_built_yet("TAVRO_EXPERT::bsyn_post_route_fixup_iter",
                               tavro_flags_text({first, second}));
}

bool TAVRO_EXPERT::finalize() { return tavro_not_built_yet("TAVRO_EXPERT::finalize"); }

bool TAVRO_EXPERT::run_vpr(bool route, bool finalize, bool place, int place_mode) {
    return tavro_not_built_yet("TAVRO_EXPERT::run_vpr",
                               tavro_flags_text({route, finalize, place}) + ", " +
                                   std::to_string(place_mode));
}
bool TAVRO_EXPERT::fitter_post_operations(bool ok) {
    return tavro_not_built_yet("TAVRO_EXPERT::fitter_post_operations", tavro_flags_text({ok}));
}
void TAVRO_EXPERT::do_common_post_route_post_finalize_ops(bool ok) {
    tavro_not_built_yet("TAVRO_EXPERT::do_common_post_route_post_finalize_ops",
                        tavro_flags_text({ok}));
}
void TAVRO_EXPERT::do_post_finalize_ops(bool ok) {
    tavro_not_built_yet("TAVRO_EXPERT::do_post_finalize_ops", tavro_flags_text({ok}));
}

