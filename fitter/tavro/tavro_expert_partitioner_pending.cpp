// Steps of the place stage that are built with the partitioner runs on another branch: until they
// land each records its call and answers from the journal.
#include "fitter/fit_state.h"
#include "tavro_expert.h"
#include "tavro_placeholder.h"

bool TAVRO_EXPERT::constrain_to_compiler_placed_regions() {
    return tavro_not_built_yet("TAVRO_EXPERT::constrain_to_compiler_placed_regions");
}

bool TAVRO_EXPERT::fix_up_lutroms() { return tavro_not_built_yet("TAVRO_EXPERT::fix_up_lutroms"); }

bool TAVRO_EXPERT::run_flabs(FIT::STATE&, bool make_single_macro_for_multicbe) {
    return tavro_not_built_yet("TAVRO_EXPERT::run_flabs", tavro_flags_text({make_single_macro_for_multicbe}));
}
