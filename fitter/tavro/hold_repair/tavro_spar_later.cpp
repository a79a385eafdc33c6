// The passes of the hold repair that are not built yet: each prints "not built yet" and records
// its call.
#include "hold_repair/tavro_spar_impl.h"

#include "frame/tavro_placeholder.h"

#include <string>

void TAVRO_SPAR_IMPL::run_timing_tamer() {
    tavro_not_built_yet("TAVRO_SPAR_IMPL::run_timing_tamer", tavro_flags_text({m_tt_hold_aware}));
}

void TAVRO_SPAR_IMPL::apply_delay_chains_for_hold() { tavro_not_built_yet("TAVRO_SPAR_IMPL::apply_delay_chains_for_hold"); }

void TAVRO_SPAR_IMPL::add_wireluts_for_hold() { tavro_not_built_yet("TAVRO_SPAR_IMPL::add_wireluts_for_hold"); }
