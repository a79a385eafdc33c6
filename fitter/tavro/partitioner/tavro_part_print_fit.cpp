// The FIT state summary printed when a run begins: node and net counts and the device size; at
// debug 6 every cell's resources and the port type tables.
#include "fitter/fit/fit_queries.h"
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"

#include <boost/format.hpp>

// The two summary lines come out at any debug level, while the listing below costs one line per
// device cell and so waits for level 6.
void TAVRO_PART::print_fit() const {
    const FIT::NETLIST& netlist = m_state.netlist;
    const FIT::DEVICE& device = m_state.device;
    const FIT::SYMBOL_TABLE& symbols = m_state.symbol_table;
    // Nets are counted as entries of the fanout table, which is keyed by driving output.
    tavro_debug("FIT netlist ... #nodes: %d, #nets: %d", int(netlist.nodes.size()), int(netlist.graph.oterm_fanout.size()));
    // The first two numbers are the grid's cell counts; the highest coordinates are one less.
    tavro_debug("FIT device  ... max x,y: %d,%d, #node types: %d", device.nx, device.ny, int(m_node_type_map.size()) + 1);
    if (m_opts.debug < 6) return;
    for (int y = 0; y < device.ny; ++y)
        for (int x = 0; x < device.nx; ++x) {
            std::string list;
            for (size_t t = 0; t < symbols.node_types.size(); ++t) {
                const FIT::TYPE_ID type(static_cast<uint16_t>(t));
                // Types absent from the cell are left out, so a cell without resources still
                // prints its coordinates with an empty list.
                if (const int count = FIT::resource_count(device, type, x, y); count > 0)
                    list += (boost::format("%s#Resource[%s]: %d") % (list.empty() ? "" : ", ") %
                             symbols.node_types.value(type) % count)
                                .str();
            }
            tavro_debug("    (%d,%d) ... %s", x, y, list.c_str());
        }
    // Both tables are printed in id order, so the position of a name in the listing, counted from
    // 0, is its type id.
    tavro_debug_text("FIT iport types ...");
    for (size_t p = 0; p < symbols.iport_types.size(); ++p)
        tavro_debug("  Iport value: %s", symbols.iport_types.value(FIT::IPORT_TYPE_ID(static_cast<uint16_t>(p))).c_str());
    tavro_debug_text("FIT oport types ...");
    for (size_t p = 0; p < symbols.oport_types.size(); ++p)
        tavro_debug("  Oport value: %s", symbols.oport_types.value(FIT::OPORT_TYPE_ID(static_cast<uint16_t>(p))).c_str());
}
