/*
 * Records calls as an operation name with its argument text and answers neutral success unless a
 * script makes a call fail, return a value or throw. Entries, scripts and the call count of each
 * operation are shared by all callers and threads, so the tests after the first start with
 * journal_clear(), which drops all three. Scripts are set before the calls they apply to. A call
 * can be recorded by name or through a kept operation, and both lead to the same count.
 */
#include "stand_in/stand_in_journal.h"
#include "test_support.h"

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Journal, RecordsInOrderAndAnswersNeutralSuccessByDefault) {
    EXPECT_TRUE(journal_record("PCA::run", "a=1").as_bool());
    // With no scripted value the answer gives back the fallback it is passed.
    EXPECT_EQ(journal_record("PCA::count").as_int(-1), -1);
    const std::vector<JOURNAL_ENTRY> expected = {{"PCA::run", "a=1"}, {"PCA::count", ""}};
    EXPECT_EQ(journal_entries(), expected);
}

TEST(Journal, WordsAreJoinedBySingleSpacesAndAnswerLikeAnyRecord) {
    journal_clear();
    const std::string_view words[] = {"mac1", "", "mac22"};
    // Only calls of the same operation are counted, so the PCA::run in between doesn't use up the
    // second call.
    journal_script_failure("DRC::merge", 2);
    EXPECT_TRUE(journal_record_words("DRC::merge", std::span(words, 1)).as_bool());
    journal_record("PCA::run", "a=1");
    EXPECT_FALSE(journal_record_words("DRC::merge", words).as_bool());
    journal_record_words("DRC::merge", {});
    // An empty word still gets its separators, which gives the two spaces between mac1 and mac22.
    // A list without words is recorded as empty text.
    const std::vector<JOURNAL_ENTRY> expected = {{"DRC::merge", "mac1"}, {"PCA::run", "a=1"}, {"DRC::merge", "mac1  mac22"}, {"DRC::merge", ""}};
    EXPECT_EQ(journal_entries(), expected);
}

TEST(Journal, AKeptOperationSharesItsCallCountWithRecordsByNameAcrossClears) {
    journal_clear();
    JOURNAL_OPERATION merge("DRC::merge");
    const std::string_view words[] = {"m0", "m1"};
    // Two failures for different call numbers stand side by side. Call 1 goes through the kept
    // operation, call 2 by name and call 3 through the kept one again, so 2 and 3 fail.
    journal_script_failure("DRC::merge", 2);
    journal_script_failure("DRC::merge", 3);
    EXPECT_TRUE(merge.record_words(words).as_bool());
    EXPECT_FALSE(journal_record_words("DRC::merge", std::span(words, 1)).as_bool());
    EXPECT_FALSE(merge.record_words({}).as_bool());
    const std::vector<JOURNAL_ENTRY> expected = {{"DRC::merge", "m0 m1"}, {"DRC::merge", "m0"}, {"DRC::merge", ""}};
    EXPECT_EQ(journal_entries(), expected);
    // A clear drops the counts: the kept operation counts from 1 again.
    journal_clear();
    journal_script_failure("DRC::merge", 1);
    EXPECT_FALSE(merge.record_words(words).as_bool());
    EXPECT_TRUE(merge.record_words(words).as_bool());
    EXPECT_EQ(journal_entries().size(), 2u);
}

TEST(Journal, ScriptsApplyToEveryOrToTheNthCall) {
    journal_clear();
    // With a number the script hits that call alone, so the three calls succeed, fail and succeed.
    // The value below has no number and answers each call.
    journal_script_failure("op", 2);
    journal_script_value("count", "42");
    journal_script_throw("boom");
    EXPECT_TRUE(journal_record("op").as_bool());
    EXPECT_FALSE(journal_record("op").as_bool());
    EXPECT_TRUE(journal_record("op").as_bool());
    EXPECT_EQ(journal_record("count").as_int(0), 42);
    EXPECT_EQ(journal_record("count").as_int(0), 42);
    EXPECT_THROW(journal_record("boom"), JOURNAL_SCRIPTED_ERROR);
    // Three op, two count and one boom: the call that throws is recorded too.
    EXPECT_EQ(journal_operations().size(), 6u);
    journal_clear();
    EXPECT_TRUE(journal_entries().empty());
    EXPECT_TRUE(journal_record("op").as_bool());
}

TEST(Journal, CallsFromSeveralThreadsAreAllRecordedEachThreadInItsOrder) {
    journal_clear();
    constexpr int THREADS = 4;
    constexpr int CALLS = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t] {
            const std::string name = "thread" + std::to_string(t);
            for (int call = 0; call < CALLS; ++call) {
                const std::string number = std::to_string(call);
                const std::string_view words[] = {name, number};
                journal_record_words("DRC::merge", words);
            }
        });
    for (std::thread& thread : threads) thread.join();
    const std::vector<JOURNAL_ENTRY> entries = journal_entries();
    ASSERT_EQ(entries.size(), size_t(THREADS * CALLS));
    std::vector<int> next_call(THREADS, 0);
    for (const JOURNAL_ENTRY& entry : entries) {
        // The text looks like "thread2 17", so the digit at index 6 is the thread number. This
        // needs THREADS to stay at ten or below.
        const int t = entry.arguments[6] - '0';
        ASSERT_TRUE(t >= 0 && t < THREADS) << entry.arguments;
        // Entries of different threads may mix freely, but each thread's own numbers must run 0,
        // 1, 2 and so on without a gap.
        EXPECT_EQ(entry.arguments, "thread" + std::to_string(t) + " " + std::to_string(next_call[size_t(t)]++));
    }
    // The call count went up once per call: the next call is the one after all of them.
    journal_script_failure("DRC::merge", THREADS * CALLS + 1);
    EXPECT_FALSE(journal_record("DRC::merge").as_bool());
}

}  // namespace
