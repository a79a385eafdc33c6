// What every run of the partitioner shares, set up once after the options are read.
#include "fitter/fit/fit_pretty_print.h"
#include "fitter/fit/fit_queries.h"
#include "fitter/fit/fit_state.h"
#include "fitter/fit/fit_timing.h"
#include "fitter/fit/fitter_fitapi.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_fti_lifetime_handle.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_names.h"
#include "tavro_internal_error.h"

#include <iostream>
#include <set>
#include <string>

namespace {

// The LAB packing options the cluster estimate hands to every LAB it fills.
constexpr std::array<uint8_t, 36> PART_LBLK_OPTS_BYTES{
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01,
    0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff};

// Register and LUT input ports by their names: data, then enable, clock and clear; the first word
// found decides.
void classify_input_ports(const FIT::STATE& state, std::set<uint16_t>& data, std::set<uint16_t>& enable,
                          std::set<uint16_t>& clock, std::set<uint16_t>& clear) {
    // Walks the fanin of the netlist's FF and LUT nodes, so a port type is sorted into a set when
    // at least one such node has it connected.
    const FIT::SYMBOL_TABLE& symbols = state.symbol_table;
    const std::vector<FIT::CORE_NODE_TYPE>& core = symbols.cache.core_node_types;
    // A name is searched for the four words at its first appearance; later fanins with the same
    // name are skipped, which saves the text searches on a large netlist.
    std::set<std::string> seen;
    for (FIT::NODE_ID node : state.netlist.nodes) {
        const FIT::TYPE_ID type = state.netlist.types[node.value];
        // Types beyond the cached table have no core class; this test also guards the subscript in
        // the next line.
        if (type.value >= core.size()) continue;
        if (core[type.value] != FIT::CORE_NODE_TYPE::FF && core[type.value] != FIT::CORE_NODE_TYPE::LUT) continue;
        for (const auto& [port, driver] : state.netlist.graph.node_data[node.value].fanin) {
            const std::string& name = tavro_part_name_of(symbols.iport_types, port.port_type);
            if (!seen.insert(name).second) continue;
            const uint16_t id = port.port_type.value;
            // The order of the tests decides names that hold two of the words: one with both CLOCK
            // and ENABLE lands in the enable set. A name with none of the four words lands in no
            // set.
            if (name.find("DATA") != std::string::npos) data.insert(id);
            else if (name.find("ENABLE") != std::string::npos) enable.insert(id);
            else if (name.find("CLOCK") != std::string::npos) clock.insert(id);
            else if (name.find("CLEAR") != std::string::npos) clear.insert(id);
        }
    }
}

}  // namespace

// Gathers the outside interfaces first, then derives port sets, type sets and options from the
// symbol table. The environment, the fitter API and the facade may each be null, and the steps
// that use them here test for that.
void TAVRO_PART::setup() {
    m_env = FITCC_ENV::get_env();
    m_atoms = m_env ? m_env->get_atom_netlist() : nullptr;
    m_fitapi = FIT_API::get_ptr_to_fitapi();
    m_vpr_facade = FMAIN_ENV::get_vpr_facade();

    classify_input_ports(m_state, m_lab_data_ports, m_lab_enable_ports, m_lab_clock_ports, m_lab_clear_ports);

    // Without the fitter API the seed is 0, so such runs share one seed.
    m_seed = m_fitapi ? m_fitapi->get_fitter_seed_from_csf() : 0;
    if (m_opts.debug > 0) tavro_debug("TAVRO_PART initialized with random seed: %d", m_seed);

    // The two user costs are filled through pointers; without a facade they keep the values they
    // had.
    if (m_vpr_facade) m_vpr_facade->get_wire_cost_functions(&m_user_x_cost, &m_user_y_cost);

    // The engine exists only when timing is asked for; compute_timing returns false when it is
    // null.
    if (m_opts.use_timing) {
        m_timing_engine = FIT::KI::create_kormund_engine(m_state, true, false);
        m_fti_hold = std::make_unique<FTI_NETLIST_LIFETIME_HANDLE>(0);
    }

    const FIT::SYMBOL_TABLE& symbols = m_state.symbol_table;
    // The quoted text is the condition that has to hold, and the test in front of it is its
    // negation. The same goes for the LUT check that follows.
    if (!FIT::carry_out_type(symbols).is_valid())
        TAVRO_INTERNAL_ERROR("FIT::carry_out_type(m_state.symbol_table) != FIT::OPORT_TYPE::invalid()");
    if (!FIT::lut_type(symbols).is_valid())
        TAVRO_INTERNAL_ERROR("FIT::lut_type(m_state.symbol_table) != FIT::NODE_TYPE::invalid()");

    if (m_opts.debug > 5) FIT::pretty_print(std::cout, m_state.netlist, symbols);

    if (m_opts.use_nzero_occ)
        for (const char* name : {"FF:LAB", "FP_MAC", "LCELL_COMB", "LUTRAM", "MAC", "RAM"})
            m_nzero_types.insert(tavro_part_node_type(symbols, name).value);

    // A device without cells has no map to enable; its run ends at the grid ("cannot be divided").
    FIT::FLOAT_PLACEMENT& placement = m_state.float_placement;
    const bool has_cells = m_state.device.nx > 0 && m_state.device.ny > 0;
    // A map that is already enabled is left alone, with whatever dimensions it was given.
    if (!placement.xy_map_enabled && has_cells) {
        placement.enable_xy_map(m_state.device.nx, m_state.device.ny);
        if (m_opts.debug > 0)
            tavro_debug("FIT inverse map with dimensions: %d x %d", m_state.device.nx, m_state.device.ny);
    } else if (placement.xy_map_enabled && m_opts.debug > 0) {
        tavro_debug("FIT inverse map previously enabled");
    }

    // The pairs are appended to a list, so it is emptied first; otherwise a repeated setup would
    // hold each pair twice.
    m_dsp_chain_ports.clear();
    for (const auto& [in_name, out_name] : {std::pair{"SCAN_IN", "SCAN_OUT"}, std::pair{"CHAIN_IN", "CHAINOUT"}}) {
        const auto [in, in_found] = tavro_part_find_id(symbols.iport_types, in_name);
        const auto [out, out_found] = tavro_part_find_id(symbols.oport_types, out_name);
        // A pair is kept when both names are known to the symbol table, with the input port first
        // and the output port second.
        if (in_found && out_found) m_dsp_chain_ports.emplace_back(in.value, out.value);
    }

    m_lblk_opts.bytes = PART_LBLK_OPTS_BYTES;
}
