// Hostile files and values through the host: inputs that cannot be read and values beyond what a
// run can hold are refused naming them (exit 2), files the module reads are warnings when they
// cannot be read, and netlists in their common forms are read.
#include "host_runner.h"
#include "test_support.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct REFUSAL_CASE {
    const char* what;
    std::string arguments;
    std::string message;  // on the output
};

void expect_refused(const std::vector<REFUSAL_CASE>& cases) {
    for (const REFUSAL_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const HOST_RUN run = run_kormund_fit(c.arguments);
        EXPECT_EQ(run.exit_status, 2) << run.output.substr(0, 3000);
        EXPECT_TRUE(has(run.output, c.message)) << run.output.substr(0, 3000);
        EXPECT_FALSE(has(run.output, "Stage ")) << "refused before any stage";
    }
}

// A pipe would block the reader; a line without an end would take the memory.
TEST(KormundFitHostileFiles, HostInputsThatCannotBeReadAreRefusedNamingThem) {
    SCRATCH_DIR scratch;
    const std::string pipe = (scratch.path / "pipe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(scratch.path / "folder.tcl");
    const std::string folder = (scratch.path / "folder.tcl").string();
    const std::string long_line = scratch.write("long.txt", "debug_msg=" + std::string(2 << 20, 'x') + "\n");
    const std::string large = scratch.write("large.txt", "");
    fs::resize_file(large, (64 << 20) + 1);
    expect_refused({
        {"--assign-file pipe", "--assign-file " + pipe,
         "kormund_fit: cannot read the assignment file " + pipe + ": it is not a regular file"},
        {"--assign-file long line", "--assign-file " + long_line,
         "kormund_fit: cannot read the assignment file " + long_line + ": line 1 is longer than 1048576 bytes"},
        {"--assign-file of more than 64 MiB", "--assign-file " + large,
         "kormund_fit: cannot read the assignment file " + large + ": it is larger than 64 MiB"},
        {"--ini-file pipe", "--ini-file " + pipe, "kormund_fit: cannot read the INI file " + pipe + ": it is not a regular file"},
        {"--ini-file long line", "--ini-file " + long_line, "kormund_fit: cannot read the INI file " + long_line},
        {"--tcl folder", "--tcl " + folder, "kormund_fit: cannot read the Tcl file " + folder + ": it is a folder"},
    });
}

TEST(KormundFitHostileFiles, ValuesBeyondWhatARunCanHoldAreRefused) {
    SCRATCH_DIR scratch;
    const std::string long_name(300, 'm');
    const std::string named = scratch.write("named.blif", ".model " + long_name + "\n.inputs a\n.outputs y\n.names a y\n1 1\n.end\n");
    expect_refused({
        {"a generated design beyond the device model", "--design random:1000000",
         "kormund_fit: design 'random:1000000': expected random:<atoms>[:<seed>] with 1 to "},
        {"a design name too long for the output files", "--design " + named + " --out " + (scratch.path / "out").string(),
         "kormund_fit: the design name " + std::string(200, 'm') +
             "... (300 bytes) is too long to name the output files (300 characters; at most 200)"},
        {"an option of 100,000 characters", "--" + std::string(100000, 'o'),
         "kormund_fit: unknown option \"--" + std::string(198, 'o') + "... (100002 bytes)\" (see --help)"},
    });
}

TEST(KormundFitHostileFiles, NetlistsInTheirCommonFormsAreRead) {
    SCRATCH_DIR scratch;
    const struct {
        const char* what;
        std::string text;
        int exit_status;
        std::string message;
    } cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBF.model bom\n.inputs d c\n.outputs q\n.latch d q re c 0\n.end\n", 0,
         "Design: bom, family 52"},
        {"a submodel's own net named like a top-level clock",
         ".model top\n.inputs d clk\n.outputs q r\n.latch d q re clk 0\n.subckt gen d=d r=r\n.end\n"
         ".model gen\n.inputs d\n.outputs r\n.names d clk\n1 1\n.latch d r re clk 0\n.end\n",
         0, "Design: top, family 52"},
        {"lines ended by CR alone", ".model cr\r.inputs a\r.end\r", 2,
         "x.blif:1: a carriage return (CR) inside the line: lines that end in CR alone are not supported; save the "
         "netlist with LF or CR LF line ends"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HOST_RUN run = run_kormund_fit("--design " + scratch.write("x.blif", c.text) + " --stages initialize_fitter");
        EXPECT_EQ(run.exit_status, c.exit_status) << run.output;
        EXPECT_TRUE(has(run.output, c.message)) << run.output;
    }
}

// The partitioner's cuts file, the timing tamer's slack files (read from the working folder) and
// the trace file are the module's: one it cannot read or write is a warning naming it, and the
// compile goes on without it.
TEST(KormundFitHostileFiles, ModuleFilesThatCannotBeReadOrWrittenAreWarnings) {
    SCRATCH_DIR scratch;
    const std::string pipe = (scratch.path / "cuts").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const HOST_RUN run = run_kormund_fit(
        "--family 29 --ini part_instead_of_apl_ble=on --ini tavro_part_cuts_file=" + pipe +
            " --ini tavro_route_irtt=on --ini tavro_irtt_use_psyracad_slacks=on --ini fit_trace_file=/dev/full",
        "mkfifo psyracad_tlp_slacks.csv &&");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    // The timing tamer runs twice in this compile (the route stage and the post-route fix-up), and
    // each run reads its slack files.
    const struct {
        std::string warning;
        int count;
    } warnings[] = {
        {"Warning (0): Cannot read file " + pipe + ": it is not a regular file\n", 1},
        {"Warning (0): Cannot read file psyracad_tlp_slacks.csv: it is not a regular file\n", 2},
        {"Warning (0): Cannot read file psyracad_clock_domain_data.csv: it does not exist\n", 2},
        {"Warning (0): Cannot write file /dev/full: it is not a regular file\n", 1},
    };
    for (const auto& w : warnings) EXPECT_EQ(count_of(run.output, w.warning), w.count) << w.warning << run.output;
}

}  // namespace
