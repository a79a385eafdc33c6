// The numbered dumps, the keep-set statistics line and the banners of partition blackboxing.
#include "tavro_rudi_dump_folder.h"
#include "tavro_rudi_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "rudi/tavro_rudi_debug.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A netlist with a single input port keeps its dump to one line, which the numbering test compares
// in full. The debug switch stays unset here, so a test that wants files must turn it on before
// its first dump call.
struct TavroRudiDumpFolder : RUDI_DUMP_FOLDER_TEST {
    CDB_ATOM_NETLIST netlist{"n"};

    void SetUp() override {
        // The base step must come first: it turns on debug output and makes the new folder the
        // current one, so the relative file names in the tests resolve there.
        RUDI_DUMP_FOLDER_TEST::SetUp();
        cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_IN, 0, "in");
    }
};

using TavroRudiDumpsOff = TavroRudiDumpFolder;
using TavroRudiDumps = TavroRudiDumpFolder;  // own processes: khd_rudi_debug is read once per process

TEST_F(TavroRudiDumpsOff, WithoutTheDebugSwitchNothingIsWritten) {
    CDB_CHIP_DB_ENTRY chip;
    // A chip entry is present so that the missing routing file is due to the switch and not to the
    // lack of a chip.
    KHD_ROOT::get()->create_design("")->get_state()->set_chip_db_entry(&chip);
    dump_rudi_netlist(&netlist, "initial");
    dump_rudi_directives(&netlist, A2C_INTERFACE::get_or_create_instance(), "initial");
    dump_rudi_routing("initial");
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(debug_text().find("Dumping"), std::string::npos);
}

TEST_F(TavroRudiDumps, EachKindIsNumberedOnItsOwnFromZero) {
    cfg_set_on("khd_rudi_debug");
    dump_rudi_routing("no-chip");  // no design state with a chip entry: no file, no number used
    CDB_CHIP_DB_ENTRY chip;
    KHD_ROOT::get()->create_design("")->get_state()->set_chip_db_entry(&chip);
    dump_rudi_netlist(&netlist, "initial");
    dump_rudi_routing("initial");
    dump_rudi_netlist(&netlist, "bboxed");
    dump_rudi_directives(&netlist, A2C_INTERFACE::get_or_create_instance(), "pre");
    // The names come back sorted, not in call order. Two netlist calls give 000 and 001, while the
    // directives and routing calls made around them still start at 000.
    EXPECT_EQ(files(), (std::vector<std::string>{"rudi-directives-000-pre.dump", "rudi-netlist-000-initial.dump",
                                                 "rudi-netlist-001-bboxed.dump", "rudi-routing-000-initial.rt"}));
    EXPECT_EQ(debug_text(),
              "Dumping netlist to rudi-netlist-000-initial.dump\nDumping netlist to rudi-netlist-001-bboxed.dump\n"
              "Dumping directives to rudi-directives-000-pre.dump\n");
    std::ifstream dump("rudi-netlist-000-initial.dump");
    std::stringstream text;
    text << dump.rdbuf();
    // One port gives one line of id, type and name. The id is read back from the netlist, so the
    // check does not depend on how ids are handed out.
    EXPECT_EQ(text.str(), std::to_string(netlist.begin_raw_node_list().operator*()->get_id()) + " PORT_IN in\n");
}

TEST_F(TavroRudiDumps, TheDumpAfterNumber999CarriesFourDigits) {
    cfg_set_on("khd_rudi_debug");
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    // Numbers run from 0 to 1000, which takes 1001 calls. Three digits are a minimum width: 999
    // fills it, and 1000 widens the name instead of being cut or wrapping to 000.
    for (int i = 0; i <= 1000; ++i) dump_rudi_directives(&netlist, a2c, "t");
    EXPECT_TRUE(fs::exists("rudi-directives-999-t.dump"));
    EXPECT_TRUE(fs::exists("rudi-directives-1000-t.dump"));
    EXPECT_FALSE(fs::exists("rudi-directives-1001-t.dump"));
}

// A name that cannot be written (a folder there) or that is a symbolic link costs its number and
// nothing else: no file through the link, and the run goes on.
TEST_F(TavroRudiDumps, NamesThatCannotBeWrittenLeaveTheRunGoingOn) {
    cfg_set_on("khd_rudi_debug");
    fs::create_directory("rudi-netlist-000-x.dump");
    const fs::path target = folder / "elsewhere.txt";
    std::ofstream(target) << "untouched";
    fs::create_symlink(target, "rudi-netlist-001-x.dump");
    fs::create_directory("rudi-routing-000-x.rt");
    CDB_CHIP_DB_ENTRY chip;
    KHD_ROOT::get()->create_design("")->get_state()->set_chip_db_entry(&chip);
    // The first call meets the folder at 000, the second the link at 001, and the last netlist
    // call below gets 002. The routing call between them has its own counter and meets the folder
    // at its 000.
    dump_rudi_netlist(&netlist, "x");
    dump_rudi_netlist(&netlist, "x");
    dump_rudi_routing("x");
    dump_rudi_netlist(&netlist, "x");
    std::ifstream kept(target);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "untouched");
    EXPECT_TRUE(fs::is_regular_file("rudi-netlist-002-x.dump"));
}

struct TavroRudiStatsAndBanners : testing::Test {
    void SetUp() override {
        cfg_set_on("debug_msg");
        msg_clear_debug_lines();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    // The newline that ends the text yields no extra empty row, so the row count equals the number
    // of printed lines.
    static std::vector<std::string> lines() {
        std::vector<std::string> rows;
        std::istringstream text(debug_text());
        for (std::string row; std::getline(text, row);) rows.push_back(row);
        return rows;
    }
};

TEST_F(TavroRudiStatsAndBanners, ANetlistOfPortsAndBlackboxesKeepsAHundredPercentOfNothing) {
    CDB_ATOM_NETLIST netlist{"bare"};
    CDB_ATOM_NODE* in = cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_IN, 0, "in");
    CDB_ATOM_NODE* box = cdb_create_blackbox(&netlist, nullptr, "box");
    RUDI_NODE_SET keep_set;
    keep_set.insert(in);
    keep_set.insert(box);
    // The keep set holds two nodes, yet both counts are 0 because ports and blackboxes are not
    // counted as atoms. A share of 0 out of 0 prints as 100.00% instead of dividing by zero.
    print_rudi_stats(&netlist, keep_set, "label");
    EXPECT_EQ(debug_text(), "RUDI stats @ label: Netlist (bare) atoms(0) ==> KEEPING (0 = 100.00%)\n");
}

TEST_F(TavroRudiStatsAndBanners, TheProgressBannerShowsTheShareKeptIn64Bits) {
    // 333 of 1000 gives 33. A count of 0 before cannot be divided by and gives 00, padded to two
    // digits. In the last row 30000000 * 100 is 3000000000, above the signed 32-bit limit of
    // 2147483647, so the product needs 64 bits.
    const struct {
        int32_t before, after;
        const char* percent_row;
    } cases[] = {
        {1000, 333, "|             (_  B B i C 33% (_                |"},
        {0, 5, "|             (_  B B i C 00% (_                |"},
        {30000000, 30000000, "|             (_  B B i C 100% (_                |"},
    };
    for (const auto& c : cases) {
        msg_clear_debug_lines();
        print_rudi_progress_banner(c.before, c.after);
        const std::vector<std::string> rows = lines();
        ASSERT_EQ(rows.size(), 20u);
        EXPECT_EQ(rows[0], " _______________________________________________");
        for (size_t row = 1; row <= 10; ++row) EXPECT_EQ(rows[row], "|                                               |");
        EXPECT_EQ(rows[14], c.percent_row);
        EXPECT_EQ(rows[18], "|                                               | Before: " + std::to_string(c.before));
        EXPECT_EQ(rows[19], "|_______________________________________________| After : " + std::to_string(c.after));
        // Row 14 is left out because its number is not fixed in width: 100% makes it 50
        // characters, one more than the frame. Rows 18 and 19 carry the counts to the right of the
        // frame.
        for (size_t row = 1; row < 18; ++row) {
            if (row != 14) {
                EXPECT_EQ(rows[row].size(), 49u) << row;
            }
        }
    }
}

TEST_F(TavroRudiStatsAndBanners, StartAndEndBannersAreFramedDrawings) {
    print_rudi_start_banner();
    std::vector<std::string> rows = lines();
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows[0], " _______________________________________________");
    for (size_t row = 1; row < 20; ++row) EXPECT_EQ(rows[row].size(), 49u) << row;
    // Without this the rows of the end banner would follow the 21 of the start banner.
    msg_clear_debug_lines();
    print_rudi_end_banner();
    rows = lines();
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0], " _______________________________________________");
    EXPECT_EQ(rows.back().substr(rows.back().size() - 4), "RUdI");
}

}  // namespace
