// The test-option dumps: gzip record dumps, text dumps and the hierarchy listing.
#include "fit_state/tavro_fit_state_dumps.h"
#include "fit_state/tavro_fit_state_printer.h"
#include "fit_state_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

// The dumps are written to temporary files and read back, the compressed ones through the gzip
// program, and compared with the same record encoded or printed in memory. The hierarchy listing
// is checked as text, on the fixture and on a forest built by hand. The last test runs the whole
// dump sequence, which writes into the current folder and ends in an internal error, so it changes
// the folder first and restores it afterwards.
std::string gunzip(const std::string& path) {
    std::string text;
    // The path is put between single quotes for the shell, so it must not contain one itself.
    FILE* pipe = popen(("gzip -dc '" + path + "'").c_str(), "r");
    char buffer[4096];
    // Appends by length, because the unpacked records hold zero bytes that would end a C string.
    // The loop stops at the first read that returns nothing.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return text;
}

// A name counts only when something stands before the suffix, so ".gz" alone does not, and only
// the end of the name matters.
TEST(FitStateDumps, GzSuffix) {
    struct CASE {
        const char* name;
        bool has_suffix;
    } cases[] = {{"a.gz", true}, {".gz", false}, {"gz", false}, {"a.gz.txt", false}, {"b.gz.gz", true}, {"agz", false}};
    for (const CASE& c : cases) EXPECT_EQ(fit_has_gz_suffix(c.name), c.has_suffix) << c.name;
}

TEST(FitStateDumps, GzFilesHoldTheSignatureAndTheRecord) {
    const FIT::STATE state = fixture_state();
    // Given without the suffix and read back below as symbol_table.gz, which shows that the writer
    // adds it. The other names already end in .gz and must not get a second one.
    write_fit_gz(temp_path("symbol_table"), state.symbol_table);
    write_fit_gz(temp_path("device.gz"), state.device);
    write_fit_gz(temp_path("netlist.gz"), state.netlist);
    write_fit_gz(temp_path("constraints.gz"), state.constraints);
    write_fit_gz(temp_path("placement.gz"), state.placement);
    write_fit_gz(temp_path("routing.gz"), state.routing);
    struct CASE {
        const char* file;
        std::string expected;
    } cases[] = {
        {"symbol_table.gz", archive_bytes(state.symbol_table, true)},
        {"device.gz", archive_bytes(state.device, true)},
        {"netlist.gz", archive_bytes(state.netlist, true)},
        {"constraints.gz", archive_bytes(state.constraints, true)},
        {"placement.gz", archive_bytes(state.placement, true)},
        {"routing.gz", archive_bytes(state.routing, true)},
    };
    for (const CASE& c : cases) EXPECT_EQ(gunzip(temp_path(c.file)), c.expected) << c.file;
    // The signature describes the stored shape and not the member's role, so the placement and the
    // guided hints begin with the same eight bytes. A reader cannot tell the two apart by
    // signature.
    EXPECT_EQ(gunzip(temp_path("placement.gz")).substr(0, 8), archive_bytes(state.guided_hints, true).substr(0, 8));
}

TEST(FitStateDumps, TextFileIsThePrintAndOneNewline) {
    const FIT::STATE state = fixture_state();
    const std::string path = temp_path("routing.txt");
    write_fit_txt(path.c_str(), state.routing, KTL::TIE_DEBUG_FILE_LAYOUT);
    // The expected text is printed with the same layout as the file; another layout could break
    // lines elsewhere.
    std::ostringstream expected;
    KTL::tie_debug_print(expected, state.routing, KTL::TIE_DEBUG_FILE_LAYOUT);
    EXPECT_EQ(read_file(path), expected.str() + "\n");
}

std::string listing(const FIT::HIERARCHY_FOREST& forest) {
    std::ostringstream out;
    print_netlist_hierarchy(out, forest);
    return out.str();
}

TEST(FitStateDumps, HierarchyListing) {
    // Node IDs count released slots too, hence 5 ids for 4 nodes. The walk goes down through p to
    // a, then names top again as a repeat before its second child b, so the parent of b is clear
    // without indentation.
    EXPECT_EQ(listing(fixture_state().netlist.hierarchy.forest),
              "Num Node IDs: 5\nNum Nodes: 4\nNum Roots: 1\n\n"
              "Root #0\n=======\n"
              "ID 0: top\n"
              "ID 1: p [Partition(modifiable: True, user: False, pr: False)]\n"
              "ID 2: a [Node(7)]\n"
              "ID 0: top [repeat]\n"
              "ID 3: b\n\n\n");
    EXPECT_EQ(listing(FIT::HIERARCHY_FOREST()), "Num Node IDs: 0\nNum Nodes: 0\nNum Roots: 0\n\n");
}

TEST(FitStateDumps, RepeatsBeforeEveryChildButTheFirstAndRulesGrow) {
    FIT::HIERARCHY_FOREST forest;
    // -1 marks that no root exists yet. The first root becomes both ends of the root list, and
    // each later one is linked after its predecessor.
    int previous = -1;
    // Eleven roots take ids 0 to 10, the fewest that bring a two-digit root number. The children
    // added next therefore get ids 11 to 14.
    for (int i = 0; i < 11; ++i) {
        const int root = forest.allocate_node({"r", FIT::PLAIN_INSTANCE{}});
        if (previous == -1)
            forest.first_root = forest.last_root = root;
        else
            forest.link_after(previous, root);
        previous = root;
    }
    const int a = forest.append_child(0, {"a", FIT::PLAIN_INSTANCE{}});
    forest.append_child(a, {"a1", FIT::PLAIN_INSTANCE{}});
    forest.append_child(0, {"b", FIT::PLAIN_INSTANCE{}});
    forest.append_child(0, {"c", FIT::PLAIN_INSTANCE{}});
    const std::string text = listing(forest);
    EXPECT_NE(text.find("ID 0: r\nID 11: a\nID 12: a1\nID 0: r [repeat]\nID 13: b\nID 0: r [repeat]\nID 14: c\n\n\n"),
              std::string::npos)
        << text;
    // The rule is as long as its heading: seven signs under "Root #9", eight under "Root #10".
    EXPECT_NE(text.find("Root #9\n=======\nID 9: r\n"), std::string::npos);
    EXPECT_NE(text.find("Root #10\n========\nID 10: r\n"), std::string::npos);
}

TEST(FitStateDumps, DumpSequenceWritesEveryFileThenDies) {
    const std::filesystem::path folder = std::filesystem::path(temp_path("x")).parent_path();
    const std::filesystem::path before = std::filesystem::current_path();
    // The dumps use fixed relative names, so the test moves into the temporary folder to catch
    // them there. The old folder is restored right after the call, before the checks, so that
    // later tests are not affected.
    std::filesystem::current_path(folder);
    EXPECT_INTERNAL_ERROR(tavro_write_fit_state_dumps(fixture_state()), "Dying...");
    std::filesystem::current_path(before);
    // The newest report is the one the dump sequence ended with. Its file and line are fixed
    // values that callers may see, so they are pinned here.
    const MSG_INTERNAL_ERROR_ABORT report = MSG_INTERNAL_ERROR::reports().back();
    EXPECT_EQ(report.file, "fitter/tavro/tavro_main");
    EXPECT_EQ(report.line, 982);
    for (const char* file : {"fit_symbol_table.gz", "fit_device.gz", "fit_netlist.gz", "fit_constraints.gz",
                             "fit_placement.gz", "fit_routing.gz", "fit_device.txt", "fit_constraints.txt",
                             "fit_placement.txt", "fit_routing.txt", "fit_symbol_table.txt",
                             "fit_netlist_hierarchy.txt", "fit_netlist.txt"})
        EXPECT_GT(std::filesystem::file_size(folder / file), 0u) << file;
}

}  // namespace
