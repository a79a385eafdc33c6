/*
 * Checks which partitions may be blackboxed and whether a design as a whole supports it. The tests
 * change conditions on the fixture's partitions, through request, preserve, the snapshot name or
 * an option, and then ask the query again. Where an answer alone could have several causes, some
 * also search the debug text for the printed reason. Options, design state and debug text carry
 * over between the calls of a test, so the order of the steps matters.
 */
#include "tavro_rudi_road_fixture.h"
#include "test_support.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "frame/tavro_workaround_notes.h"
#include "rudi/tavro_rudi_eligibility.h"

namespace {

using TavroRudiEligibility = RUDI_ROAD_TEST;

bool chosen(const RUDI_PARTITION_SET& set, KHD_PARTITION* partition) { return set.contains(partition); }

TEST_F(TavroRudiEligibility, OnlyAutoInAnyCaseRequestsThePartition) {
    // Case is ignored, but the length has to match and blanks are not trimmed. Bytes above 0x7F
    // are negative where char is signed, so they test case folding outside ASCII.
    const struct {
        std::string value;
        bool requested;
    } cases[] = {
        {"AUTO", true}, {"auto", true}, {"AuTo", true}, {"AUTOX", false}, {"AUT", false}, {"OFF", false},
        {"AUTO ", false}, {" AUTO", false}, {"", false}, {"\xC1UTO", false}, {"\xFF\xFE\x80\x81", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The same partition is used throughout, so each request has to replace the value of the
        // case before.
        request(d.grand, c.value.c_str());
        EXPECT_EQ(has_fast_preserve_assignment(*d.grand), c.requested);
    }
}

TEST_F(TavroRudiEligibility, AnInstanceAssignmentBeatsTheGlobalOne) {
    d.design->get_namespace().get_default_section().set_option(1919, "AUTO");
    request(d.grand, "OFF");
    EXPECT_FALSE(has_fast_preserve_assignment(*d.grand));
    EXPECT_TRUE(has_fast_preserve_assignment(*d.leaf));  // no instance assignment: the global AUTO
    EXPECT_NE(debug_text().find("... Found FAST_PRESERVE global assignment for Partition leaf"), std::string::npos);
}

TEST_F(TavroRudiEligibility, EnableSwitchIsReadOnceAndSelectsEveryEligiblePartition) {
    cfg_set_on("khd_enable_rudi");
    const RUDI_PARTITION_SET first = get_rudi_partitions();
    for (KHD_PARTITION* partition : {d.top, d.grand, d.parent, d.leaf, d.idle}) EXPECT_TRUE(chosen(first, partition));
    EXPECT_FALSE(chosen(first, d.sibling));  // recompiled, so not preserved at final
    // The first call above has already fixed the switch, so turning it off must leave the
    // selection as large as before.
    cfg_set_off("khd_enable_rudi");
    EXPECT_EQ(get_rudi_partitions().size(), first.size());
}

TEST_F(TavroRudiEligibility, PreservationAtFinalAndTheTopSwitch) {
    KDB_STATE& grand_state = d.grand->get_state(KHD_PARTITION::s_unspecified)->get_kdb_state();
    grand_state.get_current_snapshot().m_name = "routed";
    EXPECT_FALSE(is_rudi_eligible_partition(*d.grand));
    EXPECT_NE(debug_text().find("RUDI skipping partition grand because it is not preserved @ final"), std::string::npos);
    grand_state.get_current_snapshot().m_name = "";  // never had a snapshot
    EXPECT_FALSE(is_rudi_eligible_partition(*d.grand));
    EXPECT_FALSE(is_rudi_eligible_partition(*d.sibling));  // "final" but modifiable
    // The option drops the need for the snapshot to be the final one. Being preserved is still
    // required, as sibling shows below.
    cfg_set_on("tavro_rudi_support_any_preserved");
    grand_state.get_current_snapshot().m_name = "routed";
    EXPECT_TRUE(is_rudi_eligible_partition(*d.grand));  // preserved, though not at final
    // Recompiled: read-only once blackboxed, its logic would never be fitted.
    EXPECT_FALSE(is_rudi_eligible_partition(*d.sibling));
    EXPECT_NE(debug_text().find("RUDI skipping partition sibling because it is recompiled"), std::string::npos);
    // Back off, because the checks on top end with a refusal for not being preserved at final.
    cfg_set_off("tavro_rudi_support_any_preserved");

    EXPECT_TRUE(is_rudi_eligible_partition(*d.top));
    cfg_set_off("tavro_rudi_support_root");
    EXPECT_FALSE(is_rudi_eligible_partition(*d.top));
    preserve(d.top, false);
    EXPECT_FALSE(is_rudi_eligible_partition(*d.top));
    const std::string text = debug_text();
    // Takes the last such line, from the call with the root switch off. The preservation message
    // must come after it, which shows that the later call is refused for preservation before the
    // root switch is looked at.
    const size_t top_skip = text.rfind("RUDI skipping top partition top");
    ASSERT_NE(top_skip, std::string::npos);
    EXPECT_NE(text.find("RUDI skipping partition top because it is not preserved @ final", top_skip), std::string::npos);
}

TEST_F(TavroRudiEligibility, BannersArePrintedOnceAndOnlyWithDebugOutput) {
    cfg_set_off("debug_msg");
    is_rudi_eligible_partition(*d.grand);
    // A call without debug output must not mark the note as shown, or the banner would be lost
    // once output is on.
    EXPECT_FALSE(tavro_workaround_note_shown(TAVRO_WORKAROUND_NOTE::RUDI_PARTITION_USER_MESSAGE));
    cfg_set_on("debug_msg");
    is_rudi_eligible_partition(*d.grand);
    is_rudi_eligible_partition(*d.grand);
    EXPECT_TRUE(tavro_workaround_note_shown(TAVRO_WORKAROUND_NOTE::RUDI_PARTITION_USER_MESSAGE));
    EXPECT_TRUE(tavro_workaround_note_shown(TAVRO_WORKAROUND_NOTE::RUDI_FORBID_SPLIT_FIT));
    const std::string text = debug_text();
    const std::string line = "\tfitter/tavro/tavro_rudi(498) contains a hack by rudi and is tracked by case 476307";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(line, first + 1), std::string::npos);
    EXPECT_NE(text.find("\tDescription: Forbid split-fit + RUDI."), std::string::npos);
}

TEST_F(TavroRudiEligibility, APartitionWithoutNetlistCountsAsRecompiled) {
    preserve(d.sibling, true);
    // With sibling preserved too, no partition is left to recompile and support is refused.
    EXPECT_FALSE(check_rudi_support());
    d.sibling->get_state(KHD_PARTITION::s_unspecified)->get_kdb_state().remove_model("netlist");
    EXPECT_TRUE(check_rudi_support());
}

TEST_F(TavroRudiEligibility, ADesignWithoutPreservedTopIsRefused) {
    preserve(d.top, false);
    EXPECT_FALSE(check_rudi_support());
    EXPECT_NE(debug_text().find("RUDI not supported: top partition not preserved"), std::string::npos);
    // The option lifts the refusal although top is still not preserved.
    cfg_set_on("khd_rudi_allow_recompile_top");
    EXPECT_TRUE(check_rudi_support());
}

}  // namespace
