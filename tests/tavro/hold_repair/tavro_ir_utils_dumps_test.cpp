// The slack dumps and the worst-hold-slack report table of the incremental-routing utilities.
#include "tavro_ir_utils_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "cdb_re_routing_sys.h"
#include "db/db_rdb.h"
#include "fitter/fit/fitter_fitapi.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_module_load.h"
#include "hold_repair/tavro_ir_utils_tlp_rows.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Returns an empty string when the file cannot be opened.
std::string read_file(const fs::path& path) {
    std::ifstream stream(path);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The line break that ends a file adds no empty last line, so the number of lines equals the
// number of records including the header.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

class TavroIrUtilsDumps : public TAVRO_IR_UTILS_FIXTURE {
protected:
    void SetUp() override {
        TAVRO_IR_UTILS_FIXTURE::SetUp();
        // Process id and test name together keep test programs that run side by side out of each
        // other's files.
        dir = fs::temp_directory_path() /
              ("tavro_ir_utils_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        TAVRO_IR_UTILS_FIXTURE::TearDown();
    }
    std::string file(const char* name) const { return (dir / name).string(); }
    // Drops the lines collected so far, so that a later debug_text() can be compared as a whole.
    static void debug_on() {
        cfg_set_on("debug_msg");
        msg_clear_debug_lines();
    }

    fs::path dir;
};

// ---- Histogram -----------------------------------------------------------------------------------

TEST_F(TavroIrUtilsDumps, HistogramCountsEachDomainAboveItsOwnWorstSlack) {
    const TAVRO_IR_UTILS utils = make_utils();
    KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<int>> slacks;
    // Slacks are counted by their distance from the worst of their own domain. Here -100 is the
    // worst, giving distances 0 and 60; in the next domain 10 is the worst, giving 0 and 120. With
    // a bin width of 50 that makes two elements in (0,49), one in (50,99) and one in (100,149).
    slacks[{0, 1}] = {-40, -100};
    slacks[{1, 1}] = {130, 10};
    // A domain without slacks has no worst value to measure from and must add nothing.
    slacks[{2, 2}] = {};
    utils.write_histogram(file("h.txt"), slacks);
    EXPECT_EQ(read_file(file("h.txt")),
              "Bin_Slack_Value_Range Number_of_Elements\n(0,49) 2\n(50,99) 1\n(100,149) 1\n");

    slacks = {};
    // A single slack is its own worst, so -7 has distance 0 and lands in the first bin. Writing to
    // the same path shows that the earlier lines are replaced.
    slacks[{3, 3}] = {-7};
    utils.write_histogram(file("h.txt"), slacks);
    EXPECT_EQ(read_file(file("h.txt")), "Bin_Slack_Value_Range Number_of_Elements\n(0,49) 1\n") << "truncated";
}

TEST_F(TavroIrUtilsDumps, HistogramOfTheArcsIsWrittenOnlyUnderItsSwitch) {
    skewed_pair();
    EXPECT_FALSE(tavro_dump_slack_histogram());
    refreshed_utils().write_slack_histogram(file("off.txt"));
    EXPECT_FALSE(fs::exists(file("off.txt")));

    cfg_set_on("tavro_dump_slack_histogram");
    // The module takes up its settings while loading, so a changed switch needs an unload and a
    // load before it counts.
    tavro_unload_module();
    tavro_load_module();
    refreshed_utils().write_slack_histogram(file("on.txt"));
    const std::vector<std::string> lines = lines_of(read_file(file("on.txt")));
    // The header and one bin line.
    ASSERT_EQ(lines.size(), 2u) << "one re-routable data arc with a setup slack";
    EXPECT_EQ(lines[1], "(0,49) 1");
}

TEST_F(TavroIrUtilsDumps, BinWidthBelowOneAtLoadKeepsFiftyWithADebugLine) {
    // Debug output must be on before the reload, because the message about the bin width is
    // written during loading.
    debug_on();
    // Zero is the largest value that is refused; the width then keeps its default of 50 instead of
    // being raised to 1.
    cfg_set_int_value("irtt_histogram_bin_width", 0);
    tavro_unload_module();
    tavro_load_module();
    EXPECT_EQ(irtt_histogram_bin_width(), 50);
    EXPECT_NE(debug_text().find("irtt_histogram_bin_width 0 is below 1: the bin width stays 50"), std::string::npos)
        << debug_text();
    // A valid width is taken over by the next load, also after a refused one.
    cfg_set_int_value("irtt_histogram_bin_width", 20);
    tavro_unload_module();
    tavro_load_module();
    EXPECT_EQ(irtt_histogram_bin_width(), 20);
}

TEST_F(TavroIrUtilsDumps, UnwritableFolderLosesTheFilesWithoutACrash) {
    skewed_pair();
    const TAVRO_IR_UTILS utils = refreshed_utils();
    debug_on();
    // The folder "missing" is never created, so opening a file in it fails.
    const std::string missing = (dir / "missing" / "x.csv").string();
    utils.write_wns_by_clock_domain_csv(missing);
    utils.write_slacks_by_tlp_csv(missing, false, true);
    // Each CSV writer reports its own failure, followed by an empty line. The histogram writer
    // below stays silent in the same situation.
    EXPECT_EQ(debug_text(), "Error: could not create file " + missing + "\n\n" + "Error: could not create file " +
                                missing + "\n\n");
    msg_clear_debug_lines();
    KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<int>> slacks;
    slacks[{0, 0}] = {1};
    utils.write_histogram(missing, slacks);
    EXPECT_EQ(debug_text(), "");
    // The writers must not create the folder on their own.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// ---- Worst setup slack per domain ---------------------------------------------------------------

TEST_F(TavroIrUtilsDumps, WorstSetupSlackCsvHasOneLinePerStoredDomain) {
    skewed_pair();
    const TAVRO_IR_UTILS utils = refreshed_utils();
    utils.write_wns_by_clock_domain_csv(file("wns.csv"));
    // Both registers belong to clock 0, so there is one domain, with the same id and name on the
    // launch and latch side.
    EXPECT_EQ(read_file(file("wns.csv")),
              "launch_clock_id,latch_clock_id,launch_clock_name,latch_clock_name,wns\n0,0,clk,clk," +
                  std::to_string(utils.get_setup_ws_for_domain({0, 0})) + "\n");
}

// ---- Slacks by TLP ------------------------------------------------------------------------------

TEST(TavroIrUtilsTlpRows, RowKeepsTheArcOfSmallestNormalisedSlack) {
    struct ARC {
        int norm, slack;
    };
    // The last field is the index of the arc whose values the row must hold in the end. Plain
    // slacks are chosen to point the other way where possible: in the last case -5 beats 10 and
    // then stays ahead of 0, although that third arc has the lowest plain slack, -100.
    const struct {
        const char* name;
        std::vector<ARC> arcs;
        size_t kept;
    } cases[] = {
        {"normalised above, plain below: the first stays", {{-50, -20}, {-30, -60}}, 0},
        {"normalised below: the second takes over", {{-50, -20}, {-70, -10}}, 1},
        {"equal normalised: the first stays", {{-50, -20}, {-50, -90}}, 0},
        {"worst in the middle", {{10, 10}, {-5, -5}, {0, -100}}, 1},
    };
    // Made-up addresses that serve just as distinct identities. They must never be dereferenced,
    // so this works as long as adding an arc does no more than store the pointer.
    CDB_ATOM_ITERM* const sinks[] = {reinterpret_cast<CDB_ATOM_ITERM*>(0x100), reinterpret_cast<CDB_ATOM_ITERM*>(0x200),
                                     reinterpret_cast<CDB_ATOM_ITERM*>(0x300)};
    for (const auto& c : cases) {
        TLP_SLACK_ROWS rows;
        for (size_t i = 0; i < c.arcs.size(); ++i) {
            ARC_INFO arc;
            arc.norm_setup_slack = c.arcs[i].norm;
            arc.setup_slack = c.arcs[i].slack;
            // A different delay per arc shows that the delay in the row comes from the same arc as
            // the slack.
            arc.max_delay = int(i) * 10;
            // The second part of the result is true when the arc opened a new row. The TLP is the
            // same for all arcs here, so that holds for the first one alone.
            EXPECT_EQ(rows.add_arc(-5, arc, sinks[i]).second, i == 0) << c.name;
        }
        ASSERT_EQ(rows.rows().size(), 1u);
        const TLP_SLACK_RECORD& row = rows.rows().begin()->value;
        EXPECT_EQ(row.iterm, sinks[c.kept]) << c.name;
        EXPECT_EQ(row.normalized_slack, c.arcs[c.kept].norm) << c.name;
        EXPECT_EQ(row.slack, c.arcs[c.kept].slack) << c.name;
        EXPECT_EQ(row.ic_delay, int(c.kept) * 10) << c.name;
        // The id goes in as a negative int and is kept as unsigned with the same bits: -5 becomes
        // 4294967291.
        EXPECT_EQ(row.tlp_gid, uint32_t(-5)) << c.name;
    }
}

class TavroIrUtilsTlpCsv : public TavroIrUtilsDumps {
protected:
    // Three TLPs below the register "source": one through two registers on routing.
    void build() {
        // The chain runs source, z1, z2, s1, while s2 and s3 hang directly on source. The row for
        // s1 therefore has two registers in front of it and the other two have none.
        source = reg("source", nullptr);
        z1 = on_routing(reg("z1", out(source)), 20);
        z2 = on_routing(reg("z2", out(z1)), 21);
        sinks = {reg("s1", out(z2)), reg("s2", out(source)), reg("s3", out(source))};
        // Sink i is reached through short wire 10 + i, the numbering tlp_of() relies on. Wires 20
        // and 21 are taken by z1 and z2, so the wires do not overlap.
        route(out(z2), d(sinks[0]), {wire(DEV_ELEMENT_WIRE_SHORT, 10)});
        route(out(source), d(sinks[1]), {wire(DEV_ELEMENT_WIRE_SHORT, 11)});
        route(out(source), d(sinks[2]), {wire(DEV_ELEMENT_WIRE_SHORT, 12)});
        // Comes last, because the timing has to see the finished connections and routes.
        analyse();
    }
    // Turns an ordinary register into one that sits on routing: it gets the setting and, as its
    // location, the element of the given short wire.
    CDB_ATOM_NODE* on_routing(CDB_ATOM_NODE* r, size_t short_wire) {
        r->add_setting(CDB_SETTING_REGISTER_ZIPI);
        r->set_location_index(cdb_re_wire_element(dygr_gid_of_node(wire(DEV_ELEMENT_WIRE_SHORT, short_wire))));
        return r;
    }
    static CDB_ATOM_ITERM* d(const CDB_ATOM_NODE* r) { return r->get_input_term_by_type(DB_PORT_D); }
    // Gives the id of the wire that build() used for this sink. The value can be negative as an
    // int, so the texts are built from its unsigned form.
    int tlp_of(size_t sink) const { return cdb_re_wire_element(dygr_gid_of_node(wire(DEV_ELEMENT_WIRE_SHORT, 10 + sink))); }
    const TDB_EDGE* edge_to(const CDB_ATOM_NODE* r) { return tdb().get_ic_edge_to_iterm(d(r)); }
    // The smallest slack over all timing models; INT_MAX is the neutral start for the minimum.
    int setup_slack(const CDB_ATOM_NODE* r) {
        int worst = INT_MAX;
        for (const TDB_TIMING_MODEL& model : models()) worst = std::min(worst, edge_slack(edge_to(r), model, true));
        return worst;
    }
    // Taken from the first timing model alone, unlike the slack above, which looks at all of them.
    int max_delay(const CDB_ATOM_NODE* r) { return edge_to(r)->get_delay(TDB_MAX, TDB_RISE_OR_FALL, corner(models().front())); }

    CDB_ATOM_NODE *source = nullptr, *z1 = nullptr, *z2 = nullptr;
    std::vector<CDB_ATOM_NODE*> sinks;
};

TEST_F(TavroIrUtilsTlpCsv, OneRowPerTlpWithTheRegistersOnRoutingInFrontOfIt) {
    build();
    const TAVRO_IR_UTILS utils = refreshed_utils();
    utils.write_slacks_by_tlp_csv(file("tlp.csv"), false, true);

    // Slacks are shifted only when the domain's worst one is negative. With a worst slack of -100,
    // a slack of -40 becomes 60; with a worst slack of 30 the shift is 0 and slacks stay as they
    // are.
    const int shift = std::min(0, utils.get_setup_ws_for_domain({0, 0}));
    std::vector<std::string> expected;
    for (size_t i = 0; i < sinks.size(); ++i) {
        const int slack = setup_slack(sinks[i]);
        int64_t zipi_norm = 0, zipi_delay = 0;
        // Only the first sink has registers on routing in front of it. Their normalised slacks and
        // delays are added up per row, so the sums stay 0 for the others.
        if (i == 0) {
            for (const CDB_ATOM_NODE* z : {z1, z2}) {
                zipi_norm += setup_slack(z) - shift;
                zipi_delay += max_delay(z);
            }
        }
        std::ostringstream line;
        // Follows the column order of the header checked below. The id is printed unsigned, and
        // the cell delay columns and mindr_delay are 0 in this design.
        line << uint32_t(tlp_of(i)) << ",0,0," << slack << ',' << slack - shift << ',' << max_delay(sinks[i]) << ",0,0,"
             << (i == 0 ? 2 : 0) << ',' << zipi_norm << ',' << zipi_delay << ",0";
        expected.push_back(line.str());
    }
    std::vector<std::string> lines = lines_of(read_file(file("tlp.csv")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "tlp_gid,launch_clock_id,latch_clock_id,slack,normalized_slack,ic_delay,cell_delay,"
                             "mindr_delay,num_zipis,zipi_normalized_slack,zipi_ic_delay,zipi_cell_delay");
    // The header goes first so that it is not sorted in among the rows, whose order in the file is
    // left open.
    lines.erase(lines.begin());
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_GT(tlp_of(0), INT_MIN) << "bit 31 set: printed unsigned above";
    // An unsigned number with bit 31 set is at least 2147483648 and so starts with 2, 3 or 4. A
    // minus sign would sort below '2' and fail here.
    EXPECT_GE(expected.front().front(), '2');

    // The map goes into a second file named after the first, requested by the last argument. It
    // has no header, so its lines are compared completely.
    std::vector<std::string> map = lines_of(read_file(file("tlp.csv_ITERM_MAP")));
    std::vector<std::string> expected_map;
    auto map_line = [&](size_t tlp, const CDB_ATOM_NODE* r) {
        return std::to_string(uint32_t(tlp_of(tlp))) + ", " + route_info->get_gid_name(DEV_GID(tlp_of(tlp))) + ", " +
               TAVRO_IR_UTILS::iterm_to_string(d(r));
    };
    for (size_t i = 0; i < sinks.size(); ++i) expected_map.push_back(map_line(i, sinks[i]));
    // Registers on routing are listed under the TLP of the sink they lead to. With the three sinks
    // that makes five lines.
    expected_map.push_back(map_line(0, z2));
    expected_map.push_back(map_line(0, z1));
    std::sort(map.begin(), map.end());
    std::sort(expected_map.begin(), expected_map.end());
    EXPECT_EQ(map, expected_map);
}

TEST_F(TavroIrUtilsTlpCsv, RegistersWithoutSetupSlackAddNothingToTheSums) {
    build();
    // Without a clock z1 and z2 have no setup check, and tying the input of z1 to ground also cuts
    // it off from source. The timing must be analysed again for this to show.
    netlist.disconnect(z1->get_input_term_by_type(DB_PORT_CLK));
    netlist.disconnect(z2->get_input_term_by_type(DB_PORT_CLK));
    netlist.connect(z1->get_input_term_by_type(DB_PORT_D), netlist.get_gnd_oterm());
    analyse();
    const TAVRO_IR_UTILS utils = refreshed_utils();
    // INT_MAX stands for "no setup slack". The test depends on this state: adding such a value to
    // the sums would swamp or overflow them.
    ASSERT_EQ(utils.init_arc_timing(edge_to(z2), {}).norm_setup_slack, INT_MAX);
    utils.write_slacks_by_tlp_csv(file("tlp.csv"), false, false);
    // With the last argument false no map file is written.
    EXPECT_FALSE(fs::exists(file("tlp.csv_ITERM_MAP")));
    const std::string prefix = std::to_string(uint32_t(tlp_of(0))) + ",";
    for (const std::string& line : lines_of(read_file(file("tlp.csv"))))
        if (line.starts_with(prefix)) {
            // The two registers are still counted, while their slack and delay sums stay 0.
            EXPECT_TRUE(line.ends_with(",2,0,0,0")) << line;
        }
}

// ---- Worst hold slack report table ----------------------------------------------------------------

class TavroIrUtilsHoldReport : public TAVRO_IR_UTILS_FIXTURE {
protected:
    void SetUp() override {
        TAVRO_IR_UTILS_FIXTURE::SetUp();
        // The environment gets a pointer to the facade, so the facade is declared before it and is
        // destroyed after it.
        env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
        FITAPI_FITCC::register_fitcc_env(env.get());
        driver = reg("drv", nullptr);
    }
    void TearDown() override {
        // Unregister first: the registry holds a plain pointer, which would dangle once the
        // environment is destroyed.
        FITAPI_FITCC::register_fitcc_env(nullptr);
        env.reset();
        // Drops the report database so that tables do not carry over into the next test.
        rdb_reset();
        TAVRO_IR_UTILS_FIXTURE::TearDown();
    }
    RDB_FOLDER_OBJECT* finalize_folder() {
        std::shared_ptr<RDB_REPORT> report = rdb_get_or_create_report(
            facade.get_report_name(), rdb_report_type_to_string({RDB_REPORT_TYPE_LABEL_FIT, KHD_SNAPSHOT(KHD_SNAPSHOT::NONE)}));
        return rdb_get_folder_by_name(&report->get_main_folder_r(), RDB_REC_FINALIZE_STAGE_FOLDER, false);
    }
    // Gives no rows when the folder or the table is missing or the object is not a table, so
    // callers check the size before indexing. Row 0 is the header.
    std::vector<std::vector<std::string>> table_rows(const char* name) {
        RDB_FOLDER_OBJECT* folder = finalize_folder();
        if (folder == nullptr) return {};
        const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(folder->find_object(name));
        std::vector<std::vector<std::string>> rows;
        for (size_t r = 0; table && r < table->num_rows(); ++r) rows.push_back(table->get_row_texts(r));
        return rows;
    }
    std::string cell_name(const CDB_ATOM_NODE* atom) const { return atom->get_string_hpath(); }

    TEST_CMP_FACADE facade;
    std::unique_ptr<FITCC_ENV> env;
    CDB_ATOM_NODE* driver = nullptr;
};

TEST_F(TavroIrUtilsHoldReport, LimitKeepsTheSmallestSlacksAscendingEqualSlacksInPortOrder) {
    CDB_ATOM_NODE* two = lut("two", {out(driver), out(driver)});
    CDB_ATOM_NODE* other = lut("other", {out(driver)});
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, int> slacks;
    // Of the five slacks the limit of 3 keeps -30, -30 and -5, while -1 and 10 drop out. With the
    // header that makes four rows.
    slacks[two->get_input_term_by_type(DB_PORT_DATAB)] = -30;
    slacks[two->get_input_term_by_type(DB_PORT_DATAA)] = -30;
    slacks[other->get_input_term_by_type(DB_PORT_DATAA)] = -5;
    slacks[reg("r3", out(driver))->get_input_term_by_type(DB_PORT_D)] = 10;
    slacks[reg("r4", out(driver))->get_input_term_by_type(DB_PORT_D)] = -1;
    const TAVRO_IR_UTILS utils = make_utils();
    utils.report_worst_hold_slacks(slacks, 3, RDB_REC_TOP_LARGE_FAILING_ARCS_TBL);

    const auto rows = table_rows(RDB_REC_TOP_LARGE_FAILING_ARCS_TBL);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Worst hold slack", "Oterm name", "Oterm TLP", "To Node", "Iterm TLP"}));
    // Nothing is routed here, so both TLP columns read ILLEGAL. Both -30 rows name the same node
    // and look alike, which is why the port order is tested separately below.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"-30", "drv", "ILLEGAL", "two", "ILLEGAL"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"-30", "drv", "ILLEGAL", "two", "ILLEGAL"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"-5", "drv", "ILLEGAL", "other", "ILLEGAL"}));
    EXPECT_TRUE(finalize_folder()->get_flag());
}

TEST_F(TavroIrUtilsHoldReport, EqualSlacksListTheLowerPortFirst) {
    CDB_ATOM_NODE* two = lut("two", {out(driver), out(driver)});
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, int> slacks;
    slacks[two->get_input_term_by_type(DB_PORT_DATAB)] = -30;
    slacks[two->get_input_term_by_type(DB_PORT_DATAA)] = -30;
    // The table does not name the port, so the order of equal slacks is read from the debug dump
    // of the connections.
    cfg_set_on("debug_msg");
    msg_clear_debug_lines();
    make_utils().report_worst_hold_slacks(slacks, 2, "t");
    const std::string text = debug_text();
    const std::string dataa = "Iterm dump: " + TAVRO_IR_UTILS::iterm_to_string(two->get_input_term_by_type(DB_PORT_DATAA));
    const std::string datab = "Iterm dump: " + TAVRO_IR_UTILS::iterm_to_string(two->get_input_term_by_type(DB_PORT_DATAB));
    ASSERT_NE(text.find(dataa), std::string::npos) << text;
    // Both slacks are -30, so the port decides and DATAA comes before DATAB, whatever the order of
    // insertion.
    EXPECT_LT(text.find(dataa), text.find(datab));
}

TEST_F(TavroIrUtilsHoldReport, ASecondTableOfTheSameNameReplacesTheFirst) {
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, int> slacks;
    slacks[reg("a", out(driver))->get_input_term_by_type(DB_PORT_D)] = -3;
    slacks[reg("b", out(driver))->get_input_term_by_type(DB_PORT_D)] = -4;
    const TAVRO_IR_UTILS utils = make_utils();
    utils.report_worst_hold_slacks(slacks, 1, RDB_REC_TOP_NON_ROUTABLE_FAILING_ARCS_TBL);
    // A limit above the number of connections is fine: two slacks give two rows plus the header.
    utils.report_worst_hold_slacks(slacks, 5, RDB_REC_TOP_NON_ROUTABLE_FAILING_ARCS_TBL);
    size_t named = 0;
    // Counts by name, because a lookup by name returns a single object and would not reveal a
    // duplicate.
    for (const auto& object : finalize_folder()->objects()) named += object->get_name() == RDB_REC_TOP_NON_ROUTABLE_FAILING_ARCS_TBL;
    EXPECT_EQ(named, 1u);
    EXPECT_EQ(table_rows(RDB_REC_TOP_NON_ROUTABLE_FAILING_ARCS_TBL).size(), 3u);

    // A limit of 0 still writes a table, so the rows of the previous one disappear.
    utils.report_worst_hold_slacks(slacks, 0, RDB_REC_TOP_NON_ROUTABLE_FAILING_ARCS_TBL);
    EXPECT_EQ(table_rows(RDB_REC_TOP_NON_ROUTABLE_FAILING_ARCS_TBL).size(), 1u) << "header only";
}

TEST_F(TavroIrUtilsHoldReport, ConnectionWithoutDriverShowsNullAndTheSinkName) {
    CDB_ATOM_NODE* undriven = reg("undriven", nullptr);
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, int> slacks;
    // The sink has no source to look up, so the driver name and both TLP columns read Null; slack
    // and sink name are still known.
    slacks[undriven->get_input_term_by_type(DB_PORT_D)] = -8;
    make_utils().report_worst_hold_slacks(slacks, 10, "t");
    const auto rows = table_rows("t");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"-8", "Null", "Null", "undriven", "Null"}));
}

TEST_F(TavroIrUtilsHoldReport, ConnectionDumpNamesBothEndsAndTheirTlps) {
    CDB_ATOM_NODE* sink = reg("sink", out(driver));
    route(out(driver), sink->get_input_term_by_type(DB_PORT_D),
          {wire(DEV_ELEMENT_WIRE_SHORT, 3), wire(DEV_ELEMENT_WIRE_SHORT, 4)});
    const TAVRO_IR_UTILS utils = make_utils();
    // The route has two wires. The driver's TLP is the first one after it, wire 3, and the sink's
    // TLP is the last one before it, wire 4.
    const int outer = cdb_re_wire_element(dygr_gid_of_node(wire(DEV_ELEMENT_WIRE_SHORT, 3)));
    const int inner = cdb_re_wire_element(dygr_gid_of_node(wire(DEV_ELEMENT_WIRE_SHORT, 4)));
    const std::string outer_name = route_info->get_gid_name(DEV_GID(outer));
    const std::string inner_name = route_info->get_gid_name(DEV_GID(inner));
    cfg_set_on("debug_msg");
    msg_clear_debug_lines();
    // The dump appends newly allocated cells to this row. No table takes them over here, so the
    // test deletes them itself.
    std::vector<RDB_TABLE_ELEMENT*> row;
    utils.dump_connection(sink->get_input_term_by_type(DB_PORT_D), out(driver), &row);
    const std::string id = std::to_string(driver->get_id());
    const std::string sink_text = TAVRO_IR_UTILS::iterm_to_string(sink->get_input_term_by_type(DB_PORT_D));
    EXPECT_EQ(debug_text(), "net name: drv (atom " + id + ")\n" +
                                "Oterm port type: DB_OPORT_REGOUT, atom type: FF\n"
                                "Oterm dump: drv:q[0] (atom " + id + ")\n" +
                                "Oterm TLP: " + std::to_string(outer) + ", " + outer_name + "\n" +
                                "Iterm port type: DB_IPORT_D, atom type: FF\n"
                                "Iterm dump: " + sink_text + "\n" +
                                "Iterm TLP: " + std::to_string(inner) + ", " + inner_name + "\n\n");
    std::vector<std::string> texts;
    for (RDB_TABLE_ELEMENT* cell : row) {
        texts.push_back(cell->to_string());
        delete cell;
    }
    // Four cells, in the order of the report columns after the slack, which is not part of the
    // dump.
    EXPECT_EQ(texts, (std::vector<std::string>{"drv", outer_name, "sink", inner_name}));

    msg_clear_debug_lines();
    // With either end null the dump prints nothing. The row pointer may be null as well, for
    // callers that want just the debug text.
    utils.dump_connection(nullptr, out(driver), nullptr);
    utils.dump_connection(sink->get_input_term_by_type(DB_PORT_D), nullptr, nullptr);
    EXPECT_EQ(debug_text(), "");
}

}  // namespace
