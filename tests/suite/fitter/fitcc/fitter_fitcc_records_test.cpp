// The fitter's shared records: the design-rule table of atom modifications, the message
// collector and the report table of netlist modifications.
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom_factory.h"
#include "fitter/fitcc/fitter_fitcc_atom_mod_drc.h"
#include "fitter/fitcc/fitter_fitcc_msgr.h"
#include "db/db_rdb.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rdb_table.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Feeds the fitter's record keepers known input and compares both what they answer and what they
// leave behind. The design-rule checks answer from a stored table or from the journal's script,
// and every call's arguments are read back from the journal. The message collector hands its
// messages to the default report, and the modification table hands its rows to the fit report,
// each either on request or when the object is destroyed. Journal, default report and report
// database are shared by the whole process, so tests that need a clean start clear them first.
TEST(FitccAtomModDrc, AnswersFromItsTableAndAssignsTheReasons) {
    FITCC_ATOM_MOD_DRC drc;
    // The operation comes first here and the atom second, while the query below takes the atom
    // first. Swapping them would file the reasons under operation 7 and atom 39.
    drc.set_operation_reasons(39, 7, 0b101, {"kept by the user"});
    struct CASE {
        int operation;
        uint32_t atom;
        bool allowed;
        unsigned long long reasons;
        std::vector<std::string> messages;
    } cases[] = {
        {39, 7, false, 0b101, {"kept by the user"}},
        {38, 7, true, 0, {}},   // another operation
        {39, 8, true, 0, {}},   // another atom
    };
    for (const CASE& c : cases) {
        FITCC_ATOM_MOD_REASONS reasons(0b11110000);  // the caller's set is assigned, never added to
        std::vector<std::string> messages;
        EXPECT_EQ(drc.atom_mod_allowed_for_operation(c.atom, c.operation, "why", &reasons, &messages, false), c.allowed);
        EXPECT_EQ(reasons.to_ullong(), c.reasons) << c.operation << " " << c.atom;
        EXPECT_EQ(messages, c.messages);
    }
    // Both result pointers may be null; the answer is still looked up and is still a refusal.
    EXPECT_FALSE(drc.atom_mod_allowed_for_operation(7, 39, nullptr, nullptr, nullptr, false));
    // The three table cases and the call with null pointers make four entries.
    EXPECT_EQ(journal_entries_starting_with("FITCC_ATOM_MOD_DRC::atom_mod_allowed_for_operation").size(), 4u);
    EXPECT_EQ(journal_entries().back().arguments, "7 39 null");
}

TEST(FitccAtomModDrc, RecordsTheNamesOfTheAtomsToMerge) {
    journal_clear();
    FITCC_ATOM_MOD_DRC drc;
    // These atoms are never added to a netlist, so the unique pointers own them until the test
    // ends.
    std::vector<std::unique_ptr<CDB_ATOM_NODE>> made;
    for (const char* name : {"m0", "m1", "m2"}) {
        made.emplace_back(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_MAC, false));
        made.back()->set_instance_name(name);
    }
    CDB_ATOM_NODE* const m0 = made[0].get();
    CDB_ATOM_NODE* const m1 = made[1].get();
    CDB_ATOM_NODE* const m2 = made[2].get();
    // A null atom is journaled as the word "null" in its place, and an empty list as an empty
    // string.
    const std::vector<std::pair<std::vector<CDB_ATOM_NODE*>, std::string>> cases = {
        {{m0, m1}, "m0 m1"}, {{m2}, "m2"}, {{m0, nullptr, m1, m2}, "m0 null m1 m2"}, {{}, ""}};
    // The second call is the one scripted to fail, which is index 1 in the loop. The refusal comes
    // from the script, not from that case holding a single atom, and the call is journaled all the
    // same.
    journal_script_failure("FITCC_ATOM_MOD_DRC::atoms_are_compatible_for_merge", 2);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(drc.atoms_are_compatible_for_merge(cases[i].first), i != 1);
        EXPECT_EQ(journal_entries().back().arguments, cases[i].second);
    }
}

TEST(FitccMsgr, PostsWhatItTookInOrderOnce) {
    for (bool at_deletion : {false, true}) {
        // The default report outlives each pass, so the first pass's messages would otherwise be
        // counted again in the second.
        msg_get_default_report()->clear();
        {
            FITCC_MSGR messenger(nullptr);
            for (const char* text : {"first", "second"}) {
                auto* message = new MSG_E(nullptr);
                message->set_text(text);
                messenger.add_msg(message);
            }
            // A null message is ignored, so the count stays at two.
            messenger.add_msg(nullptr);
            EXPECT_EQ(messenger.get_num_msgs(), 2u);
            if (!at_deletion) {
                messenger.post();
                // Posting empties the collector, so its destructor at the end of the scope has
                // nothing left to post a second time. In the other pass that destructor does all
                // the posting.
                EXPECT_EQ(messenger.get_num_msgs(), 0u);
            }
        }
        std::vector<std::string> posted;
        for (const MSG_RECORD& record : msg_get_default_report()->records()) posted.push_back(record.text);
        EXPECT_EQ(posted, (std::vector<std::string>{"first", "second"})) << at_deletion;
    }
}

TEST(FitccRdbTable, KeepsItsAlgorithmReasonsAndRowsAndJournalsEachCall) {
    journal_clear();
    FITCC_RDB_TABLE table(nullptr);
    table.set_fitcc_rdb_table_algorithm(5);
    table.push_reason(1);
    table.push_reason(3);
    // Takes off the 3 and leaves the 1, which the first pop after the flush removes.
    table.pop_reason();
    FITCC_RDB_NETLIST_MOD row("mac2", CDB_WYSIWYG_MAC, 12, 0, 0);
    row.set_dest_node("mac1");
    row.set_dest_type(CDB_WYSIWYG_MAC);
    table.add_netlist_modification(row);
    table.flush();
    table.pop_reason();
    table.pop_reason();  // an empty stack stays empty
    EXPECT_EQ(table.get_fitcc_rdb_table_algorithm(), 5);
    EXPECT_TRUE(table.get_reasons().empty());
    // Flushing does not discard the rows; the table still returns them afterwards.
    EXPECT_EQ(table.get_netlist_modifications(), std::vector<FITCC_RDB_NETLIST_MOD>{row});
    // The row is journaled with its own reason 0 although 1 is on the reason stack at that moment,
    // so the stack does not alter a row. The ports read -1 because they were never assigned, and a
    // pop of the empty stack is journaled too.
    EXPECT_EQ(journal_entries(), (std::vector<JOURNAL_ENTRY>{{"FITCC_RDB_TABLE::set_fitcc_rdb_table_algorithm", "5"},
                                                             {"FITCC_RDB_TABLE::push_reason", "1"},
                                                             {"FITCC_RDB_TABLE::push_reason", "3"},
                                                             {"FITCC_RDB_TABLE::pop_reason", ""},
                                                             {"FITCC_RDB_TABLE::add_netlist_modification", "mac2 12 mac1 table=0 reason=0 ports=-1,-1"},
                                                             {"FITCC_RDB_TABLE::flush", "1"},
                                                             {"FITCC_RDB_TABLE::pop_reason", ""},
                                                             {"FITCC_RDB_TABLE::pop_reason", ""}}));
}

// The rows reach the compile's fit report once each: those of a flush at once, later ones when the
// table is released.
TEST(FitccRdbTable, HandsItsRowsToTheFitReportOnceEach) {
    rdb_reset();
    struct FACADE : CMP_FACADE {} facade;
    facade.set_report_name("chip");
    const auto env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
    const auto rows = [] {
        // The report is looked up afresh at each call. If the table is not there yet, `table` is
        // null, the loop does not run and the result is empty.
        const RDB_OBJECT* found = rdb_get_or_create_report("chip", "fit")->get_main_folder_r().find_object("Netlist Modifications");
        const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(found);
        std::vector<std::string> lines;
        for (size_t row = 0; table && row < table->num_rows(); ++row) {
            std::string line;
            // Cells are joined by one space, so an empty cell shows up as two spaces in a row, as
            // in "enable 3  0 0" where the destination is missing.
            for (const std::string& cell : table->get_row_texts(row)) line += (line.empty() ? "" : " ") + cell;
            lines.push_back(line);
        }
        return lines;
    };
    {
        FITCC_RDB_TABLE table(env.get());
        FITCC_RDB_NETLIST_MOD merged("mac2", CDB_WYSIWYG_MAC, 12, 5, 1);
        merged.set_dest_node("mac1");
        table.add_netlist_modification(merged);
        table.flush();
        // With no new rows since the first flush, this one must not write the merged row again.
        table.flush();
        EXPECT_EQ(rows(), (std::vector<std::string>{"Node Action Destination Table Reason", "mac2 12 mac1 5 1"}));
        // Added after the last flush, so it reaches the report only when the table goes out of
        // scope.
        table.add_netlist_modification(FITCC_RDB_NETLIST_MOD("enable", CDB_WYSIWYG_NONE, 3, 0, 0));
    }
    EXPECT_EQ(rows(), (std::vector<std::string>{"Node Action Destination Table Reason", "mac2 12 mac1 5 1", "enable 3  0 0"}));
    rdb_reset();
}

}  // namespace
