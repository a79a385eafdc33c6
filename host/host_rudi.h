#pragma once
// Partition blackboxing around a compile: the host's initialisation step after the module's
// initialisation, with one line per blackboxed partition.
class CMP_FACADE;
struct HOST_MODULE;

// Initialises the blackboxing at the design's current snapshot (no split fit, no fast forward,
// the facade's family) and prints "Blackboxed partition <name>: <n> atoms, <m> after the
// reduction" for each partition it reduced. False when the module refused.
bool host_rudi_initialize(const HOST_MODULE& module, CMP_FACADE* cmp);
