#include "fitter/fit/fit_gather_state.h"

#include "db/db_cdb_atom.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_place.h"
#include "fitter/fit/fit_eplace.h"
#include "fitter/fit/fit_gather_parts.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_placement_constraints.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/route/fitter_route_device.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace FIT::KI {
namespace {

bool is_constant(const CDB_ATOM_NODE& atom) {
    return atom.get_atom_type() == CDB_ATOM_TYPE_GND || atom.get_atom_type() == CDB_ATOM_TYPE_VCC;
}

class GATHERER {
public:
    GATHERER(const CDB_ATOM_NETLIST& atoms, const DYGR_PLACE_INFO* grid, const FITCC_DESIGN* design)
        : m_atoms(atoms), m_grid(grid), m_design(design) {}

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

private:
    // The walk's atoms in order (an id met again names no second node), and the by-node vectors
    // sized for the largest id.
    void collect_nodes() {
        uint32_t next_id = 0;
        for (const CDB_ATOM_NODE* atom : m_atoms.cnodes(CDB_TRAVERSE_HIERARCHY)) {
            if (!m_by_id.emplace(atom->get_id(), atom).second) continue;
            m_nodes.push_back(atom);
            m_state.netlist.nodes.push_back(NODE_ID(atom->get_id()));
            next_id = std::max(next_id, atom->get_id() + 1);
        }
        m_state.netlist.next_id = NODE_ID(next_id);
        m_state.netlist.types.assign(next_id, TYPE_ID());
        m_state.netlist.graph.node_data.resize(next_id);
    }

    // Adds the port type to the node type's port list and widens its bus to cover the index.
    template <typename PORT_ID>
    static PORT_ID port_type(KTL::STRONG_ID_VALUE_MAP<PORT_ID, std::string>& names, std::vector<PORT_ID>& node_ports,
                             KTL::DENSE_HASH<std::pair<TYPE_ID, PORT_ID>, uint16_t>& bus_width, TYPE_ID type,
                             const std::string& name, uint16_t index) {
        const PORT_ID id = names.add(name);
        if (std::find(node_ports.begin(), node_ports.end(), id) == node_ports.end()) node_ports.push_back(id);
        uint16_t& width = bus_width[{type, id}];
        width = std::max<uint16_t>(width, uint16_t(index + 1));
        return id;
    }

    void gather_types() {
        SYMBOL_TABLE& symbols = m_state.symbol_table;
        for (const CDB_ATOM_NODE* atom : m_nodes) {
            const TYPE_ID type = add_node_type(symbols, node_type_name(*atom));
            m_state.netlist.types[atom->get_id()] = type;
            for (const CDB_ATOM_OTERM* oterm : atom->oterm_slots()) {
                if (oterm == nullptr) continue;
                const OPORT_TYPE_ID id = port_type(symbols.oport_types, symbols.node_oports[type.value],
                                                   symbols.oport_bus_width, type, oport_name(oterm->get_port_type()),
                                                   oterm->get_index());
                m_oports.emplace(oterm, OTERM{NODE_ID(atom->get_id()), OPORT{id, oterm->get_index()}});
            }
            for (const CDB_ATOM_ITERM* iterm : atom->iterm_slots()) {
                if (iterm == nullptr) continue;
                const IPORT_TYPE_ID id = port_type(symbols.iport_types, symbols.node_iports[type.value],
                                                   symbols.iport_bus_width, type, iport_name(iterm->get_port_type()),
                                                   iterm->get_index());
                m_iports.emplace(iterm, ITERM{NODE_ID(atom->get_id()), IPORT{id, iterm->get_index()}});
            }
        }
    }

    // Fanin of every input terminal from its real driver; each node's fanout list groups the
    // driven terminals by output terminal, in output-slot order and walk order within a terminal.
    void gather_graph() {
        NETLIST& netlist = m_state.netlist;
        std::unordered_map<const CDB_ATOM_OTERM*, std::vector<ITERM>> driven;
        for (const CDB_ATOM_NODE* atom : m_nodes) {
            NODE_DATA& data = netlist.graph.node_data[atom->get_id()];
            for (const CDB_ATOM_ITERM* iterm : atom->iterm_slots()) {
                if (iterm == nullptr) continue;
                const ITERM sink = m_iports.at(iterm);
                const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
                const auto driver = m_oports.find(source);
                const bool connected = driver != m_oports.end();
                const ITERM_DATA flags{iterm->is_inverted(), connected && is_constant(*source->get_my_node())};
                if (flags.inverting || flags.tied_off) netlist.iterm_data[sink] = flags;  // absent: neither
                if (iterm->is_global()) netlist.global_edges[sink] = GLOBAL_EDGE_STATE::On;
                if (!connected) continue;
                data.fanin.emplace_back(sink.port, driver->second);
                netlist.graph.oterm_fanin[sink] = driver->second;
                driven[source].push_back(sink);
            }
        }
        for (const CDB_ATOM_NODE* atom : m_nodes) {
            NODE_DATA& data = netlist.graph.node_data[atom->get_id()];
            for (const CDB_ATOM_OTERM* oterm : atom->oterm_slots()) {
                if (oterm == nullptr) continue;
                const OTERM source = m_oports.at(oterm);
                data.oports.push_back(source.port);
                const uint32_t first = uint32_t(data.fanout.size());
                const auto sinks = driven.find(oterm);
                if (sinks != driven.end()) data.fanout.insert(data.fanout.end(), sinks->second.begin(), sinks->second.end());
                netlist.graph.oterm_fanout[source] = {first, uint32_t(data.fanout.size())};
            }
        }
    }

    void gather_hierarchy() {
        HIERARCHY_FOREST& forest = m_state.netlist.hierarchy.forest;
        const int root = forest.allocate_node(INAME_DATA{m_atoms.get_instance_name(), PLAIN_INSTANCE{}});
        forest.first_root = forest.last_root = root;
        add_level(m_atoms, root);
    }

    // A plain entry per blackbox with contents, a leaf per node of the level, in list order.
    void add_level(const CDB_ATOM_NETLIST& level, int parent) {
        HIERARCHY_FOREST& forest = m_state.netlist.hierarchy.forest;
        for (auto it = level.begin_raw_node_list(); it != level.end_raw_node_list(); ++it) {
            const CDB_ATOM_NODE* atom = *it;
            const auto node = m_by_id.find(atom->get_id());
            if (node != m_by_id.end() && node->second == atom) {
                forest.append_child(parent, INAME_DATA{atom->get_instance_name(), NODE_ID(atom->get_id())});
            } else if (atom->is_blackbox()) {
                const CDB_ATOM_NETLIST* child = static_cast<const CDB_ATOM_BLACKBOX*>(atom)->get_child_netlist();
                if (child == nullptr) continue;
                add_level(*child, forest.append_child(parent, INAME_DATA{atom->get_instance_name(), PLAIN_INSTANCE{}}));
            }
        }
    }

    void gather_placement() {
        PLACEMENT& placement = m_state.placement;
        placement.locations.assign(m_state.netlist.types.size(), LOC_BASE<short>{UNPLACED, UNPLACED, 0});
        m_state.float_placement = read_placement_from_eplace(&m_atoms, m_state.netlist);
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
    std::unordered_map<uint32_t, const CDB_ATOM_NODE*> m_by_id;
    std::unordered_map<const CDB_ATOM_OTERM*, OTERM> m_oports;
    std::unordered_map<const CDB_ATOM_ITERM*, ITERM> m_iports;
};

}  // namespace

STATE gather_state(const CDB_ATOM_NETLIST& atoms, const DYGR_PLACE_INFO* grid, const FITCC_DESIGN* design) {
    return GATHERER(atoms, grid, design).run();
}

namespace {

const DYGR_PLACE_INFO* current_grid() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die_info = device == nullptr ? nullptr : device->get_die_info();
    const DYGR_DIE_INFO* die = die_info == nullptr ? nullptr : die_info->get_dygr_die_info();
    return die == nullptr ? nullptr : die->get_place_info();
}

}  // namespace

STATE gather_state(FITCC_ENV* env) {
    const CDB_ATOM_NETLIST* atoms = env == nullptr ? nullptr : env->get_atom_netlist();
    if (atoms == nullptr) return {};
    return gather_state(*atoms, current_grid(), env->get_design());
}

bool place_atoms_from_state(FITCC_ENV* env, const PLACEMENT& placement) {
    CDB_ATOM_NETLIST* atoms = env == nullptr ? nullptr : env->get_atom_netlist();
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
