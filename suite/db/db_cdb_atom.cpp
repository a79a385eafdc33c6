/*
 * Keeps a netlist's atoms and their connections consistent across several records of the same
 * facts: the linked atom and blackbox lists, the id table, the port tables, the cached constant
 * atoms, and the source, fanout and driver entries of the terminals. Atoms enter through add_node
 * and leave through release_node, which first cuts their connections with disconnect and
 * disconnect_fanout. These edits demand a modifiable netlist and count a structure change whenever
 * links change, so a new edit path has to do both. sanity_check compares the terminal records with
 * one another and changes nothing.
 */
#include "db/db_cdb_atom.h"

#include "db/db_assert.h"

#include <algorithm>

namespace {
// A port atom's number is the index of its boundary terminal.
uint32_t port_number(const CDB_ATOM_NODE* port) {
    // An input port brings a signal into the netlist, so its single boundary terminal is an
    // output; an output port has an input instead. The terminal must exist before the port joins a
    // netlist and still be there when it leaves, because both steps index the port tables with
    // this number.
    if (port->is_port_in()) {
        const CDB_ATOM_OTERM* oterm = port->get_single_oterm();
        DB_ASSERT(oterm != nullptr && oterm->get_port_type() == DB_OPORT_BOUNDARY_OUT);
        return oterm->get_index();
    }
    const CDB_ATOM_ITERM* iterm = port->get_single_iterm();
    DB_ASSERT(iterm != nullptr && iterm->get_port_type() == DB_PORT_BOUNDARY_IN);
    return iterm->get_index();
}

// Null stands both for a number past the table and for a gap inside it.
CDB_ATOM_NODE* port_at(const std::vector<CDB_ATOM_NODE*>& ports, uint32_t number) {
    return number < ports.size() ? ports[number] : nullptr;
}
}  // namespace

CDB_ATOM_NETLIST::CDB_ATOM_NETLIST(std::string name) : m_name(std::move(name)) {}

CDB_ATOM_NETLIST::~CDB_ATOM_NETLIST() {
    if (!m_atoms.empty()) CDB_ATOM_NODE::count_structure_change();
    // The blackbox above may outlive this netlist, so its pointer is cleared, but only while it
    // still names this netlist and not another child.
    if (m_parent_blackbox != nullptr && m_parent_blackbox->m_child == this) m_parent_blackbox->m_child = nullptr;
    // Blackboxes let go of their children while both still exist: the owned child netlists are
    // members, destroyed after this body, and their destructors read m_parent_blackbox.
    for (CDB_ATOM_NODE* atom : m_atoms) {
        if (atom->is_blackbox()) static_cast<CDB_ATOM_BLACKBOX*>(atom)->set_child_netlist(nullptr);
    }
    for (auto it = m_atoms.begin(); it != m_atoms.end();) delete *it++;  // step off an atom before deleting it
}

CDB_ATOM_NETLIST::NODE_RANGE CDB_ATOM_NETLIST::nodes(CDB_TRAVERSE traverse, bool include_marked) {
    return {CDB_ATOM_ITERATOR<0>::first(this, traverse, false, include_marked),
            CDB_ATOM_ITERATOR<0>::end(this, traverse, false, include_marked)};
}

CDB_ATOM_NETLIST::CONST_NODE_RANGE CDB_ATOM_NETLIST::cnodes(CDB_TRAVERSE traverse, bool include_marked) const {
    return {CDB_ATOM_ITERATOR<1>::first(this, traverse, false, include_marked),
            CDB_ATOM_ITERATOR<1>::end(this, traverse, false, include_marked)};
}

CDB_ATOM_NETLIST::NODE_RANGE CDB_ATOM_NETLIST::modifiable_nodes(CDB_TRAVERSE traverse) {
    return {CDB_ATOM_ITERATOR<0>::first(this, traverse, true, false),
            CDB_ATOM_ITERATOR<0>::end(this, traverse, true, false)};
}

CDB_ATOM_ITERATOR<0> CDB_ATOM_NETLIST::begin_node_list(CDB_TRAVERSE traverse) {
    return CDB_ATOM_ITERATOR<0>::first(this, traverse, false, false);
}

CDB_ATOM_ITERATOR<0> CDB_ATOM_NETLIST::end_node_list() {
    return CDB_ATOM_ITERATOR<0>::end(this, CDB_TRAVERSE_RAW, false, false);
}

void CDB_ATOM_NETLIST::check_modifiable() const { DB_ASSERT(m_modifiable); }

void CDB_ATOM_NETLIST::add_node(CDB_ATOM_NODE* node, CDB_ATOM_NODE* next) {
    check_modifiable();
    DB_ASSERT(node != nullptr && node->m_netlist == nullptr && (next == nullptr || next->m_netlist == this));
    // The insert itself runs inside the assertion. DB_ASSERT evaluates its condition in every
    // build; a variant that compiled it away would leave the atom out of the id table. A duplicate
    // id stops the program here.
    DB_ASSERT(m_by_id.insert(node->get_id(), node).second);
    if (node->is_port()) {
        auto& ports = node->is_port_in() ? m_input_ports : m_output_ports;
        const uint32_t number = port_number(node);
        // Ports may arrive in any order: number 3 on an empty table makes four slots, with 0 to 2
        // null until their ports come.
        if (ports.size() <= number) ports.resize(number + 1, nullptr);
        DB_ASSERT(ports[number] == nullptr);
        ports[number] = node;
    }
    node->m_netlist = this;
    CDB_ATOM_NODE::count_structure_change();
    m_atoms.insert(next ? CDB_ATOM_LIST::iterator(&next->m_list_link) : m_atoms.end(), node->m_list_link, node);
    if (node->is_blackbox()) m_blackboxes.push_back(static_cast<CDB_ATOM_BLACKBOX*>(node)->m_blackbox_link, node);
}

void CDB_ATOM_NETLIST::unlink_from_lists(CDB_ATOM_NODE* node) {
    m_atoms.erase(node->m_list_link);
    if (node->is_blackbox()) m_blackboxes.erase(static_cast<CDB_ATOM_BLACKBOX*>(node)->m_blackbox_link);
    m_by_id.erase(node->get_id());
    if (node->is_port()) {
        auto& ports = node->is_port_in() ? m_input_ports : m_output_ports;
        // The slot is emptied, not erased, so the other ports keep their numbers and the port
        // count still includes the gap.
        ports[port_number(node)] = nullptr;
    }
    if (node == m_gnd) m_gnd = nullptr;
    if (node == m_vcc) m_vcc = nullptr;
}

void CDB_ATOM_NETLIST::delete_node(CDB_ATOM_NODE* node) { delete release_node(node); }

// The terminals are disconnected while the atom still belongs here, so neighbours keep no pointer
// to it in their sources, fanouts or drivers. The terminals themselves stay on the atom. Clearing
// m_netlist last is what lets add_node accept the atom again.
CDB_ATOM_NODE* CDB_ATOM_NETLIST::release_node(CDB_ATOM_NODE* node) {
    check_modifiable();
    DB_ASSERT(node != nullptr && node->m_netlist == this);
    for (CDB_ATOM_ITERM* iterm : node->iterm_slots()) {
        if (iterm) disconnect(iterm);
    }
    for (CDB_ATOM_OTERM* oterm : node->oterm_slots()) {
        if (oterm) disconnect_fanout(oterm);
    }
    if (node->is_blackbox()) static_cast<CDB_ATOM_BLACKBOX*>(node)->set_child_netlist(nullptr);
    unlink_from_lists(node);
    node->m_netlist = nullptr;
    CDB_ATOM_NODE::count_structure_change();
    return node;
}

void CDB_ATOM_NETLIST::remove_flagged_nodes() {
    // Collected first, because release_node unlinks atoms from the very list this loop walks.
    std::vector<CDB_ATOM_NODE*> flagged;
    for (CDB_ATOM_NODE* atom : m_atoms) {
        if (atom->is_marked()) flagged.push_back(atom);
    }
    for (CDB_ATOM_NODE* atom : flagged) release_node(atom);
}

size_t CDB_ATOM_NETLIST::size(CDB_TRAVERSE traverse) const {
    size_t count = m_atoms.size();
    if (traverse == CDB_TRAVERSE_THIS_NETLIST || traverse == CDB_TRAVERSE_RAW) return count;
    // Only blackboxes can lead to further levels, so the short list is enough. With 5 atoms here,
    // one of them a blackbox over a child of 3, the answer is 8, the blackbox itself counted; a
    // blackbox without a child adds nothing more.
    for (const CDB_ATOM_NODE* box : m_blackboxes) {
        if (const CDB_ATOM_NETLIST* child = static_cast<const CDB_ATOM_BLACKBOX*>(box)->get_child_netlist())
            count += child->size(traverse);
    }
    return count;
}

// Looks in this netlist alone; atoms of child netlists are not found.
CDB_ATOM_NODE* CDB_ATOM_NETLIST::get_atom_by_id(uint32_t id) const {
    auto found = m_by_id.find(id);
    return found == m_by_id.end() ? nullptr : found->value;
}

void CDB_ATOM_NETLIST::connect(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) {
    check_modifiable();
    DB_ASSERT(iterm->get_my_node()->m_netlist == this);
    DB_ASSERT(oterm->get_my_node()->m_netlist == this);
    // An input has at most one source, so the old one goes first. Reconnecting to the same output
    // therefore moves the load to the end of its fanout.
    disconnect(iterm);
    iterm->m_source = oterm;
    iterm->m_connect_state = CDB_NET_ITERM::CONNECTED;
    oterm->append_load(iterm);
    // The driver array repeats the source's atom by input slot; each change of m_source must
    // update it too, or sanity_check reports a broken driver array.
    iterm->m_node->m_detail->drivers[iterm->m_slot] = oterm->m_node;
    CDB_ATOM_NODE::count_structure_change();
}

void CDB_ATOM_NETLIST::disconnect(CDB_ATOM_ITERM* iterm) {
    check_modifiable();
    CDB_ATOM_OTERM* source = iterm->m_source;
    if (source == nullptr) return;
    source->remove_load(iterm);
    iterm->m_source = nullptr;
    iterm->m_node->m_detail->drivers[iterm->m_slot] = nullptr;
    CDB_ATOM_NODE::count_structure_change();
}

void CDB_ATOM_NETLIST::disconnect_fanout(CDB_ATOM_OTERM* oterm) {
    // Without fanout this returns before the modifiable check, so the call is harmless on a locked
    // netlist; disconnect checks first, even for an unconnected input.
    if (!oterm->has_fanout()) return;
    check_modifiable();
    // The loads are detached directly, since disconnect would edit through remove_load the list
    // being walked. Null entries are holes in the fanout, and resetting the three counters at the
    // end drops loads and holes together.
    for (CDB_ATOM_ITERM* load : oterm->raw_fanout_entries()) {
        if (load == nullptr) continue;
        load->m_source = nullptr;
        load->m_node->m_detail->drivers[load->m_slot] = nullptr;
    }
    oterm->m_load_end = oterm->m_first_load = oterm->m_fanout_count = 0;
    CDB_ATOM_NODE::count_structure_change();
}

// The atom parameter refers to m_gnd or m_vcc, so the first call stores the new atom there and
// later calls reuse it. That first call needs a modifiable netlist because it goes through
// add_node. After the constant atom is released, the member is null and the next call makes
// another.
CDB_ATOM_OTERM* CDB_ATOM_NETLIST::constant_oterm(CDB_ATOM_NODE*& atom, CDB_ATOM_TYPE type, const char* name) {
    if (atom == nullptr) {
        auto* constant = new CDB_ATOM_NODE(type, CDB_ATOM_NODE::get_next_id());
        constant->set_instance_name(name);
        constant->add_oterm(DB_OPORT_COMBOUT);
        add_node(constant);
        atom = constant;
    }
    return atom->get_single_oterm();
}

CDB_ATOM_OTERM* CDB_ATOM_NETLIST::get_gnd_oterm() { return constant_oterm(m_gnd, CDB_ATOM_TYPE_GND, "~GND"); }

CDB_ATOM_OTERM* CDB_ATOM_NETLIST::find_gnd_oterm() const { return m_gnd ? m_gnd->get_single_oterm() : nullptr; }

CDB_ATOM_OTERM* CDB_ATOM_NETLIST::get_vcc_oterm() { return constant_oterm(m_vcc, CDB_ATOM_TYPE_VCC, "~VCC"); }

CDB_ATOM_NETLIST* CDB_ATOM_NETLIST::create_owned_netlist(std::string name) {
    m_owned_netlists.push_back(std::make_unique<CDB_ATOM_NETLIST>(std::move(name)));
    return m_owned_netlists.back().get();
}

CDB_ATOM_NODE* CDB_ATOM_NETLIST::get_input_port(uint32_t number) const { return port_at(m_input_ports, number); }

CDB_ATOM_NODE* CDB_ATOM_NETLIST::get_output_port(uint32_t number) const { return port_at(m_output_ports, number); }

std::vector<CDB_ATOM_REGION> CDB_ATOM_NETLIST::get_compiler_placed_regions(int32_t kind) const {
    std::vector<CDB_ATOM_REGION> regions;
    std::copy_if(m_regions.begin(), m_regions.end(), std::back_inserter(regions),
                 [kind](const CDB_ATOM_REGION& region) { return region.kind == kind; });
    return regions;
}

void CDB_ATOM_NETLIST::clear_compiler_placed_regions(int32_t kind) {
    std::erase_if(m_regions, [kind](const CDB_ATOM_REGION& region) { return region.kind == kind; });
}

std::string CDB_ATOM_NETLIST::sanity_check() const {
    // The fault of the atom, null when it has none; the text is made only for a faulty atom.
    const auto fault_of = [this](const CDB_ATOM_NODE* atom) -> const char* {
        if (atom->m_netlist != this) return "belongs to another netlist";
        const auto& iterms = atom->iterm_slots();
        const auto& drivers = atom->driver_slots();
        if (drivers.size() != iterms.size()) return "has a broken driver array";
        // An empty slot or an unconnected input must have a null driver; otherwise the driver is
        // the atom of the source.
        for (uint32_t slot = 0; slot < iterms.size(); ++slot) {
            const CDB_ATOM_ITERM* iterm = iterms[slot];
            const CDB_ATOM_OTERM* source = iterm ? iterm->m_source : nullptr;
            if (iterm != nullptr && iterm->m_slot != slot) return "has a broken input slot";
            if (drivers[slot] != (source ? source->get_my_node() : nullptr)) return "has a broken driver array";
            if (source != nullptr && source->get_my_node()->m_netlist != this) return "is driven from another netlist";
        }
        for (const CDB_ATOM_OTERM* oterm : atom->oterm_slots()) {
            if (oterm == nullptr) continue;
            uint32_t count = 0;
            // Holes are allowed after the first entry, and positions count from m_first_load. With
            // m_first_load 2 and entries load, null, load, the loads must hold positions 2 and 4
            // and the fanout count must be 2.
            const auto loads = oterm->raw_fanout_entries();
            for (uint32_t i = 0; i < loads.size(); ++i) {
                if (loads[i] == nullptr) continue;
                if (loads[i]->m_source != oterm || loads[i]->m_load_position != oterm->m_first_load + i)
                    return "has a broken fanout list";
                ++count;
            }
            const bool first_is_load = loads.empty() || loads.front() != nullptr;
            if (!first_is_load || count != oterm->m_fanout_count) return "has a broken fanout count";
        }
        return nullptr;
    };
    for (const CDB_ATOM_NODE* atom : m_atoms)
        if (const char* fault = fault_of(atom)) return "atom " + std::to_string(atom->get_id()) + " " + fault;
    return {};
}
