// Timing edges that I/O delay chains act on: the direction of an edge (pin-to-core or
// core-to-pin), the I/O atom that carries a chain, the chain types of an edge with the DQ and DQS
// exclusions, and the edge lists handed to the timing analysis as its through-edge filter.
#include "db/db_cdb_atom.h"
#include "db/db_cut_atom_io.h"
#include "db/db_cut_delay_chain.h"
#include "db/db_cut_io_timing.h"
#include "db/db_cut_register_kind.h"
#include "db/db_dbs.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_option.h"
#include "delay_chains/tavro_delay_chain_op.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_instance_names.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <cstdint>

namespace {

// The single-type functions return this for "no chain". The vector functions drop it instead of
// storing it, so an empty vector is their form of the same answer.
constexpr CGA_UINT_DATA_ENUM NO_CHAIN = -1;
constexpr ACF_VARIABLE_TYPE_ENUM DQ_GROUP_VARIABLE = 1096;
// This is the option value assumed for a pin that has no such option. It is unrelated to the chain
// type 301 that get_io_atom handles.
constexpr int DQ_GROUP_DEFAULT = 301;
constexpr uint32_t REGISTER_FLAG = 0x8000;

// A null node or a node without an input terminal gives null, so callers can pass the result
// straight to tests that accept a null atom.
CDB_ATOM_NODE* iterm_atom(const TDB_NODE* node) {
    const CDB_ATOM_ITERM* iterm = node ? node->get_iterm() : nullptr;
    return iterm ? iterm->get_my_node() : nullptr;
}

CDB_ATOM_NODE* oterm_atom(const TDB_NODE* node) {
    const CDB_ATOM_OTERM* oterm = node ? node->get_oterm() : nullptr;
    return oterm ? oterm->get_my_node() : nullptr;
}

// The node must not be null here, unlike in iterm_atom and oterm_atom; callers assert both ends of
// the edge first.
bool has_flag(const TDB_NODE* node, uint32_t flag) { return (node->get_flags() & flag) != 0; }

const CDB_ATOM_NODE* cell_of(const TDB_NODE* node) { return node->get_netlist()->get_cell_from_tdb_node(node); }

// Two nodes that both lack a cell do not count as sharing one. is_core_to_pin therefore needs its
// own test for a destination without a cell.
bool same_cell(const TDB_NODE* a, const TDB_NODE* b) {
    const CDB_ATOM_NODE* cell = cell_of(a);
    return cell != nullptr && cell == cell_of(b);
}

// A null atom answers false, and the flip-flop test comes first so that the register kind is read
// from flip-flops only.
bool is_register_of_kind(const CDB_ATOM_NODE* atom, CUT_REGISTER_KIND kind) {
    return atom && atom->is_ff() && CUT_REGISTER_UTIL::get_register_kind(atom) == kind;
}

bool oterm_used_as(const TDB_NODE* node, int usage) {
    const CDB_ATOM_OTERM* oterm = node->get_oterm();
    return oterm && oterm->is_used_as(DB_OUTPUT_PORT_TYPE(usage));
}

bool iterm_used_as(const TDB_NODE* node, int usage) {
    const CDB_ATOM_ITERM* iterm = node->get_iterm();
    return iterm && iterm->is_used_as(DB_INPUT_PORT_TYPE(usage));
}

// The chains of an input register destination, which take the register chain.
bool is_input_register(const CDB_ATOM_NODE* atom) {
    return is_register_of_kind(atom, CUT_REGISTER_KIND_IO_INPUT) || cut_is_input_path_register(atom);
}

bool is_family(int family, std::initializer_list<int> families) {
    return std::find(families.begin(), families.end(), family) != families.end();
}

// An edge with id -1 counts as dead, as does a null pointer; the walks below skip both, and the
// rebuild step treats them as an error.
bool live(const TDB_EDGE* edge) { return edge && edge->get_id() != -1; }

void append(std::vector<CGA_UINT_DATA_ENUM>& types, std::initializer_list<CGA_UINT_DATA_ENUM> more) {
    types.insert(types.end(), more.begin(), more.end());
}

// Legacy model: a pad's input from its pin (port 380) in the cell of the register it feeds. The
// rule reads the source's input terminal, which such a source must carry.
bool is_pad_input_beside_register(const TDB_NODE* src_node, const TDB_NODE* dst_node) {
    // The flag, cell and node-type tests run first, so the assertion on the input terminal is
    // reached only by type 0 sources in the cell of a flagged destination. Moving it up would stop
    // on ordinary edges.
    if (!(has_flag(dst_node, REGISTER_FLAG) && same_cell(src_node, dst_node) && src_node->is_sta_type(0))) return false;
    const CDB_ATOM_ITERM* src_iterm = src_node->get_iterm();
    TAVRO_ASSERT(src_iterm);
    return cut_is_io_pad_atom(src_iterm->get_my_node()) && src_iterm->is_used_as(DB_INPUT_PORT_TYPE(380));
}

// The atom input an edge from an input buffer's output reaches; null for any other edge.
CDB_ATOM_ITERM* input_buffer_fed_iterm(TDB_EDGE* edge) {
    // Null covers several cases alike: the source is not an input buffer's output, or the
    // destination is not of type 0 or has no input terminal. The vector functions take it as "no
    // chain on this edge".
    TDB_NODE* src_node = edge->get_src_node();
    TDB_NODE* dst_node = edge->get_dst_node();
    TAVRO_ASSERT(src_node != 0 && dst_node != 0);
    const CDB_ATOM_NODE* source = oterm_atom(src_node);
    CDB_ATOM_ITERM* dst_iterm = dst_node->is_sta_type(0) ? dst_node->get_iterm() : nullptr;
    return src_node->is_sta_type(1) && source && source->is_io_ibuf() ? dst_iterm : nullptr;
}

}  // namespace

// ---- Direction ----------------------------------------------------------------------------------

bool TAVRO_DELAY_CHAIN_OP::is_pin_to_core(TDB_EDGE* edge) {
    // In the property model the edge must run from an input buffer's output (type 1) to an atom
    // input (type 0). The legacy model accepts three shapes: a type 2 node into a flagged register
    // node, a pad input beside its register, and a pad atom's output used as port 9.
    TDB_NODE* src_node = edge->get_src_node();
    TDB_NODE* dst_node = edge->get_dst_node();
    TAVRO_ASSERT(src_node != 0 && dst_node != 0);
    if (m_io_delay_chain_property_model) {
        const CDB_ATOM_NODE* source = oterm_atom(src_node);
        return src_node->is_sta_type(1) && source && source->is_io_ibuf() && dst_node->is_sta_type(0) &&
               iterm_atom(dst_node) != nullptr;
    }
    if (src_node->is_sta_type(2) && has_flag(dst_node, REGISTER_FLAG)) return true;
    if (is_pad_input_beside_register(src_node, dst_node)) return true;
    return src_node->is_sta_type(1) && cut_is_io_pad_atom(oterm_atom(src_node)) && oterm_used_as(src_node, 9);
}

// In the property model this is stricter than is_pin_to_core in two ways: a type 0 destination
// without an input terminal is an assertion instead of a "no", and destinations of an excluded
// atom kind are refused. The legacy model has one rule for both forms.
bool TAVRO_DELAY_CHAIN_OP::is_pin_to_core_new(TDB_EDGE* edge) {
    if (!m_io_delay_chain_property_model) return is_pin_to_core(edge);
    TDB_NODE* src_node = edge->get_src_node();
    TDB_NODE* dst_node = edge->get_dst_node();
    TAVRO_ASSERT(src_node != 0 && dst_node != 0);
    const CDB_ATOM_NODE* source = oterm_atom(src_node);
    if (!(src_node->is_sta_type(1) && source && source->is_io_ibuf() && dst_node->is_sta_type(0))) return false;
    const CDB_ATOM_ITERM* dst_iterm = dst_node->get_iterm();
    TAVRO_ASSERT(dst_iterm);
    const CDB_ATOM_NODE* dst_atom = dst_iterm->get_my_node();
    // These kinds are accepted before the exclusion test, so an atom that meets both tests still
    // counts as pin-to-core. Swapping the two tests would drop such edges.
    const bool chain_kind = is_register_of_kind(dst_atom, CUT_REGISTER_KIND_IO_INPUT) ||
                            cut_is_input_path_register(dst_atom) || cut_is_io_register_atom(dst_atom) ||
                            cut_uses_alternate_input_chain(dst_atom);
    if (chain_kind) return true;
    if (cut_is_excluded_atom_kind(dst_atom)) return false;
    // Only destinations that are neither a known chain kind nor excluded get this far; they are
    // accepted, and the trace shows which atom types came in that way.
    tavro_debug("dst_atom_type = %s", DBS_TRANSLATOR::get_debug_string_name(dst_atom->get_atom_type()).c_str());
    return true;
}

// In the property model the edge must end at an output buffer's input, and the source decides the
// rest: the listed register kinds are accepted at once, other atoms unless their kind is excluded.
// The legacy model looks at node types, the register flag and cells instead.
bool TAVRO_DELAY_CHAIN_OP::is_core_to_pin(TDB_EDGE* edge) {
    TDB_NODE* src_node = edge->get_src_node();
    TDB_NODE* dst_node = edge->get_dst_node();
    TAVRO_ASSERT(src_node != 0 && dst_node != 0);
    if (m_io_delay_chain_property_model) {
        const CDB_ATOM_NODE* destination = iterm_atom(dst_node);
        if (!(src_node->is_sta_type(1) && dst_node->is_sta_type(0) && destination && destination->is_io_obuf()))
            return false;
        const CDB_ATOM_NODE* source = oterm_atom(src_node);
        // A type 1 source may have no atom behind it; that is a plain "no" here, and the tests
        // below can rely on an atom.
        if (!source) return false;
        if (is_register_of_kind(source, CUT_REGISTER_KIND_IO_OUTPUT) ||
            is_register_of_kind(source, CUT_REGISTER_KIND_IO_OUTPUT_ENABLE) || cut_is_oe_path_register(source) ||
            cut_is_output_path_register(source) || cut_is_io_register_atom(source))
            return true;
        tavro_debug("src_atom_type = %s", DBS_TRANSLATOR::get_debug_string_name(source->get_atom_type()).c_str());
        return !cut_is_excluded_atom_kind(source);
    }
    if (has_flag(src_node, REGISTER_FLAG) && dst_node->is_sta_type(2)) return true;
    // The destination lies beside the pad when both nodes share a cell, or when it is a type 2
    // node with no cell at all, a case same_cell always refuses.
    const bool beside = same_cell(src_node, dst_node) || (cell_of(dst_node) == nullptr && dst_node->is_sta_type(2));
    return beside && src_node->is_sta_type(0) && cut_is_io_pad_atom(iterm_atom(src_node));
}

// ---- The I/O atom of a chain ----------------------------------------------------------------------

CDB_ATOM_NODE* TAVRO_DELAY_CHAIN_OP::get_io_atom(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type) {
    // The chain type decides which end of the edge is looked at. The legacy model knows types 12
    // to 16 only and returns the source node's own atom: type 15 on a type 0 source gives the atom
    // of its input terminal, type 19 gives null. The property model starts from one end and lets
    // the utility find the atom that carries the property.
    TDB_NODE* src_node = edge->get_src_node();
    if (!m_io_delay_chain_property_model) {
        TAVRO_ASSERT(src_node != 0);
        if (type < 12 || type > 16) return nullptr;
        return src_node->is_sta_type(0) ? iterm_atom(src_node) : oterm_atom(src_node);
    }
    CDB_ATOM_NODE* atom = nullptr;
    switch (type) {
        // These types are looked up from the atom that drives the edge, which for pin-to-core
        // edges is the input buffer.
        case 12: case 13: case 15: case 19: case 144: case 145: case 146: case 147: case 149: case 300:
        case 446: case 447: case 448: case 449:
            TAVRO_ASSERT(src_node != 0);
            atom = oterm_atom(src_node);
            break;
        // These types are looked up from the atom the edge enters, so the destination must have an
        // input terminal; an edge without one stops here.
        case 14: case 16: case 148: case 150: case 151: case 152: case 153: case 154: case 155: case 156:
        case 298: case 299: case 301: case 305: case 430: case 431: {
            TDB_NODE* dst_node = edge->get_dst_node();
            TAVRO_ASSERT(dst_node != 0);
            const CDB_ATOM_ITERM* dst_iterm = dst_node->get_iterm();
            TAVRO_ASSERT(dst_iterm);
            atom = dst_iterm->get_my_node();
            break;
        }
        // Edges with these two types can start at a buffer's output or at a register's own data
        // input, as get_pin_to_core_delay_chain_type shows. The source's node type therefore picks
        // the terminal, and other node types leave the atom null.
        case 294: case 296:
            if (src_node && src_node->get_sta_type() == 0) atom = iterm_atom(src_node);
            else if (src_node && src_node->get_sta_type() == 1) atom = oterm_atom(src_node);
            break;
        // The PLL types 414 to 418 end here, and the resulting null is what makes the DQ and DQS
        // exclusion pass them by.
        default: return nullptr;
    }
    return atom ? m_delay_chain_util_body->get_atom_with_delay_chain_property(atom, type) : nullptr;
}

// ---- One chain per path -----------------------------------------------------------------------------

CGA_UINT_DATA_ENUM TAVRO_DELAY_CHAIN_OP::accepted_single_type(TDB_EDGE* edge, CGA_UINT_DATA_ENUM type) {
    // This is the last gate of both single-type functions: a type survives if the atom uses the
    // chain and the operation supports the type. The marker must be answered first, since
    // get_io_atom would return null for it and trip the assertion.
    if (type == NO_CHAIN) return NO_CHAIN;
    CDB_ATOM_NODE* atom = get_io_atom(edge, type);
    TAVRO_ASSERT(atom != 0);
    const bool supported =
        std::find(m_supported_chain_types.begin(), m_supported_chain_types.end(), type) != m_supported_chain_types.end();
    return is_delay_chain_used(type, atom) && supported ? type : NO_CHAIN;
}

CGA_UINT_DATA_ENUM TAVRO_DELAY_CHAIN_OP::pad_to_core_by_index(const CDB_ATOM_ITERM* iterm) {
    // A global input or one that is not tied to a pad-to-core chain has no such chain. Otherwise
    // the index picks the type, 0 giving 12 and 1 giving 13, and another index is an internal
    // error.
    if (iterm->is_global() || !iterm->is_connected_to_delay_chain(CUT_DELAY_CHAIN_KIND_PAD_TO_CORE)) return NO_CHAIN;
    switch (iterm->get_delay_chain_index(CUT_DELAY_CHAIN_KIND_PAD_TO_CORE)) {
        case 0: return 12;
        case 1: return 13;
        default: TAVRO_INTERNAL_ERROR("Illegal PAD-TO-CORE delay chain index");
    }
}

// The function first picks a candidate from the shape of the edge alone and then passes it through
// accepted_single_type. An edge that fits no shape keeps the marker and comes back as "no chain".
CGA_UINT_DATA_ENUM TAVRO_DELAY_CHAIN_OP::get_pin_to_core_delay_chain_type(TDB_EDGE* edge) {
    TDB_NODE* src_node = edge->get_src_node();
    TDB_NODE* dst_node = edge->get_dst_node();
    TAVRO_ASSERT(src_node != 0 && dst_node != 0);
    CGA_UINT_DATA_ENUM type = NO_CHAIN;
    if (m_io_delay_chain_property_model) {
        const CDB_ATOM_NODE* source = oterm_atom(src_node);
        if (src_node->is_sta_type(1) && source && source->is_io_ibuf()) {
            const CDB_ATOM_ITERM* dst_iterm = dst_node->is_sta_type(0) ? dst_node->get_iterm() : nullptr;
            const CDB_ATOM_NODE* dst_atom = dst_iterm ? dst_iterm->get_my_node() : nullptr;
            const bool input_kind = is_register_of_kind(dst_atom, CUT_REGISTER_KIND_IO_INPUT);
            // The variant flag changes the answer for the same destination. Without it the three
            // register kinds take 15. With it an I/O input register takes 294, and an input-path
            // register does so on family 56 only. What neither branch takes goes on to the index
            // lookup; with the variant on, that includes an I/O register atom that is not also an
            // input register.
            if (!m_input_register_chain_variant &&
                (input_kind || cut_is_input_path_register(dst_atom) || cut_is_io_register_atom(dst_atom)))
                type = 15;
            else if (m_input_register_chain_variant && (input_kind || (m_family == 56 && cut_is_input_path_register(dst_atom))))
                type = 294;
            else if (dst_iterm)
                type = pad_to_core_by_index(dst_iterm);
        } else if (m_input_register_chain_variant && src_node->is_sta_type(0)) {
            // This branch handles an edge inside the register, from its data input to a flagged
            // node. The output port of that node tells the chains apart: 515 gives 296 and 514
            // gives 294; with another port the edge has no chain.
            const CDB_ATOM_ITERM* src_iterm = src_node->get_iterm();
            TAVRO_ASSERT(src_iterm);
            if (src_iterm->is_used_as(DB_PORT_D) && cut_is_input_path_register(src_iterm->get_my_node()) &&
                has_flag(dst_node, REGISTER_FLAG)) {
                if (oterm_used_as(dst_node, 515)) type = 296;
                else if (oterm_used_as(dst_node, 514)) type = 294;
            }
        }
        return accepted_single_type(edge, type);
    }
    // The two register shapes are tested before the pad-output shape and always give 15. The
    // conditions mirror those of is_pin_to_core, so a change to one has to be made in the other.
    if ((src_node->is_sta_type(2) && has_flag(dst_node, REGISTER_FLAG)) || is_pad_input_beside_register(src_node, dst_node)) {
        type = 15;
    } else if (src_node->is_sta_type(1) && cut_is_io_pad_atom(oterm_atom(src_node)) && oterm_used_as(src_node, 9)) {
        const CDB_ATOM_ITERM* dst_iterm = dst_node->get_iterm();
        // The index lookup needs the destination's input terminal, so its absence is reported as
        // an error and not taken as "no chain".
        if (!dst_iterm) TAVRO_INTERNAL_ERROR("Found edge with source node of IO opin type but the dest node is not ipin type");
        type = pad_to_core_by_index(dst_iterm);
    }
    return accepted_single_type(edge, type);
}

// Type 16 stands for the chain on input port 22 of the output buffer and type 14 for the one on
// port 9. As on the pin-to-core side, the candidate is chosen from the edge and then checked by
// accepted_single_type.
CGA_UINT_DATA_ENUM TAVRO_DELAY_CHAIN_OP::get_core_to_pin_delay_chain_type(TDB_EDGE* edge) {
    TDB_NODE* src_node = edge->get_src_node();
    TDB_NODE* dst_node = edge->get_dst_node();
    TAVRO_ASSERT(src_node != 0 && dst_node != 0);
    CGA_UINT_DATA_ENUM type = NO_CHAIN;
    if (m_io_delay_chain_property_model) {
        TAVRO_ASSERT(dst_node->get_iterm());
        const CDB_ATOM_NODE* source = oterm_atom(src_node);
        // The port and the source register must agree. An I/O register atom qualifies for both
        // ports, so the port alone decides for it: on port 22 it gives 16, on port 9 it gives 14.
        // A source that is none of these registers leaves the edge without a chain.
        if (iterm_used_as(dst_node, 22) &&
            (is_register_of_kind(source, CUT_REGISTER_KIND_IO_OUTPUT_ENABLE) || cut_is_oe_path_register(source) ||
             cut_is_io_register_atom(source)))
            type = 16;
        else if (iterm_used_as(dst_node, 9) &&
                 (is_register_of_kind(source, CUT_REGISTER_KIND_IO_OUTPUT) || cut_is_output_path_register(source) ||
                  cut_is_io_register_atom(source)))
            type = 14;
        return accepted_single_type(edge, type);
    }
    if (has_flag(src_node, REGISTER_FLAG) && dst_node->is_sta_type(2)) {
        // The port tests below read this terminal. oterm_used_as would answer false without it and
        // the edge would silently lose its chain, so the case is reported instead.
        if (!src_node->get_oterm())
            TAVRO_INTERNAL_ERROR("Found buried IO register TDB NODE without an associated observable oterm");
        // In the legacy model the register's own output port tells the chain: 258 gives 16, 257
        // gives 14, and another port gives none.
        if (oterm_used_as(src_node, 258)) type = 16;
        else if (oterm_used_as(src_node, 257)) type = 14;
    } else if (src_node->is_sta_type(0) && iterm_used_as(src_node, 22)) {
        type = 16;
    } else if (cell_of(dst_node) == nullptr && dst_node->is_sta_type(2) && src_node->is_sta_type(0) &&
               cut_is_io_pad_atom(iterm_atom(src_node)) && iterm_used_as(src_node, 68)) {
        type = 14;
    }
    return accepted_single_type(edge, type);
}

// ---- Chain-type vectors -----------------------------------------------------------------------------

void TAVRO_DELAY_CHAIN_OP::get_pin_to_core_delay_chain_type_vec(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types) {
    // With one chain per path this wraps the single-type function. With several, an input register
    // gets 144 alone, and another destination gets 145, except on families 8, 12 and 19, followed
    // by the type its index selects. For example, index 1 on family 7 gives 145 and 147, and index
    // 0 on family 8 gives 146 alone.
    if (!m_multiple_chains_per_path) {
        const CGA_UINT_DATA_ENUM type = get_pin_to_core_delay_chain_type(edge);
        if (type == NO_CHAIN) return;
        types.push_back(type);
        // On family 56 an accepted 294 brings 296 with it. The second type is added without a pass
        // of its own through accepted_single_type.
        if (m_family == 56 && type == 294) types.push_back(296);
        return;
    }
    CDB_ATOM_ITERM* dst_iterm = input_buffer_fed_iterm(edge);
    if (!dst_iterm) return;
    const CDB_ATOM_NODE* dst_atom = dst_iterm->get_my_node();
    if (is_input_register(dst_atom)) {
        types.push_back(144);
        return;
    }
    int index = 0;
    // An I/O register atom skips the global and connection tests and keeps index 0, so it ends
    // with 146. Other destinations must be tied to a pad-to-core chain or they get nothing.
    if (!cut_is_io_register_atom(dst_atom)) {
        if (dst_iterm->is_global() || !dst_iterm->is_connected_to_delay_chain(CUT_DELAY_CHAIN_KIND_PAD_TO_CORE)) return;
        index = dst_iterm->get_delay_chain_index(CUT_DELAY_CHAIN_KIND_PAD_TO_CORE);
        if (index != 0 && index != 1) TAVRO_INTERNAL_ERROR("Illegal T3 delay chain index");
    }
    if (!is_family(m_family, {8, 12, 19})) types.push_back(145);
    types.push_back(index == 1 ? 147 : 146);
}

// This is the optimiser's form. With one chain per path it does not add 296 on family 56, and with
// several it uses a different set of types from the plain form, so the two results are not
// interchangeable.
void TAVRO_DELAY_CHAIN_OP::get_pin_to_core_delay_chain_type_vec_new(TDB_EDGE* edge,
                                                                    std::vector<CGA_UINT_DATA_ENUM>& types) {
    if (!m_multiple_chains_per_path) {
        const CGA_UINT_DATA_ENUM type = get_pin_to_core_delay_chain_type(edge);
        if (type != NO_CHAIN) types.push_back(type);
        return;
    }
    CDB_ATOM_ITERM* dst_iterm = input_buffer_fed_iterm(edge);
    if (!dst_iterm) return;
    const CDB_ATOM_NODE* dst_atom = dst_iterm->get_my_node();
    // The first match wins, so an input register that also meets a later test still gets 446
    // alone. An I/O register atom gets two types in a fixed order: 144 and 146 on family 12, for
    // example, and 145 and 146 on family 7. A destination that fits none of the tests leaves the
    // vector as it was.
    if (is_input_register(dst_atom)) types.push_back(446);
    else if (cut_uses_alternate_input_chain(dst_atom)) types.push_back(448);
    else if (cut_is_io_register_atom(dst_atom)) append(types, {is_family(m_family, {8, 12, 19}) ? 144 : 145, 146});
    else if (!dst_iterm->is_global() && dst_iterm->is_connected_to_delay_chain(CUT_DELAY_CHAIN_KIND_PAD_TO_CORE))
        types.push_back(446);
}

void TAVRO_DELAY_CHAIN_OP::get_core_to_pin_delay_chain_type_vec(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types,
                                                                bool* need_oe_offset, bool* is_oe_edge) {
    // Both flags are optional here and are cleared before the first return, so a caller that
    // passes them does not read an old value.
    if (need_oe_offset) *need_oe_offset = false;
    if (is_oe_edge) *is_oe_edge = false;
    if (!m_multiple_chains_per_path) {
        const CGA_UINT_DATA_ENUM type = get_core_to_pin_delay_chain_type(edge);
        if (type != NO_CHAIN) types.push_back(type);
        return;
    }
    TDB_NODE* src_node = edge->get_src_node();
    TDB_NODE* dst_node = edge->get_dst_node();
    TAVRO_ASSERT(src_node != 0 && dst_node != 0);
    // These chains sit in front of an output buffer's input. The legacy model's core-to-pin
    // edges may end at the output-port node instead, which has no input terminal: no chain.
    const CDB_ATOM_ITERM* dst_iterm = dst_node->get_iterm();
    if (!dst_iterm) return;
    // With several chains per path the input port alone decides, 22 giving 431 and 9 giving 430.
    // The source register is not looked at, unlike in get_core_to_pin_delay_chain_type.
    if (dst_iterm->is_used_as(DB_INPUT_PORT_TYPE(22))) types.push_back(431);
    else if (dst_iterm->is_used_as(DB_INPUT_PORT_TYPE(9))) types.push_back(430);
}

void TAVRO_DELAY_CHAIN_OP::get_pll_delay_chain_type_vec(TDB_EDGE*, std::vector<CGA_UINT_DATA_ENUM>& types) {
    // The list does not depend on the edge; the caller is expected to hand in edges that a PLL
    // affects.
    append(types, {414, 415, 416, 417});
}

void TAVRO_DELAY_CHAIN_OP::get_pll_phase_shift_type_vec(TDB_EDGE*, std::vector<CGA_UINT_DATA_ENUM>& types) {
    types.push_back(418);
}

int TAVRO_DELAY_CHAIN_OP::read_dq_variable(CDB_ATOM_NODE* io_atom) {
    // The option is looked up by the atom's design name, so an atom without one stops at the
    // assertion. A pin without the option reads as 301, the same as a pin that sets 301 itself.
    const HDB_INSTANCE_NAME* iname = tavro_design_instance_name(io_atom);
    TAVRO_ASSERT(iname != NULL);
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>::get_single_option(iname, DQ_GROUP_VARIABLE, true);
    return option ? option->get_value() : DQ_GROUP_DEFAULT;
}

// Whether a DQ or DQS pin's chains are left out (the plain and the optimiser's rules).
bool TAVRO_DELAY_CHAIN_OP::exclude_dq_dqs(CDB_ATOM_NODE* io_atom, bool new_form) {
    // A pin counts as DQS when it is one or when its related atom is, so both atoms of such a pair
    // are treated alike. Without the I/O atom utility only the pin itself is tested.
    const CDB_ATOM_NODE* related = m_cut_atom_io_util ? m_cut_atom_io_util->get_related_atom(io_atom) : nullptr;
    const bool dqs = is_dqs(io_atom) || (related && is_dqs(related));
    // This setting overrides the family rules: the DQ variable is not read, and the final test of
    // the optimiser's form is not reached.
    if (m_exclude_all_dq_dqs) return is_dq(io_atom) || dqs;
    const bool reads_variable = new_form ? is_family(m_family, {7, 39, 40, 56, 67}) : is_family(m_family, {7, 56, 67});
    if (reads_variable) {
        // On family 7, a DQ pin without the option reads 301 and is left out, while one set to
        // another value keeps its chains.
        const bool default_group = read_dq_variable(io_atom) == DQ_GROUP_DEFAULT;
        if (is_dq(io_atom) && default_group) return true;
        // The plain form leaves out every DQS pin on these families. The optimiser's form does so
        // only for the default group, so a DQS pin in another group stays open to optimisation
        // there.
        if (dqs && (!new_form || default_group)) return true;
    }
    return new_form && m_cut_delay_chain_util->is_dqsn(io_atom);
}

// The vector is emptied, filled by the direction's function, and emptied again if the pin is
// excluded. A group the switch does not list yields an empty vector and no error.
void TAVRO_DELAY_CHAIN_OP::get_delay_chain_type_vec(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types,
                                                    TAVRO_OPT_ELEMENT_GROUP_TYPE group) {
    types.clear();
    switch (group) {
        case TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN: get_pin_to_core_delay_chain_type_vec(edge, types); break;
        case TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN: get_core_to_pin_delay_chain_type_vec(edge, types); break;
        case TAVRO_OPT_ELEMENT_PLL_DELAY_CHAIN: get_pll_delay_chain_type_vec(edge, types); break;
        default: break;
    }
    if (types.empty()) return;
    // The first type stands for the whole vector when the pin is looked up, so the exclusion keeps
    // or drops all types together. If no atom is found, as with the PLL types, the vector stays as
    // filled.
    CDB_ATOM_NODE* io_atom = get_io_atom(edge, types.front());
    if (io_atom && exclude_dq_dqs(io_atom, false)) types.clear();
}

// The optimiser's form also accepts the PLL phase-shift group and treats an unknown group as an
// internal error. For core-to-pin edges both flag pointers are required, although the function
// behind it would accept null.
void TAVRO_DELAY_CHAIN_OP::get_delay_chain_type_vec_new(TDB_EDGE* edge, std::vector<CGA_UINT_DATA_ENUM>& types,
                                                        TAVRO_OPT_ELEMENT_GROUP_TYPE group, bool* need_oe_offset,
                                                        bool* is_oe_edge) {
    types.clear();
    switch (group) {
        case TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN: get_pin_to_core_delay_chain_type_vec_new(edge, types); break;
        case TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN:
            TAVRO_ASSERT(need_oe_offset != NULL);
            TAVRO_ASSERT(is_oe_edge != NULL);
            get_core_to_pin_delay_chain_type_vec(edge, types, need_oe_offset, is_oe_edge);
            break;
        case TAVRO_OPT_ELEMENT_PLL_DELAY_CHAIN: get_pll_delay_chain_type_vec(edge, types); break;
        case TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT: get_pll_phase_shift_type_vec(edge, types); break;
        default: TAVRO_INTERNAL_ERROR("Unsupported element group type.");
    }
    if (types.empty()) return;
    CDB_ATOM_NODE* io_atom = get_io_atom(edge, types.front());
    if (io_atom && exclude_dq_dqs(io_atom, true)) types.clear();
}

// ---- Clock tests ------------------------------------------------------------------------------------

bool TAVRO_DELAY_CHAIN_OP::is_clock_source(TDB_NODE* node) {
    const TDB_NETLIST* netlist = node->get_netlist();
    const TDC_CLOCK_UTIL* clocks = tdc_get_clock_util();
    for (auto it = node->TDB_FANIN_EDGE_GROUP::begin(netlist, TDB_FANIN_ALL); !(it == node->TDB_FANIN_EDGE_GROUP::end()); ++it) {
        const TDB_EDGE* edge = *it;
        if (!live(edge) || !edge->get_src_node()) continue;
        if (clocks && clocks->is_clock_node(edge->get_src_node())) return true;
    }
    return false;
}

// The edge is found by pointer among the destination's fan-in, starting at its clock edges. An
// edge without a destination is no clock edge.
bool TAVRO_DELAY_CHAIN_OP::is_clock_edge(TDB_EDGE* edge) {
    const TDB_NODE* dst = edge->get_dst_node();
    if (!dst) return false;
    for (auto it = dst->begin_clock_edges(dst->get_netlist()); !(it == dst->TDB_FANIN_EDGE_GROUP::end()); ++it)
        if (*it == edge) return true;
    return false;
}

bool TAVRO_DELAY_CHAIN_OP::is_desired_node(TDB_NODE* node) {
    // One of the three flags is enough, which makes the mask 0x1C000; the middle bit is the one
    // REGISTER_FLAG tests.
    return (node->get_flags() & (0x4000 | 0x8000 | 0x10000)) != 0;
}

// ---- Edge collection ----------------------------------------------------------------------------------

void TAVRO_DELAY_CHAIN_OP::hand_over_filter(TDC_ACCESSORIES* accessories) {
    // An empty list returns before the accessories are touched, so a filter set earlier stays in
    // force. Otherwise the old filter is dropped first and the full list of this operation takes
    // its place.
    if (m_thru_edges.empty()) return;
    if (accessories->has_through_edge_filter()) accessories->clear_through_edge_filter();
    accessories->set_through_edge_filter(m_thru_edges);
}

namespace {

// How many atoms ahead the buffer search touches memory (see io_buffer_edge_ids).
constexpr uintptr_t ATOM_PREFETCH_STEPS = 32;

// The ids of the edges that leave an input buffer's output or enter an output buffer's input,
// ascending and each once. In the property model every pin-to-core and core-to-pin edge is one
// of them (the netlist holds one node per atom terminal), so only these need classifying.
//
// Finding the buffers reads every atom once. The atom list is a chain of dependent loads that
// the processor cannot run ahead of, and its own prefetching stops at each page, so a large
// netlist would wait on memory there. The atom pool lays atoms made one after the other at a
// steady stride, so the walk touches the atom ATOM_PREFETCH_STEPS strides ahead of the last
// step; where the layout breaks (a child netlist, a reused block) the guess only costs a cache
// line, as a prefetch never faults.
std::vector<int32_t> io_buffer_edge_ids(const TDB_NETLIST& netlist, const CDB_ATOM_NETLIST& atoms) {
    std::vector<int32_t> ids;
    const auto add = [&ids](TDB_EDGE_ITERATOR it, const TDB_EDGE_ITERATOR& end) {
        for (; !(it == end); ++it) ids.push_back((*it)->get_id());
    };
    uintptr_t previous = 0;
    for (const CDB_ATOM_NODE* atom : atoms.cnodes(CDB_TRAVERSE_HIERARCHY, true)) {
        const auto here = reinterpret_cast<uintptr_t>(atom);
        // The first atom has no predecessor and gets stride 0, so it only touches itself. For
        // atoms at 0x1000 and then 0x1100 the stride is 0x100 and the second step touches 0x1100 +
        // 32 * 0x100 = 0x3100. When an atom lies below the previous one, the unsigned arithmetic
        // wraps and the touched address lies behind it.
        const uintptr_t stride = previous != 0 ? here - previous : 0;
        __builtin_prefetch(reinterpret_cast<const void*>(here + ATOM_PREFETCH_STEPS * stride));
        previous = here;
        if (atom->is_io_ibuf()) {
            // A terminal without a timing node adds nothing. For input buffers the fan-out of the
            // outputs is taken, for output buffers the whole fan-in of the inputs.
            for (const CDB_ATOM_OTERM* oterm : atom->coterms())
                if (const TDB_NODE* node = netlist.get_tdb_node_from_oterm(oterm)) add(node->begin_fanout(&netlist), node->end_fanout());
        } else if (atom->is_io_obuf()) {
            for (const CDB_ATOM_ITERM* iterm : atom->citerms())
                if (const TDB_NODE* node = netlist.get_tdb_node_from_iterm(iterm))
                    add(node->TDB_FANIN_EDGE_GROUP::begin(&netlist, TDB_FANIN_ALL), node->TDB_FANIN_EDGE_GROUP::end());
        }
    }
    // An edge from an input buffer straight to an output buffer is added from both ends. Sorting
    // brings the copies together, which unique needs, and also gives the ascending order the
    // classification relies on.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace

// One pass rebuilds the edge lists of both directions and the filter. Each edge list has an id
// list of the same length and order, from which rebuild_tdb_edges_for_processing restores the
// pointers later, so the two must always be filled together. The PLL maps are not touched here.
void TAVRO_DELAY_CHAIN_OP::collect_edges(TDC_ACCESSORIES* accessories, bool use_filter, bool new_form) {
    m_thru_edges.clear();
    m_pin_to_core_edges.clear();
    m_core_to_pin_edges.clear();
    m_pin_to_core_edge_ids.clear();
    m_core_to_pin_edge_ids.clear();
    if (new_form) m_extra_obuf_atoms.clear();
    const TDB_NETLIST* netlist = accessories->get_tdb_netlist();
    const auto classify = [&](int32_t id) {
        TDB_EDGE* edge = netlist->get_edge(id);
        if (!live(edge) || !edge->get_src_node()) return;
        // The optimiser's form drops edges without a slack before it looks at their direction. The
        // slacks must therefore be in the netlist before this call, or both lists come out empty.
        if (new_form && edge->get_slack() == TDB_NO_SLACK) return;
        // Pin-to-core is tested first and an edge goes into one list only. In the plain form an
        // edge from an input buffer straight into an output buffer is thus pin-to-core and never
        // reaches the second test.
        if (new_form ? is_pin_to_core_new(edge) : is_pin_to_core(edge)) {
            m_pin_to_core_edges.push_back(edge);
            m_pin_to_core_edge_ids.push_back(id);
            if (new_form) tavro_debug("ptc edge: ID = %d, WC slack = %d", id, edge->get_slack());
        } else if (is_core_to_pin(edge)) {
            m_core_to_pin_edges.push_back(edge);
            m_core_to_pin_edge_ids.push_back(id);
            if (new_form) tavro_debug("ctp edge: ID = %d, WC slack = %d", id, edge->get_slack());
        } else {
            return;
        }
        if (use_filter) m_thru_edges.push_back(edge);
    };
    // Edges are classified in ascending id either way; the legacy model's rules also take edges
    // that touch no buffer, so it reads every edge.
    const CDB_ATOM_NETLIST* atoms = netlist ? netlist->get_atom_netlist() : nullptr;
    if (m_io_delay_chain_property_model && atoms) {
        for (const int32_t id : io_buffer_edge_ids(*netlist, *atoms)) classify(id);
    } else {
        // Without a netlist the count is 0, so the lists stay empty and the filter of the
        // accessories is left as it was.
        const int32_t count = netlist ? netlist->get_edge_count() : 0;
        for (int32_t id = 0; id < count; ++id) classify(id);
    }
    // With use_filter off nothing was added to the through edges, so this call returns without
    // changing the filter.
    hand_over_filter(accessories);
}

// The plain form does not look at slacks, so it can run before the first timing analysis.
void TAVRO_DELAY_CHAIN_OP::init_tdb_edges_for_processing(TDC_ACCESSORIES* accessories, bool use_filter) {
    collect_edges(accessories, use_filter, false);
}

// This form needs a timing analysis to have filled the slacks first, because edges without one are
// skipped.
void TAVRO_DELAY_CHAIN_OP::init_tdb_edges_for_processing_new(TDC_ACCESSORIES* accessories, bool use_filter) {
    collect_edges(accessories, use_filter, true);
}

namespace {

// The edges of a map in ascending id, so the filter is the same every run.
std::vector<TDB_EDGE*> edges_by_id(const std::unordered_map<int32_t, PLL_AFFECTED_TDB_EDGE>& map) {
    // The order of an unordered map is not fixed, so the ids are copied out and sorted before the
    // edges are looked up.
    std::vector<int32_t> ids;
    ids.reserve(map.size());
    for (const auto& [id, entry] : map) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    std::vector<TDB_EDGE*> edges;
    for (int32_t id : ids) edges.push_back(map.at(id).edge);
    return edges;
}

// Removes from every entry the atoms the test picks (with their codes); erases emptied entries.
template <typename PICK>
void remove_atoms(std::unordered_map<int32_t, PLL_AFFECTED_TDB_EDGE>& map, PICK pick) {
    // Atoms and relationship codes are parallel lists and are compacted together, keeping their
    // order. With codes 3, -1, 5 and a test that picks -1, kept ends at 2 and the codes become 3,
    // 5. The loop header has no increment because erase already returns the next entry; stepping
    // again would skip one.
    for (auto it = map.begin(); it != map.end();) {
        std::vector<CDB_ATOM_NODE*>* atom_vec = &it->second.atoms;
        std::vector<int32_t>* rel_vec = &it->second.relationships;
        TAVRO_ASSERT(atom_vec->size() == rel_vec->size());
        size_t kept = 0;
        for (size_t i = 0; i < atom_vec->size(); ++i) {
            if (pick((*atom_vec)[i], (*rel_vec)[i])) continue;
            (*atom_vec)[kept] = (*atom_vec)[i];
            (*rel_vec)[kept] = (*rel_vec)[i];
            ++kept;
        }
        atom_vec->resize(kept);
        rel_vec->resize(kept);
        // An entry that had no atoms to begin with is erased here as well, not only one that this
        // call emptied.
        it = atom_vec->empty() ? map.erase(it) : std::next(it);
    }
}

}  // namespace

// The PLL edges are appended to the through edges that collect_edges left, so that collection has
// to run first; it is also the step that clears the list. The combined list then replaces the
// filter. Invalid relationships go first, so an edge left without atoms never enters the filter,
// and that clean-up happens even with use_filter off.
void TAVRO_DELAY_CHAIN_OP::init_pll_tdb_edges_for_processing(TDC_ACCESSORIES* accessories, bool use_filter) {
    remove_invalid_relationships(false);
    remove_invalid_relationships(true);
    if (!use_filter) return;
    for (const auto* map : {&m_pll_edges, &m_pll_phase_edges})
        for (TDB_EDGE* edge : edges_by_id(*map)) m_thru_edges.push_back(edge);
    hand_over_filter(accessories);
}

void TAVRO_DELAY_CHAIN_OP::remove_invalid_relationships(bool phase) {
    // The code -1 marks a relationship as invalid; an edge whose codes are all -1 disappears from
    // the map.
    remove_atoms(phase ? m_pll_phase_edges : m_pll_edges, [](const CDB_ATOM_NODE*, int32_t code) { return code == -1; });
}

// Every entry for this atom goes, whatever its code, and edges that no other atom refers to go
// with it. Only the delay-chain map is searched, not the phase map.
void TAVRO_DELAY_CHAIN_OP::remove_invalid_atom(CDB_ATOM_NODE* atom) {
    remove_atoms(m_pll_edges, [atom](const CDB_ATOM_NODE* entry, int32_t) { return entry == atom; });
}

// Ids are kept so that edge pointers can be looked up afresh in the current netlist. This holds
// only while an id still names the same edge: a changed numbering would go unnoticed as long as
// the id is in range and live.
void TAVRO_DELAY_CHAIN_OP::rebuild_tdb_edges_for_processing() {
    const TDB_NETLIST* netlist = tdc_get_accessories()->get_tdb_netlist();
    const auto resolve = [netlist](int32_t id) {
        // The range test comes before the lookup: with 100 edges, id 100 gives null and stops at
        // the assertion, as do a dead edge and a missing netlist.
        TDB_EDGE* edge = netlist && id >= 0 && id < netlist->get_edge_count() ? netlist->get_edge(id) : nullptr;
        if (!live(edge)) edge = nullptr;
        TAVRO_ASSERT(edge);
        return edge;
    };
    m_pin_to_core_edges.clear();
    // The edges come back in the order of the ids, so the two lists still match entry by entry.
    for (int32_t id : m_pin_to_core_edge_ids) m_pin_to_core_edges.push_back(resolve(id));
    m_core_to_pin_edges.clear();
    for (int32_t id : m_core_to_pin_edge_ids) m_core_to_pin_edges.push_back(resolve(id));
    // Only the pointer is renewed; the atoms and codes of the entry stay as they are.
    for (auto& [id, entry] : m_pll_edges) entry.edge = resolve(id);
}
