// The stage methods whose components are not built yet: each prints its "not built yet" line and
// answers the neutral result (see tavro_placeholder.h).
#include "tavro_expert.h"
#include "tavro_placeholder.h"

#include <string>

bool TAVRO_EXPERT::finalize() { return tavro_not_built_yet("TAVRO_EXPERT::finalize"); }

void TAVRO_EXPERT::do_post_finalize_ops(bool ok) {
    tavro_not_built_yet("TAVRO_EXPERT::do_post_finalize_ops", tavro_flags_text({ok}));
}
