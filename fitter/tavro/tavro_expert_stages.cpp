// The stage methods whose components are not built yet: each prints its "not built yet" line and
// answers the neutral result (see tavro_placeholder.h).
#include "tavro_expert.h"
#include "tavro_eco_reroute.h"
#include "tavro_placeholder.h"
#include "tavro_spar_preamble.h"
#include "tavro_sta_reports.h"

#include <string>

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
bool TAVRO_EXPERT::check_final_lutram_placement() {
    return tavro_not_built_yet("TAVRO_EXPERT::check_final_lutram_placement");
}
bool TAVRO_EXPERT::check_final_p2c2p_zipi_placement() {
    return tavro_not_built_yet("TAVRO_EXPERT::check_final_p2c2p_zipi_placement");
}

void spar_preamble() { tavro_not_built_yet("spar_preamble"); }
bool tavro_eco_reroute_new_connections() {
    return tavro_not_built_yet("tavro_eco_reroute_new_connections");
}
void tavro_create_sta_reports() { tavro_not_built_yet("tavro_create_sta_reports"); }
