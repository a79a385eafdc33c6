// The stage methods whose components are not built yet: each prints its "not built yet" line and
// answers the neutral result (see tavro_placeholder.h).
#include "tavro_expert.h"
#include "tavro_eco_reroute.h"
#include "tavro_placeholder.h"
#include "tavro_spar_preamble.h"
#include "tavro_sta_reports.h"

#include <string>

void TAVRO_EXPERT::check_and_report(bool enabled, bool full_check) {
    tavro_not_built_yet("TAVRO_EXPERT::check_and_report",
                        tavro_flags_text({enabled, full_check}));
}

bool TAVRO_EXPERT::finalize() { return tavro_not_built_yet("TAVRO_EXPERT::finalize"); }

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
