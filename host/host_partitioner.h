#pragma once
// The partitioner's closing line: what the last solve of the process achieved.

// Prints "Partitioner: cut W0 -> W (N cut edges), max load/capacity B" with the cut weight before
// and after refinement, the cut edges and the largest load ratio; that the last solve found no
// partition when it failed; nothing when no solve ran.
void host_print_partitioner_summary();
