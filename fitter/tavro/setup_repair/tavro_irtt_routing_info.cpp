/*
 * Gathers the routing elements above an iterm by following parent links through the routing tree,
 * and prints the records kept of them. The pass stores the gathered list in a slot per convergence
 * number; the writer later reads those slots and leaves the naming of elements to its caller.
 */
#include "setup_repair/tavro_irtt_routing_info.h"

#include "db/db_cdb_re.h"
#include "frame/tavro_format.h"
#include "setup_repair/tavro_irtt_texts.h"

#include <ostream>

std::vector<int32_t> irtt_routing_elements_above(const CDB_RE_ROUTING& routing, const CDB_ATOM_ITERM* iterm) {
    std::vector<int32_t> elements;
    const int32_t term = routing.term_node(iterm, TAVRO_IR_UTILS::logical_port_of(iterm));
    if (term == CDB_RE_NONE) return elements;
    for (int32_t node = routing.parent_node(term); node != CDB_RE_NONE; node = routing.parent_node(node)) {
        const int32_t element = routing.nodes[node].value;
        // Only negative values other than -1 count as routing elements. With -7, -9 and 4 on the
        // way up, the walk stops at 4 and the reversed result is -9, -7.
        if (element == -1 || element >= 0) break;
        elements.push_back(element);
    }
    return {elements.rbegin(), elements.rend()};
}

void irtt_write_routing_info(std::ostream& out, const IRTT_REROUTED_ITERMS& iterms, const IRTT_ROUTING_INFO_TABLE& table,
                             int iterations, const IRTT_ELEMENT_TEXT& element_text) {
    for (CDB_ATOM_ITERM* iterm : iterms) {
        out << IRTT_TEXT::ROUTING_INFO_ITERM << TAVRO_IR_UTILS::iterm_to_string(iterm) << "\n";
        const auto found = table.find(iterm);
        const IRTT_ROUTING_INFO_SLOTS* slots = found == table.end() ? nullptr : found->value.get();
        // The bound is included because slot 0 comes before the first re-route: 3 iterations give
        // 4 lines.
        for (int i = 0; i <= iterations; ++i) {
            out << IRTT_TEXT::ROUTING_INFO_SLOT << i << " : ";
            const IRTT_ROUTING_INFO_ENTRY* entry =
                slots && size_t(i) < slots->size() ? (*slots)[size_t(i)].get() : nullptr;
            if (entry == nullptr) {
                out << IRTT_TEXT::ROUTING_INFO_NOT_REROUTED;
                continue;
            }
            std::string routing;
            for (const int32_t element : entry->routing) routing += element_text(element) + ", ";
            // Cuts the last separator. The test keeps the size from wrapping when there are no
            // elements; the line then shows empty brackets.
            if (!routing.empty()) routing.resize(routing.size() - 2);
            out << "Slack : " << entry->setup_slack << ", Criticality : " << tavro_format("%f", double(entry->criticality))
                << ", STA delays:(" << entry->min_delay << "," << entry->max_delay << "), Routing : [" << routing << "]\n";
        }
    }
}
