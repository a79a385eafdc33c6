/*
 * Manages the one partial-reconfiguration utility that can be made on request, records its
 * post-fit steps and looks up the region of a routing element. A made instance is shared through a
 * file-level pointer, and the look-up prefers it to the default one. The region query uses neither
 * the instance nor the journal, only the current device.
 */
#include "fitter/fitcc/fitter_fitcc_khd_pr_utility.h"

#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_place.h"
#include "fitter/fitcc/fitter_recorded_instance.h"
#include "stand_in/stand_in_journal.h"

#include <memory>

namespace {
std::unique_ptr<FITCC_KHD_PR_UTILITY> s_made_pr_utility;
}

FITCC_KHD_PR_UTILITY* FITCC_KHD_PR_UTILITY::get_existing_instance() {
    // Asked first even when a made instance exists, so that the look-up is recorded and a scripted
    // failure gives null in either case.
    FITCC_KHD_PR_UTILITY* fallback = recorded_instance<FITCC_KHD_PR_UTILITY>("FITCC_KHD_PR_UTILITY::get_existing_instance");
    return fallback && s_made_pr_utility ? s_made_pr_utility.get() : fallback;
}

void FITCC_KHD_PR_UTILITY::destroy_instance() {
    journal_record("FITCC_KHD_PR_UTILITY::destroy_instance");
    // Pointers to the made instance dangle from here on; later look-ups fall back to the default
    // one.
    s_made_pr_utility.reset();
}

FITCC_KHD_PR_UTILITY* FITCC_KHD_PR_UTILITY::get_new_instance() {
    // A scripted failure returns before the assignment, so an instance made earlier stays in
    // place. On success the earlier one is deleted.
    if (!journal_record("FITCC_KHD_PR_UTILITY::get_new_instance").as_bool()) return nullptr;
    s_made_pr_utility = std::make_unique<FITCC_KHD_PR_UTILITY>();
    return s_made_pr_utility.get();
}

// The five steps share one journal name and differ only in the recorded number.
void FITCC_KHD_PR_UTILITY::post_fit_step_1() { journal_record("FITCC_KHD_PR_UTILITY::post_fit_step", "1"); }
void FITCC_KHD_PR_UTILITY::post_fit_step_2() { journal_record("FITCC_KHD_PR_UTILITY::post_fit_step", "2"); }
void FITCC_KHD_PR_UTILITY::post_fit_step_3() { journal_record("FITCC_KHD_PR_UTILITY::post_fit_step", "3"); }
void FITCC_KHD_PR_UTILITY::post_fit_step_4() { journal_record("FITCC_KHD_PR_UTILITY::post_fit_step", "4"); }
void FITCC_KHD_PR_UTILITY::post_fit_step_5() { journal_record("FITCC_KHD_PR_UTILITY::post_fit_step", "5"); }

int FITCC_KHD_PR_UTILITY::get_region_of_gid(DEV_GID gid) const {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device ? device->get_die_info() : nullptr;
    const DYGR_DIE_INFO* dygr = die ? die->get_dygr_die_info() : nullptr;
    const DYGR_ROUTE_ELEMENT* element = dygr ? dygr->get_route_info()->get_route_element(gid) : nullptr;
    // A missing device, die or element ends here as a null element, and the place information is
    // tested before its use below.
    if (element == nullptr || dygr->get_place_info() == nullptr) return -1;
    return dygr->get_place_info()->get_pr_region_id(element->get_x(), element->get_y());
}
