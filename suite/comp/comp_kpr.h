#pragma once
// Wire LUTs on partial-reconfiguration boundaries: an input wire LUT takes its input straight
// from an input port of its netlist, an output wire LUT drives an output port of its netlist.
class CDB_ATOM_NODE;

namespace KPR {
class WIRELUTS {
public:
    static bool is_pr_input_wirelut(const CDB_ATOM_NODE* atom);
    static bool is_pr_output_wirelut(const CDB_ATOM_NODE* atom);
};
}  // namespace KPR
