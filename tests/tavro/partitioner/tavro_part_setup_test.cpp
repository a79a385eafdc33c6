// Construction and set-up of the partitioner: options and edge weights, port classes, seed,
// timing hold, inverse placement map, type checks, LAB options, the capacity test and clean-up.
#include "ccl/ccl_cfg_ini.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fit/fitter_fitapi.h"
#include "frame/tavro_fti_lifetime_handle.h"
#include "project/project_builtin_design.h"
#include "tavro_part_fixture.h"
#include "test_support.h"
#include "tsm/tsm_fti.h"

#include <cmath>

namespace {

using LIFETIME = FTI_NETLIST_INTERNAL::FTI_NETLIST_LIFETIME_MANAGER_BASE;

// Counts overlapping matches too, because the search resumes one character after each match
// starts: "aa" is found twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Debug text printed while the statement runs.
template <typename F>
std::string printed_by(F&& statement) {
    // Only text added after this mark is returned, so the statement must not shrink the debug
    // text: substr throws when the mark lies past the end.
    const size_t mark = debug_text().size();
    statement();
    return debug_text().substr(mark);
}

// The 4 x 3 grid gives 12 cells, the number the inverse map and index tests rely on.
struct TavroPartSetup : PART_TEST {
    PART_STATE s{4, 3};
};

TEST_F(TavroPartSetup, OptionTableInReadingOrder) {
    // Rows are compared by position, so a new option has to be inserted here at the place it has
    // in the table. NAN marks an option whose default is computed by a function instead of stored
    // as a number.
    const struct {
        const char* name;
        double default_value;
    } expected[] = {
        {"tavro_part_debug", 1}, {"tavro_part_target_util_ale", 1.0}, {"tavro_part_target_util_default", 1.0},
        {"tavro_part_target_util_dsp", 1.0}, {"tavro_part_target_util_ff", 0.94},
        {"tavro_part_target_util_lut", 0.94}, {"tavro_part_target_util_lab", 1.0},
        {"tavro_part_target_util_ram", 1.0}, {"tavro_part_cell_bloating_meth", 1},
        {"tavro_part_chunk_by_cut_priority", 0}, {"tavro_part_clock_cap", 99}, {"tavro_part_exit_at_end", 0},
        {"tavro_part_fail_if_not_success", 1}, {"tavro_part_fanout_limit", 5000},
        {"tavro_part_load_constraints", 1}, {"tavro_part_cuts_file", 0}, {"tavro_part_load_spine_regions", 1},
        {"tavro_part_merge_carry_chains", 0}, {"tavro_part_merge_dsp_chains", 1},
        {"tavro_part_num_ale_per_lab", NAN}, {"tavro_part_num_ff_per_ale", 4}, {"tavro_part_num_lut_per_ale", 2},
        {"tavro_part_observe_ales", 1}, {"tavro_part_print_hier", 0}, {"tavro_part_print_stats", 1},
        {"tavro_part_relax_capacities", 0}, {"tavro_part_sector_x_divisor", 1}, {"tavro_part_sector_y_divisor", 1},
        {"tavro_part_timing_crit_method", 1}, {"tavro_part_timing_history_wt", 0.5},
        {"tavro_part_timing_slack_perc", 0.1}, {"tavro_part_timing_sr_exp", 6.0},
        {"tavro_part_timing_target_crit", 0.01}, {"tavro_part_timing_wt_method", 2},
        {"tavro_part_treat_trp_as_ale", 0}, {"tavro_part_update_placement", 1}, {"tavro_part_use_nzero_occ", 1},
        {"tavro_part_use_timing", 1},
    };
    // Stops the test on a length mismatch, since the loop below uses the table's index on this
    // array and a longer table would read past its end.
    ASSERT_EQ(std::size(expected), TAVRO_PART_OPTION_TABLE.size());
    for (size_t i = 0; i < TAVRO_PART_OPTION_TABLE.size(); ++i) {
        const TAVRO_PART_OPTION& option = TAVRO_PART_OPTION_TABLE[i];
        EXPECT_STREQ(option.name, expected[i].name);
        // NaN compares unequal even to itself, so the marker has to be recognised with isnan
        // before the equality check can be used.
        if (std::isnan(expected[i].default_value))
            EXPECT_NE(option.computed_default, nullptr) << option.name;
        else
            EXPECT_EQ(option.default_value, expected[i].default_value) << option.name;
    }
    // Checks that the defaults also arrive in a constructed partitioner, including the computed
    // one for the ALEs per LAB.
    PART_PROBE part(s.state);
    EXPECT_EQ(part.m_opts.num_ale_per_lab, LBLK_LAB::get_num_ales_per_lab());
    EXPECT_EQ(part.m_opts.timing_target_crit, 0.01);
    EXPECT_EQ(part.m_opts.cuts_file, "");
}

// An override is reported only in some cases: clk=3 gives weight 3 with no override line, while
// clk=7 gives exactly one. The value -5 for macro must come out as weight 5, again with no
// override line but with a message naming the option.
TEST_F(TavroPartSetup, EdgeWeightOverrides) {
    const struct {
        const char* key;
        const char* value;
        int index;
        int64_t weight;
        const char* overriding;  // the override line, or null
    } cases[] = {
        {"clk", "3", TAVRO_PART::EDGE_LAB_CLK, 3, nullptr},
        {"clk", "7", TAVRO_PART::EDGE_LAB_CLK, 7, "Overriding edge wt 'LAB CLK' to: 7"},
        {"def", "2", TAVRO_PART::EDGE_DEFAULT, 2, "Overriding edge wt 'Default' to: 2"},
        {"macro", "-5", TAVRO_PART::EDGE_MACRO, 5, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const std::string option = std::string("tavro_part_net_wt_") + c.key;
        // Options are read during construction, so the value is set first. It must not outlast its
        // case either: a clk of 7 still set in the def case would print two override lines where
        // exactly one is expected.
        cfg_set_value(option, c.value);
        std::unique_ptr<PART_PROBE> part;
        const std::string text = printed_by([&] { part = std::make_unique<PART_PROBE>(s.state); });
        // Construction turns on the inverse map in the shared state. Turning it off again lets the
        // next case start from the same state as the first, instead of from one that reports a map
        // enabled earlier.
        s.state.float_placement.disable_xy_map();
        EXPECT_EQ(part->m_net_weights[size_t(c.index)], c.weight);
        EXPECT_EQ(count_of(text, "Overriding edge wt"), c.overriding ? 1u : 0u);
        if (c.overriding) {
            EXPECT_NE(text.find(c.overriding), std::string::npos);
        }
        // The given number differs from the expected weight only in the macro row (-5 against 5),
        // so this is where the message about the option is required.
        if (c.weight != std::stoi(c.value)) {
            EXPECT_NE(text.find("Option " + option), std::string::npos) << text;
        }
        cfg_set_value(option, "");
    }
}

// Each bad value has to leave the field at the default from the option table. The cases cover both
// sides of the accepted ranges as well as NaN and infinity, which ordinary comparisons can easily
// let through.
TEST_F(TavroPartSetup, OutsideValuesKeepTheirDefaults) {
    const struct {
        const char* option;
        const char* value;
        // A pointer to member lets one loop check a different field in each row.
        double TAVRO_PART_OPTIONS::*field;
        double kept;
    } doubles[] = {
        {"tavro_part_timing_slack_perc", "1.5", &TAVRO_PART_OPTIONS::timing_slack_perc, 0.1},
        {"tavro_part_timing_slack_perc", "nan", &TAVRO_PART_OPTIONS::timing_slack_perc, 0.1},
        {"tavro_part_timing_target_crit", "0", &TAVRO_PART_OPTIONS::timing_target_crit, 0.01},
        {"tavro_part_timing_sr_exp", "-1", &TAVRO_PART_OPTIONS::timing_sr_exp, 6.0},
        {"tavro_part_target_util_lut", "inf", &TAVRO_PART_OPTIONS::target_util_lut, 0.94},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(std::string(c.option) + "=" + c.value);
        cfg_set_value(c.option, c.value);
        std::unique_ptr<PART_PROBE> part;
        const std::string text = printed_by([&] { part = std::make_unique<PART_PROBE>(s.state); });
        s.state.float_placement.disable_xy_map();
        EXPECT_EQ(part->m_opts.*c.field, c.kept);
        // The fallback must not be silent: the debug text has to name the rejected option. The
        // integer loop below checks only the resulting value.
        EXPECT_NE(text.find(std::string("Option ") + c.option), std::string::npos) << text;
        cfg_set_value(c.option, "");
    }
    // The last row is the exception: the sector divisor has a table default of 1, yet the 0 given
    // here is expected to stand. The other rows fall back to their defaults, so 3 for the weight
    // method becomes 2 again.
    const struct {
        const char* option;
        const char* value;
        int TAVRO_PART_OPTIONS::*field;
        int kept;
    } ints[] = {
        {"tavro_part_timing_crit_method", "2", &TAVRO_PART_OPTIONS::timing_crit_method, 1},
        {"tavro_part_timing_wt_method", "3", &TAVRO_PART_OPTIONS::timing_wt_method, 2},
        {"tavro_part_num_ff_per_ale", "0", &TAVRO_PART_OPTIONS::num_ff_per_ale, 4},
        {"tavro_part_num_lut_per_ale", "0", &TAVRO_PART_OPTIONS::num_lut_per_ale, 2},
        {"tavro_part_num_ale_per_lab", "0", &TAVRO_PART_OPTIONS::num_ale_per_lab, LBLK_LAB::get_num_ales_per_lab()},
        {"tavro_part_sector_x_divisor", "0", &TAVRO_PART_OPTIONS::sector_x_divisor, 0},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(std::string(c.option) + "=" + c.value);
        cfg_set_value(c.option, c.value);
        PART_PROBE part(s.state);
        s.state.float_placement.disable_xy_map();
        EXPECT_EQ(part.m_opts.*c.field, c.kept);
        cfg_set_value(c.option, "");
    }
}

TEST_F(TavroPartSetup, ZeroTimingWeightSwitchesTimingOff) {
    // Holds are compared with this starting count, so holds taken elsewhere in the process do not
    // disturb the result.
    const size_t held = LIFETIME::get_inst()->held_count();
    {
        // The inner block destroys this partitioner, and with it its hold, before the untimed one
        // is built. If it lived on, the last check would see one hold too many.
        PART_PROBE timed(s.state);
        EXPECT_NE(timed.m_timing_engine, nullptr);
        EXPECT_EQ(LIFETIME::get_inst()->held_count(), held + 1);
    }
    s.state.float_placement.disable_xy_map();
    cfg_set_value("tavro_part_net_wt_tim", "0");
    // Timing is requested explicitly to show that the zero weight wins: use_timing ends at 0, no
    // engine is created and no netlist hold is taken.
    cfg_set_value("tavro_part_use_timing", "1");
    PART_PROBE untimed(s.state);
    EXPECT_EQ(untimed.m_opts.use_timing, 0);
    EXPECT_EQ(untimed.m_timing_engine, nullptr);
    EXPECT_EQ(untimed.m_fti_hold, nullptr);
    EXPECT_EQ(LIFETIME::get_inst()->held_count(), held);
}

// Classes come from words inside the port name, and the first matching class wins: DATA_ENABLE
// counts as data and CLEAR_ENABLE as enable. ENA, CLK and ACLR contain none of the full words and
// stay without a class.
TEST_F(TavroPartSetup, InputPortClassesByName) {
    FIT::SYMBOL_TABLE& symbols = s.state.symbol_table;
    // A name's position is its port type id, so the expected sets below hold positions: 0 for
    // DATAA, 3 for DATA_ENABLE, 4 for CLEAR_ENABLE and 6 for CLOCK0.
    symbols.iport_types = KTL::STRONG_ID_VALUE_MAP<FIT::IPORT_TYPE_ID, std::string>(
        {"DATAA", "ENA", "CLK", "DATA_ENABLE", "CLEAR_ENABLE", "ACLR", "CLOCK0", "UNUSED_DATA"});
    const uint32_t reg = s.add_node(FF_LAB);
    const uint32_t lut = s.add_node(LCELL);
    const uint32_t ram = s.add_node(RAM);
    // Ports 0 to 3 become inputs of the register and 4 to 6 inputs of the LUT, so both kinds of
    // LAB node contribute to the classes.
    for (int port = 0; port < 7; ++port)
        s.connect(ram, COMBOUT, port < 4 ? reg : lut, PART_FIXTURE_IPORT(port));
    s.connect(lut, COMBOUT, ram, PART_FIXTURE_IPORT(7));  // a RAM's input: not classified
    s.finish();
    // The sets are filled by construction alone, so all connections have to be in the state before
    // this line.
    const PART_PROBE part(s.state);
    EXPECT_EQ(part.m_lab_data_ports, (std::set<uint16_t>{0, 3}));
    EXPECT_EQ(part.m_lab_enable_ports, (std::set<uint16_t>{4}));
    EXPECT_EQ(part.m_lab_clock_ports, (std::set<uint16_t>{6}));
    EXPECT_TRUE(part.m_lab_clear_ports.empty());
}

TEST_F(TavroPartSetup, SeedFromTheFitterApi) {
    // With no fitter API registered the seed is 0. The temporary partitioner is gone after this
    // statement, but the inverse map it enabled stays on in the state.
    EXPECT_EQ(PART_PROBE(s.state).m_seed, 0);
    s.state.float_placement.disable_xy_map();
    FIT_API fitapi(nullptr);
    // Registration passes the address of a local object, so it has to be withdrawn before the test
    // returns. The seed is still 7 after that, as the partitioner took it during construction.
    FIT_API::register_fitapi(&fitapi);
    cfg_set_value("fit_seed", "7");
    std::unique_ptr<PART_PROBE> part;
    const std::string text = printed_by([&] { part = std::make_unique<PART_PROBE>(s.state); });
    FIT_API::register_fitapi(nullptr);
    EXPECT_EQ(part->m_seed, 7);
    EXPECT_NE(text.find("TAVRO_PART initialized with random seed: 7"), std::string::npos);
}

TEST_F(TavroPartSetup, InverseMapEnabledOnce) {
    std::unique_ptr<PART_PROBE> part;
    std::string text = printed_by([&] { part = std::make_unique<PART_PROBE>(s.state); });
    EXPECT_TRUE(s.state.float_placement.xy_map_enabled);
    EXPECT_EQ(s.state.float_placement.xy_map.size(), 12u);
    EXPECT_NE(text.find("FIT inverse map with dimensions: 4 x 3"), std::string::npos);
    // The new partitioner is built before the assignment destroys the old one, so both exist for a
    // moment. The second finds the map already on and says so instead of enabling it again.
    text = printed_by([&] { part = std::make_unique<PART_PROBE>(s.state); });
    EXPECT_NE(text.find("FIT inverse map previously enabled"), std::string::npos);
}

TEST_F(TavroPartSetup, StateWithoutCarryOutOrLutTypeStops) {
    s.state.symbol_table.cache.carry_out_type = FIT::OPORT_TYPE_ID();
    EXPECT_INTERNAL_ERROR(PART_PROBE{s.state}, "FIT::carry_out_type(m_state.symbol_table) != FIT::OPORT_TYPE::invalid()");
    // The carry-out type is put back before the LUT type is removed. With one type missing at a
    // time, each expected condition can come only from its own check.
    s.state.symbol_table.cache.carry_out_type = FIT::OPORT_TYPE_ID(COUT);
    s.state.symbol_table.cache.lut_type = FIT::TYPE_ID();
    EXPECT_INTERNAL_ERROR(PART_PROBE{s.state}, "FIT::lut_type(m_state.symbol_table) != FIT::NODE_TYPE::invalid()");
}

TEST_F(TavroPartSetup, NonZeroTypesChainPortsAndLabOptions) {
    PART_PROBE part(s.state);
    EXPECT_EQ(part.m_nzero_types, (std::set<uint16_t>{FF_LAB, FP_MAC, LCELL, LUTRAM, MAC, RAM}));
    // Each pair names the chain's input port first and its output port second.
    EXPECT_EQ(part.m_dsp_chain_ports, (std::vector<std::pair<uint16_t, uint16_t>>{{CHAIN_IN, CHAINOUT}}));
    // All 36 bytes are compared, so a change at any position of the option record fails the test,
    // including positions that are 0 here.
    const std::array<uint8_t, 36> bytes{3, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1,
                                        1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(part.m_lblk_opts.bytes, bytes);
}

TEST_F(TavroPartSetup, TheHoldOutlivesCleanupsAndGoesWithTheObject) {
    const size_t held = LIFETIME::get_inst()->held_count();
    {
        PART_PROBE part(s.state);
        // The second call shows that clean-up may be repeated. Neither call gives up the netlist
        // hold; only the destructor at the end of the block does.
        part.cleanup();
        part.cleanup();
        EXPECT_EQ(LIFETIME::get_inst()->held_count(), held + 1);
        ASSERT_NE(part.m_fti_hold, nullptr);
        EXPECT_TRUE(part.m_fti_hold->is_held());
    }
    EXPECT_EQ(LIFETIME::get_inst()->held_count(), held);
}

// A netlist of two nodes over a problem of two parts: dimension 0 sums, dimension 1 takes the
// largest part.
TEST_F(TavroPartSetup, CapacityTest) {
    PART_PROBE part(s.state);
    // Maps each node type to its capacity dimension: registers to 0 and LUTs to 1. The map is
    // filled by hand because the netlist is also made by hand.
    part.m_node_type_map = {{{FF_LAB, -1, TAVRO_PART::DETAIL_FIT_TYPE}, 0}, {{LCELL, -1, TAVRO_PART::DETAIL_FIT_TYPE}, 1}};
    // Builds a fresh netlist and problem for each call. The second node always adds 1 to dimension
    // 0, so the totals are occupancy0 + 1 and occupancy1, tested against 2 + 2 = 4 and 3 + 3 = 6.
    const auto fits = [&](int64_t occupancy0, int64_t occupancy1, int32_t ah1) {
        PARTITIONER::NBUILDER builder;
        builder.alloc(0, 2);
        builder.get_node(0)->set_occ({occupancy0, occupancy1});
        builder.get_node(1)->set_occ({1, 0});
        const std::unique_ptr<PARTITIONER::NETLIST> netlist = builder.create_netlist(true);
        PARTITIONER::PROBLEM problem;
        problem.define_grid(2, 1);
        problem.get_part(0).set_cap({2, 3});
        problem.get_part(1).set_cap({2, 3});
        // The handling of dimension 1 is cast from a plain number so that the value 2, which the
        // capacity test does not handle, can be passed as well.
        problem.set_ah({PARTITIONER::PROBLEM::AH_SUM, PARTITIONER::PROBLEM::AREA_HANDLING_TYPE(ah1)});
        return part.can_fit_capacity(*netlist, problem);
    };
    EXPECT_TRUE(fits(3, 6, 0));    // 4 of 4, 6 of 6
    EXPECT_FALSE(fits(4, 0, 0));   // 5 of 4
    EXPECT_FALSE(fits(0, 7, 0));   // 7 of 6
    EXPECT_TRUE(fits(0, 1000, 1)); // the largest-part dimension is not tested
    // The totals, 1 of 4 and 0 of 6, fit easily, so the error can come only from the handling
    // value.
    EXPECT_INTERNAL_ERROR(fits(0, 0, 2), "false");

    // Only dimension 0 is exceeded, yet both types are listed. They appear in the order of their
    // dimensions, not of their FIT type numbers, which would put the LUT (0) before the register
    // (2).
    const std::string text = printed_by([&] { fits(4, 1, 0); });
    const size_t ff = text.find("PART Type:   0 (FIT Type (  2):"), lut = text.find("PART Type:   1 (FIT Type (  0):");
    ASSERT_NE(ff, std::string::npos) << text;
    ASSERT_NE(lut, std::string::npos) << text;
    EXPECT_LT(ff, lut);
    EXPECT_NE(text.find("occupancy:        5, capacity:        4"), std::string::npos) << text;
}

TEST_F(TavroPartSetup, GetFitdevIdx) {
    PART_PROBE part(s.state);
    part.m_fitdev_to_part_map.assign(12, 0);
    // The far corner of the 4 x 3 grid gives 3 + 2 * 4 = 11, the last valid index.
    EXPECT_EQ(part.get_fitdev_idx(3, 2), 11);
    // Row 3 gives 0 + 3 * 4 = 12, one past the end. This case also fixes the layout: counting by
    // columns would give 11 for the corner too, but 3 here, which is in range.
    EXPECT_INTERNAL_ERROR(part.get_fitdev_idx(0, 3), "idx >= 0 && idx < (int)m_fitdev_to_part_map.size()");
}

// The gathered state of the built-in design on every family that gathers one: set-up runs
// through, and on the family with carry chains and LUTRAMs the chain is one part node and the
// LUTRAM claims a full LAB.
TEST_F(TavroPartSetup, GatheredBuiltinStates) {
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_FEROLIN, DEV_FAMILY_LUMBRAVGZ, DEV_FAMILY_CORVANE, DEV_FAMILY_OBDANA,
                              DEV_FAMILY_HALVIK, DEV_FAMILY_PELKOR, DEV_FAMILY_VERDANEV}) {
        SCOPED_TRACE(int(family));
        const DEV_PART_ENUM device_part = dev_default_part_of_family(family);
        if (device_part == DEV_PART_INVALID) continue;  // a family without a device of its own
        // The placement grid is read from the current device, so the device has to be set before
        // the state is gathered.
        DMGR_UTILITY::set_current_device(ddb_create_device(device_part));
        const DYGR_PLACE_INFO* grid =
            DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
        const std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(family);
        FIT::STATE state = FIT::KI::gather_state(*design->netlist, grid);
        PART_PROBE part(state);
        // The problem comes first because building the nodes takes it as input.
        const std::unique_ptr<PARTITIONER::PROBLEM> problem = part.build_problem_initial({});
        ASSERT_NE(problem, nullptr);
        EXPECT_GE(part.build_netlist_nodes(*problem), 1);
        if (family == DEV_FAMILY_OBDANA) {
            const FIT::SYMBOL_TABLE& symbols = state.symbol_table;
            int chains = 0, full_labs = 0;
            for (const auto& part_node : part.m_nodes) {
                const FIT::TYPE_ID first = state.netlist.types[part_node->nodes.front()];
                // A carry chain shows up as a part node of several FIT nodes that starts with a
                // LUT. Testing the first type keeps merged DSP chains out of the count.
                if (part_node->nodes.size() > 1 && first == symbols.cache.lut_type) ++chains;
                if (part_node->kind == TAVRO_PART::PART_NODE_FULL_LAB) ++full_labs;
            }
            EXPECT_EQ(chains, 1);
            EXPECT_EQ(full_labs, 1);
        }
        // Clean-up runs while the family's device is still the current one.
        part.cleanup();
        DMGR_UTILITY::set_current_device(nullptr);
    }
}

}  // namespace
