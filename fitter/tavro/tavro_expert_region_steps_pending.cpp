// Steps of the place stage that come with the compiler-placed regions and the LUT-ROM fix-up:
// until they are built each records its call and answers from the journal.
#include "tavro_expert.h"
#include "tavro_placeholder.h"

bool TAVRO_EXPERT::constrain_to_compiler_placed_regions() {
    return tavro_not_built_yet("TAVRO_EXPERT::constrain_to_compiler_placed_regions");
}

bool TAVRO_EXPERT::fix_up_lutroms() { return tavro_not_built_yet("TAVRO_EXPERT::fix_up_lutroms"); }
