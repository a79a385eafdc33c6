// Opening and closing a fitter run: the utility registries, the family gate, the user macros and
// the carry-chain registers, the background timing-model load and the memory line.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_main.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "fitter/fsac/fitter_fsac_ram_enable_conversion.h"
#include "plan/tavro_ram_enable_conversion_util.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <algorithm>
#include <regex>

namespace {

using ENTRIES = std::vector<JOURNAL_ENTRY>;

// The utilities in their creation order, each with its registration (family 29).
const ENTRIES CREATED = {
    {"FMAIN_ENV::set_cmp_facade", "object"},
    {"fsac_bin_set_env", "env"},
    {"FSAC_ATOM_DUP_UTILITY::FSAC_ATOM_DUP_UTILITY", ""},
    {"FITCC_ENV::set_atom_dup_util", "object"},
    {"FSAC_LUT_RAM_CONVERSION_UTIL::FSAC_LUT_RAM_CONVERSION_UTIL", "env"},
    {"FITCC_ENV::set_lut_ram_conversion_util", "object"},
    {"FSAC_DELAY_CHAIN_UTIL_BODY::FSAC_DELAY_CHAIN_UTIL_BODY", "29"},
    {"FMAIN_ENV::set_delay_chain_util", "object"},
    {"FSAC_FF_REGISTER_PACKER_OP_INTERFACE::FSAC_FF_REGISTER_PACKER_OP_INTERFACE", ""},
    {"FSAC_FF_REGISTER_PACKER_OP::set_op_interface", "object"},
    {"FMAIN_VPR20K_FACADE::FMAIN_VPR20K_FACADE", ""},
    {"FMAIN_ENV::set_vpr20k_facade", "object"},
    {"FSAC_RAM_PACKING_CHECK_BODY::FSAC_RAM_PACKING_CHECK_BODY", "env"},
    {"FMAIN_ENV::set_fmain_ram_packer", "object"},
    {"FSAC_PK_MERGE_RAM_OP_BODY::FSAC_PK_MERGE_RAM_OP_BODY", "env, true"},
    {"FMAIN_ENV::set_fmain_ram_merger", "object"},
    {"FSAC_CLKBUF_FIX_ATOM_NETLIST::FSAC_CLKBUF_FIX_ATOM_NETLIST", "env"},
    {"FMAIN_ENV::set_fmain_clkbuf_fix_atom_netlist", "object"},
    {"FMAIN_ENV::set_fmain_clkgate_fanout_rewirer", "object"},
    {"FSAC_GND_LCELL_MANAGER::FSAC_GND_LCELL_MANAGER", "env"},
    {"FMAIN_ENV::set_fmain_gnd_lcell_manager", "object"},
    {"FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY::FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY", "env"},
    {"FMAIN_ENV::set_fmain_device_migration_constraints_util", "object"},
    {"FITCC_LUT_RAM_UTILITY::FITCC_LUT_RAM_UTILITY", "6"},
    {"FMAIN_ENV::set_lut_ram_utility", "object"},
    {"FSAC_RAM_ENABLE_CONVERSION_UTIL::FSAC_RAM_ENABLE_CONVERSION_UTIL", ""},
    {"FMAIN_ENV::set_ram_enable_conversion_util", "object"},
    {"FITCC_PDC_UTILITY::FITCC_PDC_UTILITY", ""},
    {"FMAIN_ENV::set_fmain_pdc_utility", "object"},
    {"FITCC_PERIPHERY_FLOW::FITCC_PERIPHERY_FLOW", ""},
    {"fsac_init_ram_estimator", ""},
    {"FITCC_REGISTER_PACKING_HINTS_FOR_VPR::FITCC_REGISTER_PACKING_HINTS_FOR_VPR", ""},
};

// Shut-down of a full run after the stage driver is gone: the utilities in their release order.
const ENTRIES RELEASED = {
    {"FMAIN_VPR20K_FACADE::~FMAIN_VPR20K_FACADE", ""},
    {"FMAIN_ENV::clear_vpr_facade", ""},
    {"fsac_uninit_ram_estimator", ""},
    {"FITCC_PERIPHERY_FLOW::~FITCC_PERIPHERY_FLOW", ""},
    {"FSAC_RAM_PACKING_CHECK_BODY::~FSAC_RAM_PACKING_CHECK_BODY", ""},
    {"FMAIN_ENV::set_fmain_ram_packer", "null"},
    {"FSAC_PK_MERGE_RAM_OP_BODY::~FSAC_PK_MERGE_RAM_OP_BODY", ""},
    {"FMAIN_ENV::set_fmain_ram_merger", "null"},
    {"FSAC_CLKBUF_FIX_ATOM_NETLIST::~FSAC_CLKBUF_FIX_ATOM_NETLIST", ""},
    {"FMAIN_ENV::set_fmain_clkbuf_fix_atom_netlist", "null"},
    {"FMAIN_ENV::set_fmain_clkgate_fanout_rewirer", "null"},
    {"FSAC_GND_LCELL_MANAGER::~FSAC_GND_LCELL_MANAGER", ""},
    {"FMAIN_ENV::set_fmain_gnd_lcell_manager", "null"},
    {"FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY::~FSAC_DEVICE_MIGRATION_CONSTRAINTS_BODY", ""},
    {"FMAIN_ENV::set_fmain_device_migration_constraints_util", "null"},
    {"FITCC_LUT_RAM_UTILITY::~FITCC_LUT_RAM_UTILITY", ""},
    {"FMAIN_ENV::set_lut_ram_utility", "null"},
    {"FITCC_PDC_UTILITY::~FITCC_PDC_UTILITY", ""},
    {"FMAIN_ENV::set_fmain_pdc_utility", "null"},
    {"FSAC_ATOM_DUP_UTILITY::~FSAC_ATOM_DUP_UTILITY", ""},
    {"FITCC_ENV::set_atom_dup_util", "null"},
    {"FSAC_LUT_RAM_CONVERSION_UTIL::~FSAC_LUT_RAM_CONVERSION_UTIL", ""},
    {"FITCC_ENV::set_lut_ram_conversion_util", "null"},
    {"FSAC_RAM_ENABLE_CONVERSION_UTIL::~FSAC_RAM_ENABLE_CONVERSION_UTIL", ""},
    {"FMAIN_ENV::set_ram_enable_conversion_util", "null"},
    {"FSAC_DELAY_CHAIN_UTIL_BODY::~FSAC_DELAY_CHAIN_UTIL_BODY", ""},
    {"FMAIN_ENV::set_delay_chain_util", "null"},
    {"FITCC_ENV::set_fitcc_device_factory_fn", "null"},
    {"FSAC_FF_REGISTER_PACKER_OP_INTERFACE::~FSAC_FF_REGISTER_PACKER_OP_INTERFACE", ""},
    {"FSAC_FF_REGISTER_PACKER_OP::set_op_interface", "null"},
    {"fsac_bin_set_env", "null"},
    {"FMAIN_ENV::set_cmp_facade", "null"},
    {"FITCC_REGISTER_PACKING_HINTS_FOR_VPR::~FITCC_REGISTER_PACKING_HINTS_FOR_VPR", ""},
};

// What shut-down releases when no utility was made: the slots it clears all the same.
const ENTRIES RELEASED_WITHOUT_UTILITIES = {
    {"FITCC_ENV::set_fitcc_device_factory_fn", "null"},
    {"fsac_bin_set_env", "null"},
    {"FMAIN_ENV::set_cmp_facade", "null"},
};

// The journal entries from the first of `first` on, `count` of them.
ENTRIES slice_from(const ENTRIES& entries, const JOURNAL_ENTRY& first, size_t count) {
    // Without a match the result is empty, so a comparison with a non-empty list fails instead of
    // reading past the end. When fewer than `count` entries remain, the slice is cut at the end of
    // the journal.
    const auto start = std::find(entries.begin(), entries.end(), first);
    if (start == entries.end()) return {};
    return ENTRIES(start, start + std::min<ptrdiff_t>(count, entries.end() - start));
}

// Shut-down's journal without the stage driver's own entries.
ENTRIES released(const ENTRIES& entries) {
    // The order of the remaining entries is kept, since the lists it is compared with also fix the
    // order of the release.
    ENTRIES result;
    for (const JOURNAL_ENTRY& entry : entries)
        if (entry.operation != "PTI_DEM::shutdown") result.push_back(entry);
    return result;
}

bool any_utility_made(const ENTRIES& entries) {
    // The prefix is matched by case, so the lower-case entry fsac_bin_set_env, which is journalled
    // even when no utility is made, doesn't count.
    return std::any_of(entries.begin(), entries.end(), [](const JOURNAL_ENTRY& e) { return e.operation.starts_with("FSAC_"); });
}

// Overlapping matches count as well, because the search goes on one character after each match.
int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The journal is emptied before each test. TearDown closes whatever run a test has left open, so a
// test may end without its own shut-down.
struct TavroRunLifetime : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};
    void SetUp() override { journal_clear(); }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

TEST_F(TavroRunLifetime, AFullRunRegistersItsUtilitiesInOrderAndReleasesThemInTheirs) {
    // A current device is needed here: its enum and its timing model are part of the journal entry
    // expected below.
    make_small_device_current(DEV_FAMILY_OBDANA);
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    const ENTRIES opened = journal_entries();
    // The slice begins at the first creation entry, so anything journalled earlier is ignored.
    // From there on the entries must follow one another without a gap.
    EXPECT_EQ(slice_from(opened, CREATED.front(), CREATED.size()), CREATED);
    const DEV_BASIC_INFO* device = DMGR_UTILITY::get_current_device()->get_basic_info();
    // These steps come after the utilities. The last entry is the background load, whose text is
    // put together from the device enum, 1, the timing model enum loaded for 1, and two zeros.
    const ENTRIES after_utilities = {
        {"LBLK_LAB::initialize", "false"},
        {"LMACRO::MANAGER::initialize", "top"},
        {"FDI_TIMING_MODEL::preload_persistant_default_timing_model", ""},
        {"FDI_TIMING_MODEL::get_timing_model_async",
         std::to_string(device->get_device_enum()) + ",1," +
             std::to_string(DMGR_UTILITY::get_loaded_timing_model_enum(1)) + ",0,0"},
    };
    EXPECT_EQ(slice_from(opened, after_utilities.front(), after_utilities.size()), after_utilities);
    EXPECT_TRUE(TAVRO_EXPERT::exists());
    EXPECT_TRUE(FMAIN_ENV::has_allocated_interface_objects());

    journal_clear();
    tavro_shutdown_fitter();
    // Unlike the opening, the shut-down is compared as a whole: an additional entry fails as much
    // as a missing one, apart from the stage driver's own.
    EXPECT_EQ(released(journal_entries()), RELEASED);
    EXPECT_FALSE(FMAIN_ENV::has_allocated_interface_objects());
    // The journal shows the calls; these checks show that the slots and file-level pointers really
    // end up null, so a later run can't reach a destroyed utility.
    EXPECT_EQ(FITCC_ENV::get_atom_dup_util(), nullptr);
    EXPECT_EQ(FITCC_ENV::get_lut_ram_conversion_util(), nullptr);
    EXPECT_EQ(s_env, nullptr);
    EXPECT_EQ(s_periphery_placement_util, nullptr);
    EXPECT_EQ(s_register_packer_op_interface, nullptr);
}

TEST_F(TavroRunLifetime, TheFitxFlowMakesNoUtilityAndPrintsItsNoteOncePerProcess) {
    cfg_set_on("debug_msg");
    cfg_set_on("use_fitx_flow");
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    // The run opens with success and has its expert, but none of the utilities.
    EXPECT_FALSE(any_utility_made(journal_entries()));
    EXPECT_TRUE(TAVRO_EXPERT::exists());
    journal_clear();
    tavro_shutdown_fitter();
    // Even with nothing to release, the shut-down still clears three slots.
    EXPECT_EQ(released(journal_entries()), RELEASED_WITHOUT_UTILITIES);

    cfg_set_value("use_fitx_flow", "off");  // read once per process: the second run keeps it on
    journal_clear();
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    EXPECT_FALSE(any_utility_made(journal_entries()));
    // The debug text covers both runs, so a count of one means that the second run didn't print
    // the note again.
    EXPECT_EQ(count_of(debug_text(), "is tracked by case 413904"), 1);
    EXPECT_EQ(count_of(debug_text(), "Description: hack for the fitx flow."), 1);
}

TEST_F(TavroRunLifetime, AFamilyWithoutPrefitSupportStopsAfterTheEnvironmentExists) {
    cfg_set_on("debug_msg");
    // One value that stands for no family and one number, 77, cast to the enum. Both have to end
    // at the same gate.
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_INVALID, DEV_FAMILY_ENUM(77)}) {
        facade.set_device_family(family);
        journal_clear();
        EXPECT_FALSE(tavro_initialize_fitter(&facade)) << family;
        // The opening returned false, yet the environment exists by then. A caller therefore has
        // to shut down after this failure too, and only that makes s_env null again.
        EXPECT_NE(s_env, nullptr);
        EXPECT_FALSE(TAVRO_EXPERT::exists());
        EXPECT_FALSE(any_utility_made(journal_entries()));
        journal_clear();
        tavro_shutdown_fitter();
        EXPECT_EQ(released(journal_entries()), RELEASED_WITHOUT_UTILITIES);
        EXPECT_EQ(s_env, nullptr);
    }
    // One line for each of the two runs: unlike the fitx note, this message is not limited to once
    // per process.
    EXPECT_EQ(count_of(debug_text(), "Device family does not have pre fitter fpp support"), 2);
}

// A later run that stops at the family gate must not release the utilities of an earlier run a
// second time.
TEST_F(TavroRunLifetime, ARunStoppedAtTheFamilyGateAfterAFullRunReleasesNothingTwice) {
    // A complete run first, so that utilities are created and released before the run that stops
    // early.
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    tavro_shutdown_fitter();
    EXPECT_EQ(FITCC_ENV::get_atom_dup_util(), nullptr);
    EXPECT_EQ(FITCC_ENV::get_lut_ram_conversion_util(), nullptr);

    // Changes the family on the same facade, so the next opening stops at the gate.
    facade.set_device_family(DEV_FAMILY_INVALID);
    journal_clear();
    ASSERT_FALSE(tavro_initialize_fitter(&facade));
    tavro_shutdown_fitter();
    // Only the number of entries is compared. Three slots plus one make four, so a repeated
    // release of any utility from the first run would raise it.
    EXPECT_EQ(released(journal_entries()).size(), RELEASED_WITHOUT_UTILITIES.size() + 1)
        << "the environment's own device factory, and nothing of the first run";
    EXPECT_EQ(FITCC_ENV::get_atom_dup_util(), nullptr);
    EXPECT_EQ(FITCC_ENV::get_lut_ram_conversion_util(), nullptr);
}

TEST_F(TavroRunLifetime, UserMacrosAndTheCarryChainStepFollowEnableUserMacros) {
    // `result` is what the opening returns. `macros_asked` says whether the macro manager is
    // called at all, which is a separate matter from whether its load succeeds.
    const struct {
        const char* enable_user_macros;
        bool macros_load;
        bool result;
        bool carry_chain_step;
        // Unset behaves as on. In the second case the macro load fails and so does the opening,
        // but the carry-chain step still runs. "off" leaves out both the macros and the
        // carry-chain step, and the opening succeeds.
        bool macros_asked;
    } cases[] = {
        {"", true, true, true, true},
        {"on", false, false, true, true},
        {"off", true, true, false, false},
    };
    cfg_set_on("debug_msg");
    make_small_device_current(DEV_FAMILY_OBDANA);
    for (const auto& c : cases) {
        cfg_set_value("enable_user_macros", c.enable_user_macros);
        journal_clear();
        if (!c.macros_load) journal_script_failure("LMACRO::MANAGER::initialize");
        // The debug lines pile up over the cases, so only those added after this index are joined
        // and searched.
        const size_t lines_before = msg_debug_lines().size();
        EXPECT_EQ(tavro_initialize_fitter(&facade), c.result) << c.enable_user_macros;
        std::string printed;
        for (size_t i = lines_before; i < msg_debug_lines().size(); ++i) printed += msg_debug_lines()[i].text + "\n";
        // The netlist has no registers, so the count is 0, but the line is printed all the same.
        // Its presence therefore shows that the step ran.
        EXPECT_EQ(printed.find("Forced 0 carry chain registers to ZIPI mode") != std::string::npos, c.carry_chain_step);
        EXPECT_EQ(journal_entries_starting_with("LMACRO::MANAGER::initialize").size(), c.macros_asked ? 1u : 0u);
        EXPECT_EQ(printed.find("LMACRO::MANAGER::initialize() failed to load user macros.") != std::string::npos,
                  !c.macros_load);
        // A failed macro load leaves the stage driver and the utilities for shut-down.
        EXPECT_TRUE(TAVRO_EXPERT::exists());
        EXPECT_TRUE(FMAIN_ENV::has_allocated_interface_objects());
        // Needed after the failed opening too: the utilities were already registered, and the next
        // case has to start with empty slots.
        tavro_shutdown_fitter();
        EXPECT_FALSE(FMAIN_ENV::has_allocated_interface_objects());
    }
    cfg_set_value("enable_user_macros", "");
}

// Registers r1 and r4 feed the chain input of logic cells (r4 two of them); r2 feeds another
// input, r3 is zipi-marked already, and one chain input is driven by a logic cell.
struct CARRY_CHAIN_DESIGN {
    CDB_ATOM_NETLIST& netlist;
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        netlist.add_node(atom);
        return atom;
    }
    // Connects the single output of `from` to one input of `to`. connect() takes the receiving
    // terminal first, the reverse of the parameter order here.
    void drive(CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, DB_INPUT_PORT_TYPE port) {
        netlist.connect(to->get_input_term_by_type(port), from->get_single_oterm());
    }
    // The four registers already exist when this body runs, because member initializers come
    // first. DATAB is the chain input and DATAA the other one, so only the port keeps r2 from
    // being converted.
    explicit CARRY_CHAIN_DESIGN(CDB_ATOM_NETLIST& n) : netlist(n) {
        drive(r1, add(CDB_ATOM_TYPE_LCELL_COMB), DB_PORT_DATAB);
        drive(r2, add(CDB_ATOM_TYPE_LCELL_COMB), DB_PORT_DATAA);
        // Marked before the run, so the step must pass over r3 although it feeds a chain input.
        r3->add_setting(CDB_SETTING_REGISTER_ZIPI);
        drive(r3, add(CDB_ATOM_TYPE_LCELL_COMB), DB_PORT_DATAB);
        drive(r4, add(CDB_ATOM_TYPE_LCELL_COMB), DB_PORT_DATAB);
        // The second chain input fed by r4: the register must still be converted, reported and
        // counted just once.
        drive(r4, add(CDB_ATOM_TYPE_LCELL_COMB), DB_PORT_DATAB);
        // A chain input driven by a logic cell and not by a register, so there is nothing to
        // convert.
        drive(add(CDB_ATOM_TYPE_LCELL_COMB), add(CDB_ATOM_TYPE_LCELL_COMB), DB_PORT_DATAB);
    }
    CDB_ATOM_NODE* r1 = add(CDB_ATOM_TYPE_FF);
    CDB_ATOM_NODE* r2 = add(CDB_ATOM_TYPE_FF);
    CDB_ATOM_NODE* r3 = add(CDB_ATOM_TYPE_FF);
    CDB_ATOM_NODE* r4 = add(CDB_ATOM_TYPE_FF);
};

TEST_F(TavroRunLifetime, OnZipiFamiliesExactlyTheRegistersFeedingCarryChainsBecomeZipi) {
    // Two families on which the step converts registers and two on which the netlist must stay as
    // it is.
    const struct {
        DEV_FAMILY_ENUM family;
        bool zipi;
    } cases[] = {{DEV_FAMILY_OBDANA, true}, {DEV_FAMILY_HALVIK, true}, {DEV_FAMILY_CORVANE, false}, {DEV_FAMILY_PELKOR, false}};
    cfg_set_on("debug_msg");
    for (const auto& c : cases) {
        // A facade for each case, so that the marks set on one family's registers can't be seen by
        // the next.
        TEST_CMP_FACADE run_facade{c.family};
        // Must be in place before the opening, because the conversion happens inside
        // tavro_initialize_fitter().
        CARRY_CHAIN_DESIGN design(run_facade.netlist);
        make_small_device_current(c.family);
        journal_clear();
        const size_t lines_before = msg_debug_lines().size();
        ASSERT_TRUE(tavro_initialize_fitter(&run_facade)) << c.family;
        std::string printed;
        for (size_t i = lines_before; i < msg_debug_lines().size(); ++i) printed += msg_debug_lines()[i].text + "\n";

        EXPECT_EQ(CUT_ATOM_UTIL::is_zipi_marked_reg(design.r1), c.zipi) << c.family;
        EXPECT_FALSE(CUT_ATOM_UTIL::is_zipi_marked_reg(design.r2));
        EXPECT_EQ(CUT_ATOM_UTIL::is_zipi_marked_reg(design.r4), c.zipi);
        // Each changed register is to be reported as a modification of the netlist. Since the list
        // is compared exactly, an entry for r2 or r3 would fail the test.
        const ENTRIES indicated = journal_entries_starting_with("FITCC_ENV::indicate_that_atom_netlist_is_modified");
        const ENTRIES expected_indicated =
            c.zipi ? ENTRIES{{"FITCC_ENV::indicate_that_atom_netlist_is_modified", std::to_string(design.r1->get_id()) + ", false, false"},
                             {"FITCC_ENV::indicate_that_atom_netlist_is_modified", std::to_string(design.r4->get_id()) + ", false, false"}}
                   : ENTRIES{};
        EXPECT_EQ(indicated, expected_indicated);
        // Two stands for r1 and r4. Counting connections would give 3, with two of them from r4,
        // and including r3, which was marked already, would also give 3.
        EXPECT_EQ(printed.find("Forced 2 carry chain registers to ZIPI mode") != std::string::npos, c.zipi);
        // On the other families the line is absent altogether. That differs from a zipi family
        // with nothing to convert, which prints a count of 0.
        EXPECT_EQ(count_of(printed, "carry chain registers"), c.zipi ? 1 : 0);
        tavro_shutdown_fitter();
    }
}

TEST_F(TavroRunLifetime, TheMemoryLinePrintsPeakBeforeCurrentWithTwoDecimalsUnderDebugMsg) {
    // The first opening runs with debug_msg off to show that the line depends on the option. The
    // run has to be shut down before the second opening.
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    EXPECT_EQ(debug_text().find("Memory usage"), std::string::npos) << "debug_msg is off";
    tavro_shutdown_fitter();
    cfg_set_on("debug_msg");
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
    std::smatch match;
    // Kept in a named string because std::smatch holds iterators into the searched text, which
    // must outlive the reads of match[1] and match[2].
    const std::string text = debug_text();
    // The pattern fixes the order, peak before current, and exactly two decimals before each "
    // gb". It is an ASSERT because the groups are converted to numbers below.
    ASSERT_TRUE(std::regex_search(text, match,
                                  std::regex(R"(Memory usage after initialize_fitter: peak (\d+\.\d\d) gb, current (\d+\.\d\d) gb)")))
        << text;
    // A swap of the two values would show up here whenever they differ, since the peak can't be
    // below the current use.
    EXPECT_GE(std::stod(match[1]), std::stod(match[2]));
    EXPECT_GT(std::stod(match[1]), 0.0);
}

// Adds nothing to its base; it only supplies an object that the run's own code did not create.
struct LEFTOVER_LUT_RAM_UTILITY : FMAIN_LUT_RAM_UTILITY {};

TEST_F(TavroRunLifetime, BrokenRegistriesAreInternalErrors) {
    // No run has been opened yet, so there is no environment and the first of the two checks stops
    // the call.
    EXPECT_INTERNAL_ERROR(tavro_create_fitter_utilities(&facade), "FITCC_ENV::get_env() != NULL");
    {
        // An environment without a facade passes the first check and fails the second. The block
        // ends its life before the steps that follow.
        FITCC_ENV env(nullptr, 0, nullptr);
        EXPECT_INTERNAL_ERROR(tavro_create_fitter_utilities(&facade), "FITCC_ENV::get_env()->get_cmp() != NULL");
    }
    LEFTOVER_LUT_RAM_UTILITY leftover;  // registered by someone else, so no release step knows it
    FMAIN_ENV::set_lut_ram_utility(&leftover);
    // The release goes through its own utilities and then insists that no slot is still filled. An
    // object it doesn't know therefore ends in an error instead of staying behind unnoticed.
    EXPECT_INTERNAL_ERROR(tavro_release_fitter_lifetime_objects(), "!FMAIN_ENV::has_allocated_interface_objects()");
    // The slot has to be emptied by hand: `leftover` is a local object that ends with the test,
    // and a slot still filled would trip the same check in a later release.
    FMAIN_ENV::set_lut_ram_utility(nullptr);

    // The first call creates the utility, so the second finds it in place and is refused.
    TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_utility();
    EXPECT_INTERNAL_ERROR(TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_utility(), "s_utility == NULL");
    // Destroying the utility and clearing its slot are two separate steps, in the same order as in
    // the release list. The slot must not keep pointing at the destroyed object when TearDown
    // runs.
    FSAC_RAM_ENABLE_CONVERSION_UTIL::destroy_utility();
    FMAIN_ENV::set_ram_enable_conversion_util(nullptr);
}

}  // namespace
