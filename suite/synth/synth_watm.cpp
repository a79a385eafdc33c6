/*
 * Folds pairs of lookup-table cells into single cells in three steps. Export stores the caller's
 * restrictions and drops old plans, resynthesize collects pairs without touching the netlist, and
 * import builds the merged cells and moves the fanout to them. The list of planned pairs links the
 * last two steps. It holds plain cell pointers, and import reads sources and masks from those
 * cells again, so they must stay alive and unchanged in between.
 */
#include "synth/synth_watm.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut.h"
#include "fitter/fitcc/fitter_debug_line.h"
#include "stand_in/stand_in_journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

namespace {

constexpr int FANOUT_STEP_PS = 10;

// The drivers of a plain LUT's inputs in mask order (null for an unconnected input); empty when
// the cell is no plain LUT: no mask, a chain member, an inverted input or any other connected
// input, or an output besides its combinational one that drives something.
std::vector<CDB_ATOM_OTERM*> lut_sources(const CDB_ATOM_NODE* cell) {
    const CDB_LUTMASK mask = CDB_ATOM_DYNAMIC::get_lutmask(cell);
    if (!cell->is_lcell() || mask.get_num_inputs() == 0 || CUT_LCELL_UTIL::is_atom_part_of_chain(cell)) return {};
    // The mask uses only the first get_num_inputs() ports of the cell's order, so a connected
    // input outside that range disqualifies the cell.
    const std::span<const DB_INPUT_PORT_TYPE> ports = cdb_lut_input_ports(cell).first(mask.get_num_inputs());
    for (const CDB_ATOM_ITERM* iterm : cell->iterms())
        if (iterm->is_connected() &&
            (iterm->is_inverted() || std::find(ports.begin(), ports.end(), iterm->get_port_type()) == ports.end()))
            return {};
    for (const CDB_ATOM_OTERM* oterm : cell->oterms())
        if (oterm->get_port_type() != DB_OPORT_COMBOUT && oterm->has_fanout()) return {};
    // Position i in the result is bit i of the mask index, so unconnected inputs keep their place
    // as null instead of being dropped.
    std::vector<CDB_ATOM_OTERM*> sources;
    for (const DB_INPUT_PORT_TYPE port : ports) {
        const CDB_ATOM_ITERM* iterm = cell->get_input_term_by_type(port);
        sources.push_back(iterm ? iterm->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr);
    }
    return sources;
}

// The inputs of the merged cell: the sink's drivers other than the folded cell, then the folded
// cell's, each once.
std::vector<CDB_ATOM_OTERM*> merged_sources(const std::vector<CDB_ATOM_OTERM*>& folded,
                                            const std::vector<CDB_ATOM_OTERM*>& sink, const CDB_ATOM_OTERM* folded_out) {
    // The folded cell's output is left out because its function replaces it. With sink sources {F,
    // c} and folded sources {a, b, c}, where F is the folded output, the result is {c, a, b}.
    std::vector<CDB_ATOM_OTERM*> merged;
    for (const auto* list : {&sink, &folded})
        for (CDB_ATOM_OTERM* source : *list)
            if (source && source != folded_out && std::find(merged.begin(), merged.end(), source) == merged.end())
                merged.push_back(source);
    return merged;
}

// Translates one assignment of the merged inputs into the mask index of an old cell. Bit i of
// values belongs to merged[i], the folded output takes folded_value, and an unconnected input
// reads as 0. Each other source must be in merged. With merged {a, b}, sources {b, null, a} and
// values 1 (a is 1, b is 0), only position 2 is set and the index is 4.
int input_bits(const std::vector<CDB_ATOM_OTERM*>& sources, const std::vector<CDB_ATOM_OTERM*>& merged, uint64_t values,
               const CDB_ATOM_OTERM* folded_out, bool folded_value) {
    int index = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        bool bit = false;
        if (sources[i] == folded_out && folded_out) bit = folded_value;
        else if (sources[i]) bit = (values >> (std::find(merged.begin(), merged.end(), sources[i]) - merged.begin())) & 1;
        index |= int(bit) << i;
    }
    return index;
}

}  // namespace

WATM_ENV::WATM_ENV(CMP_FACADE* cmp, CDB_ATOM_NETLIST* netlist, AMM_ATOM_MOD_UTILITY*, PTI_DEM*)
    : m_cmp(cmp), m_netlist(netlist) {}

void WATM_ENV::report_stats(const std::string& title) const {
    int cells = 0;
    int registers = 0;
    // Without a netlist both counts stay zero and are still printed.
    if (m_netlist)
        for (const CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            cells += atom->is_lcell();
            registers += atom->is_ff();
        }
    fitter_debug_line("WATM", "%s", title.c_str());
    fitter_debug_line("WATM", "  Logic cells: %d", cells);
    fitter_debug_line("WATM", "  Registers: %d", registers);
}

void WATM_ENV::export_netlist(FITCC_TDC_UTILITY*, const WATM_FIT_INFO_TABLE* fit_info) {
    journal_record("WATM_ENV::export_netlist", std::to_string(fit_info ? fit_info->size() : 0));
    // Only the pointer is kept, so later edits of the caller's table are seen by resynthesize.
    m_fit_info = fit_info;
    m_merges.clear();
}

bool WATM_ENV::may_change(CDB_ATOM_NODE* atom) const {
    // An atom that is not modifiable is refused whatever the table says.
    if (!atom->is_modifiable()) return false;
    if (!m_fit_info) return true;
    const auto found = m_fit_info->find(atom);
    return found == m_fit_info->end() || !found->value.fixed;
}

bool WATM_ENV::resynthesize(WATM_RESYN_TYPE mode, ACF_ENUM_VALUE_ENUM target) {
    m_merges.clear();
    // The journal is asked before the netlist is tested, so the call is recorded even when there
    // is no netlist.
    if (!journal_record("WATM_ENV::resynthesize", fmt::format("{}, {}", int(mode), target)).as_bool() || !m_netlist)
        return false;
    // A cell joins at most one pair per run, since import replaces both cells of a pair. In a
    // chain A to B to C visited in that order, A folds into B, and C is not paired with B.
    std::unordered_set<const CDB_ATOM_NODE*> taken;
    for (CDB_ATOM_NODE* folded : m_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        const CDB_ATOM_OTERM* out = folded->is_lcell() ? folded->get_output_term_by_type(DB_OPORT_COMBOUT) : nullptr;
        // Exactly one fanout means no other atom needs the folded cell's value, and it makes the
        // first fanout taken below the only one.
        if (!out || out->get_raw_fanout_count() != 1 || taken.count(folded)) continue;
        CDB_ATOM_NODE* sink = out->begin_raw_iterm_fanout()->get_my_node();
        if (sink == folded || taken.count(sink) || sink->get_parent_netlist() != folded->get_parent_netlist() ||
            !may_change(folded) || !may_change(sink))
            continue;
        const std::vector<CDB_ATOM_OTERM*> inner = lut_sources(folded);
        const std::vector<CDB_ATOM_OTERM*> outer = lut_sources(sink);
        if (inner.empty() || outer.empty()) continue;
        const CDB_ATOM_OTERM* sink_out = sink->get_output_term_by_type(DB_OPORT_COMBOUT);
        if (std::find(inner.begin(), inner.end(), sink_out) != inner.end()) continue;  // a loop
        // Shared inputs count once. Two cells of four inputs each, one input of the sink being the
        // folded output, need 3 + 4 = 7 inputs when nothing is shared and 5 when two are.
        if (merged_sources(inner, outer, out).size() > CDB_LUTMASK::max_num_inputs()) continue;
        m_merges.push_back({folded, sink});
        taken.insert(folded);
        taken.insert(sink);
    }
    return !m_merges.empty();
}

void WATM_ENV::import_netlist(std::vector<CDB_ATOM_NODE*>* created, std::vector<CDB_ATOM_NODE*>* removed,
                              std::vector<CDB_ATOM_NODE*>* changed) {
    journal_record("WATM_ENV::import_netlist", std::to_string(m_merges.size()));
    for (const MERGE& merge : m_merges) {
        const std::vector<CDB_ATOM_OTERM*> inner = lut_sources(merge.folded);
        const std::vector<CDB_ATOM_OTERM*> outer = lut_sources(merge.sink);
        const CDB_ATOM_OTERM* folded_out = merge.folded->get_output_term_by_type(DB_OPORT_COMBOUT);
        const std::vector<CDB_ATOM_OTERM*> merged = merged_sources(inner, outer, folded_out);
        const uint64_t inner_mask = CDB_ATOM_DYNAMIC::get_lutmask(merge.folded).get_value();
        const uint64_t outer_mask = CDB_ATOM_DYNAMIC::get_lutmask(merge.sink).get_value();
        uint64_t mask = 0;
        // Fills the merged truth table row by row: the folded cell is evaluated first and its
        // value is fed into the sink's index. Take a folded a AND b (mask 0x8) and a sink F OR c
        // with sources {F, c} (mask 0xE), so merged is {c, a, b}. Row 6 has a and b set, the
        // folded value is 1, the sink's index is 1 and its bit is 1. All rows together give 0xEA.
        for (uint64_t values = 0; values < (uint64_t{1} << merged.size()); ++values) {
            const bool inner_value = (inner_mask >> input_bits(inner, merged, values, nullptr, false)) & 1;
            mask |= ((outer_mask >> input_bits(outer, merged, values, folded_out, inner_value)) & 1) << values;
        }

        CDB_ATOM_NETLIST* netlist = merge.sink->get_parent_netlist();
        // The merged cell takes the sink's port order, so a cell without chain inputs stays so.
        const std::span<const DB_INPUT_PORT_TYPE> ports = cdb_lut_input_ports(merge.sink);
        CDB_ATOM_NODE* cell = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, false);
        cell->set_instance_name(merge.sink->get_instance_name() + "~watm");
        // Port i carries merged[i], matching bit i of the row number in the new mask. Another
        // order would change the function.
        for (size_t i = 0; i < merged.size(); ++i) cell->add_iterm(ports[i]);
        CDB_ATOM_OTERM* cell_out = cell->add_oterm(DB_OPORT_COMBOUT);
        netlist->add_node(cell);
        for (size_t i = 0; i < merged.size(); ++i) netlist->connect(cell->get_input_term_by_type(ports[i]), merged[i]);
        CDB_LUTMASK lut_mask;
        lut_mask.set_value(static_cast<uint32_t>(merged.size()), mask);
        CDB_ATOM_DYNAMIC::set_lutmask(cell, lut_mask);

        CDB_ATOM_OTERM* sink_out = merge.sink->get_output_term_by_type(DB_OPORT_COMBOUT);
        // The fanout is copied first, because connecting an input to the new output takes it off
        // the list being walked.
        std::vector<CDB_ATOM_ITERM*> fanout;
        for (CDB_ATOM_ITERM* iterm = sink_out->begin_raw_iterm_fanout(); iterm; iterm = iterm->get_next_fanout(CDB_TRAVERSE_RAW))
            fanout.push_back(iterm);
        for (CDB_ATOM_ITERM* iterm : fanout) {
            netlist->connect(iterm, cell_out);
            // An atom is listed once per moved input, so it can appear more than once.
            if (changed) changed->push_back(iterm->get_my_node());
        }
        if (created) created->push_back(cell);
        if (removed) {
            removed->push_back(merge.folded);
            removed->push_back(merge.sink);
        }
    }
    // A second import without a new resynthesize then merges nothing.
    m_merges.clear();
}

bool watm_debug_is_on() { return cfg_is_on("watm_debug", false); }

int watm_get_fanout_delay_penalty(const CDB_ATOM_OTERM* source) {
    const uint32_t fanout = source ? source->get_raw_fanout_count() : 0;
    // A fanout of 4 costs 3 * 10 = 30. Testing for more than one first keeps the unsigned
    // subtraction from wrapping at zero.
    return fanout > 1 ? static_cast<int>(fanout - 1) * FANOUT_STEP_PS : 0;
}
