/*
 * Turns registers that sit alone next to an I/O buffer into I/O registers, subject to the family's
 * consent. The family's interface object is held in one file-wide pointer, which set_op_interface
 * replaces and the packing pass consults. That pass has a fixed order: the interface makes its
 * packer, the listeners are collected, each register is filtered and perhaps converted, and the
 * interface deletes its packers. The remaining passes write a journal record and, where they
 * return something, hand back the record's answer.
 */
#include "fitter/fsac/fitter_fsac_register_packer.h"

#include "comp/comp_design_instance_name.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut_register_kind.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_option.h"
#include "ddb/ddb_dev_element.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"

#include <iterator>
#include <memory>
#include <string>

namespace {

// Borrowed: nothing here deletes the object, so it must outlive its registration or be replaced by
// null first.
FSAC_FF_REGISTER_PACKER_OP_INTERFACE* g_op_interface = nullptr;

// A missing terminal, no sink and several sinks all give null, so a non-null result proves there
// is exactly one sink.
CDB_ATOM_ITERM* only_fanout(CDB_ATOM_OTERM* oterm) {
    if (!oterm) return nullptr;
    auto fanout = oterm->fanout(CDB_TRAVERSE_HIERARCHY);
    auto first = fanout.begin();
    // The end test must come first, because std::next may not step past the end of an empty
    // fanout.
    if (first == fanout.end() || std::next(first) != fanout.end()) return nullptr;
    return *first;
}

// The blocking value 2 counts on the atom's parameter and in the user's assignment to its instance.
bool blocked_from_packing(const CDB_ATOM_NODE* reg) {
    using ENUM_OPTION = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>;
    const HDB_INSTANCE_NAME* name = comp_design_instance_name(reg);
    for (uint32_t parameter : {FSAC_REGPACK_BLOCK_PARAMETER_A, FSAC_REGPACK_BLOCK_PARAMETER_B}) {
        uint64_t value = 0;
        if (reg->get_parameter(parameter, &value) && value == 2) return true;
        // The same number serves as atom parameter and, after the cast, as assignment variable.
        // All four places are looked at before the register is cleared: with 894 holding 1 on the
        // atom, an instance assignment of 2 to 896 still blocks it.
        const ENUM_OPTION* assigned = ENUM_OPTION::get_single_option(name, ACF_VARIABLE_TYPE_ENUM(parameter), true);
        if (assigned && assigned->get_value() == 2) return true;
    }
    return false;
}

// The buffer the register may be packed with: the input buffer that feeds only it, else the
// output buffer that is all it feeds.
CDB_ATOM_NODE* packable_buffer(CDB_ATOM_NODE* reg) {
    const CDB_ATOM_ITERM* d = reg->get_input_term_by_type(DB_PORT_D);
    CDB_ATOM_OTERM* source = d ? d->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    // An input buffer that also feeds other logic fails this test, but the register is not given
    // up: control falls through to the output side, where a sole output buffer can still be
    // chosen.
    if (source && source->get_my_node()->is_io_ibuf() && only_fanout(source) == d) return source->get_my_node();
    // only_fanout accepts null, so a register without this output terminal needs no test of its
    // own.
    const CDB_ATOM_ITERM* sink = only_fanout(reg->get_output_term_by_type(DB_OPORT_REGOUT));
    return sink && sink->get_my_node()->is_io_obuf() ? sink->get_my_node() : nullptr;
}

// A register of the core or of the routing fabric; I/O registers are packed already.
bool is_packable_kind(const CDB_ATOM_NODE* reg) {
    const CUT_REGISTER_KIND kind = CUT_REGISTER_UTIL::get_register_kind(reg);
    return kind == CUT_REGISTER_KIND_CORE || kind == CUT_REGISTER_KIND_ZIPI;
}

// The register moves into the buffer's I/O cell, out of the routing fabric if it was meant for it.
void make_io_register(CDB_ATOM_NODE* reg, const CDB_ATOM_NODE* buffer) {
    const bool input = buffer->is_io_ibuf();
    // The mark goes before the kind changes, since a register that kept it would be claimed by the
    // routing fabric and the I/O cell at once.
    if (reg->has_setting(CDB_SETTING_REGISTER_ZIPI)) reg->remove_setting(CDB_SETTING_REGISTER_ZIPI);
    CUT_REGISTER_UTIL::set_register_kind(reg, input ? CUT_REGISTER_KIND_IO_INPUT : CUT_REGISTER_KIND_IO_OUTPUT);
    reg->set_default_dev_element(input ? DEV_ELEMENT_IO_IREG : DEV_ELEMENT_IO_OREG);
}

using LISTENERS = std::vector<std::unique_ptr<FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER>>;

// The interface hands over raw pointers, and wrapping them here makes the returned list delete
// them when it goes out of scope. Without an interface the list is empty and every candidate pair
// is accepted.
LISTENERS make_listeners() {
    std::vector<FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER*> made;
    if (g_op_interface) g_op_interface->create_register_packer_legality_listeners(made);
    LISTENERS owned;
    for (FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER* listener : made) owned.emplace_back(listener);
    return owned;
}

// The first refusal ends the walk, so later listeners are not asked about that pair.
bool listeners_accept(const LISTENERS& listeners, const FSAC_REGPACK_CANDIDATE_PAIR& pair, FSAC_RP_EXPLANATION& why) {
    for (const auto& listener : listeners)
        if (!listener->is_io_packing_feasible(pair, 0, &why)) return false;
    return true;
}

}  // namespace

void FSAC_RP_EXPLANATION::add_io_explanation(FSAC_IO_RP_STATUS status, const CDB_ATOM_NODE* reg, const CDB_ATOM_NODE* io) {
    m_io.push_back({status, reg, io, {}});
}

void FSAC_RP_EXPLANATION::io_set_submessages(std::vector<std::string> messages) {
    // Messages set before any explanation was added are dropped, and a second call for the same
    // explanation replaces the first call's messages.
    if (!m_io.empty()) m_io.back().submessages = std::move(messages);
}

bool FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER::is_io_packing_feasible(const FSAC_REGPACK_CANDIDATE_PAIR&, int,
                                                                           FSAC_RP_EXPLANATION*) const {
    return true;
}

bool FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER::is_ram_packing_feasible(const FSAC_REGPACK_CANDIDATE_PAIR&, int,
                                                                            FSAC_RP_EXPLANATION*) const {
    return true;
}

bool FSAC_REGISTER_PACKER_LEGALITY_CHECK_LISTENER::is_dsp_packing_feasible(const FSAC_REGPACK_CANDIDATE_PAIR&, int,
                                                                            FSAC_RP_EXPLANATION*) const {
    return true;
}

// The two pointers are only tested for the text of the lifetime record and are not kept; with both
// present it reads "env, design".
FSAC_ZAVAR_IO_REGISTER_PACKER_OP::FSAC_ZAVAR_IO_REGISTER_PACKER_OP(FITCC_ENV* env, FITCC_DESIGN* design)
    : m_lifetime("FSAC_ZAVAR_IO_REGISTER_PACKER_OP", std::string(env ? "env" : "null") + ", " + (design ? "design" : "null")) {}

void FSAC_FF_REGISTER_PACKER_OP::set_op_interface(FSAC_FF_REGISTER_PACKER_OP_INTERFACE* op_interface) {
    journal_record("FSAC_FF_REGISTER_PACKER_OP::set_op_interface", op_interface ? "object" : "null");
    g_op_interface = op_interface;
}

FSAC_FF_REGISTER_PACKER_OP_INTERFACE* FSAC_FF_REGISTER_PACKER_OP::get_op_interface() { return g_op_interface; }

void FSAC_FF_REGISTER_PACKER_OP::perform_timing_analysis() { journal_record("FSAC_FF_REGISTER_PACKER_OP::perform_timing_analysis"); }

bool FSAC_FF_REGISTER_PACKER_OP::initialize_and_sweep_netlist() {
    return journal_record("FSAC_FF_REGISTER_PACKER_OP::initialize_and_sweep_netlist").as_bool();
}

bool FSAC_FF_REGISTER_PACKER_OP::pack_registers_due_to_location_assignments() {
    return journal_record("FSAC_FF_REGISTER_PACKER_OP::pack_registers_due_to_location_assignments").as_bool();
}

bool FSAC_FF_REGISTER_PACKER_OP::pack_ram_register_aggressively() {
    return journal_record("FSAC_FF_REGISTER_PACKER_OP::pack_ram_register_aggressively").as_bool();
}

void FSAC_FF_REGISTER_PACKER_OP::free_permanent_data() { journal_record("FSAC_FF_REGISTER_PACKER_OP::free_permanent_data"); }

bool FSAC_FF_REGISTER_PACKER_OP::pack_registers_opportunistically() {
    FITCC_ENV* env = FITCC_ENV::get_env();
    CDB_ATOM_NETLIST* netlist = env ? env->get_atom_netlist() : nullptr;
    int packed = 0;
    // Without an environment or netlist the pass does nothing, yet the call is still recorded,
    // with a count of 0.
    if (netlist) {
        if (g_op_interface) g_op_interface->create_io_register_packer(env, env->get_design());
        const LISTENERS listeners = make_listeners();
        // One object gathers the refusals of the whole pass and is dropped with it.
        FSAC_RP_EXPLANATION why;
        for (CDB_ATOM_NODE* reg : netlist->modifiable_nodes(CDB_TRAVERSE_HIERARCHY)) {
            if (!is_packable_kind(reg) || blocked_from_packing(reg)) continue;
            CDB_ATOM_NODE* buffer = packable_buffer(reg);
            // The listeners come last, after every other test, because a listener may act on its
            // own yes; asking earlier could leave it with a packing that never happens.
            if (!buffer || !listeners_accept(listeners, {reg, buffer}, why)) continue;
            make_io_register(reg, buffer);
            ++packed;
        }
        // The listeners are still alive here and are destroyed when the block ends, so their
        // destructors run after the packers are gone and must not use them.
        if (g_op_interface) g_op_interface->delete_register_packers();
    }
    // The count goes into the record only. The returned answer comes from the journal and does not
    // tell whether a register was packed.
    return journal_record("FSAC_FF_REGISTER_PACKER_OP::pack_registers_opportunistically", std::to_string(packed)).as_bool();
}
