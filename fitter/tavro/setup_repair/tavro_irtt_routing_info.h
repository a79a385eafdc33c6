#pragma once
// The routing-information records of the re-routed iterms and their text: per iterm and
// convergence number, the slack, delays and criticality and the routing wires above it.
#include "setup_repair/tavro_irtt_records.h"

#include <functional>
#include <iosfwd>
#include <set>
#include <string>

class CDB_RE_ROUTING;

using IRTT_REROUTED_ITERMS = std::set<CDB_ATOM_ITERM*, ITERM_PORT_ORDER>;
using IRTT_ROUTING_INFO_TABLE = KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::unique_ptr<IRTT_ROUTING_INFO_SLOTS>>;
using IRTT_ELEMENT_TEXT = std::function<std::string(int32_t element)>;

// The routing-element values above the iterm's routing node, the topmost first; the walk stops
// at the root or at the first node that is no routing element. Empty when the iterm has no node.
std::vector<int32_t> irtt_routing_elements_above(const CDB_RE_ROUTING& routing, const CDB_ATOM_ITERM* iterm);

// One block per iterm, in the set's order: its header, then one line per slot (an iterm without
// slots prints every slot as not re-routed).
void irtt_write_routing_info(std::ostream& out, const IRTT_REROUTED_ITERMS& iterms, const IRTT_ROUTING_INFO_TABLE& table,
                             int iterations, const IRTT_ELEMENT_TEXT& element_text);
