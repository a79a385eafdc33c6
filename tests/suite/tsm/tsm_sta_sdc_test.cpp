// The clock-constraint commands in the Tcl interpreter: clocks by name, period and driver; bad
// words are Tcl errors that change nothing.
#include "tsm_fixture.h"

#include "ccl/ccl_atcl.h"
#include "ccl/ccl_msg.h"
#include "tsm/tsm_sta_sdc.h"

namespace {

// Drives the constraint commands through the interpreter and compares the stored constraints, so a
// test sees both what a command answers and what it changed.
class TsmSdc : public TSM_FIXTURE {
protected:
    void SetUp() override {
        TSM_FIXTURE::SetUp();
        // Clears the clocks in force, so the expected lists hold nothing but what a test's own
        // commands add.
        sta_set_clock_constraints({});
        sta_register_sdc_commands();
        interp = atcl_get_interpreter();
    }
    int eval(const std::string& script) { return atcl_tcl_eval(interp, script.c_str(), true); }
    std::string result() const { return Tcl_GetStringResult(interp); }
    Tcl_Interp* interp = nullptr;
};

TEST_F(TsmSdc, CreateClockAddsClocksInCallOrder) {
    ASSERT_EQ(eval("create_clock -name main -period 2.5 clk"), TCL_OK) << result();
    // Without -name the clock takes the name of its target. Tcl runs the bracketed get_ports first
    // and passes on its result.
    ASSERT_EQ(eval("create_clock -period 10 [get_ports clk_pin]"), TCL_OK) << result();
    // The word after -name is taken as its value even though it starts with a dash.
    ASSERT_EQ(eval("create_clock -name -after -period 5 -- clk"), TCL_OK) << result();  // a target after the options
    // Periods are given in nanoseconds and stored in picoseconds: 2.5 becomes 2500. The comparison
    // includes the order of the calls and the id of the driving atom.
    const std::vector<STA_CLOCK_CONSTRAINT> expected = {{"main", clock->get_id(), 2500},
                                                        {"clk_pin", netlist.get_input_port(0)->get_id(), 10000},
                                                        {"-after", clock->get_id(), 5000}};
    EXPECT_EQ(sta_get_clock_constraints(), expected);
    ASSERT_EQ(eval("get_clocks"), TCL_OK);
    EXPECT_EQ(result(), "main clk_pin -after");
}

TEST_F(TsmSdc, BadWordsAreErrorsAndChangeNothing) {
    // One valid clock comes first, so that a second "main" is a duplicate and a command that
    // wrongly cleared the list would be noticed.
    ASSERT_EQ(eval("create_clock -name main -period 2 clk"), TCL_OK);
    const std::vector<STA_CLOCK_CONSTRAINT> before = sta_get_clock_constraints();
    // The braces pass clk_pin]; set hacked 1; # as one literal word, which must be treated as a
    // name and not run as a script. After the double dash, -clk is a target, and no atom has that
    // name.
    const char* scripts[] = {
        "create_clock -name x -period 0 clk",       "create_clock -name x -period -1 clk",
        "create_clock -name x -period abc clk",     "create_clock -name x clk",
        "create_clock -name x -period 1 nowhere",   "create_clock -name main -period 1 clk",
        "create_clock -name x -period 1 clk extra", "create_clock -name x -period 1 -waveform clk",
        "get_ports nowhere",                        "get_ports {clk_pin]; set hacked 1; #}",
        "create_clock -name x -period 1 -- clk extra", "create_clock -name x -period 1 -- -clk",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        EXPECT_EQ(eval(script), TCL_ERROR);
        EXPECT_EQ(sta_get_clock_constraints(), before);
    }
    // Null means the variable was never set, so the text inside the braced word was not executed.
    EXPECT_EQ(Tcl_GetVar(interp, "hacked", TCL_GLOBAL_ONLY), nullptr);
}

// A name that is no port says what it is instead: a clock, or another atom of the design.
TEST_F(TsmSdc, GetPortsNamesWhatANameIsWhenItIsNoPort) {
    ASSERT_EQ(eval("create_clock -name main -period 2 clk"), TCL_OK);
    // The three names cover the three answers: main exists just as a clock, clk is an atom but not
    // a port, and nowhere is neither. The full message is compared, so a change of wording must be
    // made here too.
    const struct {
        const char* script;
        const char* reason;
    } cases[] = {
        {"get_ports main", "get_ports: no port named \"main\"; it is a clock: get_clocks main"},
        {"get_ports clk", "get_ports: no port named \"clk\"; it is an atom of the design that is not a port"},
        {"get_ports nowhere", "get_ports: no port named \"nowhere\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval(c.script), TCL_ERROR) << c.script;
        EXPECT_EQ(result(), c.reason);
    }
}

TEST_F(TsmSdc, ClocksMatchAPatternAndACollectionIsWalkedElementByElement) {
    ASSERT_EQ(eval("create_clock -name main -period 2 clk"), TCL_OK);
    // Both clocks sit on the same atom, and the second must not replace the first.
    ASSERT_EQ(eval("create_clock -name aux -period 4 clk"), TCL_OK);
    ASSERT_EQ(eval("get_clocks {m*}"), TCL_OK);
    EXPECT_EQ(result(), "main");
    // The body has to run in the caller's scope: it appends to seen, which the last command then
    // returns.
    ASSERT_EQ(eval("set seen {}; foreach_in_collection c [get_clocks {*}] { lappend seen $c }; set seen"), TCL_OK);
    EXPECT_EQ(result(), "main aux");
    // Earlier commands may have left messages, and the count below must cover report_timing alone.
    msg_get_default_report()->clear();
    EXPECT_EQ(eval("report_timing -to_clock main"), TCL_OK) << result();
    // The report is for the user, debug output on or off: one information message for the clock.
    const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, MSG_SEVERITY::INFO);
    EXPECT_EQ(records[0].text, "report_timing: clock main has no constrained setup path");
    // The body that raises an error checks that the loop passes it on instead of swallowing it.
    const char* errors[] = {"get_clocks a b", "foreach_in_collection c {a b}", "foreach_in_collection c {a b} { error x }",
                            "report_timing -from main", "report_timing -to_clock"};
    for (const char* script : errors) EXPECT_EQ(eval(script), TCL_ERROR) << script;
}

// Input and output delays against a clock: without -max and -min a delay sets both; -max or -min
// sets one and keeps the other; an unknown port or clock, a port of the other direction or a
// delay that is not a number is a Tcl error naming it that adds nothing.
TEST_F(TsmSdc, IoDelaysSetTheirPortsMaximumAndMinimum) {
    // Pin 1, because port 0 is already the clock's pin; the id is read back through the same
    // index.
    CDB_ATOM_NODE* in = b.input_pin("din", 1);
    b.output_pin("dout", 2, out(in));
    const uint32_t din = netlist.get_input_port(1)->get_id();
    uint32_t dout = 0;
    // The output port is found by its direction; dout is the one output this design adds.
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->is_port_out()) dout = atom->get_id();
    ASSERT_EQ(eval("create_clock -name main -period 2 clk"), TCL_OK);
    ASSERT_EQ(eval("set_input_delay -clock main 0.5 [get_ports din]"), TCL_OK) << result();
    // Changes the minimum alone: the first command set both to 500 ps, so the result is 500 and
    // -250.
    ASSERT_EQ(eval("set_input_delay -clock main -min -0.25 din"), TCL_OK) << result();
    // With no earlier delay on dout, -max alone leaves the minimum unset instead of making it 0.
    ASSERT_EQ(eval("set_output_delay -clock main -max 1 dout"), TCL_OK) << result();
    const std::vector<STA_IO_DELAY> expected = {{din, true, "main", 500, -250}, {dout, false, "main", 1000, std::nullopt}};
    EXPECT_EQ(sta_get_io_delays(), expected);

    // The second field is text the error message must contain, usually the word at fault. 1e12
    // does parse as a number, but it would be 1e15 ps and is refused just like "fast".
    const struct {
        const char* script;
        const char* names;
    } errors[] = {
        {"set_input_delay -clock main 0.5 nowhere", "nowhere"},
        {"set_input_delay -clock main 0.5 dout", "dout"},
        {"set_output_delay -clock main 0.5 din", "din"},
        {"set_input_delay -clock other 0.5 din", "other"},
        {"set_input_delay 0.5 din", "\"\""},
        {"set_input_delay -clock main fast din", "fast"},
        {"set_input_delay -clock main 1e12 din", "1e12"},
        {"set_input_delay -clock main 0.5", "usage"},
        {"set_input_delay -clock main 0.5 din extra", "extra"},
        {"set_input_delay -clock main {0.5]; set hacked 1; #} din", "hacked"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.script);
        EXPECT_EQ(eval(e.script), TCL_ERROR);
        EXPECT_NE(result().find(e.names), std::string::npos) << result();
        // Checked after each script, so a command that stores a delay before failing is caught at
        // the script that did it.
        EXPECT_EQ(sta_get_io_delays(), expected);
    }
    EXPECT_EQ(Tcl_GetVar(interp, "hacked", TCL_GLOBAL_ONLY), nullptr);
}

}  // namespace
