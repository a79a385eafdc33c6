#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_thr.h"
#include "fitter/fit/fitter_fitapi.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "test_support.h"

namespace {

struct TEST_FACADE : CMP_FACADE {};

TEST(FitterFitapi, TheLoadedLibraryRegistersItsObjectAndEnvironmentUntilDeleted) {
    using FACTORY = FIT_API* (*)(FITCC_ENV*);
    using DELETER = void (*)(FIT_API*);
    TEST_FACADE facade;
    FITCC_ENV env(&facade, 0, nullptr);
    THR_DRL_HANDLE library = thr_drl_load("fitter_fitapi");
    ASSERT_NE(library, nullptr) << thr_drl_get_error();
    auto factory = reinterpret_cast<FACTORY>(thr_drl_find_function(library, "fitapi_fitcc_factory"));
    auto deleter = reinterpret_cast<DELETER>(thr_drl_find_function(library, "fitapi_delete_fitapi"));
    ASSERT_TRUE(factory && deleter);

    EXPECT_EQ(FIT_API::get_ptr_to_fitapi(), nullptr);
    EXPECT_EQ(FITAPI_FITCC::get_ptr_to_fitcc_env(), nullptr);
    FIT_API* fitapi = factory(&env);
    EXPECT_EQ(FIT_API::get_ptr_to_fitapi(), fitapi);
    EXPECT_EQ(FITAPI_FITCC::get_ptr_to_fitcc_env(), &env);
    EXPECT_EQ(fitapi->get_env(), &env);
    deleter(fitapi);
    EXPECT_EQ(FIT_API::get_ptr_to_fitapi(), nullptr);
    EXPECT_EQ(FITAPI_FITCC::get_ptr_to_fitcc_env(), nullptr);
    thr_drl_unload(library);
}

TEST(FitterFitapi, TheSeedComesFromTheIniOptionOrIsOne) {
    TEST_FACADE facade;
    FITCC_ENV env(&facade, 0, nullptr);
    const FIT_API fitapi(&env);
    const struct {
        const char* value;
        int seed;
    } cases[] = {{nullptr, 1}, {"7", 7}, {"-3", -3}, {"seven", 1}, {"", 1}};
    for (const auto& c : cases) {
        cfg_clear_values();
        if (c.value) cfg_set_value("fit_seed", c.value);
        EXPECT_EQ(fitapi.get_fitter_seed_from_csf(), c.seed) << (c.value ? c.value : "unset");
    }
    cfg_clear_values();
}

TEST(FitterFitccEnv, TheEnvironmentConstructedLastIsCurrentUntilDeleted) {
    TEST_FACADE facade;
    EXPECT_EQ(FITCC_ENV::get_env(), nullptr);
    {
        FITCC_ENV env(&facade, 0, nullptr);
        EXPECT_EQ(FITCC_ENV::get_env(), &env);
        EXPECT_EQ(env.get_cmp(), &facade);
        EXPECT_NE(env.get_design(), nullptr);
        EXPECT_FALSE(env.get_eco()->is_eco_compile());
    }
    EXPECT_EQ(FITCC_ENV::get_env(), nullptr);
}

}  // namespace
