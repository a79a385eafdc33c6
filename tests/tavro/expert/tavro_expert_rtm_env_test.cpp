// The retiming environment: what the retiming engine sees of the design, and how a retiming
// utility is obtained through it.
#include "db/db_amm.h"
#include "db/db_cdb_atom_factory.h"
#include "expert/tavro_expert_rtm_env.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <memory>

namespace {

// The facade is declared before the environment because the environment is built with its address
// and must be destroyed first. Constructing the environment is enough for create_rtm_utility() to
// find it, though no test passes it on.
struct TavroRtmEnv : testing::Test {
    TEST_CMP_FACADE facade;
    FITCC_ENV env{&facade, 0, nullptr};
    void SetUp() override { journal_clear(); }
};

TEST(TavroRtmEnvAlone, AnEnvironmentWithoutAUtilityAnswersNothingAndOwnsNothing) {
    TAVRO_RTM_ENV rtm_env;
    EXPECT_EQ(rtm_env.get_cmp(), nullptr);
    EXPECT_EQ(rtm_env.get_atom_netlist(), nullptr);
    EXPECT_EQ(rtm_env.get_amu(), nullptr);
    // Reading an option outside the range is allowed and gives false, at -1 as well as at 3.
    // Setting one is strict: the valid indices are 0 to 2, and 3 raises an internal error.
    for (int index : {-1, 0, 1, 2, 3}) EXPECT_FALSE(rtm_env.is_option_set(index)) << index;
    EXPECT_INTERNAL_ERROR(rtm_env.set_option(3, true), "index < m_options.size()");
}

TEST_F(TavroRtmEnv, AUtilityIsMadeOnTheEnvironmentFilledFromTheFitterEnvironment) {
    TAVRO_RTM_ENV rtm_env;
    RTM_UTILITY* utility = nullptr;
    rtm_env.create_rtm_utility(utility, nullptr);
    ASSERT_NE(utility, nullptr);
    EXPECT_EQ(utility->get_env(), &rtm_env);
    EXPECT_EQ(rtm_env.get_cmp(), &facade);
    EXPECT_EQ(rtm_env.get_atom_netlist(), &facade.netlist);
    ASSERT_NE(rtm_env.get_amu(), nullptr);
    EXPECT_EQ(rtm_env.get_amu()->get_algorithm(), 7);

    EXPECT_TRUE(utility->retime());
    // The options are changed after the utility was made and still reach it, since it works
    // through its environment. With options 0 and 2 on, the journal shows 101 where the first call
    // showed 000.
    rtm_env.set_option(0, true);
    rtm_env.set_option(2, true);
    journal_script_failure("RTM_UTILITY::retime");
    EXPECT_FALSE(utility->retime());
    EXPECT_EQ(journal_entries(), (std::vector<JOURNAL_ENTRY>{{"rtm_utility_factory", ""},
                                                            {"RTM_UTILITY::retime", "options 000; moved "},
                                                            {"RTM_UTILITY::retime", "options 101; moved "}}));
    // The caller owns the utility and deletes it while the environment it points to is still
    // alive.
    delete utility;
}

TEST_F(TavroRtmEnv, EachUtilityLoadsTheEngineAndRunsItsFactoryAgain) {
    TAVRO_RTM_ENV first_env, second_env;
    RTM_UTILITY* first = nullptr;
    RTM_UTILITY* second = nullptr;
    first_env.create_rtm_utility(first, nullptr);
    second_env.create_rtm_utility(second, nullptr);
    // Two entries mean that nothing is kept from the first creation. The atom netlist, in
    // contrast, is shared, as both environments are filled from the same fitter environment.
    EXPECT_EQ(journal_operations(), (std::vector<std::string>{"rtm_utility_factory", "rtm_utility_factory"}));
    EXPECT_EQ(first->get_env(), &first_env);
    EXPECT_EQ(second->get_env(), &second_env);
    EXPECT_EQ(first_env.get_atom_netlist(), second_env.get_atom_netlist());
    EXPECT_NE(first_env.get_amu(), second_env.get_amu()) << "each environment has its own";
    delete second;
    delete first;
}

TEST_F(TavroRtmEnv, LocationConstraintsAreCopiedByTheFitterDesign) {
    CDB_ATOM_NODE* from = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
    CDB_ATOM_NODE* to = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
    facade.netlist.add_node(from);
    facade.netlist.add_node(to);
    TAVRO_RTM_ENV rtm_env;
    RTM_UTILITY* utility = nullptr;
    // Called for its effect on the environment, which is empty until this fills it from the fitter
    // environment. The journal is cleared afterwards to drop the factory's entry.
    rtm_env.create_rtm_utility(utility, nullptr);
    journal_clear();
    EXPECT_TRUE(rtm_env.copy_atom_location_constraints(from, to, true, false));
    journal_script_failure("FITCC_DESIGN::copy_atom_location_constraints");
    EXPECT_FALSE(rtm_env.copy_atom_location_constraints(from, to, false, true));
    // The copy is journaled as both ids followed by the two flags: ids 4 and 9 would give "4, 9,
    // true, false". The second call reverses the flags, so swapped arguments would show.
    const std::string ids = std::to_string(from->get_id()) + ", " + std::to_string(to->get_id());
    EXPECT_EQ(journal_entries(), (std::vector<JOURNAL_ENTRY>{{"FITCC_DESIGN::copy_atom_location_constraints", ids + ", true, false"},
                                                            {"FITCC_DESIGN::copy_atom_location_constraints", ids + ", false, true"}}));
    delete utility;
}

// The parts are checked in the order environment, facade, atom netlist, design. Each case supplies
// what the earlier checks need and lacks the next part, and its block ends the fitter environment
// before another is made.
TEST(TavroRtmEnvBroken, EachMissingPartIsAnInternalErrorNamingIt) {
    RTM_UTILITY* utility = nullptr;
    EXPECT_INTERNAL_ERROR(TAVRO_RTM_ENV().create_rtm_utility(utility, nullptr), "env");
    {
        FITCC_ENV env(nullptr, 0, nullptr);
        EXPECT_INTERNAL_ERROR(TAVRO_RTM_ENV().create_rtm_utility(utility, nullptr), "m_cmp");
    }
    {
        TEST_CMP_FACADE facade;
        facade.set_atom_netlist(nullptr);
        FITCC_ENV env(&facade, 0, nullptr);
        EXPECT_INTERNAL_ERROR(TAVRO_RTM_ENV().create_rtm_utility(utility, nullptr), "m_atom_netlist");
    }
    {
        TEST_CMP_FACADE facade;
        FITCC_ENV env(&facade, 0, nullptr);
        env.set_design(nullptr);
        EXPECT_INTERNAL_ERROR(TAVRO_RTM_ENV().create_rtm_utility(utility, nullptr), "m_design");
    }
    // No failed attempt may leave a value in the caller's pointer.
    EXPECT_EQ(utility, nullptr);
}

}  // namespace
