#pragma once
// The generated design of a given size (three levels of child partitions) that several benches
// measure on. One design at a time stays built, so the largest size does not hold the others in
// memory; its atom ids start at 0, as a design's first built in a process do, whatever was built
// before (vectors by atom id are sized by the largest id).
#include "db/db_cdb_atom_node.h"
#include "project/project_design_generator.h"

#include <cstdint>
#include <memory>

inline PROJECT_DESIGN& bench_generated_design(int64_t atoms) {
    static std::unique_ptr<PROJECT_DESIGN> design;
    static int64_t built = 0;
    if (built != atoms) {
        design.reset();
        CDB_ATOM_NODE::reset_id_counter();
        PROJECT_GENERATOR_OPTIONS options;
        options.atoms = static_cast<uint64_t>(atoms);
        options.hierarchy_levels = 3;
        design = project_generate_design(options);
        built = atoms;
    }
    return *design;
}
