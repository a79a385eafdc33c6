#pragma once
// A full delay re-annotation of the loaded timing netlist with the routing the environment holds
// (estimates where a connection is not routed). Recorded in the call journal; false when the call
// is scripted to fail; true without a timing netlist (nothing to annotate).
class FITCC_ENV;

bool fitcc_re_annotate_delay_with_full_routing_information(FITCC_ENV* env, bool full);
