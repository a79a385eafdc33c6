#include "stand_in/stand_in_journal.h"
#include "test_support.h"

namespace {

TEST(Journal, RecordsInOrderAndAnswersNeutralSuccessByDefault) {
    EXPECT_TRUE(journal_record("PCA::run", "a=1").as_bool());
    EXPECT_EQ(journal_record("PCA::count").as_int(-1), -1);
    const std::vector<JOURNAL_ENTRY> expected = {{"PCA::run", "a=1"}, {"PCA::count", ""}};
    EXPECT_EQ(journal_entries(), expected);
}

TEST(Journal, WordsAreJoinedBySingleSpacesAndAnswerLikeAnyRecord) {
    journal_clear();
    const std::string_view words[] = {"mac1", "", "mac22"};
    journal_script_failure("DRC::merge", 2);
    EXPECT_TRUE(journal_record_words("DRC::merge", std::span(words, 1)).as_bool());
    journal_record("PCA::run", "a=1");
    EXPECT_FALSE(journal_record_words("DRC::merge", words).as_bool());
    journal_record_words("DRC::merge", {});
    const std::vector<JOURNAL_ENTRY> expected = {{"DRC::merge", "mac1"}, {"PCA::run", "a=1"}, {"DRC::merge", "mac1  mac22"}, {"DRC::merge", ""}};
    EXPECT_EQ(journal_entries(), expected);
}

TEST(Journal, ScriptsApplyToEveryOrToTheNthCall) {
    journal_script_failure("op", 2);
    journal_script_value("count", "42");
    journal_script_throw("boom");
    EXPECT_TRUE(journal_record("op").as_bool());
    EXPECT_FALSE(journal_record("op").as_bool());
    EXPECT_TRUE(journal_record("op").as_bool());
    EXPECT_EQ(journal_record("count").as_int(0), 42);
    EXPECT_EQ(journal_record("count").as_int(0), 42);
    EXPECT_THROW(journal_record("boom"), JOURNAL_SCRIPTED_ERROR);
    EXPECT_EQ(journal_operations().size(), 6u);
    journal_clear();
    EXPECT_TRUE(journal_entries().empty());
    EXPECT_TRUE(journal_record("op").as_bool());
}

}  // namespace
