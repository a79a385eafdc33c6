#pragma once
// The module's RAM-enable conversion utility: one per fitter run, kept in the suite's
// FSAC_RAM_ENABLE_CONVERSION_UTIL::s_utility and released by its destroy_utility. It makes the
// AND, OR and dual enable cells the suite's conversion asks for, on internal families 15 and 52;
// the per-port and inverter hooks make none.
#include "fitter/fsac/fitter_fsac_ram_enable_conversion.h"

#include <cstdint>

class TAVRO_RAM_ENABLE_CONVERSION_UTIL : public FSAC_RAM_ENABLE_CONVERSION_UTIL {
public:
    // Makes the utility on the current fitter environment, stores it in s_utility and registers
    // it with FMAIN_ENV::set_ram_enable_conversion_util. Internal error "s_utility == NULL" when
    // one exists already.
    static void create_utility();

    CDB_ATOM_NODE* create_enable_or_cell_for_port(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port) override;
    CDB_ATOM_NODE* create_enable_or_cell(CDB_ATOM_NODE* ram) override;
    CDB_ATOM_NODE* create_enable_and_cell_for_port(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port) override;
    CDB_ATOM_NODE* create_enable_and_cell(CDB_ATOM_NODE* ram) override;
    CDB_ATOM_NODE* create_enable_dual_cell(CDB_ATOM_NODE* ram) override;
    CDB_ATOM_NODE* create_enable_dual_cell_for_port(CDB_ATOM_NODE* ram, CDB_RAM_PORT_ENUM port) override;
    CDB_ATOM_NODE* create_enable_inverter_cell(CDB_ATOM_NODE* ram) override;

    // A one-output logic cell named "<ram>~<suffix>" (made unique, flagged synthesized) in the
    // RAM's netlist, recorded as a netlist modification and inserted into the fitter design.
    // Internal error "Unsupported family" outside internal families 15 and 52, before any change;
    // "m_env && m_design" for a utility made without a fitter environment.
    CDB_ATOM_NODE* create_enable_cell(CDB_ATOM_NODE* ram, const char* suffix);

private:
    explicit TAVRO_RAM_ENABLE_CONVERSION_UTIL(FITCC_ENV* env);
    // The enable cell with its sum LUT mask, after the null-RAM check.
    CDB_ATOM_NODE* create_masked_cell(CDB_ATOM_NODE* ram, const char* suffix, uint64_t mask);
};
