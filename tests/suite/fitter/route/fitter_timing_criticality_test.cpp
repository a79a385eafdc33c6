// Connection criticalities from the setup analysis of a placed design.
#include "ddb/ddb_dev_family.h"
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/route/fitter_timing_criticality.h"
#include "fitter_route_fixture.h"
#include "project/project_design_generator.h"
#include "tsm/tsm_sta_constraints.h"

#include <algorithm>

namespace {

// Weighs the connections of a generated design that is placed but not routed. SetUp generates the
// netlist, makes a device of a size derived from it current, and places the atoms. A test then
// builds a criticality object on the netlist, has it estimate delays from the placement, and
// analyses. Clock constraints are set outside that object, so a test that wants weighed
// connections calls constrain_clocks before analysing.
class FitterTimingCriticality : public ROUTE_DEVICE_FIXTURE {
protected:
    void SetUp() override {
        PROJECT_GENERATOR_OPTIONS options;
        options.atoms = 150;
        options.base_family = 52;
        design = project_generate_design(options);
        const DEV_PART_ENUM part = dev_default_part_of_family(DEV_FAMILY_ENUM(52));
        const DEV_DEVICE_INFO* info = dev_device_info(dev_part_info(part)->device);
        const DIE_SIZE die = die_size_for_design(*design->netlist, {info->width, info->height});
        // The device has to be current before the placer is built, since the placer is given
        // whatever of_current_device() returns.
        DMGR_UTILITY::set_current_device(ddb_create_device(part, die.width, die.height));
        PLACER placer(ROUTE_DEVICE::of_current_device(), *design->netlist);
        ASSERT_TRUE(placer.place()) << placer.problem();
    }
    void constrain_clocks() {
        std::vector<STA_CLOCK_CONSTRAINT> clocks;
        for (const PROJECT_CLOCK& clock : design->clocks) clocks.push_back({clock.name, clock.driver_id, clock.period_ps});
        ASSERT_TRUE(sta_set_clock_constraints(clocks));
    }

    std::unique_ptr<PROJECT_DESIGN> design;
};

TEST_F(FitterTimingCriticality, WithoutClocksNoConnectionIsCritical) {
    TIMING_CRITICALITY timing(*design->netlist);
    timing.estimate_from_placement();
    EXPECT_TRUE(timing.analyse().empty());
    EXPECT_EQ(timing.worst_slack(), INT_MAX);
}

// The worst path's connections have criticality 1, the others less but not below 0; a connection
// made slow enough lies on the new worst path.
TEST_F(FitterTimingCriticality, TheWorstPathIsCriticalAndFollowsTheDelays) {
    constrain_clocks();
    TIMING_CRITICALITY timing(*design->netlist);
    timing.estimate_from_placement();
    // Held by value, so these figures stay as they are when the same object analyses again below.
    const CONNECTION_CRITICALITIES first = timing.analyse();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.count(nullptr), 0u) << "only connections into sinks are weighed, no cell arcs";
    const int32_t worst = timing.worst_slack();
    const CDB_ATOM_ITERM* relaxed = nullptr;
    float least = 1;
    for (const auto& [sink, criticality] : first) {
        EXPECT_GE(criticality, 0.0f);
        EXPECT_LE(criticality, 1.0f);
        // The strict comparison from a start of 1 leaves `relaxed` null if every connection is at
        // 1; the assertion after the loop stops the test then.
        if (criticality < least) least = criticality, relaxed = sink;
    }
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const auto& entry) { return entry.second == 1.0f; }));
    ASSERT_NE(relaxed, nullptr);

    constexpr int32_t SLOW = 10'000'000;
    // The least critical connection gets the delay, so reaching exactly 1.0 afterwards shows that
    // the worst path has moved onto it.
    timing.set_route_delay(relaxed, {SLOW, SLOW});
    const CONNECTION_CRITICALITIES& second = timing.analyse();
    EXPECT_EQ(second.at(relaxed), 1.0f);
    EXPECT_LT(timing.worst_slack(), worst);
    // Analysing again gives what a first analysis of the same delays gives.
    TIMING_CRITICALITY fresh(*design->netlist);
    fresh.estimate_from_placement();
    fresh.set_route_delay(relaxed, {SLOW, SLOW});
    // Compares the whole map, so a value left over from the first analysis would show on any
    // connection, not just the slowed one.
    EXPECT_EQ(fresh.analyse(), second);

    // Without the clocks no connection is weighed any longer.
    ASSERT_TRUE(sta_set_clock_constraints({}));
    EXPECT_TRUE(timing.analyse().empty());
}

}  // namespace
