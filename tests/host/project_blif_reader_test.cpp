// The BLIF reader: what each construct becomes, and the errors of malformed netlists.
#include "db/db_cdb_atom_dynamic.h"
#include "project/project_blif_reader.h"
#include "project/project_design.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using LINES = std::vector<std::string>;

// Types without a label come out as their number, so an unexpected port is still visible in a
// failed comparison instead of being dropped.
std::string port_label(int port_type) {
    static const std::map<int, std::string> labels = {
        {DB_PORT_DATAA, "a"}, {DB_PORT_DATAB, "b"}, {DB_PORT_DATAC, "c"}, {DB_PORT_DATAD, "d"},
        {DB_PORT_DATAE, "e"}, {DB_PORT_DATAF, "f"}, {DB_PORT_DATAG, "g"}, {DB_PORT_D, "D"},
        {DB_PORT_CLK, "CLK"}, {DB_PORT_BOUNDARY_IN, "in"}, {DB_PORT_PAD_IN, "pad"}};
    auto found = labels.find(port_type);
    return found == labels.end() ? std::to_string(port_type) : found->second;
}

// One line per atom of a full walk: type, name, LUT mask, and the drivers of its inputs.
LINES describe(CDB_ATOM_NETLIST& netlist) {
    LINES lines;
    // The lines follow the order of the walk, and the expected lists depend on it: pins first,
    // then logic, then clock buffers. Boxes are included so that a .subckt instance shows up as a
    // BLACKBOX line.
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_WITH_BOXES)) {
        std::ostringstream line;
        line << cdb_atom_type_name(atom->get_atom_type()) << " " << atom->get_instance_name();
        // The mask is hexadecimal without leading zeros. The stream keeps its base until told
        // otherwise, hence the return to decimal.
        if (atom->is_lcell()) line << " mask=" << std::hex << CDB_ATOM_DYNAMIC::get_lutmask(atom).get_value() << std::dec;
        for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
            const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_THIS_NETLIST);
            // Unconnected inputs leave no trace in the line, so a flip-flop without a clock is
            // recognised by the absence of "CLK<-".
            if (source == nullptr) continue;
            // The tilde before the driver marks an inverted input, as in "CLK<-~clk~clkbuf" for a
            // falling edge; the later tilde is part of the buffer's name.
            line << " " << port_label(iterm->get_port_type()) << "<-" << (iterm->is_inverted() ? "~" : "")
                 << source->get_my_node()->get_instance_name();
        }
        lines.push_back(line.str());
    }
    return lines;
}

// The lines of a top-level input pin and of an output pin driven by `driver`.
LINES input_pin(const std::string& name) {
    return {"PORT_IN " + name, "IO_PAD " + name + "~pad pad<-" + name, "IO_IBUF " + name + "~ibuf a<-" + name + "~pad"};
}
// The signal runs from the driver through the buffer and the pad to the port, so only the buffer's
// line depends on the driver.
LINES output_pin(const std::string& name, const std::string& driver) {
    return {"IO_OBUF " + name + "~obuf a<-" + driver, "IO_PAD " + name + "~pad pad<-" + name + "~obuf",
            "PORT_OUT " + name + " in<-" + name + "~pad"};
}
// Parts are joined in the order given, which has to be the order of the netlist walk: input pins,
// output pins, then the remaining atoms.
LINES lines(std::initializer_list<LINES> parts) {
    LINES all;
    for (const LINES& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The expected lines describe the whole netlist, so an extra atom fails a case just as a missing
// one does.
struct READ_CASE {
    const char* what;
    const char* text;
    LINES expected;
};

// In a LUT mask, bit n is the output for input pattern n, with the first input as the lowest bit.
// Row "11" is pattern 3, giving mask 8. Rows "0-" and "-0" cover patterns 0, 2 and 0, 1, giving 7,
// and so does the off-set row "11 0", the complement of 8 within four bits. Row "1-1" covers
// patterns 5 and 7, which is 0x20 + 0x80 = a0. A .names without rows is constant 0.
TEST(ProjectBlifReader, BuildsAtomsAndConnections) {
    // The second LUT input lands on port g, not b, even when all six are used. A clock net gets
    // one buffer however many latches it feeds, while logic reading the same net takes the signal
    // from before that buffer. A lone number after a latch's output is its initial value, not a
    // clock. Ports of an instantiated model get no pads or buffers, since only the top's ports are
    // pins, and the top's output is then driven by the box itself.
    const READ_CASE cases[] = {
        {"AND cover", ".model t\n.inputs a b\n.outputs y\n.names a b y\n11 1\n.end\n",
         lines({input_pin("a"), input_pin("b"), output_pin("y", "y"), {"LCELL_COMB y mask=8 a<-a~ibuf g<-b~ibuf"}})},
        {"NAND by two rows with don't-cares", ".model t\n.inputs a b\n.outputs y\n.names a b y\n0- 1\n-0 1\n.end\n",
         lines({input_pin("a"), input_pin("b"), output_pin("y", "y"), {"LCELL_COMB y mask=7 a<-a~ibuf g<-b~ibuf"}})},
        {"off-set cover", ".model t\n.inputs a b\n.outputs y\n.names a b y\n11 0\n.end\n",
         lines({input_pin("a"), input_pin("b"), output_pin("y", "y"), {"LCELL_COMB y mask=7 a<-a~ibuf g<-b~ibuf"}})},
        {"first input is the low bit", ".model t\n.inputs a b c\n.outputs y\n.names a b c y\n1-1 1\n.end\n",
         lines({input_pin("a"), input_pin("b"), input_pin("c"), output_pin("y", "y"),
                {"LCELL_COMB y mask=a0 a<-a~ibuf g<-b~ibuf c<-c~ibuf"}})},
        {"six inputs leave the chain port alone",
         ".model t\n.inputs a b c d e f\n.outputs y\n.names a b c d e f y\n111111 1\n.end\n",
         lines({input_pin("a"), input_pin("b"), input_pin("c"), input_pin("d"), input_pin("e"), input_pin("f"),
                output_pin("y", "y"),
                {"LCELL_COMB y mask=8000000000000000 a<-a~ibuf g<-b~ibuf c<-c~ibuf d<-d~ibuf e<-e~ibuf f<-f~ibuf"}})},
        {"constants", ".model t\n.outputs one zero\n.names one\n1\n.names zero\n.end\n",
         lines({output_pin("one", "one"), output_pin("zero", "zero"), {"LCELL_COMB one mask=1", "LCELL_COMB zero mask=0"}})},
        {"latch on a rising clock, through the clock's buffer", ".model t\n.inputs d clk\n.outputs q\n.latch d q re clk 0\n.end\n",
         lines({input_pin("d"), input_pin("clk"), output_pin("q", "q"),
                {"FF q D<-d~ibuf CLK<-clk~clkbuf", "CLKBUF clk~clkbuf a<-clk~ibuf"}})},
        {"latch on a falling clock", ".model t\n.inputs d clk\n.outputs q\n.latch d q fe clk\n.end\n",
         lines({input_pin("d"), input_pin("clk"), output_pin("q", "q"),
                {"FF q D<-d~ibuf CLK<-~clk~clkbuf", "CLKBUF clk~clkbuf a<-clk~ibuf"}})},
        {"a clock that feeds logic keeps both roads",
         ".model t\n.inputs c\n.outputs y q\n.names c y\n0 1\n.latch y q re c 0\n.latch q r re c 0\n.end\n",
         lines({input_pin("c"), output_pin("y", "y"), output_pin("q", "q"),
                {"LCELL_COMB y mask=1 a<-c~ibuf", "FF q D<-y CLK<-c~clkbuf", "FF r D<-q CLK<-c~clkbuf",
                 "CLKBUF c~clkbuf a<-c~ibuf"}})},
        {"a clock from logic gets a buffer too", ".model t\n.inputs a d\n.outputs q\n.names a g\n1 1\n.latch d q re g 0\n.end\n",
         lines({input_pin("a"), input_pin("d"), output_pin("q", "q"),
                {"LCELL_COMB g mask=2 a<-a~ibuf", "FF q D<-d~ibuf CLK<-g~clkbuf", "CLKBUF g~clkbuf a<-g"}})},
        {"latch without clock", ".model t\n.inputs d\n.outputs q\n.latch d q 1\n.end\n",
         lines({input_pin("d"), output_pin("q", "q"), {"FF q D<-d~ibuf"}})},
        {"latch with NIL control", ".model t\n.inputs d\n.outputs q\n.latch d q re NIL 2\n.end\n",
         lines({input_pin("d"), output_pin("q", "q"), {"FF q D<-d~ibuf"}})},
        {"continuations and comments",
         "# header\n.model t\n.inputs a \\\n  b # the second\n.outputs y\n.names a \\\nb y\n11 1\n.end\n",
         lines({input_pin("a"), input_pin("b"), output_pin("y", "y"), {"LCELL_COMB y mask=8 a<-a~ibuf g<-b~ibuf"}})},
        {"CRLF line ends", ".model t\r\n.inputs a b \\\r\n\r\n.outputs y\r\n.names a b y\r\n11 1\r\n.end\r\n",
         lines({input_pin("a"), input_pin("b"), output_pin("y", "y"), {"LCELL_COMB y mask=8 a<-a~ibuf g<-b~ibuf"}})},
        {"a UTF-8 byte-order mark before the first line", "\xEF\xBB\xBF.model t\n.inputs a\n.outputs y\n.names a y\n1 1\n.end\n",
         lines({input_pin("a"), output_pin("y", "y"), {"LCELL_COMB y mask=2 a<-a~ibuf"}})},
        {"feed-through and use before definition",
         ".model t\n.inputs a\n.outputs y a\n.names n y\n1 1\n.names a n\n0 1\n.end\n",
         lines({input_pin("a"), output_pin("y", "y"), output_pin("a", "a~ibuf"),
                {"LCELL_COMB y mask=2 a<-n", "LCELL_COMB n mask=1 a<-a~ibuf"}})},
        {"subckt of a model defined later, whose ports stay ports",
         ".model t\n.inputs a\n.outputs y\n.subckt inv i=a o=y\n.end\n"
         ".model inv\n.inputs i\n.outputs o\n.names i o\n0 1\n.end\n",
         lines({input_pin("a"), output_pin("y", "inv_0"),
                {"PORT_IN i", "PORT_OUT o in<-o", "LCELL_COMB o mask=1 a<-i", "BLACKBOX inv_0 in<-a~ibuf"}})},
    };
    for (const READ_CASE& c : cases) {
        PROJECT_LOAD_RESULT result = project_read_blif_text(c.text, "t.blif", 52);
        // The loop body dereferences the design next, so a failed read has to end the test here,
        // with the reader's own message.
        ASSERT_TRUE(result.design) << c.what << ": " << result.error;
        EXPECT_EQ(describe(*result.design->netlist), c.expected) << c.what;
        // The textual comparison shows only selected properties; this asks the netlist to check
        // its own consistency, and an empty string means no complaint.
        EXPECT_EQ(result.design->netlist->sanity_check(), "") << c.what;
    }
}

TEST(ProjectBlifReader, LatchInitialValueAndClocksAreKept) {
    PROJECT_LOAD_RESULT result = project_read_blif_text(
        ".model t\n.inputs d c1 c2\n.outputs q\n.latch d r re c1 1\n.latch r q re c2 0\n.latch q s re c1 3\n.end\n",
        "t.blif", 52);
    ASSERT_TRUE(result.design) << result.error;
    CDB_ATOM_NODE* r = nullptr;
    for (CDB_ATOM_NODE* atom : result.design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        // A name alone does not identify an atom: here the output port q and the latch q share
        // one. The type is therefore checked too.
        if (atom->get_instance_name() == "r" && atom->is_ff()) r = atom;
    }
    ASSERT_NE(r, nullptr);
    uint64_t init = 0;
    // The latch r was given initial value 1, and init starts at 0, so the check below passes only
    // if the parameter was really written.
    EXPECT_TRUE(CDB_ATOM_DYNAMIC::get_uint_parameter_value(r, KSYM::use(KSYM_NAMESPACE_CGA_PARAM, "POWER_UP_LEVEL"), &init));
    EXPECT_EQ(init, 1u);
    // c1 drives both r and s but must be listed once, so three latches yield two clocks.
    ASSERT_EQ(result.design->clocks.size(), 2u);
    EXPECT_EQ(result.design->clocks[0].name, "c1");
    EXPECT_EQ(result.design->clocks[1].name, "c2");
    // The netlist text gives no period, so the clock takes the reader's default.
    EXPECT_EQ(result.design->clocks[0].period_ps, PROJECT_BLIF_DEFAULT_CLOCK_PERIOD_PS);
}

// The expected text is the complete message, so file name, line number and wording are all fixed
// by these cases.
struct ERROR_CASE {
    const char* what;
    const char* text;
    const char* expected;
};

TEST(ProjectBlifReader, MalformedNetlistsNameFileAndLine) {
    const ERROR_CASE cases[] = {
        {"undefined signal", ".model t\n.outputs y\n.names a y\n1 1\n.end\n", "t.blif:3: undefined signal 'a'"},
        {"undefined output", ".model t\n.inputs a\n.outputs y\n.end\n", "t.blif:3: undefined signal 'y'"},
        {"duplicate driver", ".model t\n.inputs a\n.outputs y\n.names a y\n1 1\n.names a y\n0 1\n.end\n",
         "t.blif:6: signal 'y' has more than one driver"},
        {"input driven again", ".model t\n.inputs a\n.latch a a\n.end\n", "t.blif:3: signal 'a' has more than one driver"},
        {"missing .end", ".model t\n.inputs a\n.outputs y\n.names a y\n1 1\n", "t.blif:5: .model t has no .end"},
        {"missing .end before the next model", ".model t\n.model u\n.end\n", "t.blif:2: .model t has no .end"},
        {"empty file", "", "t.blif:0: no .model in the netlist"},
        {"mixed cover", ".model t\n.inputs a\n.names a y\n1 1\n0 0\n.end\n", "t.blif:3: .names y mixes on-set and off-set rows"},
        {"cover row of the wrong width", ".model t\n.inputs a b\n.names a b y\n1 1\n.end\n",
         "t.blif:4: cover row does not match the 2 inputs of .names y"},
        {"cover row of bad characters", ".model t\n.inputs a\n.names a y\nx 1\n.end\n",
         "t.blif:4: cover row does not match the 1 inputs of .names y"},
        {"too many LUT inputs", ".model t\n.inputs a b c d e f g\n.names a b c d e f g y\n1111111 1\n.end\n",
         "t.blif:3: .names y has 7 inputs; a LUT has at most 6"},
        {"stray cover row", ".model t\n11 1\n.end\n", "t.blif:2: '11' is neither a command nor a cover row of .names"},
        {"unsupported construct", ".model t\n.gate and2 a=x\n.end\n", "t.blif:2: unsupported construct '.gate'"},
        {"level-sensitive latch", ".model t\n.inputs d c\n.latch d q ah c 0\n.end\n",
         "t.blif:3: latch type 'ah' is not supported (re or fe)"},
        {"bad initial value", ".model t\n.inputs d\n.latch d q 5\n.end\n", "t.blif:3: latch initial value '5' is not 0, 1, 2 or 3"},
        {"command outside a model", ".inputs a\n", "t.blif:1: .inputs outside a .model"},
        {"unknown model", ".model t\n.subckt nothing a=b\n.end\n", "t.blif:2: model 'nothing' is not defined"},
        {"recursive model", ".model t\n.subckt t a=b\n.end\n", "t.blif:2: model 't' instantiates itself"},
        {"unknown formal", ".model t\n.inputs a\n.subckt u x=a\n.end\n.model u\n.inputs i\n.end\n",
         "t.blif:3: model 'u' has no port 'x'"},
        {"binding without equals", ".model t\n.subckt u a\n.end\n", "t.blif:2: 'a' is not a formal=actual binding"},
        {"model defined twice", ".model t\n.end\n.model t\n.end\n", "t.blif:3: model t is defined twice"},
        {"error inside a submodel", ".model t\n.subckt u\n.end\n.model u\n.outputs o\n.end\n", "t.blif:5: undefined signal 'o'"},
        {"lines ended by CR alone", ".model t\r.inputs a\r.end\r",
         "t.blif:1: a carriage return (CR) inside the line: lines that end in CR alone are not supported; "
         "save the netlist with LF or CR LF line ends"},
        {"a byte-order mark after the first line", ".model t\n\xEF\xBB\xBF.end\n",
         "t.blif:2: '\xEF\xBB\xBF.end' is neither a command nor a cover row of .names"},
    };
    for (const ERROR_CASE& c : cases) {
        PROJECT_LOAD_RESULT result = project_read_blif_text(c.text, "t.blif", 52);
        // A failed read must hand back no partly built design along with the message.
        EXPECT_FALSE(result.design) << c.what;
        EXPECT_EQ(result.error, c.expected) << c.what;
    }
}

// A word of a megabyte is named by its first bytes and its length.
TEST(ProjectBlifReader, LongWordsAreCutInErrors) {
    // 1 << 20 is 1048576, the length that the messages below must state.
    const std::string word(1 << 20, 'w');
    // The cut comes after 200 bytes, and the closing quote follows the length note. The three
    // cases reach the message by different roads: an unknown word, a signal name and a model name.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {".model t\n" + word + "\n.end\n", "t.blif:2: '" + std::string(200, 'w') + "... (1048576 bytes)' is neither a command "
                                                                                  "nor a cover row of .names"},
        {".model t\n.outputs " + word + "\n.end\n", "t.blif:2: undefined signal '" + std::string(200, 'w') + "... (1048576 bytes)'"},
        {".model " + word + "\n", "t.blif:1: .model " + std::string(200, 'w') + "... (1048576 bytes) has no .end"},
    };
    for (const auto& c : cases) EXPECT_EQ(project_read_blif_text(c.text, "t.blif", 52).error, c.expected);
}

// A submodel's own net may share its name with a net of the top: each clock is named by its path.
TEST(ProjectBlifReader, ClocksOfTheSameNameInDifferentModelsStayApart) {
    // The top's clk is an input pin, while the clk inside gen is the output of a LUT fed by d.
    // They are different nets although both models spell them alike.
    PROJECT_LOAD_RESULT result = project_read_blif_text(
        ".model top\n.inputs d clk\n.outputs q r\n.latch d q re clk 0\n.subckt gen d=d r=r\n.end\n"
        ".model gen\n.inputs d\n.outputs r\n.names d clk\n1 1\n.latch d r re clk 0\n.end\n",
        "t.blif", 52);
    ASSERT_TRUE(result.design) << result.error;
    ASSERT_EQ(result.design->clocks.size(), 2u);
    EXPECT_EQ(result.design->clocks[0].name, "clk");
    // The path starts with the instance name, made of the model name and a number, and a bar
    // separates it from the net. Nets of the top carry no prefix.
    EXPECT_EQ(result.design->clocks[1].name, "gen_0|clk");
    // Distinct drivers show that the second entry is a clock of its own and not the first one
    // under another name.
    EXPECT_NE(result.design->clocks[0].driver_id, result.design->clocks[1].driver_id);
}

TEST(ProjectBlifReader, ExponentialSubcktNestingIsRefused) {
    // Each model instantiates the next twice, so the number of copies doubles per level and m40
    // would exist 2^40 times, from a text of under two hundred lines. The reader has to count
    // before it builds, or this test would exhaust the machine.
    std::string text = ".model m0\n.subckt m1\n.subckt m1\n.end\n";
    // m0 is already written above, so the loop adds m1 to m39, and the last of these refers to
    // m40.
    for (int i = 1; i < 40; ++i) {
        const std::string next = "m" + std::to_string(i + 1);
        text += ".model m" + std::to_string(i) + "\n.subckt " + next + "\n.subckt " + next + "\n.end\n";
    }
    text += ".model m40\n.names y\n1\n.end\n";
    PROJECT_LOAD_RESULT result = project_read_blif_text(text, "t.blif", 52);
    EXPECT_FALSE(result.design);
    EXPECT_EQ(result.error, "t.blif:1: the design would hold more than " + std::to_string(PROJECT_MAX_ATOMS) + " atoms");
}

// A chain of models, each instantiating the next once; the last holds one constant.
std::string nested_chain(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += ".model m" + std::to_string(i) + "\n.subckt m" + std::to_string(i + 1) + "\n.end\n";
    return text + ".model m" + std::to_string(levels) + "\n.names y\n1\n.end\n";
}

// One model with this many inputs on line 2 and outputs on line 3, each output a constant.
std::string many_ports(size_t inputs, size_t outputs) {
    std::string text = ".model t\n.inputs";
    for (size_t i = 0; i < inputs; ++i) text += " i" + std::to_string(i);
    text += "\n.outputs";
    for (size_t o = 0; o < outputs; ++o) text += " o" + std::to_string(o);
    text += "\n";
    // No cover rows follow, so each output is a constant 0. It costs one LUT plus the three atoms
    // of an output pin.
    for (size_t o = 0; o < outputs; ++o) text += ".names o" + std::to_string(o) + "\n";
    return text + ".end\n";
}

TEST(ProjectBlifReader, LimitsOfTheExpansionAreRefusedBeforeBuilding) {
    // 2^40 bytes, a budget large enough that cases using it are decided by the other limits.
    constexpr uint64_t PLENTY = uint64_t{1} << 40;
    // Limits are tested on both sides: 256 levels, 65536 ports and a budget for exactly 1600 atoms
    // are accepted, and one step beyond each is refused. The ten-thousand-level chain must stop at
    // the same line as the 257-level one, which shows that the descent ends at the limit instead
    // of following the chain to its end.
    const struct {
        const char* what;
        std::string text;
        uint64_t memory_budget;
        std::string expected;  // empty: the design is built
    } cases[] = {
        {"nesting at the limit", nested_chain(256), PLENTY, ""},
        {"nesting one past the limit", nested_chain(257), PLENTY, "t.blif:770: model 'm257' is nested more than 256 levels deep"},
        {"ten thousand levels", nested_chain(10000), PLENTY, "t.blif:770: model 'm257' is nested more than 256 levels deep"},
        {"inputs at the limit", many_ports(65536, 1), PLENTY, ""},
        {"one input too many", many_ports(65537, 1), PLENTY, "t.blif:2: model t has 65537 inputs; a model has at most 65536"},
        {"one output too many", many_ports(0, 65537), PLENTY, "t.blif:3: model t has 65537 outputs; a model has at most 65536"},
        // 400 output pins of three atoms each and their 400 constants.
        {"expansion within the memory budget", many_ports(0, 400), project_compile_bytes(1600), ""},
        {"expansion beyond the memory budget", many_ports(0, 400), project_compile_bytes(1599),
         "t.blif:1: the design would hold 1600 atoms, which need about " + std::to_string(project_compile_bytes(1600) >> 20) +
             " MiB to compile; the machine has " + std::to_string(project_compile_bytes(1599) >> 20) + " MiB available"},
    };
    for (const auto& c : cases) {
        // Passing the budget explicitly makes the result independent of the memory of the machine
        // running the test.
        PROJECT_LOAD_RESULT result = project_read_blif_text(c.text, "t.blif", 52, c.memory_budget);
        EXPECT_EQ(result.error, c.expected) << c.what;
        // A design and an error exclude each other: exactly one of them is present after a read.
        EXPECT_EQ(result.design != nullptr, c.expected.empty()) << c.what;
    }
}

TEST(ProjectBlifReader, AvailableMemoryIsKnown) {
    const uint64_t available = project_available_memory();
    // The true value depends on the machine, so the bounds are only wide plausibility limits, from
    // 1 MiB to 2^50 bytes. Zero, or a negative number turned unsigned, falls outside them.
    EXPECT_GT(available, uint64_t{1} << 20);
    EXPECT_LT(available, uint64_t{1} << 50);
}

TEST(ProjectBlifReader, SharedBenchmarksLoad) {
    struct BENCHMARK {
        const char* file;
        // Counts are of atoms in the built design. The clock's port is among the inputs.
        uint64_t latches, luts, inputs, outputs;
    };
    const BENCHMARK benchmarks[] = {{"dk14.blif", 3, 8, 4, 5}, {"bbara.blif", 4, 20, 5, 2}};
    for (const BENCHMARK& bench : benchmarks) {
        const std::string path = std::string(KORMUND_SOURCE_DIR) + "/../shared/benchmarks/" + bench.file;
        // Unlike the cases above, this goes through the general loader with a path, so opening the
        // file is covered too.
        PROJECT_LOAD_RESULT result = load_project_design(path, 52);
        ASSERT_TRUE(result.design) << result.error;
        uint64_t latches = 0, luts = 0, inputs = 0, outputs = 0, input_buffers = 0, output_buffers = 0, clock_buffers = 0;
        for (CDB_ATOM_NODE* atom : result.design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            // The predicates give true or false, which adds 1 or 0 to each count.
            latches += atom->is_ff();
            luts += atom->is_lcell();
            inputs += atom->is_port_in();
            outputs += atom->is_port_out();
            input_buffers += atom->is_io_ibuf();
            output_buffers += atom->is_io_obuf();
            clock_buffers += atom->is_clkbuf();
        }
        EXPECT_EQ(latches, bench.latches) << bench.file;
        EXPECT_EQ(luts, bench.luts) << bench.file;
        EXPECT_EQ(inputs, bench.inputs) << bench.file;
        EXPECT_EQ(outputs, bench.outputs) << bench.file;
        // Each top-level input has one buffer, the clock included; its clock buffer comes in
        // addition and is counted separately.
        EXPECT_EQ(input_buffers, bench.inputs) << bench.file;
        EXPECT_EQ(output_buffers, bench.outputs) << bench.file;
        EXPECT_EQ(clock_buffers, 1u) << bench.file;
        ASSERT_EQ(result.design->clocks.size(), 1u) << bench.file;
        // The clock's driver id leads to the input port itself, not to the input buffer or clock
        // buffer behind it.
        EXPECT_TRUE(result.design->netlist->get_atom_by_id(result.design->clocks[0].driver_id)->is_port_in()) << bench.file;
    }
}

// Refused before anything is read: no pipe is opened, no text too large for the memory is read.
TEST(ProjectBlifReader, FilesThatCannotBeReadAreRefusedBeforeReading) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("blif_reader_files_" + std::to_string(::getpid()));
    // Leftovers of an earlier run with the same process id would make mkfifo fail, because it does
    // not replace an existing entry.
    std::filesystem::remove_all(folder);
    // This creates the test folder and, inside it, a folder whose name looks like that of a
    // netlist.
    std::filesystem::create_directories(folder / "sub.blif");
    // Opening a pipe for reading waits for a writer, and none ever comes, so a reader that opened
    // it would hang here instead of failing.
    ASSERT_EQ(mkfifo((folder / "pipe.blif").c_str(), 0600), 0);
    // The temporary stream is closed at the end of the statement, so all 2 MiB are in the file
    // before its size is looked at.
    std::ofstream(folder / "large.blif") << std::string(2 << 20, '#');
    // The first three cases have 1 GiB, so memory cannot be what refuses them. In the last, 2 MiB
    // of text are reckoned at 96 MiB, 48 times the size, against a budget of 64 MiB.
    const struct {
        std::string path;
        uint64_t memory_budget;
        std::string expected;
    } cases[] = {
        {"/nonexistent/x.blif", uint64_t{1} << 30, "/nonexistent/x.blif: cannot be read: it does not exist"},
        {(folder / "sub.blif").string(), uint64_t{1} << 30, (folder / "sub.blif").string() + ": cannot be read: it is a folder"},
        {(folder / "pipe.blif").string(), uint64_t{1} << 30,
         (folder / "pipe.blif").string() + ": cannot be read: it is not a regular file"},
        {(folder / "large.blif").string(), uint64_t{64} << 20,
         (folder / "large.blif").string() + ": the netlist of 2 MiB needs about 96 MiB to read; the machine has 64 MiB available"},
    };
    for (const auto& c : cases) {
        PROJECT_LOAD_RESULT result = project_read_blif_file(c.path, 52, c.memory_budget);
        // Expectations, unlike assertions, let the loop go on after a failure, so the folder is
        // still removed at the end.
        EXPECT_FALSE(result.design) << c.path;
        EXPECT_EQ(result.error, c.expected);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
