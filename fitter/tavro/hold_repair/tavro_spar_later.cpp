// The pass of the hold repair that is not built yet: it prints "not built yet" and records its
// call.
#include "hold_repair/tavro_spar_impl.h"

#include "frame/tavro_placeholder.h"

#include <string>

void TAVRO_SPAR_IMPL::run_timing_tamer() {
    tavro_not_built_yet("TAVRO_SPAR_IMPL::run_timing_tamer", tavro_flags_text({m_tt_hold_aware}));
}
