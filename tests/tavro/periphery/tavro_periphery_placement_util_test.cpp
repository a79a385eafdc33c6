// The periphery placement utility: the services it hands to the periphery flow, the one shared
// routing-constraint utility and wrapper, and what is left behind when instances go.
#include "db/db_rcf.h"
#include "periphery/tavro_periphery_placement_util.h"
#include "dsp/tavro_mac_merge_fixture.h"
#include "stand_in/stand_in_journal.h"
#include "test_support.h"

#include <list>

namespace {

struct TavroPeripheryPlacementUtil : TAVRO_MAC_MERGE_FIXTURE {
    PFLOW_ENV* pflow = PFLOW_ENV::get();
};

TEST_F(TavroPeripheryPlacementUtil, InstancesShareOneWrapperAndLeaveNoDanglingService) {
    const int live_before = RCF_INTERFACE_WRAPPER::live_count();
    RCF_INTERFACE_WRAPPER* current = rcf_drl_get_rcf_wrapper_ptr();
    auto first = std::make_unique<TAVRO_PERIPHERY_PLACEMENT_UTIL>();
    RCF_INTERFACE_WRAPPER* wrapper = pflow->get_dynamic_router_constraints();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(rcf_drl_get_rcf_wrapper_ptr(), current);  // making the wrapper keeps the current one
    auto second = std::make_unique<TAVRO_PERIPHERY_PLACEMENT_UTIL>();
    EXPECT_EQ(pflow->get_dynamic_router_constraints(), wrapper);
    EXPECT_EQ(tavro_get_or_create_vpr_dynamic_rcf_wrapper(), wrapper);
    EXPECT_EQ(RCF_INTERFACE_WRAPPER::live_count(), live_before + 1);

    PFLOW_MAC_MERGE_ESTIMATOR* estimator = pflow->get_mac_merge_estimator();
    PFLOW_RAM_ESTIMATOR* ram_estimator = pflow->get_ram_estimator();
    first.reset();  // the flow holds the second instance's services, which stay
    EXPECT_EQ(pflow->get_mac_merge_estimator(), estimator);
    EXPECT_EQ(pflow->get_ram_estimator(), ram_estimator);
    EXPECT_EQ(pflow->get_dynamic_router_constraints(), wrapper);
    const std::list<CDB_ATOM_NODE*> macs = {mac("a"), mac("b"), mac("c")};
    EXPECT_EQ(pflow->get_mac_merge_estimator()->estimate(macs), 2u);
    const std::list<CDB_ATOM_NODE*> rams = {atom(CDB_ATOM_TYPE_RAM, "r0"), macs.front(), atom(CDB_ATOM_TYPE_RAM, "r1")};
    EXPECT_EQ(pflow->get_ram_estimator()->estimate(rams), 2);

    second.reset();
    EXPECT_EQ(pflow->get_mac_merge_estimator(), nullptr);
    EXPECT_EQ(pflow->get_ram_estimator(), nullptr);
    EXPECT_EQ(pflow->get_dynamic_router_constraints(), nullptr);
    EXPECT_EQ(RCF_INTERFACE_WRAPPER::live_count(), live_before);
    EXPECT_EQ(journal_entries_starting_with("fsac_init_ram_estimator").size(), 2u);
    EXPECT_EQ(journal_entries_starting_with("fsac_uninit_ram_estimator").size(), 2u);

    // A later request makes a new utility with a wrapper of its own.
    EXPECT_NE(tavro_get_or_create_vpr_dynamic_rcf_wrapper(), nullptr);
    EXPECT_EQ(RCF_INTERFACE_WRAPPER::live_count(), live_before + 1);
    tavro_release_vpr_dynamic_rcf_utility();
    EXPECT_EQ(RCF_INTERFACE_WRAPPER::live_count(), live_before);
}

}  // namespace
