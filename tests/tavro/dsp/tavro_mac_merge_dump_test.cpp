// The logical merge's debug dumps: the information and placement files, and the constraint a
// MAC that found no location was under.
#include "ccl/ccl_cfg_ini.h"
#include "dsp/tavro_mac_merge_fixture.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Compares the debug output of a logical merge with expected text. The fixture makes a folder of
// the test's own the working directory, because the dump files are found by bare name, and
// read_file then picks them up there. The first test skips the merge steps and writes the
// floorplan, the MAC records and the slots by hand, so that the whole text of both files is known
// beforehand. The other two provoke a file that cannot be opened and read constraint lines from
// the debug text.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TavroMacMergeDump : TAVRO_MAC_MERGE_FIXTURE {
    // The folder carries the test's name, so one test does not read the dumps of another. The old
    // directory is stored before the switch, as the destructor goes back to it.
    TavroMacMergeDump() {
        folder = test_temp_folder() / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
        previous = fs::current_path();
        fs::current_path(folder);
    }
    ~TavroMacMergeDump() override { fs::current_path(previous); }

    // A 2 x 3 grid: column 0 has a DSP location at row 1, column 1 at rows 0 and 2.
    void build_floorplan(OPEN_MAC_MERGE_OP& op) {
        op.m_num_cols = 2;
        op.m_num_rows = 3;
        op.m_debug = true;
        op.m_dsp_floorplan = std::make_unique<TAVRO_MAC_FLOORPLAN>();
        op.m_dsp_floorplan->columns.resize(2);
        // Each pair is a column and its DSP rows. Only those rows get a cell value; the others
        // stay empty, and the dump prints them as "--".
        for (const auto& [x, rows] : {std::pair<int, std::vector<int>>{0, {1}}, {1, {0, 2}}}) {
            TAVRO_MAC_FLOORPLAN::COLUMN& column = op.m_dsp_floorplan->columns[static_cast<size_t>(x)];
            column.cells.resize(3);
            column.dsp_rows = rows;
            for (const int y : rows) column.cells[static_cast<size_t>(y)].emplace();
        }
    }
    // The operation owns the record through a unique_ptr, so the returned pointer stays valid
    // while later calls make the vector grow.
    TAVRO_MAC_MERGE_MAC_INFO* add_info(OPEN_MAC_MERGE_OP& op, CDB_ATOM_NODE* atom, int mode, int group, int chain, TAVRO_BOX box, bool placed) {
        op.m_mac_infos.push_back(std::make_unique<TAVRO_MAC_MERGE_MAC_INFO>(TAVRO_MAC_MERGE_MAC_INFO{placed, mode, group, chain, -1, box, atom}));
        return op.m_mac_infos.back().get();
    }

    fs::path folder;
    fs::path previous;
};

TEST_F(TavroMacMergeDump, BothFilesDescribeTheMacsTheFloorplanAndTheMerges) {
    CDB_ATOM_NODE* a = mac("a");
    CDB_ATOM_NODE* b = mac("b");
    CDB_ATOM_NODE* c = lone_mac("c");
    CDB_ATOM_NODE* d = mac("d");
    auto op = merge_op();
    op->m_dsp_floorplan.reset();
    build_floorplan(*op);
    // The four records cover the optional lines: mode 2 prints no mode line, -1 prints Non
    // Mergeable and 0 prints 9x9, while chain -1 is left out and chain 0 is printed.
    TAVRO_MAC_MERGE_MAC_INFO* info_a = add_info(*op, a, 2, 0, -1, TAVRO_EMPTY_BOX, true);
    TAVRO_MAC_MERGE_MAC_INFO* info_b = add_info(*op, b, 2, 0, 0, tavro_box(1, 0, 1, 2), true);
    add_info(*op, c, -1, 1, -1, TAVRO_EMPTY_BOX, false);
    TAVRO_MAC_MERGE_MAC_INFO* info_d = add_info(*op, d, 0, 2, -1, TAVRO_EMPTY_BOX, true);
    // a and b share location (1, 0), which gives the single line under the merges; d is alone at
    // (0, 1) and c has no slot, so neither is listed there.
    op->m_dsp_floorplan->at(1, 0).slots[0] = info_a;
    op->m_dsp_floorplan->at(1, 0).slots[1] = info_b;
    op->m_dsp_floorplan->at(0, 1).slots[0] = info_d;
    op->dump_debug_info_to_file();

    const std::string ia = std::to_string(a->get_id()), ib = std::to_string(b->get_id()), ic = std::to_string(c->get_id()),
                      id = std::to_string(d->get_id());
    EXPECT_EQ(read_file("tavro_mac_merge_info.echo"),
              "----- Info on MAC atoms -----\n\n\n"
              "MAC " + ia + ": a\n\tplaced: YES\n\tlogical_group: 0\n\tlocation_constraint: unconstrained\n"
              "MAC " + ib + ": b\n\tplaced: YES\n\tlogical_group: 0\n\tchain_id: 0\n\tlocation_constraint: (1, 0) -> (1, 2)\n"
              "MAC " + ic + ": c\n\tmode: Non Mergeable\n\tplaced: NOE\n\tlogical_group: 1\n\tlocation_constraint: unconstrained\n"
              "MAC " + id + ": d\n\tmode: 9x9\n\tplaced: YES\n\tlogical_group: 2\n\tlocation_constraint: unconstrained\n"
              "\n\n----- Info on Floorplan Placement -----\n\n\n"
              "\t0\t1\n"
              "0\t--\t" + ia + ", " + ib + ", OPEN\t\n"
              "1\t" + id + ", OPEN, OPEN\t--\t\n"
              "2\t--\tOPEN, OPEN, OPEN\t\n"
              "\n\n----- Info on MAC merges -----\n\n" +
              ia + "\t" + ib + "\n\n");
    auto object = [](const std::string& atom_id, const char* name, const char* loc) {
        return "\t{\n\t\t\"id\" : " + atom_id + ",\n\t\t\"name\" : \"" + name + "\",\n\t\t\"loc\" : [" + loc + "]\n\t}\n";
    };
    // Locations come row by row, so (1, 0) stands before (0, 1), and the third number of loc is
    // the slot. The empty object at the end follows the last separator.
    EXPECT_EQ(read_file("tavro_mac_placement_dump.echo"),
              "[\n" + object(ia, "a", "1, 0, 0") + "\t,\n" + object(ib, "b", "1, 0, 1") + "\t,\n" + object(id, "d", "0, 1, 0") + "\t,\n" +
                  "\t{ }\n]\n");
}

TEST_F(TavroMacMergeDump, AnInfoFileThatCannotBeOpenedCostsOnlyTheDump) {
    fs::create_directory("tavro_mac_merge_info.echo");  // a folder cannot be opened as a file
    cfg_set_value("debug_msg", "on");
    auto op = merge_op();
    op->m_debug = true;
    op->dump_debug_info_to_file();
    // The placement file still gets its opening bracket, but no entries and no closing bracket.
    EXPECT_EQ(read_file("tavro_mac_placement_dump.echo"), "[\n");
    EXPECT_NE(debug_text().find("Error opening tavro_mac_merge_info.echo"), std::string::npos);
}

TEST_F(TavroMacMergeDump, TheConstraintOfAnUnplacedMacIsPrinted) {
    CDB_ATOM_NODE* exact = mac("exact");
    lock(exact, 3, 4, 3, 4);
    CDB_ATOM_NODE* boxed = mac("boxed");
    lock(boxed, 1, 2, 5, 6);
    CDB_ATOM_NODE* free = mac("free");
    cfg_set_value("debug_msg", "on");
    // The comparison below takes the whole debug text, so lines printed during setup must go
    // first.
    msg_clear_debug_lines();
    auto op = merge_op();
    for (const CDB_ATOM_NODE* node : {exact, boxed, free}) op->print_constraints_on_atom_for_debug(node);
    EXPECT_EQ(debug_text(), "\tAtom " + std::to_string(exact->get_id()) + " was constrained to (3, 4)\n\tAtom " + std::to_string(boxed->get_id()) +
                                " was constrained to region (1, 2) to (5, 6)\n\tAtom " + std::to_string(free->get_id()) + " was not constrained!\n");
}

}  // namespace
