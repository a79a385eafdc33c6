/*
 * Builds the placed, routed and timed design that the hold fix starts from, and reads back what
 * the fix did to it. open() routes the placed design, registers its partitions, sets the clocks
 * and only then asks for the timing models. The corner list and the text counts come from the
 * debug output gathered after open(), while the wire count is taken from the chip routing at the
 * moment of the call, so a test can compare it before and after a run.
 */
#include "tavro_hold_fix_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "project/project_design_database.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_tdb.h"
#include "test_support.h"

void TAVRO_HOLD_FIX_FIXTURE::open() {
    open_placed_run(DEV_FAMILY_CORVANE);
    // A failed ASSERT here returns from open() only; the calling test body carries on.
    ASSERT_TRUE(FMAIN_ENV::get_vpr_facade()->run_vpr(false));
    std::string error;
    KHD_DESIGN* database = KHD_ROOT::get()->get_design("");
    if (database == nullptr) database = KHD_ROOT::get()->create_design("");
    ASSERT_TRUE(project_register_partitions(*design, *database, error)) << error;
    std::vector<STA_CLOCK_CONSTRAINT> clocks;
    for (const PROJECT_CLOCK& c : design->clocks) clocks.push_back({c.name, c.driver_id, c.period_ps});
    ASSERT_TRUE(sta_set_clock_constraints(clocks));
    ASSERT_NE(FITCC_ENV::get_env()->get_tdc_utility_or_create_if_necessary(
                  FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, sta_get_default_timing_models(true, facade.get()), false,
                  false, false, false, nullptr, false, false),
              nullptr);
    TDB_MANAGER::get()->set_snapshot_path((test_temp_folder() / "hold_fix.tdb").string());
    cfg_set_on("debug_msg");
    // Clearing comes last, so that nothing the setup steps logged is counted as part of the run
    // under test.
    msg_clear_debug_lines();
    journal_clear();
}

void TAVRO_HOLD_FIX_FIXTURE::TearDown() {
    // The design owns its netlists; the database's models only borrow them.
    if (KHD_DESIGN* database = KHD_ROOT::get()->get_design("")) project_detach_partition_netlists(*design, *database);
    TAVRO_ROUTE_FIXTURE::TearDown();
}

std::vector<std::string> TAVRO_HOLD_FIX_FIXTURE::analysed_corners() {
    std::vector<std::string> corners;
    const std::string text = debug_text();
    const std::string tag = "Checking corner ";
    // Each match yields the rest of its line: "Checking corner A" followed by a line break gives
    // "A". On a last line without a break, substr() stops at the end of the text.
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + tag.size())) {
        const size_t begin = at + tag.size();
        corners.push_back(text.substr(begin, text.find('\n', begin) - begin));
    }
    return corners;
}

// Matches do not overlap, since the search resumes behind each one: "aa" is found twice in "aaaa".
// The part must not be empty, or the search would not advance.
int TAVRO_HOLD_FIX_FIXTURE::count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

size_t TAVRO_HOLD_FIX_FIXTURE::wire_count() {
    const CDB_RE_ROUTING& routing = *FITCC_ENV::get_env()->get_chip_db_entry()->get_routing();
    size_t wires = 0;
    // Walks live nodes only, so removed nodes do not count as wires.
    for (const int32_t node : cdb_re_routing_live_node_range(routing))
        if (cdb_re_is_wire_element(routing.nodes[static_cast<size_t>(node)].value)) ++wires;
    return wires;
}
