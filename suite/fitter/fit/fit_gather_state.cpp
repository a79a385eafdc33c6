#include "fitter/fit/fit_gather_state.h"

#include "db/db_cdb_atom.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_place.h"
#include "fitter/fit/fit_eplace.h"
#include "fitter/fit/fit_gather_parts.h"
#include "fitter/fit/fit_slot_order.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_placement_constraints.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/route/fitter_route_device.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

namespace FIT::KI {
namespace {

bool is_constant(const CDB_ATOM_NODE& atom) {
    return atom.get_atom_type() == CDB_ATOM_TYPE_GND || atom.get_atom_type() == CDB_ATOM_TYPE_VCC;
}

// The ids of the port types met so far, by port number.
template <typename PORT_ID>
class PORT_IDS {
public:
    PORT_IDS(KTL::STRONG_ID_VALUE_MAP<PORT_ID, std::string>& names, std::string (*name_of)(int32_t))
        : m_names(names), m_name_of(name_of) {}

    PORT_ID operator()(int32_t port) {
        const auto known = m_ids.find(port);
        if (known != m_ids.end()) return known->value;
        const PORT_ID id = m_names.add(m_name_of(port));
        m_ids.insert(port, id);
        return id;
    }

private:
    KTL::DENSE_HASH<int32_t, PORT_ID> m_ids;
    KTL::STRONG_ID_VALUE_MAP<PORT_ID, std::string>& m_names;
    std::string (*m_name_of)(int32_t);
};

// Per node type: the bus width of each of its input (or output) port types seen so far.
class BUS_WIDTHS {
public:
    // Widens the bus of the type's port to cover the index; the first time the type has the
    // port, adds it to the type's port list.
    template <typename PORT_ID>
    void widen(TYPE_ID type, PORT_ID port, uint16_t index, std::vector<PORT_ID>& type_ports,
               KTL::DENSE_HASH<std::pair<TYPE_ID, PORT_ID>, uint16_t>& table) {
        if (m_widths.size() <= type.value) m_widths.resize(type.value + 1);
        std::vector<int32_t>& widths = m_widths[type.value];
        if (widths.size() <= port.value) widths.resize(port.value + 1, NOT_A_PORT);
        int32_t& width = widths[port.value];
        const uint16_t needed = uint16_t(index + 1);
        if (width == NOT_A_PORT) type_ports.push_back(port);
        if (width == NOT_A_PORT || width < needed) table[{type, port}] = width = std::max<int32_t>(width, needed);
    }

private:
    static constexpr int32_t NOT_A_PORT = -1;
    std::vector<std::vector<int32_t>> m_widths;  // by type, then port id
};

class GATHERER {
public:
    GATHERER(const CDB_ATOM_NETLIST& atoms, const DYGR_PLACE_INFO* grid, const FITCC_DESIGN* design)
        : m_atoms(atoms),
          m_grid(grid),
          m_design(design),
          m_iport_ids(m_state.symbol_table.iport_types, iport_name),
          m_oport_ids(m_state.symbol_table.oport_types, oport_name) {}

    STATE run() {
        collect_nodes();
        add_fixed_symbols(m_state.symbol_table);
        gather_types();
        gather_graph();
        gather_hierarchy();
        gather_placement();
        if (m_grid != nullptr) gather_device(*m_grid, m_state.symbol_table, m_state.device);
        fill_symbol_cache(m_state.symbol_table);
        m_state.macros = gather_macros(m_state.symbol_table, m_state.netlist);
        gather_constraints(m_nodes, m_design, m_grid, m_state.netlist.types.size(), m_state.constraints,
                           m_state.raw_constraints);
        return std::move(m_state);
    }
    // What run() gives as the placement: it reads the nodes and the grid, nothing else.
    PLACEMENT run_placement() {
        collect_nodes();
        gather_placement();
        return std::move(m_state.placement);
    }

private:
    // The walk's atoms in order (an id met again names no second node), and the by-node vectors
    // sized for the largest id.
    void collect_nodes() {
        const size_t bound = m_atoms.size(CDB_TRAVERSE_HIERARCHY);  // every atom of every level
        m_nodes.reserve(bound);
        m_state.netlist.nodes.reserve(bound);
        uint32_t id_bound = 0;
        for (const CDB_ATOM_NODE* atom : m_atoms.cnodes(CDB_TRAVERSE_HIERARCHY)) id_bound = std::max(id_bound, atom->get_id() + 1);
        m_by_id.assign(id_bound, nullptr);
        for (const CDB_ATOM_NODE* atom : m_atoms.cnodes(CDB_TRAVERSE_HIERARCHY)) {
            const uint32_t id = atom->get_id();
            if (m_by_id[id] != nullptr) continue;
            m_by_id[id] = atom;
            m_nodes.push_back(atom);
            m_state.netlist.nodes.push_back(NODE_ID(id));
            m_next_id = std::max(m_next_id, id + 1);
        }
        m_by_id.resize(m_next_id);
        m_state.netlist.next_id = NODE_ID(m_next_id);
        m_state.netlist.types.assign(m_next_id, TYPE_ID());
        m_state.netlist.graph.node_data.resize(m_next_id);
    }

    bool is_gathered(const CDB_ATOM_NODE* atom) const {
        return atom->get_id() < m_by_id.size() && m_by_id[atom->get_id()] == atom;
    }

    // The type of an atom's node; atoms of one type share their type's name text.
    TYPE_ID type_of(const CDB_ATOM_NODE& atom) {
        const char* name = node_type_name(atom);
        for (const auto& [known, type] : m_type_by_name)
            if (known == name) return type;
        const TYPE_ID type = add_node_type(m_state.symbol_table, name);
        m_type_by_name.emplace_back(name, type);
        return type;
    }

    OTERM oterm_of(const CDB_ATOM_OTERM& oterm) {
        return {NODE_ID(oterm.get_my_node()->get_id()), OPORT{m_oport_ids(oterm.get_port_type()), oterm.get_index()}};
    }
    ITERM iterm_of(const CDB_ATOM_ITERM& iterm) {
        return {NODE_ID(iterm.get_my_node()->get_id()), IPORT{m_iport_ids(iterm.get_port_type()), iterm.get_index()}};
    }

    // Node types, port types and bus widths, and each node's output ports; numbers every output
    // terminal of the nodes in walk order.
    void gather_types() {
        SYMBOL_TABLE& symbols = m_state.symbol_table;
        m_first_oterm.assign(m_next_id, 0);
        for (const CDB_ATOM_NODE* atom : m_nodes) {
            const TYPE_ID type = type_of(*atom);
            m_state.netlist.types[atom->get_id()] = type;
            m_first_oterm[atom->get_id()] = m_oterms;
            std::vector<OPORT>& oports = m_state.netlist.graph.node_data[atom->get_id()].oports;
            oports.reserve(atom->oterm_slots().size());
            for (const CDB_ATOM_OTERM* oterm : atom->oterm_slots()) {
                if (oterm == nullptr) continue;
                ++m_oterms;
                oports.push_back(oterm_of(*oterm).port);
                m_oport_widths.widen(type, oports.back().port_type, oterm->get_index(), symbols.node_oports[type.value],
                                     symbols.oport_bus_width);
            }
            for (const CDB_ATOM_ITERM* iterm : atom->iterm_slots()) {
                if (iterm == nullptr) continue;
                ++m_iterms;
                m_iport_widths.widen(type, m_iport_ids(iterm->get_port_type()), iterm->get_index(),
                                     symbols.node_iports[type.value], symbols.iport_bus_width);
            }
        }
    }

    // The number of a gathered node's output terminal: the node's first, plus the terminals
    // before it in the node's slots.
    uint32_t number_of(const CDB_ATOM_OTERM* oterm) const {
        const auto& slots = oterm->get_my_node()->oterm_slots();
        const auto at = std::find(slots.begin(), slots.end(), oterm);
        return m_first_oterm[oterm->get_my_node()->get_id()] +
               uint32_t(std::count_if(slots.begin(), at, [](const CDB_ATOM_OTERM* before) { return before != nullptr; }));
    }

    // Fanin of every input terminal from its real driver; each node's fanout list groups the
    // driven terminals by output terminal, in output-slot order and walk order within a terminal.
    // The terminal tables are sized once and filled in the order of their slots; the connections
    // and output terminals are read back from the nodes' own lists rather than kept a second time.
    void gather_graph() {
        NETLIST& netlist = m_state.netlist;
        std::vector<uint32_t> drivers;  // by connection, in walk order: the number of its driving terminal
        drivers.reserve(m_iterms);
        std::vector<uint32_t> first_sink(m_oterms + 1, 0);  // counts first, then each output terminal's first sink
        std::vector<ITERM> global_sinks;
        for (const CDB_ATOM_NODE* atom : m_nodes) {
            NODE_DATA& data = netlist.graph.node_data[atom->get_id()];
            data.fanin.reserve(atom->iterm_slots().size());
            for (const CDB_ATOM_ITERM* iterm : atom->iterm_slots()) {
                if (iterm == nullptr) continue;
                const ITERM sink = iterm_of(*iterm);
                const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
                const bool connected = source != nullptr && is_gathered(source->get_my_node());
                const ITERM_DATA flags{iterm->is_inverted(), connected && is_constant(*source->get_my_node())};
                if (flags.inverting || flags.tied_off) netlist.iterm_data[sink] = flags;  // absent: neither
                if (source != nullptr && source->get_my_node()->is_clkbuf()) global_sinks.push_back(sink);
                if (!connected) continue;
                data.fanin.emplace_back(sink.port, oterm_of(*source));
                const uint32_t driver = number_of(source);
                drivers.push_back(driver);
                ++first_sink[driver + 1];
            }
        }
        // The connections in walk order, as (sink, driver).
        const auto each_connection = [&](auto visit) {
            for (const NODE_ID node : netlist.nodes)
                for (const auto& [port, driver] : netlist.graph.node_data[node.value].fanin) visit(ITERM{node, port}, driver);
        };
        assign_sequence_in_slot_order(netlist.graph.oterm_fanin, drivers.size(), each_connection);
        assign_in_slot_order(
            netlist.global_edges, global_sinks.size(), [&](size_t i) { return global_sinks[i]; },
            [](size_t) { return GLOBAL_EDGE_STATE::On; });

        // Every node's fanout list sized for its sinks.
        for (uint32_t oterm = 0; oterm < m_oterms; ++oterm) first_sink[oterm + 1] += first_sink[oterm];
        for (const NODE_ID node : netlist.nodes) {
            NODE_DATA& data = netlist.graph.node_data[node.value];
            const uint32_t first = m_first_oterm[node.value];
            data.fanout.resize(first_sink[first + data.oports.size()] - first_sink[first]);
        }
        // Each sink to its place in its driver's fanout list, keeping walk order within a terminal.
        std::vector<uint32_t> next = first_sink;
        size_t connection = 0;
        each_connection([&](const ITERM& sink, const OTERM& driver) {
            const uint32_t oterm = drivers[connection++];
            netlist.graph.node_data[driver.node.value].fanout[next[oterm]++ - first_sink[m_first_oterm[driver.node.value]]] = sink;
        });
        // The range of each output terminal in its node's fanout list.
        assign_sequence_in_slot_order(netlist.graph.oterm_fanout, m_oterms, [&](auto visit) {
            for (const NODE_ID node : netlist.nodes) {
                const uint32_t first = m_first_oterm[node.value];
                const std::vector<OPORT>& oports = netlist.graph.node_data[node.value].oports;
                for (uint32_t i = 0; i < oports.size(); ++i)
                    visit(OTERM{node, oports[i]},
                          std::pair(first_sink[first + i] - first_sink[first], first_sink[first + i + 1] - first_sink[first]));
            }
        });
    }

    void gather_hierarchy() {
        HIERARCHY_FOREST& forest = m_state.netlist.hierarchy.forest;
        forest.nodes.reserve(m_atoms.size(CDB_TRAVERSE_HIERARCHY) + 1);  // room for the blackboxes' entries too
        const int root = forest.allocate_node(INAME_DATA{m_atoms.get_instance_name(), PLAIN_INSTANCE{}});
        forest.first_root = forest.last_root = root;
        add_level(m_atoms, root);
    }

    // A plain entry per blackbox with contents, a leaf per node of the level, in list order.
    void add_level(const CDB_ATOM_NETLIST& level, int parent) {
        for (auto it = level.begin_raw_node_list(); it != level.end_raw_node_list(); ++it) {
            const CDB_ATOM_NODE* atom = *it;
            if (is_gathered(atom)) {
                append_entry(parent, *atom, NODE_ID(atom->get_id()));
            } else if (atom->is_blackbox()) {
                const CDB_ATOM_NETLIST* child = static_cast<const CDB_ATOM_BLACKBOX*>(atom)->get_child_netlist();
                if (child == nullptr) continue;
                add_level(*child, append_entry(parent, *atom, PLAIN_INSTANCE{}));
            }
        }
    }

    // A child entry for the atom: its name is copied once, straight into the forest.
    int append_entry(int parent, const CDB_ATOM_NODE& atom, std::variant<PLAIN_INSTANCE, PARTITION, NODE_ID> data) {
        HIERARCHY_FOREST& forest = m_state.netlist.hierarchy.forest;
        const int entry = forest.append_child(parent, INAME_DATA{});
        forest.nodes[entry].value.name = atom.get_instance_name();
        forest.nodes[entry].value.data = data;
        return entry;
    }

    void gather_placement() {
        PLACEMENT& placement = m_state.placement;
        placement.locations.assign(m_state.netlist.types.size(), LOC_BASE<short>{UNPLACED, UNPLACED, 0});
        m_state.float_placement = read_placement_from_atoms(m_by_id, m_state.netlist);
        if (m_grid == nullptr) return;
        m_state.device.nx = m_grid->get_num_cols();
        m_state.device.ny = m_grid->get_num_rows();
        for (const CDB_ATOM_NODE* atom : m_nodes) {
            const int32_t index = atom->get_location_index();
            const DYGR_PLACE_BLOCK* block = index >= 0 ? m_grid->get_place_block(DEV_GID(index)) : nullptr;
            if (block == nullptr) continue;
            placement.locations[atom->get_id()] = {short(block->get_x()), short(block->get_y()), short(block->get_z())};
        }
        placement.try_enable_xy_map(m_state.device.nx, m_state.device.ny);
    }

    const CDB_ATOM_NETLIST& m_atoms;
    const DYGR_PLACE_INFO* m_grid;
    const FITCC_DESIGN* m_design;
    STATE m_state;
    std::vector<const CDB_ATOM_NODE*> m_nodes;
    std::vector<const CDB_ATOM_NODE*> m_by_id;  // by atom id: the atom gathered under it
    uint32_t m_next_id = 0;
    std::vector<std::pair<const char*, TYPE_ID>> m_type_by_name;
    PORT_IDS<IPORT_TYPE_ID> m_iport_ids;
    PORT_IDS<OPORT_TYPE_ID> m_oport_ids;
    BUS_WIDTHS m_oport_widths, m_iport_widths;
    std::vector<uint32_t> m_first_oterm;  // by node id: the number of its first output terminal
    uint32_t m_oterms = 0, m_iterms = 0;  // the terminals present
};

}  // namespace

STATE gather_state(const CDB_ATOM_NETLIST& atoms, const DYGR_PLACE_INFO* grid, const FITCC_DESIGN* design) {
    return GATHERER(atoms, grid, design).run();
}

PLACEMENT gather_placement(const CDB_ATOM_NETLIST& atoms, const DYGR_PLACE_INFO* grid) {
    return GATHERER(atoms, grid, nullptr).run_placement();
}

namespace {

const DYGR_PLACE_INFO* current_grid() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die_info = device == nullptr ? nullptr : device->get_die_info();
    const DYGR_DIE_INFO* die = die_info == nullptr ? nullptr : die_info->get_dygr_die_info();
    return die == nullptr ? nullptr : die->get_place_info();
}

CDB_ATOM_NETLIST* atoms_of(FITCC_ENV* env) { return env == nullptr ? nullptr : env->get_atom_netlist(); }

}  // namespace

STATE gather_state(FITCC_ENV* env) {
    const CDB_ATOM_NETLIST* atoms = atoms_of(env);
    if (atoms == nullptr) return {};
    return gather_state(*atoms, current_grid(), env->get_design());
}

PLACEMENT gather_placement(FITCC_ENV* env) {
    const CDB_ATOM_NETLIST* atoms = atoms_of(env);
    if (atoms == nullptr) return {};
    return gather_placement(*atoms, current_grid());
}

bool place_atoms_from_state(FITCC_ENV* env, const PLACEMENT& placement) {
    CDB_ATOM_NETLIST* atoms = atoms_of(env);
    const DYGR_PLACE_INFO* grid = current_grid();
    std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    if (atoms == nullptr || grid == nullptr || !device) return true;
    std::unordered_map<CDB_ATOM_NODE*, DEV_GID> blocks;
    for (CDB_ATOM_NODE* atom : atoms->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (atom->get_id() >= placement.locations.size()) continue;
        const LOC_BASE<short>& at = placement.locations[atom->get_id()];
        if (at.x == UNPLACED || at.y == UNPLACED) continue;
        const DEV_GID block = grid->get_location_gid(at.x, at.y, at.z);
        if (!grid->has_place_block(block)) return false;
        blocks.emplace(atom, block);
    }
    for (const auto& [atom, block] : blocks) {
        atom->set_location_index(int32_t(block));
        atom->set_location_element(uint32_t(grid->get_place_block(block)->get_element_enum()));
    }
    // The placement holds no zipi-site locations: the placer places what it leaves unplaced,
    // around the atoms it placed.
    PLACER placer(device, *atoms);
    placer.set_locked([&](const CDB_ATOM_NODE* atom) {
        return blocks.contains(const_cast<CDB_ATOM_NODE*>(atom)) || atom_location_locked(atom);
    });
    if (const FITCC_DESIGN* design = env->get_design()) placer.set_region_of(placement_regions_of_design(*design, *device));
    return placer.place();
}

}  // namespace FIT::KI
