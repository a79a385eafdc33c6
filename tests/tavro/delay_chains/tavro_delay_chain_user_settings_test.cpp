/*
 * Checks how delay-chain assignments on a pin become settings on its buffer atom, and how the
 * later checks repair or report them. A case opens a device, makes buffers, puts assignments,
 * settings or user options on them, and runs TAVRO_DELAY_CHAIN_OP by a direct method or by work
 * with a step. Results are read back from the atoms, the posted messages and, in one test, the
 * call journal. The op collects its messages and work posts them, so a test that expects messages
 * from a direct call runs a further step first.
 */
#include "comp/comp_khd.h"
#include "db/db_acf.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_device.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_delay_chain_fixture.h"
#include "project/project_io_delay_design.h"
#include "test_support.h"

#include <optional>

namespace {

using OP = TAVRO_DELAY_CHAIN_OP;

// Adds to the base fixture a look at the assignment itself, which the tests need to see the flag
// that reading leaves on it. The lookup goes by the atom's hierarchical path and gives null when
// the instance name is unknown.
class TavroDelayChainUserSettings : public TAVRO_DELAY_CHAIN_FIXTURE {
protected:
    // The option of the atom's instance for the variable.
    const HDB_OPTION* option_of(const CDB_ATOM_NODE* atom, ACF_VARIABLE_TYPE_ENUM variable) const {
        const HDB_INSTANCE_NAME* name =
            KHD_ROOT::get()->get_design("")->get_namespace().find_instance_name_by_path(atom->get_string_hpath());
        return name ? name->find_option(variable, false) : nullptr;
    }
};

// Pad-to-core chain 1 (13, maximum 7) and the on/off input-register chain (15) are user types
// on family 29; an input buffer uses both, an output buffer neither.
TEST_F(TavroDelayChainUserSettings, ReadUserSettingAppliesRepairsOrLeavesEachChain) {
    // The rows differ in what a missing or -1 value leads to. With no assignment a used chain gets
    // 0 and an unused one stays without a setting. An assigned -1 ends as 0 with the user option
    // false, and it gives message 16159 only when the atom already had a user option and warn is
    // set. A legal value such as 6 is written even on a chain the buffer does not use; clearing
    // those is left to VALIDATE_CHAIN_TO_OTHERS.
    const struct {
        const char* label;
        bool input_pin;
        ACF_VARIABLE_TYPE_ENUM variable;  // 0: no assignment
        const char* value;
        bool user_option, allowed, warn;
        int type;
        std::optional<unsigned> setting;  // none: left without a setting
        std::optional<bool> option_after;
        bool flagged;
        std::vector<std::string> messages;
    } cases[] = {
        {"no value on a used chain", true, 0, "", false, true, true, 13, 0u, std::nullopt, false, {}},
        {"no value on an unused chain", false, 0, "", false, true, true, 13, std::nullopt, std::nullopt, false, {}},
        {"in range", true, ACF_PAD_TO_CORE_DELAY_CHAIN_1, "6", false, true, true, 13, 6u, true, true, {}},
        {"in range on an unused chain", false, ACF_PAD_TO_CORE_DELAY_CHAIN_1, "6", false, true, true, 13, 6u, true, true, {}},
        {"-1 without a user option", true, ACF_PAD_TO_CORE_DELAY_CHAIN_1, "-1", false, true, true, 13, 0u, false, true, {}},
        {"-1 with a user option but no warn", true, ACF_PAD_TO_CORE_DELAY_CHAIN_1, "-1", true, true, false, 13, 0u, false,
         true, {}},
        {"-1 with warn and a user option", true, ACF_PAD_TO_CORE_DELAY_CHAIN_1, "-1", true, true, true, 13, 0u, false, true,
         {"16159: Can't set option Pad to Core 1 on pin pin~ibuf to -1 -- legal setting range is from 0 to 7 -- changed "
          "to the default 0"}},
        {"boolean on", true, ACF_PAD_TO_INPUT_REGISTER_DELAY, "ON", false, true, true, 15, 1u, true, true, {}},
        {"boolean off", true, ACF_PAD_TO_INPUT_REGISTER_DELAY, "off", false, true, true, 15, 0u, true, true, {}},
        {"operation 24 refused", true, ACF_PAD_TO_CORE_DELAY_CHAIN_1, "6", false, false, true, 13, std::nullopt,
         std::nullopt, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        open(DEV_FAMILY_OBDANA);
        msg_get_default_report()->clear();
        cga_current_interface()->clear();
        CDB_ATOM_NODE* atom = c.input_pin ? input_buffer("pin") : output_buffer("pin");
        if (c.variable) assign(atom, c.variable, c.value);
        if (c.user_option) put_user_option(atom, c.type, true);
        if (!c.allowed) protect(atom);
        // Cleared last, so that the modifications counted below come from the read and not from
        // building and protecting the atom.
        journal_clear();
        OP op(env());
        EXPECT_TRUE(op.read_user_setting(c.warn));
        op.work(OP::PACKAGE_SKEW_COMPENSATION);  // posts what the read collected
        // has_setting is asked first because a chain without a setting and a chain set to 0 are
        // different results here.
        EXPECT_EQ(has_setting(atom, c.type) ? std::optional<unsigned>(setting(atom, c.type)) : std::nullopt, c.setting);
        EXPECT_EQ(user_option(atom, c.type), c.option_after);
        if (c.variable) {
            // Flag 14 ends up on every assignment that was applied, including the -1 ones that
            // fell back to 0. The refused row expects it clear.
            EXPECT_EQ(option_of(atom, c.variable)->has_flag(14), c.flagged);
        }
        EXPECT_EQ(messages(), c.messages);
        const auto modified = journal_entries_starting_with("FITCC_ENV::indicate_that_atom_netlist_is_modified");
        EXPECT_EQ(modified.size(), c.allowed ? 2u : 1u) << "the buffer and its pad, once each, where allowed";
    }
}

// Types 414 to 418 count as unused even on an input buffer, and reading user settings must not
// give them the 0 that a used chain without an assignment gets.
TEST_F(TavroDelayChainUserSettings, PllTypesAreNeverUsedAndAreLeftAlone) {
    open(DEV_FAMILY_OBDANA);
    CDB_ATOM_NODE* pin = input_buffer("pin");
    OP op(env());
    for (int type : {414, 415, 416, 417, 418}) EXPECT_FALSE(op.is_delay_chain_used(type, pin)) << type;
    op.read_user_setting(true);
    for (int type : {414, 415, 416, 417, 418}) EXPECT_FALSE(has_setting(pin, type)) << type;
}

// No assignments are made here, so a setting after the read means that the chain counts as used
// and got its default. Types 12 and 144 land on the input buffer only and 430 on the output buffer
// only, which shows that the direction of the buffer is taken into account for each type.
TEST_F(TavroDelayChainUserSettings, ChainTypesBeyondThePadToCoreSetAreAskedOfTheIoUtility) {
    open(DEV_FAMILY_HALVIK);
    CDB_ATOM_NODE* in = input_buffer("in");
    CDB_ATOM_NODE* out = output_buffer("out");
    OP op(env());
    ASSERT_EQ(op.get_supported_user_chain_types(), (std::vector<int>{12, 13, 14, 15, 16, 144, 145, 146, 430}));
    EXPECT_TRUE(op.read_user_setting(true));
    for (int type : {12, 144}) {
        EXPECT_TRUE(has_setting(in, type)) << type;
        EXPECT_FALSE(has_setting(out, type)) << type;
    }
    EXPECT_FALSE(has_setting(in, 430));
    EXPECT_TRUE(has_setting(out, 430));
    EXPECT_TRUE(messages().empty());
}

// The same faulty settings go through both forms of the range check. With a legal range of 0 to 7,
// the values 8, 12 and 9 are out of range and 2 is fine. VALIDATE_CHAIN_TO_ITSELF resets them to
// 0, posts 16159 and still succeeds; NETLIST_FLOW_LEGALITY_CHECK posts 16158, keeps the values and
// fails. Messages come in the order in which the buffers were made.
TEST_F(TavroDelayChainUserSettings, RangeCheckRepairsAsWarningsOrReportsErrorsWithoutRepair) {
    open(DEV_FAMILY_OBDANA);
    CDB_ATOM_NODE* first = input_buffer("first");
    CDB_ATOM_NODE* second = input_buffer("second");
    CDB_ATOM_NODE* later = input_buffer("later");
    CDB_ATOM_NODE* protected_pin = input_buffer("kept");
    const auto prepare = [&] {
        msg_get_default_report()->clear();
        put_setting(first, 12, 8);
        put_setting(second, 13, 12);
        put_setting(later, 12, 2);
        put_setting(protected_pin, 12, 9);
        // Each faulty chain is marked as set by the user: type 13 on the second pin, type 12 on
        // the other two.
        for (CDB_ATOM_NODE* atom : {first, second, protected_pin}) put_user_option(atom, atom == second ? 13 : 12, true);
        put_setting(first, 418, 99);
    };
    protect(protected_pin);

    prepare();
    {
        OP op(env());
        EXPECT_TRUE(op.work(OP::VALIDATE_CHAIN_TO_ITSELF));
    }
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "16159: Can't set option Pad to Core 0 on pin first~ibuf to 8 -- legal setting range is from 0 to 7 -- changed to the default 0",
                  "16159: Can't set option Pad to Core 1 on pin second~ibuf to 12 -- legal setting range is from 0 to 7 -- changed to the default 0",
                  "16159: Can't set option Pad to Core 0 on pin kept~ibuf to 9 -- legal setting range is from 0 to 7 -- changed to the default 0"}));
    EXPECT_EQ(setting(first, 12), 0u);
    EXPECT_EQ(setting(second, 13), 0u);
    EXPECT_EQ(setting(protected_pin, 12), 0u) << "the range repair does not ask the checker";
    EXPECT_EQ(user_option(first, 12), false);
    EXPECT_EQ(setting(later, 12), 2u);
    EXPECT_EQ(setting(first, 418), 99u) << "the phase-shift pseudo chain is never range-checked";

    // The first run changed both the settings and the user options, so the faulty state has to be
    // put back before the second form is tried.
    prepare();
    {
        OP op(env());
        EXPECT_FALSE(op.work(OP::NETLIST_FLOW_LEGALITY_CHECK));
    }
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "16158: Can't set option Pad to Core 0 on pin first~ibuf to 8 -- legal setting range is from 0 to 7",
                  "16158: Can't set option Pad to Core 1 on pin second~ibuf to 12 -- legal setting range is from 0 to 7",
                  "16158: Can't set option Pad to Core 0 on pin kept~ibuf to 9 -- legal setting range is from 0 to 7"}));
    EXPECT_EQ(setting(first, 12), 8u);
    EXPECT_EQ(setting(second, 13), 12u);
}

// An output buffer uses neither type 12 nor type 13, so each setting made here is one that the
// check objects to. The repairing form clears them to 0 and names the old value, but posts 16157
// only for chains with a user option. The reporting form, called with true, posts 16156, returns
// false and writes nothing.
TEST_F(TavroDelayChainUserSettings, UnusedChainsAreClearedWithTheOldValueOrReportedUpToTheFirstFaultyAtom) {
    open(DEV_FAMILY_OBDANA);
    CDB_ATOM_NODE* first = output_buffer("first");
    CDB_ATOM_NODE* quiet = output_buffer("quiet");
    CDB_ATOM_NODE* kept = output_buffer("kept");
    const auto prepare = [&] {
        msg_get_default_report()->clear();
        put_setting(first, 12, 5);
        put_setting(first, 13, 4);
        put_user_option(first, 12, true);
        put_user_option(first, 13, true);
        // This pin gets no user option, so its value 3 is cleared without a message.
        put_setting(quiet, 12, 3);
        put_setting(kept, 13, 6);
        put_user_option(kept, 13, true);
    };
    protect(kept);

    prepare();
    {
        OP op(env());
        EXPECT_TRUE(op.work(OP::VALIDATE_CHAIN_TO_OTHERS));
    }
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "16157: Can't set option Pad to Core 0 to 5 -- option is not used in pin first~obuf -- changed to 0",
                              "16157: Can't set option Pad to Core 1 to 4 -- option is not used in pin first~obuf -- changed to 0"}));
    EXPECT_EQ(setting(first, 12), 0u);
    EXPECT_EQ(setting(quiet, 12), 0u) << "cleared silently without a user option";
    EXPECT_EQ(setting(kept, 13), 6u) << "a protected atom is left alone";

    prepare();
    {
        OP op(env());
        EXPECT_FALSE(op.validate_chain_to_others(true));
        // The direct call above only collects its messages; this step is run to post them.
        op.work(OP::PACKAGE_SKEW_COMPENSATION);
    }
    EXPECT_EQ(messages(), (std::vector<std::string>{"16156: Can't set option Pad to Core 0 to 5 -- option is not used on pin first~obuf",
                                                    "16156: Can't set option Pad to Core 1 to 4 -- option is not used on pin first~obuf"}))
        << "the first faulty atom is checked to its end and no later atom is visited";
    EXPECT_EQ(setting(first, 12), 5u);
    EXPECT_EQ(setting(quiet, 12), 3u);
}

// The calls build on each other, so their order matters. The first accepts 4 but leaves the atom
// without a setting, because the first flag is false; the second writes 4. The value 8 is above
// the maximum of 7: with the last two flags true and false it is refused and 4 stays, with false
// and true it is replaced by 0, the user option turns false and the call succeeds. All four calls
// together leave a single message.
TEST_F(TavroDelayChainUserSettings, SingleAssignmentCheckAppliesRepairsOrRefuses) {
    open(DEV_FAMILY_OBDANA);
    CDB_ATOM_NODE* pin = input_buffer("pin");
    put_user_option(pin, 12, true);
    OP op(env());
    EXPECT_TRUE(op.validate_single_delay_chain_assignment(pin, 12, 4, false, true, true));
    EXPECT_FALSE(has_setting(pin, 12));
    EXPECT_TRUE(op.validate_single_delay_chain_assignment(pin, 12, 4, true, true, true));
    EXPECT_EQ(setting(pin, 12), 4u);
    EXPECT_FALSE(op.validate_single_delay_chain_assignment(pin, 12, 8, true, true, false));
    EXPECT_EQ(setting(pin, 12), 4u);
    EXPECT_TRUE(op.validate_single_delay_chain_assignment(pin, 12, 8, true, false, true));
    EXPECT_EQ(setting(pin, 12), 0u);
    EXPECT_EQ(user_option(pin, 12), false);
    op.work(OP::PACKAGE_SKEW_COMPENSATION);
    EXPECT_EQ(messages().size(), 1u);
}

// The value 5 is within the range of 0 to 7, so the failure can only come from the write that the
// journal is told to fail. set_delay_chain has to pass that failure on as false, and no setting
// may appear on the atom.
TEST_F(TavroDelayChainUserSettings, RefusedWriteLeavesTheAtomAsItWas) {
    open(DEV_FAMILY_OBDANA);
    CDB_ATOM_NODE* pin = input_buffer("pin");
    assign(pin, ACF_PAD_TO_CORE_DELAY_CHAIN_0, "5");
    journal_script_failure("FSAC_DELAY_CHAIN_UTIL_BODY::set_delay_chain_uint_value_on_atom");
    OP op(env());
    EXPECT_FALSE(op.set_delay_chain(pin, 12, 5));
    EXPECT_FALSE(has_setting(pin, 12));
}

// The pad side of pins on a generated device, whose pads all sit on its left and right edges.
TEST_F(TavroDelayChainUserSettings, PadSideComesFromThePlacementOrThePinLocation) {
    open(DEV_FAMILY_OBDANA);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // One pad serves two of the cases: its converted site for the exact constraint and its first
    // lane site for the placed pin.
    const DEV_PAD& side_pad = device->get_pad_info()->get_pads().front();
    DEV_LOCATION pad_site;
    ASSERT_TRUE(device->get_die_info()->get_location_converter()->convert(side_pad.get_global_id(), &pad_site));
    const int nx = env()->get_device()->get_nx();
    // A column range makes a pin horizontal when it reaches an edge column: 0 to 2 starts at
    // column 0 and 2 to nx - 1 ends at the last one, while 1 to 2 touches neither. A range alone
    // does not make it vertical. An exact location on the side pad, or a placement in its lane,
    // answers true to both questions.
    const struct {
        const char* label;
        std::optional<FMAIN_LOCKED_CONSTRAINT> locked;
        bool placed_in_lane;
        bool horizontal, vertical;
    } cases[] = {
        {"unconstrained and unplaced", std::nullopt, false, false, false},
        {"column range from 0", FMAIN_LOCKED_CONSTRAINT(0, -1, 2, -1), false, true, false},
        {"column range to the last column", FMAIN_LOCKED_CONSTRAINT(2, -1, nx - 1, -1), false, true, false},
        {"column range inside", FMAIN_LOCKED_CONSTRAINT(1, -1, 2, -1), false, false, false},
        {"exact on a side pad",
         FMAIN_LOCKED_CONSTRAINT::at(pad_site.get_coordinate(DEV_LOCATION_X), pad_site.get_coordinate(DEV_LOCATION_Y),
                                     pad_site.get_coordinate(DEV_LOCATION_SUBLOC)),
         false, true, true},
        {"exact on no pad", FMAIN_LOCKED_CONSTRAINT::at(2, 2, 0), false, false, false},
        {"placed on its lane's buffer site", std::nullopt, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The device is opened once for the whole table, so each case gets a pin of its own,
        // numbered by its place in the table. Constraints from earlier cases then stay with other
        // atoms.
        CDB_ATOM_NODE* pin = input_buffer(std::string("pin") + std::to_string(&c - cases));
        if (c.locked)
            env()->get_design()->add_atom_location_constraint(
                pin->get_id(), FMAIN_LOCATION_CONSTRAINT(*c.locked, FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT),
                FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT);
        if (c.placed_in_lane) pin->set_location_index(static_cast<int32_t>(side_pad.get_lane_sites().front()));
        OP op(env());
        EXPECT_EQ(op.is_horizontal_pad(pin), c.horizontal);
        EXPECT_EQ(op.is_vertical_pad(pin), c.vertical);
    }
}

}  // namespace

namespace {

// Runs the steps in sequence over a whole design instead of one prepared atom. The two ops share
// no object state, so what the first one read reaches the second through the netlist.
TEST_F(TavroDelayChainUserSettings, TheIoDelayDesignsPinsCarryTheirSettingsAfterTheCompilesDelayChainSteps) {
    const std::unique_ptr<PROJECT_DESIGN> design = project_build_io_delay_design(DEV_FAMILY_OBDANA);
    open_design(DEV_FAMILY_OBDANA, *design);
    {
        // The compile's order: the steps of the design without a device, then those of placement.
        OP op(env());
        EXPECT_TRUE(op.work(OP::READ_USER_SETTING) && op.work(OP::VALIDATE_CHAIN_TO_ITSELF));
    }
    {
        OP op(env());
        // The && chain stops at the first step that fails, and the order matters: values are read,
        // then checked against their range, then cleared where the buffer does not use the chain.
        EXPECT_TRUE(op.work(OP::READ_USER_SETTING_WITH_WARNINGS) && op.work(OP::VALIDATE_CHAIN_TO_ITSELF) &&
                    op.work(OP::VALIDATE_CHAIN_TO_OTHERS));
    }
    const struct {
        const char* path;
        int type;
        // The last number is the setting after all steps. din[0] keeps 3, and dout[0] has 0
        // because an output buffer does not use chain 12.
        unsigned setting;
    } expected[] = {{"din[0]~ibuf", 12, 3}, {"din[1]~ibuf", 13, 0}, {"din[2]~ibuf", 15, 1},
                    {"dout[0]~obuf", 12, 0}, {"dout[1]~obuf", 14, 1}};
    for (const auto& e : expected) {
        const CDB_ATOM_NODE* atom = atom_at(e.path);
        ASSERT_NE(atom, nullptr) << e.path;
        EXPECT_TRUE(has_setting(atom, e.type)) << e.path;
        EXPECT_EQ(setting(atom, e.type), e.setting) << e.path;
    }
    // The range check runs in both ops, yet just one 16159 is expected, followed by one 16157 for
    // a setting on an unused chain.
    const std::vector<std::string> posted = messages();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_TRUE(posted[0].starts_with("16159: ")) << posted[0];
    EXPECT_TRUE(posted[1].starts_with("16157: ")) << posted[1];
}

}  // namespace
