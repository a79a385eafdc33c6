// The periphery-core transfer context: switches fixed at construction, the module-wide options,
// the default timing model, the fatal errors of construction, the occupied routing and the
// usable-wire table.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_re_modifier.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dstr.h"
#include "ddb/ddb_fdi_data.h"
#include "periphery/tavro_periphery_to_core_placement_options.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <vector>

namespace p2c_context_test {
namespace {

constexpr ACF_VARIABLE_TYPE_ENUM MODE = 897;

// Routing elements of one kind per element class (kind 3000 + class), kind 287, and elements of
// class 4 that are occupied by a zipi register or blacklisted.
enum CLASS_NODE : uint32_t { C1, C2, C4, C5, C6, C7, C11, C12, K287, OCCUPIED, BLACKLISTED, CLASS_NODES };
DEV_ELEMENT_ENUM kind_of_class(int element_class) { return DEV_ELEMENT_ENUM(3000 + element_class); }

TAVRO_TEST_DIE class_die() {
    TAVRO_TEST_DIE die;
    // The elements must be pushed in the order of CLASS_NODE, since its values serve as their
    // indices: the eight classes take 0 to 7, then K287 is 8, OCCUPIED 9 and BLACKLISTED 10.
    for (int element_class : {1, 2, 4, 5, 6, 7, 11, 12}) die.elements.push_back(kind_of_class(element_class));
    die.elements.push_back(DEV_ELEMENT_ENUM(287));
    die.elements.push_back(kind_of_class(4));
    die.elements.push_back(kind_of_class(4));
    for (int element_class : {1, 2, 4, 5, 6, 7, 11, 12}) die.classes.push_back({kind_of_class(element_class), element_class});
    // Kind 287 is put in class 4 as well, so any difference in treatment from C4 comes from its
    // kind and not from its class.
    die.classes.push_back({DEV_ELEMENT_ENUM(287), 4});
    return die;
}

// A zipi register placed on a routing element.
CDB_ATOM_NODE* add_zipi_register(TAVRO_P2C_RUN& run, const std::string& name, uint32_t node) {
    CDB_ATOM_NODE* reg = run.add(CDB_ATOM_TYPE_FF, name);
    reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
    // The location is stored as the element's global id, which is how the context can relate a
    // placed register to a routing element.
    reg->set_location_index(static_cast<int32_t>(TAVRO_ROUTING_FIXTURE::gid(node)));
    return reg;
}

struct TavroP2cContext : testing::Test {
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

TEST_F(TavroP2cContext, SlackEstimationAndItsPartialPlacementDefaultFollowFamilyOptionAndMode) {
    struct CASE {
        DEV_FAMILY_ENUM family;
        bool option;
        std::optional<std::string> project_mode;
        bool atom_mode_57;
        bool expected;
    };
    // Two families, two option values and five mode settings give 20 cases. On Pelkor, mode 2 or
    // 57 turns estimation on whatever the option says, while mode 3 or no mode leaves it to the
    // option. On Halvik it stays off throughout.
    std::vector<CASE> cases;
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_PELKOR, DEV_FAMILY_HALVIK}) {
        for (bool option : {true, false}) {
            const bool on_52 = family == DEV_FAMILY_PELKOR;
            cases.push_back({family, option, "2", false, on_52});
            cases.push_back({family, option, "57", false, on_52});
            cases.push_back({family, option, "3", false, on_52 && option});
            cases.push_back({family, option, std::nullopt, false, on_52 && option});
            cases.push_back({family, option, std::nullopt, true, on_52});
        }
    }
    for (const CASE& c : cases) {
        const std::string label = std::to_string(c.family) + " option " + std::to_string(c.option) + " project " +
                                  c.project_mode.value_or("-") + " atom " + std::to_string(c.atom_mode_57);
        cfg_clear_values();
        if (c.option) cfg_set_on("tavro_p2c_perform_slack_estimation");
        TAVRO_P2C_RUN run(class_die(), c.family);
        if (c.project_mode) {
            ASSERT_TRUE(run.fixture.facade.project_options.set_option(MODE, *c.project_mode));
        }
        run.add(CDB_ATOM_TYPE_FF, "first");
        // Only the second register carries the mode, so the context has to look beyond the first
        // atom to find it.
        if (c.atom_mode_57) run.assign(run.add(CDB_ATOM_TYPE_FF, "second"), MODE, "57");
        const auto context = run.context();
        EXPECT_EQ(context->performs_slack_estimation(), c.expected) << label;
        // The partial-placement option is not set in this test, so its value is the default, which
        // follows slack estimation.
        EXPECT_EQ(context->disallows_partial_placement(), c.expected) << label;
        tavro_close_run_and_reset_state();
    }
}

TEST_F(TavroP2cContext, SwitchesTakeTheirDefaultsOrTheIniValue) {
    {
        TAVRO_P2C_RUN run(class_die());
        const auto context = run.context();
        EXPECT_FALSE(context->is_verbose());
        EXPECT_TRUE(context->publishes_routing());
        EXPECT_FALSE(context->publishes_routing_for_wire_based());
        EXPECT_TRUE(context->checks_core_ff_constrained_on_both_sides());
        EXPECT_FALSE(context->uses_two_corners());
        EXPECT_FLOAT_EQ(context->delay_scaling_factor(), 1.0f);
    }
    // The first context is gone by now; the reset clears its state before options are set for a
    // second construction. Options must be set before run.context(), because the switches are
    // fixed there.
    tavro_close_run_and_reset_state();
    for (const char* option : {"tavro_verbose_p2c_placement", "tavro_p2c_publish_routing_for_wire_based", "tavro_p2c_use_two_corners",
                               "tavro_disallow_partial_p2c_placement"})
        cfg_set_on(option);
    // These two are on by default, so they are turned off, while the group above is turned on. An
    // option that was ignored would then show up as its default.
    for (const char* option : {"tavro_p2c_publish_routing", "tavro_perform_check_for_core_ff_constrainted_on_both_side"})
        cfg_set_off(option);
    TAVRO_P2C_RUN run(class_die());
    const auto context = run.context();
    EXPECT_TRUE(context->is_verbose());
    EXPECT_FALSE(context->publishes_routing());
    EXPECT_TRUE(context->publishes_routing_for_wire_based());
    EXPECT_FALSE(context->checks_core_ff_constrained_on_both_sides());
    EXPECT_TRUE(context->uses_two_corners());
    EXPECT_TRUE(context->disallows_partial_placement());
}

TEST_F(TavroP2cContext, ModuleWideOptionsAreReadOnceAndGranularitiesBelowOneTakeTheDefault) {
    // A copy of the values the module already holds, all defaults here. Later option changes must
    // not reach them.
    const TAVRO_P2C_OPTIONS at_load = tavro_p2c_options();
    EXPECT_EQ(at_load.p2c_window_absolute_guardband_min, 150);
    EXPECT_FLOAT_EQ(at_load.windows_relative_guardband_min, 0.1f);
    EXPECT_EQ(at_load.grouping_granularity_small, 150);
    EXPECT_EQ(at_load.grouping_granularity_large, 500);
    EXPECT_EQ(at_load.effort_level, 5);

    // Percentages become fractions, so 25 reads as 0.25. The guardband may be negative and keeps
    // -40, but the granularities 0 and -10 are below one and fall back to 150 and 500.
    cfg_set_int_value("p2c_windows_relative_guardband_min_percentage", 25);
    cfg_set_int_value("c2p_window_absolute_guardband_max", -40);
    cfg_set_int_value("p2c_grouping_granularity_small", 0);
    cfg_set_int_value("p2c_grouping_granularity_large", -10);
    const TAVRO_P2C_OPTIONS read = tavro_read_p2c_options();
    EXPECT_FLOAT_EQ(read.windows_relative_guardband_min, 0.25f);
    EXPECT_EQ(read.c2p_window_absolute_guardband_max, -40);
    EXPECT_EQ(read.grouping_granularity_small, 150);
    EXPECT_EQ(read.grouping_granularity_large, 500);
    // The loaded module keeps what it read.
    EXPECT_FLOAT_EQ(tavro_p2c_options().windows_relative_guardband_min, 0.1f);
    EXPECT_EQ(tavro_p2c_options().c2p_window_absolute_guardband_max, 150);
}

TEST_F(TavroP2cContext, AModelForScalingFactorsOnlyIsReplacedByThePartsDefaultSlowCorner) {
    cfg_set_value("debug_msg", "on");
    TAVRO_P2C_RUN run(class_die());
    // Slot 0 holds the slow corner and slot 1 the fast one. The default has to be noted before
    // slot 0 is overwritten, as it is the expected replacement.
    const DEV_TIMING_MODEL_ENUM default_slow = DMGR_UTILITY::get_loaded_timing_model_enum(0);
    msg_clear_debug_lines();
    DMGR_UTILITY::set_loaded_timing_model_enum(0, DEV_TIMING_MODEL_SLOW_900MV_0C);  // real, not fully sampled
    const auto context = run.context();
    ASSERT_TRUE(context->default_timing_model());
    EXPECT_EQ(context->default_timing_model()->get_timing_model_enum(), default_slow);
    const std::string text = debug_text();
    const std::string part = dstr_get_user_string(DMGR_UTILITY::get_current_device()->get_basic_info()->get_part_enum());
    EXPECT_NE(text.find("FITCC P2C: WARNING: " + dstr_get_user_string(DEV_TIMING_MODEL_SLOW_900MV_0C) +
                        " is not a default slow corner FDI ddb, so it only contains delay data for scaling factor "
                        "computation and should not be used."),
              std::string::npos);
    EXPECT_NE(text.find("FITCC P2C: WARNING: The default slow timing corner of the device " + part + " is " +
                        dstr_get_user_string(default_slow) + ". The fitter will load this FDI ddb instead "),
              std::string::npos);
    EXPECT_NE(text.find("FITCC P2C: Loaded slow corner FDI ddb: IS_REAL_MODEL=TRUE; IS_FULLY_SAMPLED=TRUE"), std::string::npos);

    // The default slow corner itself is taken as it is, with no warning.
    msg_clear_debug_lines();
    DMGR_UTILITY::set_loaded_timing_model_enum(0, default_slow);
    // The returned context is dropped at once; constructing it is enough to produce the messages
    // checked below.
    run.context();
    EXPECT_EQ(debug_text().find("WARNING"), std::string::npos);
    EXPECT_NE(debug_text().find("IS_REAL_MODEL=TRUE; IS_FULLY_SAMPLED=TRUE"), std::string::npos);
}

TEST_F(TavroP2cContext, HoldScalingFactorsComeFromTheGlobalFactorsOfTheFastModel) {
    TAVRO_P2C_RUN run(class_die());
    const auto context = run.context();
    const auto fast = FDI_TIMING_MODEL::get_timing_model(DMGR_UTILITY::get_current_device()->get_basic_info()->get_device_enum(), 1,
                                                         DMGR_UTILITY::get_loaded_timing_model_enum(1));
    // The first two factors bound the minimum and the last two the maximum. For example, factors
    // 0.5, 0.4, 0.9 and 1.1 would give a hold minimum of 0.4 and a hold maximum of 1.1.
    const std::array<float, 4> global = context->default_timing_model()->get_scaling_factors(*fast, 1);
    EXPECT_FLOAT_EQ(context->hold_min_scaling_factor(), std::min(global[0], global[1]));
    EXPECT_FLOAT_EQ(context->hold_max_scaling_factor(), std::max(global[2], global[3]));
}

// Each block sets up a complete run and then takes away one service before the context is
// constructed, so the expected message belongs to that service. The resets in between give the
// next block a full set again.
TEST_F(TavroP2cContext, ConstructionStopsWithoutItsServices) {
    {
        TAVRO_P2C_RUN run(class_die());
        DBCM_BUNDLE_SINGLETON::unload_bundle();
        EXPECT_INTERNAL_ERROR(run.context(), "DBCM chip must be loaded before running delay annotation!");
    }
    tavro_close_run_and_reset_state();
    {
        TAVRO_P2C_RUN run(class_die());
        A2C_INTERFACE::destroy_instance();
        EXPECT_INTERNAL_ERROR(run.context(), "m_a2c");
    }
    tavro_close_run_and_reset_state();
    {
        TAVRO_P2C_RUN run(class_die());
        // An invalid fast corner in slot 1 is caught by the check on the enum itself, whereas an
        // invalid slow corner in slot 0, in the last block, is reported through the default timing
        // model.
        DMGR_UTILITY::set_loaded_timing_model_enum(1, DEV_TIMING_MODEL_INVALID);
        EXPECT_INTERNAL_ERROR(run.context(), "dev_timing_model_enum != DEV_TIMING_MODEL_INVALID");
    }
    tavro_close_run_and_reset_state();
    {
        TAVRO_P2C_RUN run(class_die());
        DMGR_UTILITY::set_loaded_timing_model_enum(0, DEV_TIMING_MODEL_INVALID);
        EXPECT_INTERNAL_ERROR(run.context(), "m_default_timing_model");
    }
}

TEST_F(TavroP2cContext, OccupiedRoutingIsTheLiveCoreFabricAndThePlacedZipiRegisters) {
    TAVRO_TEST_DIE die = class_die();
    // The graph type of the edge decides what counts as core fabric: C4 to C5 is CRF, but C5 to C6
    // is periphery, so C6 stays out of the occupied set although its wire is live.
    die.edges = {{C4, C5, DYGR_GRAPH_TYPE_CRF}, {C5, C6, DYGR_GRAPH_TYPE_PERIPHERY}, {C7, C11, DYGR_GRAPH_TYPE_CRF}};
    TAVRO_P2C_RUN run(die);
    const int32_t root = run.fixture.virtual_source();
    const int32_t c4 = run.fixture.wire(root, C4);
    const int32_t c5 = run.fixture.wire(c4, C5);
    run.fixture.wire(c5, C6);
    const int32_t deleted = run.fixture.wire(run.fixture.virtual_source(), C7);
    run.fixture.wire(deleted, C11);
    // Erased after C11 was attached below it. The edge from C7 to C11 is CRF, so only the erasure
    // keeps these two out of the result.
    run.fixture.modifier->erase(deleted);
    add_zipi_register(run, "zipi", OCCUPIED);
    // This register has the zipi setting but no location, so it must add nothing to either set.
    run.add(CDB_ATOM_TYPE_FF, "unplaced zipi")->add_setting(CDB_SETTING_REGISTER_ZIPI);
    const auto context = run.context();
    // Copied and sorted so that the comparison does not depend on the order in which the context
    // holds the nodes.
    std::vector<int> nodes(context->occupied_route_nodes().begin(), context->occupied_route_nodes().end());
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, (std::vector<int>{C4, C5, OCCUPIED}));
    // Only the placed register contributes a location; the occupied wires C4 and C5 appear among
    // the route nodes alone.
    EXPECT_EQ(context->occupied_location_gids(), (std::unordered_set<unsigned>{TAVRO_ROUTING_FIXTURE::gid(OCCUPIED)}));
}

TEST_F(TavroP2cContext, UsableWireWeightsByElementClass) {
    TAVRO_P2C_RUN run(class_die());
    add_zipi_register(run, "zipi", OCCUPIED);
    DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->add_blacklisted_gid(TAVRO_ROUTING_FIXTURE::gid(BLACKLISTED));
    const auto context = run.context();
    // The table is filled by this explicit call, which has to come before usable_wire_weights() is
    // read.
    context->build_usable_wire_weight_cache();
    EXPECT_TRUE(profile_bin_opened("Periphery Core Transfer Optimization - build usable wire weight cache"));
    // Classes 4 and 5 weigh 1, and classes 1, 6, 7 and 11 weigh 0. Weight 0 differs from having no
    // entry: classes 2 and 12, kind 287, and the occupied and blacklisted class 4 elements are
    // absent, and comparing the whole map would reveal an extra entry for them.
    const std::unordered_map<int, int> expected{{C1, 0}, {C4, 1}, {C5, 1}, {C6, 0}, {C7, 0}, {C11, 0}};
    EXPECT_EQ(context->usable_wire_weights(), expected);
}

}  // namespace
}  // namespace p2c_context_test
