/*
 * Deep-copies an atom netlist, chiefly so that a model can be cloned together with the netlist it
 * owns. The netlist copy runs in two passes: the first copies the atoms with their terminals
 * unconnected, the second walks each output's fanout and connects the matching terminals of the
 * copies. Two passes are needed because a sink's atom may come later in the list than its
 * driver's. The second pass relies on the first having kept slot positions, ports and indexes.
 */
#include "db/db_cdb_atom_kdb_model.h"

#include "db/db_cdb_atom.h"
#include "stand_in/stand_in_journal.h"


const std::string CDB_ATOM_KDB_MODEL::s_model_type_string = "CDB_ATOM_KDB_MODEL";

CDB_ATOM_KDB_MODEL::CDB_ATOM_KDB_MODEL(CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}

// Defined here because the header merely forward-declares CDB_ATOM_NETLIST, and delete needs the
// complete type to run its destructor. A null netlist is fine.
CDB_ATOM_KDB_MODEL::~CDB_ATOM_KDB_MODEL() { delete m_netlist; }

std::unique_ptr<KDB_MODEL> CDB_ATOM_KDB_MODEL::clone() const {
    // The constructor takes a raw pointer and the new model becomes its owner, hence release(). A
    // model without a netlist clones to one without a netlist.
    auto copy = std::make_unique<CDB_ATOM_KDB_MODEL>(m_netlist ? cdb_copy_netlist_keeping_ids(*m_netlist).release() : nullptr);
    copy->copy_path_from(*this);
    return copy;
}

namespace {

// Terminal slots keep their positions: an empty slot of the original is made and emptied again.
template <class TERM, class PORT_TYPE, class ADD, class DELETE>
void copy_slots(const CDB_TERM_SLOTS<TERM*>& slots, ADD add, DELETE remove) {
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        if (const TERM* term = slots[slot]) {
            add(term->get_port_type(), term->get_index(), term);
        } else {
            // The slot number serves as the placeholder's index, so its port and index pair passes
            // add_term's uniqueness check. Slots {A, null, B} become A in slot 0, a placeholder in
            // slot 1 that is deleted at once, and B in slot 2.
            remove(add(PORT_TYPE(-1), static_cast<uint16_t>(slot), nullptr));
        }
    }
}

}  // namespace

CDB_ATOM_NODE* cdb_copy_atom_keeping_id(const CDB_ATOM_NODE& atom) {
    CDB_ATOM_NODE* copy = nullptr;
    if (atom.is_blackbox()) {
        // A blackbox needs its own class, since its index lives there and not in the base atom.
        auto* box = new CDB_ATOM_BLACKBOX(atom.get_id());
        box->set_index(static_cast<const CDB_ATOM_BLACKBOX&>(atom).get_index());
        copy = box;
    } else {
        copy = new CDB_ATOM_NODE(atom.get_atom_type(), atom.get_id());
    }
    copy->set_mark(atom.get_mark());
    copy->set_trait(atom.get_trait());
    for (uint32_t bit = 0; bit < CDB_ATOM_BIT_COUNT; ++bit)
        if (atom.get_bit(bit)) copy->set_bit(bit);
    for (uint32_t setting : atom.get_settings()) copy->add_setting(CDB_ATOM_SETTING(setting));
    // A new atom starts at index -1 and element 0, so copying an unplaced atom leaves
    // location_changes() alone, while copying a placed one advances it.
    copy->set_location_index(atom.get_location_index());
    copy->set_location_element(atom.get_location_element());
    copy->set_default_dev_element(atom.get_default_dev_element());
    copy->set_instance_name(atom.get_instance_name());
    copy->copy_parameters_from(atom);
    // Counts empty slots as well, because the placeholders for them take up slots too.
    copy->reserve_terms(atom.iterm_slots().size(), atom.oterm_slots().size());
    copy_slots<CDB_ATOM_ITERM, DB_INPUT_PORT_TYPE>(
        atom.iterm_slots(),
        [&](DB_INPUT_PORT_TYPE type, uint16_t index, const CDB_ATOM_ITERM* original) {
            CDB_ATOM_ITERM* iterm = copy->add_iterm(type, index);
            if (original) {
                iterm->set_inverted(original->is_inverted());
                iterm->set_mark(original->get_mark());
                for (DB_INPUT_PORT_TYPE usage : original->get_added_usages()) iterm->add_usage(usage);
            }
            return iterm;
        },
        [&](CDB_ATOM_ITERM* iterm) { copy->delete_iterm(iterm); });
    copy_slots<CDB_ATOM_OTERM, DB_OUTPUT_PORT_TYPE>(
        atom.oterm_slots(),
        [&](DB_OUTPUT_PORT_TYPE type, uint16_t index, const CDB_ATOM_OTERM* original) {
            CDB_ATOM_OTERM* oterm = copy->add_oterm(type, index);
            if (original)
                for (DB_OUTPUT_PORT_TYPE usage : original->get_added_usages()) oterm->add_usage(usage);
            return oterm;
        },
        [&](CDB_ATOM_OTERM* oterm) { copy->delete_oterm(oterm); });
    return copy;
}

std::unique_ptr<CDB_ATOM_NETLIST> cdb_copy_netlist_keeping_ids(const CDB_ATOM_NETLIST& source) {
    // A scripted value names one atom whose copy takes a fresh id instead of the original's.
    const int fresh_id_atom = journal_record("cdb_copy_netlist_keeping_ids", source.get_instance_name()).as_int(-1);
    auto copy = std::make_unique<CDB_ATOM_NETLIST>(source.get_instance_name());
    copy->reserve(source.size());
    // A copy is found by its original's id, the one with a fresh id by its own record.
    const CDB_ATOM_NODE* fresh_original = nullptr;
    CDB_ATOM_NODE* fresh_copy = nullptr;
    auto copy_of = [&](const CDB_ATOM_NODE* original) {
        return original == fresh_original ? fresh_copy : copy->get_atom_by_id(original->get_id());
    };
    for (auto it = source.begin_raw_node_list(); it != source.end_raw_node_list(); ++it) {
        CDB_ATOM_NODE* atom_copy = cdb_copy_atom_keeping_id(**it);
        // The comparison is made in 64 bits so that the id 4294967295 cannot equal the default of
        // -1.
        if (static_cast<int64_t>((*it)->get_id()) == fresh_id_atom) {
            // Must come before add_node, as set_id asserts that the atom is in no netlist.
            atom_copy->set_id(CDB_ATOM_NODE::get_next_id());
            fresh_original = *it;
            fresh_copy = atom_copy;
        }
        copy->add_node(atom_copy);
    }
    // Connections in the order of each fanout list, so that the copied lists keep their order.
    // A terminal's copy is the one of its port (port and index are unique on an atom).
    for (auto it = source.begin_raw_node_list(); it != source.end_raw_node_list(); ++it) {
        const auto& oterms = (*it)->oterm_slots();
        const CDB_ATOM_NODE* atom_copy = copy_of(*it);
        for (size_t slot = 0; slot < oterms.size(); ++slot) {
            if (!oterms[slot]) continue;
            // The same slot number finds the copied driver because copy_slots reproduces empty
            // slots: with {null, O} the driver is in slot 1 on both sides.
            CDB_ATOM_OTERM* driver = atom_copy->oterm_slots()[slot];
            for (CDB_ATOM_ITERM* sink = oterms[slot]->begin_raw_iterm_fanout(); sink != oterms[slot]->end_raw_iterm_fanout();
                 sink = sink->get_next_fanout(CDB_TRAVERSE_RAW))
                copy->connect(copy_of(sink->get_my_node())->get_input_term_by_type(sink->get_port_type(), sink->get_index()), driver);
        }
    }
    for (const auto& [name, value] : source.get_cfm_table()) copy->set_cfm(name, value);
    return copy;
}
