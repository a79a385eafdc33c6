// The LUTRAM conversion at plan: skipping per option and family, the power optimisation on base
// family 29, and the forced optimisation option of its RBLK RAMs.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_ram.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "plan/tavro_lutram_conversion_at_plan.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* SKIP_TEXT = "Skipping lutram conversion in plan, will run it during ram clustering in place stage";

// The environment is built on the facade's raw pointer. It is declared after the facade so that it
// is also destroyed before it.
struct TavroLutramConversionAtPlan : testing::Test {
    std::unique_ptr<TEST_CMP_FACADE> facade;
    std::unique_ptr<FITCC_ENV> env;

    // Call this only when the previous case has been torn down: assigning the new facade destroys
    // the old one, which an environment still open would point to. The journal is cleared last, so
    // calls recorded during construction do not count.
    void open(DEV_FAMILY_ENUM family) {
        cfg_set_on("debug_msg");
        facade = std::make_unique<TEST_CMP_FACADE>(family);
        env = std::make_unique<FITCC_ENV>(facade.get(), 0, nullptr);
        journal_clear();
    }
    // The netlist belongs to the facade, so call this after open(). The returned pointer lets a
    // test read the RAM's option after the run.
    CDB_ATOM_NODE* add_ram(const std::string& name, int32_t block_type) {
        CDB_ATOM_NODE* ram = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_RAM, true);
        ram->set_instance_name(name);
        CUT_RAM_UTIL::set_target_block_type(ram, block_type);
        facade->netlist.add_node(ram);
        return ram;
    }
    // Runs by hand after each case and once more by the test framework, so it has to work with no
    // environment left; resetting an empty pointer does nothing.
    void TearDown() override {
        env.reset();
        tavro_close_run_and_reset_state();
    }
};

TEST_F(TavroLutramConversionAtPlan, ConversionAndPowerOptimisationFollowFamilyOptionAndTimingDrivenCompile) {
    const struct {
        const char* name;
        DEV_FAMILY_ENUM family;
        const char* perform;  // tavro_perform_lutram_conversion_at_plan
        bool tdc;
        const char* failing;  // the operation scripted to fail, or ""
        std::vector<std::string> calls;
        bool result;
        std::string debug;  // the skip line printed, or ""
    } cases[] = {
        {"obdana converts and optimises", DEV_FAMILY_OBDANA, "", true, "",
         {"FRAMS::perform_lutram_conversion", "FRAMS::perform_ram_power_opt"}, true, ""},
        {"perform off on obdana still optimises", DEV_FAMILY_OBDANA, "off", true, "", {"FRAMS::perform_ram_power_opt"}, true,
         SKIP_TEXT},
        {"its optimisation decides", DEV_FAMILY_OBDANA, "off", true, "FRAMS::perform_ram_power_opt",
         {"FRAMS::perform_ram_power_opt"}, false, SKIP_TEXT},
        {"no optimisation without timing-driven compile", DEV_FAMILY_OBDANA, "", false, "",
         {"FRAMS::perform_lutram_conversion"}, true, ""},
        {"failed conversion skips the optimisation", DEV_FAMILY_OBDANA, "", true, "FRAMS::perform_lutram_conversion",
         {"FRAMS::perform_lutram_conversion"}, false, ""},
        {"pelkor leaves it to the place stage", DEV_FAMILY_PELKOR, "", true, "", {}, true, std::string("For pelkor, ") + SKIP_TEXT},
        {"corvane converts only", DEV_FAMILY_CORVANE, "", true, "", {"FRAMS::perform_lutram_conversion"}, true, ""},
        {"corvane with perform off", DEV_FAMILY_CORVANE, "off", true, "", {}, true, SKIP_TEXT},
    };
    for (const auto& c : cases) {
        open(c.family);
        // An empty value stands for the default, which lets Obdana and Corvane convert; "off"
        // holds the conversion back and prints the skip line.
        cfg_set_value("tavro_perform_lutram_conversion_at_plan", c.perform);
        if (!c.tdc) env->set_tdc_off();
        journal_clear();
        msg_clear_debug_lines();
        // The profile events are shared by the whole process, so those of the previous case must
        // go before they are counted.
        GEN_PROFILE_BINS::reset();
        if (*c.failing) journal_script_failure(c.failing);
        EXPECT_EQ(TAVRO_LUTRAM_CONVERSION_AT_PLAN(env.get()).run(), c.result) << c.name;
        EXPECT_EQ(journal_operations(), c.calls) << c.name;
        EXPECT_EQ(debug_text(), c.debug.empty() ? "" : c.debug + "\n") << c.name;
        const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
        // One bin opened and closed gives two events. They are expected even where nothing is
        // called, as in the Pelkor row.
        ASSERT_EQ(events.size(), 2u) << c.name;
        EXPECT_EQ(events[0].name, "Lutram Conversion") << c.name;
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced()) << c.name;
        TearDown();
    }
}

// The value must match exactly: "High_speed" and "high_speed " both leave the option at 0. The row
// with a failing conversion still expects 2, so the option is set whether or not the conversion
// succeeds.
TEST_F(TavroLutramConversionAtPlan, ForcedOptionReachesOnlyRblkRamsOfObdanaAndOnlyForExactValues) {
    const struct {
        DEV_FAMILY_ENUM family;
        const char* value;
        const char* failing;
        int32_t rblk_option;  // 0: unchanged
    } cases[] = {
        {DEV_FAMILY_OBDANA, "high_speed", "", 1},
        {DEV_FAMILY_OBDANA, "low_power", "", 2},
        {DEV_FAMILY_OBDANA, "low_power", "FRAMS::perform_lutram_conversion", 2},
        {DEV_FAMILY_OBDANA, "High_speed", "", 0},
        {DEV_FAMILY_OBDANA, "high_speed ", "", 0},
        {DEV_FAMILY_OBDANA, "", "", 0},
        {DEV_FAMILY_CORVANE, "high_speed", "", 0},
    };
    for (const auto& c : cases) {
        open(c.family);
        env->set_tdc_off();  // the power optimisation, which sets options of its own, does not run
        CDB_ATOM_NODE* rblk = add_ram("rblk", CUT_RAM_BLOCK_RBLK);
        // This RAM differs from the first in its block type and must stay at 0 in every row.
        CDB_ATOM_NODE* other = add_ram("other", CUT_RAM_BLOCK_MLAB);
        cfg_set_value("tavro_ob_rblk_force_optimization_option", c.value);
        if (*c.failing) journal_script_failure(c.failing);
        EXPECT_EQ(TAVRO_LUTRAM_CONVERSION_AT_PLAN(env.get()).run(), *c.failing == 0) << c.value;
        EXPECT_EQ(CUT_RAM_UTIL::get_optimization_option(rblk), c.rblk_option) << "'" << c.value << "'";
        EXPECT_EQ(CUT_RAM_UTIL::get_optimization_option(other), 0) << c.value;
        TearDown();
    }
}

}  // namespace
