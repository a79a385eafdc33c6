#include "ddb/ddb_dygr_layout.h"
#include "fitter/fit/fit_gather_parts.h"

namespace FIT::KI {
namespace {

// LAB cells sit at every other ALE slot of a LAB; a carry chain takes consecutive cells and
// continues in the LAB above.
constexpr int LCELL_STRIDE = DYGR_LAYOUT::ALE_SIZE / 2;

LOC_BASE<short> chain_offset(size_t position) {
    const int cell = int(position);
    return {0, short(cell / DYGR_LAYOUT::LCELLS_PER_LAB), short(LCELL_STRIDE * (cell % DYGR_LAYOUT::LCELLS_PER_LAB))};
}

class CHAIN_WALK {
public:
    CHAIN_WALK(const SYMBOL_TABLE& symbols, const NETLIST& netlist) : m_symbols(symbols), m_netlist(netlist) {}

    bool is_lut(NODE_ID node) const {
        return node.value < m_netlist.types.size() && m_netlist.types[node.value] == m_symbols.cache.lut_type;
    }
    // The LUT that the node's carry output feeds through its carry input; invalid when none. The
    // node's own lists answer: its fanout holds the carry output's sinks in order, and a sink's
    // driver is in the sink node's fanin.
    NODE_ID next(NODE_ID node) const {
        const OTERM carry_out{node, OPORT{m_symbols.cache.carry_out_type, 0}};
        for (const ITERM& sink : m_netlist.graph.node_data[node.value].fanout)
            if (sink.port.port_type == m_symbols.cache.carry_in_type && is_lut(sink.node) && driver_of(sink) == carry_out)
                return sink.node;
        return NODE_ID();
    }
    bool carry_in_driven(NODE_ID node) const {
        const IPORT carry_in{m_symbols.cache.carry_in_type, 0};
        for (const auto& [port, driver] : m_netlist.graph.node_data[node.value].fanin)
            if (port == carry_in) return true;
        return false;
    }

private:
    // The driver of a connected input terminal; an invalid node when undriven.
    OTERM driver_of(const ITERM& sink) const {
        for (const auto& [port, driver] : m_netlist.graph.node_data[sink.node.value].fanin)
            if (port == sink.port) return driver;
        return OTERM{};
    }

    const SYMBOL_TABLE& m_symbols;
    const NETLIST& m_netlist;
};

void add_macro(MACROS& macros, MACROS::MACRO_DATA data) {
    const MACRO_ID id(int(macros.macros.size()));
    for (NODE_ID node : data.nodes) macros.macro_for_node[node.value] = id;
    data.head_idx = MACROS::HEAD_INDEX(0);
    for (const LOC_BASE<short>& offset : data.offsets) {
        data.width = std::max<short>(data.width, short(offset.x + 1));
        data.height = std::max<short>(data.height, short(offset.y + 1));
    }
    macros.macros.emplace_back(std::move(data));
}

}  // namespace

MACROS gather_macros(const SYMBOL_TABLE& symbols, const NETLIST& netlist) {
    MACROS macros;
    macros.macro_for_node.assign(netlist.types.size(), MACRO_ID());
    const CHAIN_WALK chains(symbols, netlist);
    for (NODE_ID node : netlist.nodes) {
        const TYPE_ID type = netlist.types[node.value];
        if (type.is_valid() && type == symbols.cache.mlut_type) {
            add_macro(macros, {{node}, {{0, 0, 0}}, {}, 0, 0, MACROS::ZMODE::Physical, MACROS::TYPE::LUTRAM});
            continue;
        }
        // A chain starts at the LUT whose carry input is undriven; a member met twice ends it.
        if (!chains.is_lut(node) || chains.carry_in_driven(node) || !chains.next(node).is_valid()) continue;
        MACROS::MACRO_DATA chain{{}, {}, {}, 0, 0, MACROS::ZMODE::Delta, MACROS::TYPE::Clique};
        for (NODE_ID cell = node; cell.is_valid() && !macros.macro_for_node[cell.value].is_valid(); cell = chains.next(cell)) {
            chain.offsets.push_back(chain_offset(chain.nodes.size()));
            chain.nodes.push_back(cell);
            macros.macro_for_node[cell.value] = MACRO_ID(int(macros.macros.size()));
        }
        add_macro(macros, std::move(chain));
    }
    return macros;
}

}  // namespace FIT::KI
