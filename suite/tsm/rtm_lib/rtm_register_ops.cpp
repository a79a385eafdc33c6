/*
 * Picks out the flip-flops that sit between logic cells, sorts them by whether they may be
 * changed, and turns a given one into an unplaced zipi register. The scan only reads the netlist
 * and returns pointers to its atoms. The conversion is a separate call for each register and
 * repeats none of the scan's checks, so the caller has to make them first.
 */
#include "rtm_register_ops.h"

#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "tsm/tsm_tdc.h"

namespace {

bool is_logic_cell(const CDB_ATOM_NODE* atom) { return atom && atom->is_lcell(); }

bool driven_by_logic_cell(const CDB_ATOM_NODE* reg) {
    const CDB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_PORT_D);
    // A missing D terminal or a D input without a source ends in false, so an undriven register is
    // no candidate.
    const CDB_ATOM_OTERM* source = data ? data->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
    return source && is_logic_cell(source->get_my_node());
}

bool drives_logic_cells_only(const CDB_ATOM_NODE* reg) {
    bool any = false;
    for (const CDB_ATOM_OTERM* output : reg->oterm_slots()) {
        if (!output) continue;
        for (const CDB_ATOM_ITERM* sink = output->begin_raw_iterm_fanout(); sink; sink = sink->get_next_fanout(CDB_TRAVERSE_RAW)) {
            if (!is_logic_cell(sink->get_my_node())) return false;
            any = true;
        }
    }
    // Still false for a register without sinks: no sink failed the test, but none passed it
    // either.
    return any;
}

bool has_depopulation_shape(const CDB_ATOM_NODE* reg) {
    return reg->is_ff() && !CUT_ATOM_UTIL::is_zipi_marked_reg(reg) && driven_by_logic_cell(reg) &&
           drives_logic_cells_only(reg);
}

bool locked_for_retimer(const CDB_ATOM_NODE* reg) {
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    // Without an A2C instance there is no metadata to read, and the register counts as not locked.
    if (!a2c) return false;
    static const KSYM key = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "RETIMER_NO_TOUCH");
    static const KSYM locked = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED");
    return a2c->get_atom_metadata(reg, key) == locked;
}

}  // namespace

std::string rtm_refusal_reason(const CDB_ATOM_NODE* reg) {
    // The first reason found is returned, so a register that is both unmodifiable and locked
    // reports "not modifiable".
    if (!reg->is_modifiable()) return "not modifiable";
    if (locked_for_retimer(reg)) return "RETIMER_NO_TOUCH";
    return {};
}

RTM_DEPOPULATION_SCAN rtm_scan_depopulation(CDB_ATOM_NETLIST& netlist) {
    RTM_DEPOPULATION_SCAN scan;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!has_depopulation_shape(atom)) continue;
        std::string reason = rtm_refusal_reason(atom);
        if (reason.empty()) {
            scan.candidates.push_back(atom);
        } else {
            scan.refused.push_back(atom);
            // Both lists grow in step: refusal_reasons[i] belongs to refused[i].
            scan.refusal_reasons.push_back(std::move(reason));
        }
    }
    return scan;
}

void rtm_make_unplaced_zipi(CDB_ATOM_NODE* reg, TDC_ATOM_NETLIST_TAINT_MANAGER* taints) {
    if (!reg->has_setting(CDB_SETTING_REGISTER_ZIPI)) reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
    reg->set_location_index(-1);
    if (taints) taints->taint_atom(reg->get_id());
}

std::string rtm_atom_names(const std::vector<CDB_ATOM_NODE*>& atoms) {
    std::string text;
    for (const CDB_ATOM_NODE* atom : atoms) text.append(text.empty() ? "" : " ").append(atom->get_instance_name());
    return text;
}
