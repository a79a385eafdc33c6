/*
 * Records each wire-LUT insertion, constraint and back-annotation request in the call journal and
 * returns the journal's answer as a bool. The methods are static, share no state and leave the
 * design untouched, so a result tells what the script answered and not what was inserted. Those
 * that take a design pass it through one helper that turns it into text.
 */
#include "fitter/fitcc/fitter_fitcc_khd_wirelut.h"

#include "stand_in/stand_in_journal.h"

#include <string>

namespace {
// The design argument as recorded: "design" or "null".
std::string design_text(const KHD_DESIGN* design) { return design ? "design" : "null"; }
}  // namespace

bool FITCC_KHD_WIRELUT::insert_wireluts() { return journal_record("FITCC_KHD_WIRELUT::insert_wireluts").as_bool(); }

// The family code is recorded as a decimal number and is not checked against the known families.
bool FITCC_KHD_WIRELUT::constrain_wireluts(int base_family_code) {
    return journal_record("FITCC_KHD_WIRELUT::constrain_wireluts", std::to_string(base_family_code)).as_bool();
}

// This and the four insertions below accept a null design: the pointer is only tested and never
// followed. Two different designs leave the same entry, so the journal cannot tell them apart.
bool FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design(KHD_DESIGN* design) {
    return journal_record("FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design",
                          design_text(design)).as_bool();
}

bool FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design(KHD_DESIGN* design) {
    return journal_record("FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design",
                          design_text(design)).as_bool();
}

bool FITCC_KHD_WIRELUT::insert_wirelut_for_dangling_virtual_connections_in_design(KHD_DESIGN* design) {
    return journal_record("FITCC_KHD_WIRELUT::insert_wirelut_for_dangling_virtual_connections_in_design",
                          design_text(design)).as_bool();
}

bool FITCC_KHD_WIRELUT::insert_wirelut_for_zipi_lutram_parent_partition_in_design(KHD_DESIGN* design) {
    return journal_record("FITCC_KHD_WIRELUT::insert_wirelut_for_zipi_lutram_parent_partition_in_design",
                          design_text(design)).as_bool();
}

bool FITCC_KHD_WIRELUT::insert_wirelut_for_zipi_lutram_child_partition_in_design(KHD_DESIGN* design) {
    return journal_record("FITCC_KHD_WIRELUT::insert_wirelut_for_zipi_lutram_child_partition_in_design",
                          design_text(design)).as_bool();
}

// Takes no design, so its entry has no argument.
bool FITCC_KHD_WIRELUT::backannotate_wireluts() {
    return journal_record("FITCC_KHD_WIRELUT::backannotate_wireluts").as_bool();
}
