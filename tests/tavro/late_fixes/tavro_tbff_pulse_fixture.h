#pragma once
// The small family-50 run of TAVRO_TBFF_FIXTURE with zipi registers whose clock routes are written
// by hand through chosen device elements, and a probe that reaches the pulse-width steps.
#include "atm/atm_cga.h"
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dygr.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "tavro_tbff_fixture.h"

#include <string>
#include <vector>

class TBFF_PULSE_PROBE : public TBFF_OPTIMIZATION_HV {
public:
    using TBFF_OPTIMIZATION_HV::TBFF_OPTIMIZATION_HV;
    using TBFF_OPTIMIZATION_HV::apply_pulse_widths;
    using TBFF_OPTIMIZATION_HV::check_hold_after_opening;
    using TBFF_OPTIMIZATION_HV::clip_borrow;
    using TBFF_OPTIMIZATION_HV::collect_borrow_values;
    using TBFF_OPTIMIZATION_HV::collect_hold_slacks;
    using TBFF_OPTIMIZATION_HV::find_pmux_groups;
    using TBFF_OPTIMIZATION_HV::find_pulse_mux;
    using TBFF_OPTIMIZATION_HV::get_block_name;
    using TBFF_OPTIMIZATION_HV::m_fix_up_registers;
    using TBFF_OPTIMIZATION_HV::m_has_pulse_width_0;
    using TBFF_OPTIMIZATION_HV::m_node_borrow;
    using TBFF_OPTIMIZATION_HV::m_pmux_groups;
    using TBFF_OPTIMIZATION_HV::m_pmux_to_pw;
    using TBFF_OPTIMIZATION_HV::m_pulse_values;
    using TBFF_OPTIMIZATION_HV::m_timing_models;
    using TBFF_OPTIMIZATION_HV::run;
    using TBFF_OPTIMIZATION_HV::tighten_pulse_widths;
    using TBFF_OPTIMIZATION_HV::undo;
    using TBFF_OPTIMIZATION_HV::widen_pulse_widths;

    // The group of the pmux as (atom name, pmux id) pairs, in order.
    std::vector<std::pair<std::string, int32_t>> group(int32_t pmux) const;
    // A one-register group at the level, for steps that start from given groups.
    void add_group(int32_t pmux, CDB_ATOM_NODE* atom, int level, int32_t kind = 0);
    // The timing node of a register atom.
    TDB_NODE* node_of(const CDB_ATOM_NODE* atom) const;
};

class TAVRO_TBFF_PULSE_FIXTURE : public TAVRO_TBFF_FIXTURE {
protected:
    static constexpr int32_t PMUX = 7;  // the key of groups made by hand
    // The routing-graph node of a device element.
    static uint32_t element(DEV_ELEMENT_ENUM kind, int x, int y, int index);
    // A pmux of the small device: tile (x, y), index 0 or 1.
    static uint32_t pmux(int x, int y, int index) { return element(DEV_ELEMENT_PMUX, x, y, index); }
    // A zipi register at the pulse level in `netlist` (the top by default), fed and clocked by the
    // clock buffer in the top; its clock route runs from the clock buffer through the elements.
    CDB_ATOM_NODE* zipi(const std::string& name, int level, const std::vector<uint32_t>& clock_route,
                        CDB_ATOM_NETLIST* netlist = nullptr);
    // A child netlist below a box, its input port fed by the clock buffer; the test makes it
    // unmodifiable once its registers are in.
    CDB_ATOM_NETLIST* child_netlist();
    // The routing node of the register's clock input.
    int32_t clock_term_node(const CDB_ATOM_NODE* reg) const;
    // The routing node of the element on the register's clock route.
    int32_t route_node_of(const CDB_ATOM_NODE* reg, uint32_t graph_node) const;
    static int level_of(const CDB_ATOM_NODE* atom);
};
