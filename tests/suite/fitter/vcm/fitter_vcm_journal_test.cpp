// The change journal: checkpoint ids, restore, undo to the last clear.
#include "fitter/vcm/fitter_vcm_journal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A journal over a list of numbers: each change appends one and records its removal.
struct NUMBERS {
    std::vector<int> values;
    VCM_JOURNAL journal;
    void add(int value) {
        values.push_back(value);
        // The step removes whichever value is last when it runs, so taking back two changes needs
        // two steps. It captures this, so the object must not be copied or moved while the journal
        // holds steps.
        journal.record([this] { values.pop_back(); });
    }
};

TEST(VcmJournal, CheckpointIdsNameStates) {
    NUMBERS n;
    const uint64_t empty = n.journal.checkpoint();
    EXPECT_EQ(n.journal.checkpoint(), empty) << "nothing changed: the same state";
    n.add(1);
    const uint64_t one = n.journal.checkpoint();
    EXPECT_GT(one, empty);
    n.add(2);
    n.add(3);
    // Takes 1, 2, 3 back to 1 by running two steps; the step for 1 stays recorded, which the
    // restore to empty below needs.
    EXPECT_TRUE(n.journal.restore(one));
    EXPECT_EQ(n.values, std::vector<int>{1});
    EXPECT_EQ(n.journal.checkpoint(), one) << "the restored state keeps its id";
    EXPECT_TRUE(n.journal.restore(empty));
    EXPECT_TRUE(n.values.empty());
    EXPECT_FALSE(n.journal.restore(one)) << "a state taken back past is gone";
    EXPECT_FALSE(n.journal.restore(12345));
}

TEST(VcmJournal, UndoAllReturnsToTheLastClear) {
    NUMBERS n;
    n.add(1);
    const uint64_t before_clear = n.journal.checkpoint();
    n.journal.clear();
    n.add(2);
    n.add(3);
    // Only the steps for 2 and 3 are left to run. The list then equals the one at before_clear,
    // yet that id stays refused.
    n.journal.undo_all();
    EXPECT_EQ(n.values, std::vector<int>{1}) << "changes before the clear are permanent";
    EXPECT_FALSE(n.journal.restore(before_clear));
    EXPECT_NE(n.journal.checkpoint(), before_clear) << "ids are never reused";
}

}  // namespace
