// Database errors and their results.
#include "boost_outcome_sys.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Destruction log filled by RECORDING_OBJECT's destructor. It outlives a single test, so a test
// that reads it must clear it first.
std::vector<std::string> g_released;

struct RECORDING_OBJECT : PDB_VIRTUAL_OBJECT {
    explicit RECORDING_OBJECT(std::string name) : m_name(std::move(name)) {}
    ~RECORDING_OBJECT() override { g_released.push_back(m_name); }
    std::string m_name;
};

MSG_POST* error_message(const std::string& text) {
    auto* message = new MSG_E(nullptr);
    message->set_text(text);
    return message;
}

TEST(DclError, TheMessageCarriesTheNestedErrorsInOrder) {
    // The nesting depth becomes the number of tabs: "outer" gets none, "middle" one and "inner"
    // two, each on a line of its own.
    const DCL_ERROR error(error_message("outer"), new DCL_ERROR(error_message("middle"), new DCL_ERROR(error_message("inner"))));
    MSG_POST* message = error.to_message();
    EXPECT_EQ(dcl_message_text(*message), "outer\n\tmiddle\n\t\tinner");
    EXPECT_EQ(message->severity(), MSG_SEVERITY::ERROR);
    // The message that to_message() returns belongs to the caller, so the test deletes it.
    delete message;
}

TEST(DclError, ReleaseFreesTheNestedErrorFirst) {
    g_released.clear();
    {
        // The inner block ends the error's life before the log is read. Deleting the extras is
        // left to the errors that were given them.
        const DCL_ERROR error(error_message("outer"), new DCL_ERROR(error_message("inner"), nullptr, new RECORDING_OBJECT("inner extra")),
                              new RECORDING_OBJECT("outer extra"));
    }
    EXPECT_EQ(g_released, (std::vector<std::string>{"inner extra", "outer extra"}));
}

TEST(DclError, BrokenErrorsAreInternalErrors) {
    // A default-constructed error already fails on its missing m_impl. One built from a null
    // message gets past that check and fails on impl.msg instead.
    const DCL_ERROR empty;
    EXPECT_INTERNAL_ERROR(empty.to_message(), "m_impl");
    const DCL_ERROR without_message(nullptr);
    EXPECT_INTERNAL_ERROR(without_message.to_message(), "impl.msg");
}

TEST(DclResult, CheckPassesSuccessAndStopsOnAnError) {
    const DCL_RESULT<void> ok = boost::outcome_v2::success();
    KTL::OUTCOME_IE_POLICY::check(ok, "TAVRO", "fitter/tavro/tavro_expert", 10);

    // Dropping older reports lets the size check below count just the one that the failed result
    // makes.
    MSG_INTERNAL_ERROR::clear_reports();
    const DCL_RESULT<void> failed = DCL_ERROR(error_message("locked"), new DCL_ERROR(error_message("by another access")));
    EXPECT_INTERNAL_ERROR(KTL::OUTCOME_IE_POLICY::check(failed, "TAVRO", "fitter/tavro/tavro_expert", 42),
                          "UNHANDLED ERROR: locked\n\tby another access");
    const std::vector<MSG_INTERNAL_ERROR_ABORT> reports = MSG_INTERNAL_ERROR::reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].module, "TAVRO");
    EXPECT_EQ(reports[0].file, "fitter/tavro/tavro_expert");
    // The reported place is the one handed to check(), so 42 comes from the failing call and not
    // from this test's own source position.
    EXPECT_EQ(reports[0].line, 42);
}

TEST(DclResult, ReadingTheErrorOfASuccessIsAnInternalError) {
    const DCL_RESULT<void> ok = boost::outcome_v2::success();
    EXPECT_INTERNAL_ERROR(ok.error(), "Bad outcome access (no error)");
}

}  // namespace
