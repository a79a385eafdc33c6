// Script packages: `load_package` loads a registered package once and refuses any other name.
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_atcl_script_packages.h"

#include <gtest/gtest.h>

namespace {

// Constructing this object at start-up is what registers the package. Its script counts its own
// runs in a global variable, which incr creates on first use, so a second run would show as 2.
const ATCL_SCRIPT_PACKAGE g_counter("test_counter", R"tcl(
    incr ::test_counter_loads
    package provide test_counter 1.0
)tcl");

// Resetting the interpreter after each test discards loaded packages and global variables, so
// every test starts with nothing loaded.
struct AtclScriptPackages : testing::Test {
    Tcl_Interp* interp = atcl_get_interpreter();
    // The last argument asks for evaluation at global level.
    int eval(const char* script) { return atcl_tcl_eval(interp, script, true); }
    std::string result() const { return Tcl_GetStringResult(interp); }
    void TearDown() override { atcl_reset_interpreter(); }
};

TEST_F(AtclScriptPackages, ARegisteredPackageLoadsOncePerInterpreter) {
    ASSERT_EQ(eval("load_package test_counter"), TCL_OK) << result();
    ASSERT_EQ(eval("load_package test_counter"), TCL_OK) << result();
    ASSERT_EQ(eval("set ::test_counter_loads"), TCL_OK);
    // The second load_package succeeded without running the script again.
    EXPECT_EQ(result(), "1");
    ASSERT_EQ(eval("package present test_counter"), TCL_OK);
    EXPECT_EQ(result(), "1.0");
}

// A file path is treated as just another unknown name, so load_package does not read scripts from
// disk.
TEST_F(AtclScriptPackages, OtherNamesAndWrongCallsAreTclErrors) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"load_package no_such_package", "load_package: unknown package \"no_such_package\""},
        {"load_package /tmp/test_counter.tcl", "load_package: unknown package \"/tmp/test_counter.tcl\""},
        {"load_package", "wrong # args: should be \"load_package name\""},
        {"load_package a b", "wrong # args: should be \"load_package name\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval(c.script), TCL_ERROR) << c.script;
        EXPECT_EQ(result(), c.error);
    }
}

TEST_F(AtclScriptPackages, TheEcoPackageAnswersItsVerdictAndRecordsTheStages) {
    ASSERT_EQ(eval("load_package eco_advanced; eco dnc_flow"), TCL_OK) << result();
    EXPECT_EQ(result(), "1");
    // The package answers with the value of this variable, so a script can set the verdict
    // beforehand.
    ASSERT_EQ(eval("set ::eco_advanced::dnc_flow_result 0; eco dnc_flow end"), TCL_OK);
    EXPECT_EQ(result(), "0");
    ASSERT_EQ(eval("set ::eco_advanced::dnc_flow_calls"), TCL_OK);
    // The first call named no stage and is recorded as "begin".
    EXPECT_EQ(result(), "begin end");
    EXPECT_EQ(eval("eco bogus"), TCL_ERROR);
    EXPECT_EQ(result(), "eco: unknown subcommand \"bogus\"");
}

}  // namespace
