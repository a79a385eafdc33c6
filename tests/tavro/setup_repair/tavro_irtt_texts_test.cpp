// The timing tamer's exact texts.
#include "setup_repair/tavro_irtt_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Checks each listed constant of IRTT_TEXT against the exact text it must hold, so that a changed
// word, space or placeholder shows up as a failed test. A table written by hand pairs each
// constant with its required literal, and one loop compares the two halves of every row. Nothing
// of the tamer runs here: the printf-style placeholders are compared as plain characters and are
// not filled in. An intended change of wording therefore has to be made twice, in the constant and
// in its row, or the test fails.
TEST(TavroIrttTexts, AreTheRequiredOnes) {
    // Both halves are std::string, so the comparison goes by characters and not by pointers. A
    // constant is checked only if it has a row, so a new one needs a new row; removing or renaming
    // a constant stops the compilation instead. Long texts are split into adjacent literals, which
    // the compiler joins with nothing between them: the blank that ends "Contact the timing " is
    // what separates it from "modeling team". Spacing inside the condition-like texts counts too:
    // "num_domains >= 1" has blanks around the operator, while "num_clock_domains>=1" has none.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {IRTT_TEXT::CONSTRUCTOR_CALLED, "IRTT constructor called"},
        {IRTT_TEXT::DESTRUCTOR_CALLED, "IRTT destructor called"},
        {IRTT_TEXT::CLIENT_NAME, "irtt"},
        {IRTT_TEXT::MODEL_ALREADY_LOADED, "Default Timing model is already loaded."},
        {IRTT_TEXT::RUNNING_FULL_DAT, "IRTT: Running full DAT on corner %s"},
        {IRTT_TEXT::HOLD_ONLY_MODEL,
         "Current default TDB corner (%s) is marked hold-only, this shouldn't happen! Contact the timing "
         "modeling team for more details."},
        {IRTT_TEXT::PRINTING_CORNERS, "Printing Timing Corners"},
        {IRTT_TEXT::CHANGE_TO_SLOW_MODEL, "Current corner of corner_manager to DAT_SLOW_MODEL"},
        {IRTT_TEXT::EARLY_EXIT, "IRTT has no clock domain(with valid slacks) to work on. Hence early exiting!"},
        {IRTT_TEXT::BEFORE_REROUTING, "Before re-routing : Worst setup slack : %d ps, Total Worst setup slack : %d ps"},
        {IRTT_TEXT::AFTER_REROUTING,
         "After re-routing : Best convergence number %d, Worst setup slack : %d ps, Total Worst setup slack : "
         "%d ps, Figure of merit : %g"},
        {IRTT_TEXT::RAW_FOM_START, "Compute_raw_fom_per_domain"},
        {IRTT_TEXT::RAW_FOM_DOMAIN, "base_fom_hashmap_size=%u, clock_domain=[%d, %d], base_wns=%d, new_wns=%d"},
        {IRTT_TEXT::RAW_FOM_VALUES,
         "clock_domain=[%d, %d], base_wns=%d, new_wns=%d, base_raw_fom=%lld, new_raw_fom=%lld"},
        {IRTT_TEXT::FOM_START, "compute_fom"},
        {IRTT_TEXT::FOM_DOMAIN, "clock_domain=[%d, %d], domain_fom=%f"},
        {IRTT_TEXT::FOM_TOTAL, "total_fom=%f"},
        {IRTT_TEXT::REQ_FMAX, "req fmax: %f MHz"},
        {IRTT_TEXT::MED_FMAX, "med fmax: %f MHz"},
        {IRTT_TEXT::WNS_FMAX, "wns fmax: %f MHz"},
        {IRTT_TEXT::GEOMEAN_MED_FMAX, "geomean med fmax: %f MHz"},
        {IRTT_TEXT::GEOMEAN_WNS_FMAX, "geomean wns fmax: %f MHz"},
        {IRTT_TEXT::CLOCK_WITHOUT_PERIOD,
         "IRTT: latch clock %d has no period; its clock domain is left out of the statistical figure of merit"},
        {IRTT_TEXT::RESETTING_SLACKS, "resetting slacks on TDB netlist"},
        {IRTT_TEXT::BUILDING_FLOW_OPTIONS, "building FTI flow options"},
        {IRTT_TEXT::RUNNING_FLOW, "running FTI flow"},
        {IRTT_TEXT::FTI_SKIPPED,
         "FTI raw slack vector is empty, meaning timing analysis has been skipped. Leaving VPR timing result "
         "arrays and TDB netlist intact and returning a fake result summary struct."},
        {IRTT_TEXT::FTI_SKIPPED_NO_SELECTION, "IRTT: FTI skipped its analysis; no connection is selected"},
        {IRTT_TEXT::RAW_DOMAIN_FOM, "irtt raw m_domain_figure_of_merit=%d"},
        {IRTT_TEXT::NORMALIZED_FOM, "irtt normalized FOM=%g"},
        {IRTT_TEXT::FREEING_RATIOS, "freeing slack ratio vector"},
        {IRTT_TEXT::ANNOTATING_RATIOS, "annotating slack ratio on tdb netlist"},
        {IRTT_TEXT::NO_DEVICE, "dev_device"},
        {IRTT_TEXT::NO_DIE_INFO, "die_info"},
        {IRTT_TEXT::NO_ROUTE_INFO, "m_route_info"},
        {IRTT_TEXT::NO_TDB_NETLIST, "m_tdb_netlist"},
        {IRTT_TEXT::DAT_NOT_LOADED, "dat_loaded"},
        {IRTT_TEXT::MODEL_NOT_LOADED, "m_corner_manager->has_corner(m_default_slow_model)"},
        {IRTT_TEXT::NO_WORST_SLACKS, "!worst_setup_slack_per_domain.empty()"},
        {IRTT_TEXT::DOMAIN_NOT_MEASURED, "it != m_new_fom_pair_per_domain.end()"},
        {IRTT_TEXT::NO_DOMAINS, "num_domains >= 1"},
        {IRTT_TEXT::PMIN_ABOVE_HALF, "pmin>log05"},
        {IRTT_TEXT::PMAX_BELOW_HALF, "pmax<log05"},
        {IRTT_TEXT::NO_CLOCK_DOMAINS, "num_clock_domains>=1"},
        {IRTT_TEXT::NO_RATIOS, "!fti_result.m_slack_ratio_vec.empty()"},
        {IRTT_TEXT::NO_CLOCK_NETWORK, "fti_result.m_edge_is_in_clk_network"},
        {IRTT_TEXT::EMPTY_CLOCK_NETWORK, "!fti_result.m_edge_is_in_clk_network->empty()"},
        {IRTT_TEXT::NO_EDGE, "edge"},
        {IRTT_TEXT::BIN_MAIN_RUN, "IRTT main run function"},
        {IRTT_TEXT::BIN_LOAD_MODEL, "IRTT Load Default Timing Model and do DAT"},
        {IRTT_TEXT::BIN_NEW_RACAD, "Timing Analysis with new RACAD clock skews"},
        {IRTT_TEXT::BIN_OLD_RACAD, "Timing Analysis with old RACAD clock skews"},
        {IRTT_TEXT::BIN_NO_RACAD, "Timing Analysis without RACAD"},
        {IRTT_TEXT::BIN_RAW_FOM, "Compute raw fom"},
        {IRTT_TEXT::BIN_RUN_FTI, "Run FTI"},
        {IRTT_TEXT::BIN_GB_PARAMETERS, "Build FTI_GB parameters"},
        {IRTT_TEXT::BIN_ANNOTATE_RATIOS, "Annotate slack ratio on tdb netlist"},
        {IRTT_TEXT::BIN_TIMING_RESULT, "TDB timing analysis result"},
        {IRTT_TEXT::PHASE_BEFORE, "IRTT : Before Rerouting"},
        {IRTT_TEXT::PHASE_AFTER, "IRTT : After finishing rerouting"},
        {IRTT_TEXT::TCL_SCRIPT, "tavro_irtt.tcl"},
        {IRTT_TEXT::ATOM_NETLIST_DUMP, ".irtt_pre_atom_netlist.txt"},
        {IRTT_TEXT::TDB_NETLIST_DUMP, ".irtt_pre_tdb_netlist"},
        {IRTT_TEXT::ROUTING_DUMP, ".irtt_pre_cdb_re_netlist.rt"},
        {IRTT_TEXT::HISTOGRAM_BEFORE, "Irtt_setup_slack_histogram_before_rerouting.txt"},
        {IRTT_TEXT::HISTOGRAM_AFTER, "Irtt_setup_slack_histogram_after_finishing_rerouting.txt"},
        {IRTT_TEXT::STAGE_PREROUTE_NORACAD, "preroute_noracad"},
        {IRTT_TEXT::STAGE_PREROUTE_RACAD, "preroute_racad"},
        {IRTT_TEXT::STAGE_POSTROUTE_OLDRACAD, "postroute_oldracad"},
        {IRTT_TEXT::STAGE_POSTROUTE_NEWRACAD, "postroute_newracad"},
        {IRTT_TEXT::STAGE_POSTROUTE_NORACAD, "postroute_noracad"},
        {IRTT_TEXT::SLACKS_BY_TLP_FILE, "irtt_%s_slacks_by_tlp.csv"},
        {IRTT_TEXT::WNS_BY_DOMAIN_FILE, "irtt_%s_wns_by_clock_domain.csv"},
    };
    // EXPECT_EQ records a mismatch and lets the loop go on, so one run reports every row that
    // differs, where ASSERT_EQ would stop at the first. The failure output shows both strings but
    // not the constant's name, so find the row by its required text. The match is exact in case,
    // blanks and punctuation: "IRTT: Running" and "IRTT : Before" place the blank differently, and
    // both must stay so. A placeholder changed from %lld to %d fails here as well, but whether the
    // arguments passed to a format fit its placeholders is not tested.
    for (const auto& [text, required] : texts) EXPECT_EQ(text, required);
}

}  // namespace
