// The optimiser's writes of the chosen settings and its setting accessors.
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cut_pll.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_auto_delay_chain_search_fixture.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

using PROBE = TAVRO_AUTO_DELAY_CHAIN_OP_PROBE;
// These names have to match the journal's text exactly: they select the entries to count, and the
// setter's name also scripts its failures. A name that matched nothing would let the cases that
// expect no calls pass without checking anything.
const char* const UINT_SETTER = "FSAC_DELAY_CHAIN_UTIL_BODY::set_delay_chain_uint_value_on_atom";
const char* const MARK = "FITCC_ENV::indicate_that_atom_netlist_is_modified";

class TavroAutoDelayChainAssign : public TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE {
protected:
    // Makes the pin clock a PLL that compensates its clock.
    void compensate_by_pll() {
        // The PLL gets a new input driven by the pin's output, and the compensation mode is set on
        // the PLL, not on the pin.
        CDB_ATOM_NODE* pll = add_atom(CDB_ATOM_TYPE_IOPLL);
        env()->get_atom_netlist()->connect(pll->add_iterm(DB_PORT_DATAA), pin_atom->get_single_oterm());
        CDB_ATOM_DYNAMIC::set_uint_parameter_value(pll, KSYM::use(KSYM_NAMESPACE_CGA_PARAM, CUT_PLL_COMPENSATION_MODE_PARAMETER), 6);
    }
};

// (chains, chosen settings, environment) -> settings on the pin, setter calls, marks, result.
TEST_F(TavroAutoDelayChainAssign, ChosenSettingsAreWrittenWhereTheyMayChange) {
    // The vectors run in parallel: best[i] and settings_after[i] belong to elements[i], whose
    // third value is the setting it starts from. In the last case both chains start at 1; the
    // first write is refused and leaves 1, the second goes from 1 to 2. That makes two setter
    // calls but one mark, and the result is false.
    const struct {
        const char* label;
        std::vector<SEARCH_ELEMENT> elements;  // on the input pin
        std::vector<int> best;
        bool without_reuse_utility;
        bool reuse_refuses;
        int refused_write;  // the setter's n-th call fails; 0: none
        std::vector<unsigned> settings_after;
        size_t setter_calls;
        size_t marks;
        bool result;
    } cases[] = {
        {"a change is written and marks the atom", {{446, {0, 0, 0, 0}, 1}}, {3}, false, false, 0, {3}, 1, 1, true},
        {"the current value is not written", {{446, {0, 0, 0, 0}, 2}}, {2}, false, false, 0, {2}, 0, 0, true},
        {"pad-to-core chains go into the configuration", {{12, {0, 0, 0, 0}}, {13, {0, 0, 0}}}, {3, 2}, false, false, 0,
         {3, 2}, 0, 0, true},
        {"a user-set chain stays", {{446, {0, 0, 0, 0}, 1, true}}, {3}, false, false, 0, {1}, 0, 0, true},
        {"the netlist reuse keeps the chain", {{446, {0, 0, 0, 0}, 1}}, {3}, false, true, 0, {1}, 0, 0, true},
        {"without a reuse utility the chain is written", {{446, {0, 0, 0, 0}, 1}}, {3}, true, false, 0, {3}, 1, 1, true},
        {"a refused write fails the group, the next chain is still written",
         {{446, {0, 0, 0, 0}, 1}, {448, {0, 0, 0, 0}, 1}}, {3, 2}, false, false, 1, {1, 2}, 2, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PROBE& p = open_search();
        OPTIMIZATION_GROUP* group = make_group(c.elements, {});
        // The choice is put in by hand and no search runs, so the zero delays have no say in it.
        for (size_t i = 0; i < c.best.size(); ++i) group->elements[i]->current_best_setting = c.best[i];
        if (c.without_reuse_utility) env()->set_netlist_reuse_utility(nullptr);
        // The journal is cleared after the setup, so the counts below cover only what assign does.
        journal_clear();
        if (c.reuse_refuses) journal_script_value("FITCC_INCREMENTAL_UTILITY::allowed_to_optimize_delay_chain", "false");
        if (c.refused_write) journal_script_failure(UINT_SETTER, c.refused_write);
        EXPECT_EQ(p.assign(group), c.result);
        // This reads the setting wherever it is kept, so the pad-to-core chains show their new
        // values although the setter was not called.
        for (size_t i = 0; i < c.elements.size(); ++i) EXPECT_EQ(setting(pin_atom, c.elements[i].type), c.settings_after[i]) << i;
        EXPECT_EQ(journal_entries_starting_with(UINT_SETTER).size(), c.setter_calls);
        const std::vector<JOURNAL_ENTRY> marks = journal_entries_starting_with(MARK);
        EXPECT_EQ(marks.size(), c.marks);
        // The comma after the id matters: without it the mark of atom 12 would pass for one of
        // atom 1.
        for (const JOURNAL_ENTRY& mark : marks) EXPECT_EQ(mark.arguments.rfind(std::to_string(pin_atom->get_id()) + ", ", 0), 0u);
        close_search();
    }
}

// A refused write fails the pass; the groups after it are still searched and written.
TEST_F(TavroAutoDelayChainAssign, RefusedWriteFailsThePassButNotTheOtherGroups) {
    PROBE& p = open_search();
    // With slacks of 0 for setup and 100 for hold at setting 2, going to setting 0 takes 20 off
    // the delay and gives 20 and 80. Setting 1 gives only 10 as the worst slack, so 0 is chosen.
    OPTIMIZATION_GROUP* first = make_group({{446, {0, 10, 20}, 2}}, {{{{0, true}}, 0, 100}});
    // The second group is assembled by hand because its chain sits on another pin. It has the same
    // delays and slacks as the first, so its best setting is also 0.
    CDB_ATOM_NODE* second_pin = input_buffer("second");
    p.add_table(448, {0, 10, 20}, {0, 10, 20});
    put_setting(second_pin, 448, 2);
    OPTIMIZATION_ELEMENT* element = p.add_element(448, second_pin, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, 2);
    PROBE::link(p.add_record(7, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN), element, true);
    p.records().back()->slack[0][0] = 0;
    p.records().back()->slack[1][0] = 100;
    p.add_group({element});
    // Only the first setter call fails, and that is the one for the first group.
    journal_script_failure(UINT_SETTER, 1);
    EXPECT_FALSE(p.process_groups(TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN));
    // The group still holds the setting that the search chose, while the atom keeps the old 2
    // because the write was refused.
    EXPECT_EQ(first->elements[0]->current_best_setting, 0);
    EXPECT_EQ(setting(pin_atom, 446), 2u);
    EXPECT_EQ(setting(second_pin, 448), 0u);
    // There is no group of this kind, so the pass has nothing to write and succeeds: the failure
    // of the earlier pass does not carry over.
    EXPECT_TRUE(p.process_groups(TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN));
}

// A PLL-compensated pin keeps its chain; a failing worst slack makes the report a warning.
TEST_F(TavroAutoDelayChainAssign, PllCompensatedPinIsReportedInsteadOfWritten) {
    const struct {
        const char* label;
        int32_t hold_slack;
        bool pll_support;
        const char* message;  // prefix of the one message; null: none
        unsigned setting_after;
    } cases[] = {
        {"failing", -20, false, "16161: The I/O pin ", 1},
        {"met", 20, false, "16160: Auto delay chain can't change the delay chain setting on I/O pin ", 1},
        {"with PLL delay-chain support the pin is optimised", -20, true, nullptr, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PROBE& p = open_search();
        compensate_by_pll();
        p.set_pll_support(c.pll_support);
        // All delays are 0, so no setting can move the slacks, and the worst one is the hold slack
        // of the case, -20 or 20, against a setup slack of 100.
        OPTIMIZATION_GROUP* group = make_group({{446, {0, 0, 0, 0}, 1}}, {{{{0, true}}, 100, c.hold_slack}});
        // initialize runs before the choice is put in, so nothing it writes can replace the 3.
        p.initialize(group);
        group->elements[0]->current_best_setting = 3;
        // The count is taken before assign, so a message is noticed whether assign or
        // post_messages posts it, and messages of earlier cases are left out.
        const size_t before = messages().size();
        EXPECT_TRUE(p.assign(group));
        p.post_messages();
        const std::vector<std::string> posted = messages();
        if (c.message) {
            ASSERT_EQ(posted.size(), before + 1) << ::testing::PrintToString(posted);
            EXPECT_EQ(posted.back().rfind(c.message, 0), 0u) << posted.back();
        } else {
            EXPECT_EQ(posted.size(), before);
        }
        EXPECT_EQ(setting(pin_atom, 446), c.setting_after);
        close_search();
    }
}

// An output-enable chain found first that the family's pins lack stops the assignment.
TEST_F(TavroAutoDelayChainAssign, OutputEnableChainsTheFamilyLacksAreInternalErrors) {
    // Each group holds both output-enable chains, 298 and 299, and only their order differs.
    // Family 8 shows that the first one decides: it stops when 299 leads and is written when 298
    // leads.
    const struct {
        int family;
        int first_type;
        const char* condition;  // null: written
    } cases[] = {
        {63, 298, "io_has_no_t9_output_enable_path"}, {9, 298, "io_has_no_t9_output_enable_path"},
        {8, 299, "io_has_no_t10_output_enable_path"}, {12, 299, "io_has_no_t10_output_enable_path"},
        {19, 299, "io_has_no_t10_output_enable_path"}, {8, 298, nullptr},
        {63, 299, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + " " + std::to_string(c.first_type));
        PROBE& p = open_search();
        const int second = c.first_type == 298 ? 299 : 298;
        OPTIMIZATION_GROUP* group = make_group({{446, {0, 0}}, {c.first_type, {0, 0}}, {second, {0, 0}}}, {});
        p.set_family_enum(c.family);
        if (c.condition) {
            // The macro catches the stop, so the search is still closed before the next case.
            EXPECT_INTERNAL_ERROR(p.assign(group), c.condition);
        } else {
            EXPECT_TRUE(p.assign(group));
        }
        close_search();
    }
}

// On family 56 a chosen TCO chain setting 0 is written as 1.
TEST_F(TavroAutoDelayChainAssign, TcoChainOfFamily56NeverGoesToZero) {
    // Family 29 is the control. From setting 2 with a setup slack of 10 and a hold slack of 100,
    // setting 0 gives 30 and 80 and setting 1 gives 20 and 90, so the search prefers 0 on both
    // families and only the write differs.
    for (const int family : {56, 29}) {
        SCOPED_TRACE(family);
        PROBE& p = open_search();
        p.set_family_enum(family);
        OPTIMIZATION_GROUP* group = make_group({{14, {0, 10, 20}, 2}}, {{{{0, true}}, 10, 100}});
        EXPECT_TRUE(p.process_group(group));
        EXPECT_EQ(setting(pin_atom, 14), family == 56 ? 1u : 0u);
        // The element's working setting follows the corrected value, so it agrees with what the
        // atom holds.
        EXPECT_EQ(group->elements[0]->tmp_setting, family == 56 ? 1 : 0);
        close_search();
    }
}

// Whether a chain is in use depends on the atom as well as on the type: 430 is unused on the input
// pin but used on the output pin. An atom that is no pad, such as a logic cell, answers false to
// the pad question, while a pin whose location has no pad stops with an internal error.
TEST_F(TavroAutoDelayChainAssign, ChainUseAndPadSide) {
    PROBE& p = open_search();
    CDB_ATOM_NODE* out = output_buffer("out");
    const struct {
        int type;
        CDB_ATOM_NODE* atom;
        bool used;
    } uses[] = {{414, pin_atom, false}, {418, pin_atom, false}, {446, pin_atom, true}, {430, pin_atom, false},
                {430, out, true},      {12, pin_atom, true},   {999, pin_atom, false}};
    for (const auto& u : uses) EXPECT_EQ(p.is_delay_chain_used(u.type, u.atom), u.used) << u.type;

    CDB_ATOM_NODE* cell = add_lcell(pin_atom->get_single_oterm());
    EXPECT_FALSE(p.is_horizontal_pad(cell));
    EXPECT_FALSE(p.is_horizontal_pad(pin_atom));
    EXPECT_TRUE(p.is_horizontal_pad(left_pin()));
    // This comes last because it spoils the location of the pin that the checks above use.
    pin_atom->set_location_index(123456);
    EXPECT_INTERNAL_ERROR(p.is_horizontal_pad(pin_atom), "pad != 0");
}

}  // namespace
