#pragma once
// Wire-LUT insertion of the fitter's design-database side. The insertions change nothing the
// module reads back: each is recorded in the call journal and answers from its script.
class KHD_DESIGN;

class FITCC_KHD_WIRELUT {
public:
    static bool insert_wireluts();
    static bool constrain_wireluts(int base_family_code);
    static bool insert_wirelut_to_complete_dangling_output_ports_in_design(KHD_DESIGN* design);
    static bool insert_wirelut_to_complete_dangling_input_ports_in_design(KHD_DESIGN* design);
    static bool insert_wirelut_for_dangling_virtual_connections_in_design(KHD_DESIGN* design);
    static bool insert_wirelut_for_zipi_lutram_parent_partition_in_design(KHD_DESIGN* design);
    static bool insert_wirelut_for_zipi_lutram_child_partition_in_design(KHD_DESIGN* design);
    // Writes the routed wire-LUT settings back onto the design.
    static bool backannotate_wireluts();
};
