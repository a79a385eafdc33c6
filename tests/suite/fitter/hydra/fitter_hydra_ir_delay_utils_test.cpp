// The router's delay utilities: the slow-hot reference model, the hold and setup factors of a set
// of corners, one shared object per device, part and set.
#include "fitter/hydra/fitter_hydra_ir_delay_utils.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::set<TDB_TIMING_MODEL> every_model() {
    const std::vector<TDB_TIMING_MODEL> list = TDB_TIMING_MODEL::get_list_of_timing_models(0);
    return {list.begin(), list.end()};
}

// The reference points into the set passed in, so that set has to outlive it. An unknown name
// throws, which ends the calling test as a failure.
const TDB_TIMING_MODEL& model_named(const std::set<TDB_TIMING_MODEL>& models, const std::string& name) {
    for (const TDB_TIMING_MODEL& model : models)
        if (model.get_debug_string() == name) return model;
    throw std::runtime_error("no model " + name);
}

TEST(FitterIrDelayUtils, FactorsCompareTheSetsCornersWithTheSlowHotReference) {
    // Must stay alive for the whole test, as the two models below are references into it.
    const std::set<TDB_TIMING_MODEL> all = every_model();
    const TDB_TIMING_MODEL& slow_hot = model_named(all, "2_slow_900mv_100c");
    const TDB_TIMING_MODEL& fast = model_named(all, "MIN_fast_900mv_0c");
    struct CASE {
        const char* name;
        std::set<TDB_TIMING_MODEL> models;
        bool hold_below_one;  // the set's fastest corner is faster than the reference
        bool setup_is_one;    // the set's slowest corner is the reference
    };
    const CASE cases[] = {
        {"no models", {}, false, true},
        {"reference alone", {slow_hot}, false, true},
        {"every corner", all, true, true},
        {"fast corner alone", {fast}, true, false},
    };
    for (const CASE& c : cases) {
        const std::shared_ptr<HYDRA::IR_DELAY_UTILS> utils = HYDRA::IR_DELAY_UTILS::get(DEV_DEVICE_ENUM(0), 0, c.models);
        ASSERT_NE(utils, nullptr) << c.name;
        EXPECT_EQ(utils->get_slow_hot_timing_model(), slow_hot) << c.name;
        // Both sides are compared as booleans, so a case expecting false fails if the ratio drops
        // below one.
        EXPECT_EQ(utils->get_hold_ratio() < 1.0f, c.hold_below_one) << c.name << ": " << utils->get_hold_ratio();
        // The comparison is exact, so a set whose slowest corner is the reference must give
        // precisely 1, not a rounded value near it.
        EXPECT_EQ(utils->get_setup_ratio() == 1.0f, c.setup_is_one) << c.name << ": " << utils->get_setup_ratio();
        // With no models or the reference alone, hold is not below 1 and setup equals 1, so this
        // pins hold to exactly 1 as well.
        EXPECT_LE(utils->get_hold_ratio(), utils->get_setup_ratio()) << c.name;
        EXPECT_GT(utils->get_hold_ratio(), 0.0f) << c.name;
    }
}

TEST(FitterIrDelayUtils, OneSharedObjectPerDevicePartAndSet) {
    const std::set<TDB_TIMING_MODEL> all = every_model();
    // Holding the pointer keeps the object alive, so the comparisons below are made against a live
    // address. Equal pointers mean the same object, not merely equal contents.
    const auto first = HYDRA::IR_DELAY_UTILS::get(DEV_DEVICE_ENUM(0), 0, all);
    EXPECT_EQ(HYDRA::IR_DELAY_UTILS::get(DEV_DEVICE_ENUM(0), 0, all), first);
    EXPECT_NE(HYDRA::IR_DELAY_UTILS::get(DEV_DEVICE_ENUM(0), 0, {}), first);
    // Only the second argument differs from the first call, and that alone must give another
    // object.
    EXPECT_NE(HYDRA::IR_DELAY_UTILS::get(DEV_DEVICE_ENUM(0), 1, all), first);
}

}  // namespace
