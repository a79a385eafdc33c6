// Port names interned process-wide: one id per text, from any number of threads.
#include "ddb/ddb_dygr_port_name.h"

#include "parallel_hand_off.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

// Checks that equal texts intern to equal names and that a name reads back as its text, first on
// one thread, then with many parallel calls on shared texts.
TEST(DdbPortName, EachTextHasOneNameThatReadsBack) {
    const DYGR_PORT_NAME d = DYGR_PORT_NAME::intern("d"), data = DYGR_PORT_NAME::intern("dataa");
    EXPECT_EQ(DYGR_PORT_NAME::intern(std::string("d")), d);
    EXPECT_NE(d, data);
    EXPECT_EQ(data.view(), "dataa");
    EXPECT_TRUE(data == std::string_view("dataa"));
    EXPECT_TRUE(std::string_view("dataa") == data);
    EXPECT_FALSE(data == std::string_view("data"));
    EXPECT_EQ(DYGR_PORT_NAME().view(), "");
    EXPECT_EQ(DYGR_PORT_NAME::intern(""), DYGR_PORT_NAME());
}

TEST(DdbPortName, ThreadsInterningTheSameTextsAgreeOnTheirNames) {
    constexpr int TEXTS = 200, ROUNDS = 20;
    // Workers store nothing but true, so one failure in a round survives to the check after the
    // loop.
    std::atomic<bool> disagree{false};
    par::parallel_for(0, TEXTS * ROUNDS, [&](int i) {
        // With 4000 iterations over 200 texts, i = 5, 205, 405 and so on meet on one text.
        const std::string text = "threaded_port" + std::to_string(i % TEXTS);
        const DYGR_PORT_NAME name = DYGR_PORT_NAME::intern(text);
        if (name.view() != text) disagree = true;
        if (!(name == DYGR_PORT_NAME::intern(text)) || name == DYGR_PORT_NAME::intern(text + "_other")) disagree = true;
    });
    EXPECT_FALSE(disagree);
}

}  // namespace
