/*
 * Records calls to passes that are not built yet and returns the journal's answer where a result
 * is expected. No design data is touched.
 */
#include "tavro_later_components.h"

#include "tavro_placeholder.h"

#include <string>

// The mode is only recorded. The object returned is never null, so a caller can go straight on to
// run.
std::shared_ptr<TAVRO_SPAR> TAVRO_SPAR::create(int mode) {
    tavro_not_built_yet("TAVRO_SPAR::create", std::to_string(mode));
    return std::make_shared<TAVRO_SPAR>();
}
bool TAVRO_SPAR::run() { return tavro_not_built_yet("TAVRO_SPAR::run"); }

bool TAVRO_IRTT::run() { return tavro_not_built_yet("TAVRO_IRTT::run"); }

bool TAVRO_NOC::run() { return tavro_not_built_yet("TAVRO_NOC::run"); }

void tavro_optimize_tbff(FITCC_ENV*) { tavro_not_built_yet("tavro_optimize_tbff"); }
bool tavro_auto_delay_chain_work(FITCC_ENV*) { return tavro_not_built_yet("tavro_auto_delay_chain_work"); }
void tavro_cleanup_dangling_clock_routing(FITCC_ENV*) { tavro_not_built_yet("tavro_cleanup_dangling_clock_routing"); }
