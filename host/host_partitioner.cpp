/*
 * Turns the figures of the partitioner's last solve into at most one transcript line.
 */
#include "host_partitioner.h"

#include "fitter/part/fitter_part_solve.h"
#include "host_transcript.h"

#include <fmt/format.h>

void host_print_partitioner_summary() {
    const PARTITIONER::SOLVE::FIGURES figures = PARTITIONER::SOLVE::last_figures();
    // Figures equal to a default-constructed set stand for no solve at all, so this is tested
    // before solved is looked at.
    if (figures == PARTITIONER::SOLVE::FIGURES{}) return;
    if (!figures.solved) {
        host_print_line("Partitioner: the last solve found no partition within the capacities");
        return;
    }
    host_print_line(fmt::format("Partitioner: cut {} -> {} ({} cut edges), max load/capacity {:.3f}",
                                figures.initial_cut_weight, figures.cut_weight, figures.cut_edges,
                                figures.max_load_ratio));
}
