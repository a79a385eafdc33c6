/*
 * Checks the notes that mark workarounds in the fitter: a table of their places, a debug banner
 * and a flag per note that tells whether it was shown. A note is a template argument whose value
 * also indexes the table, so file and line in the banner come from the table, while owner, case
 * number and description come from the call. The flags last for the whole process, so the tests of
 * the once-only form each use notes that no other test here shows. Banner text appears only with
 * "debug_msg" on.
 */
#include "ccl/ccl_cfg_ini.h"
#include "frame/tavro_workaround_notes.h"
#include "test_support.h"

namespace {

using NOTE = TAVRO_WORKAROUND_NOTE;

TEST(TavroWorkaroundNotes, PlacesTableHoldsTheRequiredFilesAndLines) {
    const struct {
        NOTE note;
        const char* file;
        int line;
    } required[] = {
        {NOTE::REGPACKING_HINTS_FOR_VPR, "fitter/tavro/tavro_main", 385},
        {NOTE::FITX_FLOW, "fitter/tavro/tavro_main", 571},
        {NOTE::RAM_PHYSICAL_MODES, "fitter/tavro/tavro_expert", 4591},
        {NOTE::FF_MODES_WITHOUT_DEVICE, "fitter/tavro/tavro_expert", 3329},
        {NOTE::FF_MODES_EXPERT_DESTRUCTOR, "fitter/tavro/tavro_expert", 3342},
        {NOTE::EMIF_UNCONNECTED_PORTS, "fitter/tavro/tavro_expert", 3750},
        {NOTE::TDB_READ_SDC_ERRORS, "fitter/tavro/tavro_expert", 3881},
        {NOTE::HSSI_POWERDOWN, "fitter/tavro/tavro_expert", 3251},
        {NOTE::LALE_INITIALIZATION, "fitter/tavro/tavro_expert", 677},
        {NOTE::REPORT_LINKING, "fitter/tavro/tavro_expert", 1338},
        {NOTE::HSSI_TX_DESKEW, "fitter/tavro/tavro_expert", 4617},
        {NOTE::POSTFIT_LUTRAM_MAC_CHECKS, "fitter/tavro/tavro_expert", 5512},
        {NOTE::ACF_HSSI_PMA_ASSIGNMENTS, "fitter/tavro/tavro_expert", 3291},
        {NOTE::TBFF_RECREATE_NETLIST_WITHOUT_RETIMER, "fitter/tavro/tavro_tbff_autoborrow", 106},
        {NOTE::RUDI_PARTITION_USER_MESSAGE, "fitter/tavro/tavro_rudi", 498},
        {NOTE::RUDI_FORBID_SPLIT_FIT, "fitter/tavro/tavro_rudi", 499},
        {NOTE::HALVIK_DELAY_CHAIN_SUPPORT, "fitter/tavro/delay_chains/tavro_delay_chain_op", 46},
        {NOTE::P2C_A2C_MAPPING, "fitter/tavro/periphery/tavro_periphery_to_core_placement_driver", P2C_A2C_NOTE_LINE},
    };
    // Must hold before the loop indexes the table. It also fails when a place is added without a
    // row here.
    ASSERT_EQ(std::size(tavro_workaround_places), std::size(required));
    for (const auto& r : required) {
        // The enum value is the row index, so enum and table must keep the same order; moving an
        // entry in just one of them shows up here.
        const TAVRO_WORKAROUND_PLACE& place = tavro_workaround_places[static_cast<int>(r.note)];
        EXPECT_STREQ(place.source_file, r.file);
        EXPECT_EQ(place.line, r.line) << r.file;
    }
}

TEST(TavroWorkaroundNotes, BannerIsPrintedOncePerProcess) {
    cfg_set_on("debug_msg");
    tavro_workaround_note_once<NOTE::LALE_INITIALIZATION>("fit_lale", 0, "Move the LALE initialization somewhere better");
    tavro_workaround_note_once<NOTE::LALE_INITIALIZATION>("fit_lale", 0, "Move the LALE initialization somewhere better");
    // Two calls leave one banner. The 677 is the table's line for this note, and the full stop
    // after the description is added by the banner.
    EXPECT_EQ(debug_text(),
              "****** HACK WARNING ******\n"
              "\tfitter/tavro/tavro_expert(677) contains a hack by fit_lale and is tracked by case 0\n"
              "\tDescription: Move the LALE initialization somewhere better.\n"
              "**** END HACK WARNING ****\n");
    EXPECT_TRUE(tavro_workaround_note_shown(NOTE::LALE_INITIALIZATION));
}

TEST(TavroWorkaroundNotes, DebugOffPrintsNothingButStillSetsTheFlag) {
    // Needs "debug_msg" off at the start. This silent call already uses up the note's single
    // showing, so the second call prints nothing although debug is on by then.
    tavro_workaround_note_once<NOTE::REPORT_LINKING>("fit_sta", 471638, "Report linking should not infer ownership rules");
    EXPECT_TRUE(tavro_workaround_note_shown(NOTE::REPORT_LINKING));
    cfg_set_on("debug_msg");
    tavro_workaround_note_once<NOTE::REPORT_LINKING>("fit_sta", 471638, "Report linking should not infer ownership rules");
    EXPECT_EQ(debug_text(), "");
}

TEST(TavroWorkaroundNotes, NotesWithTheSameCaseKeepSeparateFlags) {
    cfg_set_on("debug_msg");
    tavro_workaround_note_once<NOTE::FF_MODES_WITHOUT_DEVICE>("fit_ffmodes", 66797, "Implement FF modes, maybe");
    // Both notes carry case 66797. Checking between the two calls shows that the flag belongs to
    // the note and not to the case number.
    EXPECT_FALSE(tavro_workaround_note_shown(NOTE::FF_MODES_EXPERT_DESTRUCTOR));
    tavro_workaround_note_once<NOTE::FF_MODES_EXPERT_DESTRUCTOR>("fit_ffmodes", 66797, "Implement FF modes, maybe");
    const std::string text = debug_text();
    EXPECT_NE(text.find("tavro_expert(3329) contains a hack by fit_ffmodes and is tracked by case 66797"), std::string::npos);
    EXPECT_NE(text.find("tavro_expert(3342) contains a hack by fit_ffmodes and is tracked by case 66797"), std::string::npos);
}

TEST(TavroWorkaroundNotes, LargeCaseNumbersPrintInDecimal) {
    cfg_set_on("debug_msg");
    // Uses the form without the once-only flag. The line break at the end of the searched text
    // makes sure that no further characters follow the number.
    tavro_workaround_note<NOTE::TDB_READ_SDC_ERRORS>("fit_tdb", 1409593180ull, "TDB netlist builds catch read_sdc errors");
    EXPECT_NE(debug_text().find("(3881) contains a hack by fit_tdb and is tracked by case 1409593180\n"), std::string::npos);
}

}  // namespace
