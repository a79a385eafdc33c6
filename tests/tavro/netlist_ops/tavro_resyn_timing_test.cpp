// The resynthesis timing model: physical or table delays, the interconnect delays on the timing
// edges, the saved clock skews and the delay-estimation callbacks.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_csu.h"
#include "db/db_port_type_symbols.h"
#include "ddb/ddb_dsym.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_resyn_delay.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_resyn_fixture.h"
#include "tdb_paged_storage_sys.h"
#include "test_support.h"
#include "tsm/tsm_tdc.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// ---- Physical or table delay -------------------------------------------------------------

struct TavroResynDelayChoice : ::testing::Test {
    // Created with true, the atom has its terminals at once, so the helpers can look them up by
    // port type right away.
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        netlist.add_node(atom);
        return atom;
    }
    // A logic cell driving `fanout` logic cells; the first one's input.
    CDB_ATOM_ITERM* cell_with_fanout(int fanout) {
        // The cells are all driven by one output, so its fanout equals the argument. A fanout of 0
        // would return null.
        CDB_ATOM_NODE* source = add(CDB_ATOM_TYPE_LCELL_COMB);
        CDB_ATOM_ITERM* first = nullptr;
        for (int i = 0; i < fanout; ++i) {
            CDB_ATOM_ITERM* input = add(CDB_ATOM_TYPE_LCELL_COMB)->get_input_term_by_type(DB_PORT_DATAA);
            netlist.connect(input, source->get_primary_oterm());
            if (!first) first = input;
        }
        return first;
    }
    // Returns the sink's terminal, since the delay choice is made for one connection and its
    // source can be found from there.
    CDB_ATOM_ITERM* connect(CDB_ATOM_NODE* source, CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port) {
        CDB_ATOM_ITERM* input = sink->get_input_term_by_type(port);
        netlist.connect(input, source->get_primary_oterm());
        return input;
    }
    // A bare netlist is enough, because the choice depends on atoms, ports and coordinates; no
    // fitter run is opened.
    CDB_ATOM_NETLIST netlist{"top"};
};

TEST_F(TavroResynDelayChoice, TheModeTheDistanceAndTheEndsChooseThePhysicalDelay) {
    // The first set keeps its defaults, under which the physical delay is chosen for a distant
    // connection. Each other set switches on one mode.
    TAVRO_RESYN_DELAY_OPTIONS all, hard, high_fanout, except_dff;
    hard.hard_boundaries = true;
    high_fanout.hard_or_high_fanout = true;
    except_dff.except_dff_dest = true;
    CDB_ATOM_NODE* cell = add(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF);
    CDB_ATOM_ITERM* cell_to_cell = connect(cell, add(CDB_ATOM_TYPE_LCELL_COMB), DB_PORT_DATAA);
    CDB_ATOM_ITERM* cell_to_din = connect(cell, reg, DB_PORT_D);
    CDB_ATOM_ITERM* cell_to_clock = connect(cell, add(CDB_ATOM_TYPE_FF), DB_PORT_CLK);
    CDB_ATOM_ITERM* reg_to_cell = connect(reg, add(CDB_ATOM_TYPE_LCELL_COMB), DB_PORT_DATAA);
    // The two fanouts sit on either side of the limit: 16 still uses the table, 17 goes physical.
    CDB_ATOM_ITERM* fanout_16 = cell_with_fanout(16);
    CDB_ATOM_ITERM* fanout_17 = cell_with_fanout(17);
    struct CASE {
        const char* name;
        const TAVRO_RESYN_DELAY_OPTIONS& options;
        CDB_ATOM_ITERM* sink;
        bool physical;
    };
    const CASE cases[] = {
        {"all", all, cell_to_cell, true},
        {"hard, inside the logic", hard, cell_to_cell, false},
        {"hard, into a register", hard, cell_to_din, true},
        {"hard, from a register", hard, reg_to_cell, true},
        {"high fanout, 16 fanouts", high_fanout, fanout_16, false},
        {"high fanout, 17 fanouts", high_fanout, fanout_17, true},
        {"except DFF din, data input", except_dff, cell_to_din, false},
        {"except DFF din, clock input", except_dff, cell_to_clock, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const CDB_ATOM_OTERM* source = c.sink->get_source();
        // The ends are nine apart in both directions, so distance does not stand in the way and
        // the mode decides.
        EXPECT_EQ(tavro_resyn_use_physical_delay(c.options, source, c.sink, 0, 0, 9, 9), c.physical);
        // Closer than the threshold: the table model whatever the mode.
        TAVRO_RESYN_DELAY_OPTIONS near = c.options;
        // A copy keeps the case's mode. From (2, 3) to (4, 5) is 2 each way, 4 in sum and below 5,
        // so even the cases that were physical above must now say no.
        near.distance_threshold = 5;
        EXPECT_FALSE(tavro_resyn_use_physical_delay(near, source, c.sink, 2, 3, 4, 5));
    }
}

TEST(TavroResynDemDelay, TheMeanOfBothCornersRoundsHalvesAwayFromZero) {
    // The value 2.5 shows that halves do not go to the even number, which would give 2, and -1.5
    // that they move away from zero on the negative side too. The last case has unequal corners:
    // 100 and 200 ps give 150.
    const struct {
        float fast, slow;
        int picoseconds;
    } cases[] = {{1.5e-12f, 1.5e-12f, 2}, {-1.5e-12f, -1.5e-12f, -2}, {2.5e-12f, 2.5e-12f, 3}, {1e-10f, 2e-10f, 150}};
    for (const auto& c : cases) EXPECT_EQ(tavro_resyn_dem_delay_ps({c.fast, c.slow}), c.picoseconds) << c.fast;
}

TEST(TavroResynDemCallbacks, TheSlotsAnswerTheCoordinatesAndTheFixedValues) {
    const TAVRO_DEM_CALLBACKS callbacks(1, 2, 3, 4);
    // Calls go through the base class, as the estimator makes them, so the overrides themselves
    // are tested.
    const PTI_DEM::CONNECTION_CALLBACKS& base = callbacks;
    // Filled with 9, which no slot returns, so a value left unwritten shows up.
    int16_t v[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(base.get_coordinates(&v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ((std::vector<int16_t>(v, v + 4)), (std::vector<int16_t>{1, 2, 3, 4}));
    std::fill(v, v + 6, 9);
    // The six-value form puts a 0 after each coordinate pair: 1, 2, 0 and 3, 4, 0.
    EXPECT_TRUE(base.get_locations(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]));
    EXPECT_EQ((std::vector<int16_t>(v, v + 6)), (std::vector<int16_t>{1, 2, 0, 3, 4, 0}));
    // Starts as true so that the false afterwards can only come from the callback.
    bool global = true;
    EXPECT_TRUE(base.is_global_connection(&global));
    EXPECT_FALSE(global);
    int32_t port_type = 0;
    EXPECT_TRUE(base.get_max_input_port_type(&port_type));
    EXPECT_EQ(port_type, dsym_get_max_enum<DB_INPUT_PORT_TYPE>());
    int32_t unused = 0;
    // Returning false tells the caller that these two questions have no answer here.
    EXPECT_FALSE(base.get_source_block(&unused));
    EXPECT_FALSE(base.get_fanout(&unused));
}

// ---- Delays and skews on the timing netlist ------------------------------------------------

struct TavroResynTiming : TAVRO_RESYN_FIXTURE {
    // The order matters: the run and its design first, then the resynthesis object, then its
    // timing. The timing netlist can be fetched only after create_timing has made it.
    void SetUp() override {
        TAVRO_RESYN_FIXTURE::SetUp();
        resyn = std::make_unique<TAVRO_RESYN>(facade.get(), FITCC_ENV::get_env(), false);
        ASSERT_NE(TAVRO_RESYN_ACCESS::create_timing(*resyn, false), nullptr);
        tdb = tdc_get_accessories()->get_tdb_netlist();
        ASSERT_NE(tdb, nullptr);
    }
    void TearDown() override {
        // The object was built on this run's facade and environment, so it goes before the run is
        // closed.
        resyn.reset();
        TAVRO_RESYN_FIXTURE::TearDown();
    }
    TDB_EDGE* ic_edge(const CDB_ATOM_ITERM* iterm) const { return tdb->get_ic_edge_to_iterm(iterm); }
    // The clock edge of the register whose clock input is the terminal.
    TDB_EDGE* clock_edge(const CDB_ATOM_ITERM* clock_input) const {
        // Scans the live edges by id and returns the first clock edge whose source node carries
        // the terminal, or null if there is none. With two clock edges on one terminal, the one
        // met first is returned.
        const auto edges = tdb_live_range(tdb->m_edges);
        for (auto it = edges.begin(); it != edges.end(); ++it) {
            TDB_EDGE* edge = tdb->get_edge(static_cast<int32_t>(it.id()));
            if (edge && edge->is_clock_edge() && edge->get_src_node()->get_iterm() == clock_input) return edge;
        }
        return nullptr;
    }
    // The table model's delay for the sink's connection, its source used as the given output.
    int table_delay(const CDB_ATOM_ITERM* sink, DB_OUTPUT_PORT_TYPE usage = DB_OPORT_COMBOUT) const {
        CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES> model;
        model.initialize(facade->get_device_family(), 0, false, false, false);
        CSU_IC_TIMING_ELEMENT element;
        const CDB_ATOM_OTERM* source = sink->get_source();
        element.src_atom_type = uint16_t(source->get_my_node()->get_atom_type());
        element.src_usage = uint32_t(usage);
        element.dst_atom_type = uint16_t(sink->get_my_node()->get_atom_type());
        element.dst_port_type = uint32_t(sink->get_port_type());
        model.get_ic_delay(element, nullptr);
        return element.delay;
    }
    std::unique_ptr<TAVRO_RESYN> resyn;
    // Fetched once in SetUp. A later create_timing builds a new timing netlist, so this pointer
    // and edges taken from it belong to the time before that.
    TDB_NETLIST* tdb = nullptr;
};

TEST_F(TavroResynTiming, TableDelaysAreCountedAndAMissingSourceGivesZero) {
    CDB_ATOM_ITERM* data = outer->get_input_term_by_type(DB_PORT_DATAA);
    int physical = 0, table = 0;
    EXPECT_EQ(TAVRO_RESYN_ACCESS::get_ic_delay(*resyn, data, &physical, &table), table_delay(data));
    // The counters are added to, not set. The call with the disconnected input leaves them at (0,
    // 1), so a connection without a source counts in neither.
    EXPECT_EQ(std::pair(physical, table), std::pair(0, 1));
    netlist()->disconnect(data);
    EXPECT_EQ(TAVRO_RESYN_ACCESS::get_ic_delay(*resyn, data, &physical, &table), 0);
    // A null sink gives 0, and null counters are accepted.
    EXPECT_EQ(TAVRO_RESYN_ACCESS::get_ic_delay(*resyn, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::pair(physical, table), std::pair(0, 1));
}

TEST_F(TavroResynTiming, TheTableModelIsAskedWithTheSourceOutputsUsage) {
    CDB_ATOM_ITERM* data = outer->get_input_term_by_type(DB_PORT_DATAA);
    out(inner)->add_usage(DB_OPORT_SUMOUT);
    // If both usages had the same delay, the next check would pass whichever one was used.
    ASSERT_NE(table_delay(data, DB_OPORT_SUMOUT), table_delay(data, DB_OPORT_COMBOUT));
    EXPECT_EQ(TAVRO_RESYN_ACCESS::get_ic_delay(*resyn, data, nullptr, nullptr), table_delay(data, DB_OPORT_SUMOUT));
}

TEST_F(TavroResynTiming, GlobalTerminalsKeepTheirDelaysUnlessZeroGlobalIsAsked) {
    CDB_ATOM_ITERM* clock_input = sink->get_input_term_by_type(DB_PORT_CLK);
    CDB_ATOM_ITERM* data = outer->get_input_term_by_type(DB_PORT_DATAA);
    clock_input->set_global_type(5);
    data->set_global_type(3);  // type 3 counts as not global
    ASSERT_NE(ic_edge(clock_input), nullptr);
    // The 7s are a marker: they survive if the edge is left alone.
    ic_edge(clock_input)->set_4_delays({7, 7, 7, 7});
    // Setting without zero_global skips the global clock terminal, while the data edge gets the
    // table delay in all four places.
    TAVRO_RESYN_ACCESS::set_or_reset_ic_delays(*resyn, true, false);
    EXPECT_EQ(ic_edge(clock_input)->get_4_delays(), (TDB_4_DELAYS{7, 7, 7, 7}));
    const int32_t d = table_delay(data);
    EXPECT_EQ(ic_edge(data)->get_4_delays(), (TDB_4_DELAYS{d, d, d, d}));
    EXPECT_TRUE(resyn_text_has(debug_text(), " physical, "));
    // Now resetting with zero_global: both edges go to 0, the global one included.
    TAVRO_RESYN_ACCESS::set_or_reset_ic_delays(*resyn, false, true);
    EXPECT_EQ(ic_edge(clock_input)->get_4_delays(), (TDB_4_DELAYS{0, 0, 0, 0}));
    EXPECT_EQ(ic_edge(data)->get_4_delays(), (TDB_4_DELAYS{0, 0, 0, 0}));
}

TEST_F(TavroResynTiming, SavedSkewsComeBackExactlyAfterAReset) {
    // The other two registers are set to zero so that the message can count exactly one non-zero
    // skew out of three.
    for (const CDB_ATOM_NODE* reg : {source_a, source_b})
        clock_edge(reg->get_input_term_by_type(DB_PORT_CLK))->set_4_delays({0, 0, 0, 0});
    CDB_ATOM_ITERM* clock_input = sink->get_input_term_by_type(DB_PORT_CLK);
    TDB_EDGE* edge = clock_edge(clock_input);
    ASSERT_NE(edge, nullptr);
    // Four different values, so a mix-up between places would show after the restore.
    edge->set_4_delays({1, 2, 3, 4});
    // The caller owns the returned table, which is keyed by clock terminal.
    std::unique_ptr<TAVRO_RESYN_SKEW_TABLE> skews(TAVRO_RESYN_ACCESS::get_skews(*resyn));
    ASSERT_EQ(skews->size(), 3u);
    const TAVRO_RESYN_DELAY_STRUCT& saved = skews->at(clock_input);
    // Delays 1, 2, 3, 4 land in skew, second, third and fourth; the list here names third before
    // second.
    EXPECT_EQ((std::vector<int32_t>{saved.skew, saved.third, saved.second, saved.fourth}),
              (std::vector<int32_t>{1, 3, 2, 4}));
    EXPECT_TRUE(resyn_text_has(debug_text(), "Saved skew on 3 (1 non zero) clock iterms"));
    // The last argument true writes zeros and false writes the saved values. The table is not
    // changed by the reset, so it can be used for the restore.
    EXPECT_TRUE(TAVRO_RESYN_ACCESS::set_or_reset_skews(*resyn, skews.get(), true));
    EXPECT_EQ(edge->get_4_delays(), (TDB_4_DELAYS{0, 0, 0, 0}));
    EXPECT_TRUE(TAVRO_RESYN_ACCESS::set_or_reset_skews(*resyn, skews.get(), false));
    EXPECT_EQ(edge->get_4_delays(), (TDB_4_DELAYS{1, 2, 3, 4}));
    EXPECT_TRUE(resyn_text_has(debug_text(), "Reset skew on 3 clock iterms"));
    EXPECT_TRUE(resyn_text_has(debug_text(), "Restored skew on 3 clock iterms"));

    // The register goes with the next timing netlist: its saved skew finds no edge.
    FITCC_ENV::get_env()->get_design()->delete_atom_no_free(source_a, false, true);
    TAVRO_RESYN_ACCESS::create_timing(*resyn, false);
    // Two of the three saved terminals still have their edges, but one without an edge is enough
    // for false.
    EXPECT_FALSE(TAVRO_RESYN_ACCESS::set_or_reset_skews(*resyn, skews.get(), true));
}

TEST_F(TavroResynTiming, ASecondClockEdgeOfOneTerminalReplacesTheFirstAndTheFileSaysHow) {
    const CDB_ATOM_ITERM* clock_input = source_a->get_input_term_by_type(DB_PORT_CLK);
    TDB_EDGE* first = clock_edge(clock_input);
    ASSERT_NE(first, nullptr);
    // The second edge shares the source node and terminal of the first and ends at another
    // register's output, so both match the same clock terminal.
    const int32_t second_id = tdb->add_edge(first->get_flags(), first->get_src_node()->get_id(),
                                            tdb->get_tdb_node_from_oterm(sink->get_output_term_by_type(DB_OPORT_REGOUT))->get_id(),
                                            first->get_iterm());
    // The structure and the corner tables are finished again after the added edge, before delays
    // are written.
    tdb->finish_structure();
    tdb->prepare_corner_tables(tdb->resolve_corner(nullptr));
    // Looked up again, because the pointer was taken before the structure was rebuilt; the second
    // edge is reached by id for the same reason.
    first = clock_edge(clock_input);
    first->set_4_delays({1, 2, 3, 4});
    cfg_set_on("tavro_resyn_show_skews");
    const std::filesystem::path before = std::filesystem::current_path();
    // The skew file is written to the current folder under a fixed name, so the test moves to its
    // temporary folder and goes back before the text checks.
    std::filesystem::current_path(test_temp_folder());
    // Gives the second edge its delays, saves the skews, checks that the table holds the second
    // edge's value, and returns the file's text.
    const auto file_after = [&](const TDB_4_DELAYS& second_delays) {
        tdb->get_edge(second_id)->set_4_delays(second_delays);
        std::unique_ptr<TAVRO_RESYN_SKEW_TABLE> skews(TAVRO_RESYN_ACCESS::get_skews(*resyn));
        EXPECT_EQ(skews->at(const_cast<CDB_ATOM_ITERM*>(clock_input)).skew, second_delays[0]);
        std::ostringstream text;
        text << std::ifstream("skews.txt").rdbuf();
        return text.str();
    };
    // The first edge keeps 1, 2, 3, 4 in both calls, so equal delays on the second give the "same"
    // wording and 5, 6, 7, 8 the "different" one with the earlier values.
    const std::string same = file_after({1, 2, 3, 4});
    const std::string different = file_after({5, 6, 7, 8});
    std::filesystem::current_path(before);
    EXPECT_TRUE(resyn_text_has(same, "Skew (   1,    2,    3,    4) : "));
    EXPECT_TRUE(resyn_text_has(same, "Prev delays are same\n"));
    EXPECT_TRUE(resyn_text_has(different, "Prev delays are different (   1,    2,    3,    4) : "));
    EXPECT_TRUE(resyn_text_has(different, "Found iterm " + tavro_resyn_iterm_text(clock_input) + " for a second time."));
}

}  // namespace

namespace {

// The delay options are read once per process: each case runs in a process of its own.
struct TavroResynDelayOptions : TavroResynTiming {
    // Left empty on purpose: the inherited setup would read the delay options before a test could
    // set one.
    void SetUp() override {}
    // Sets the option first and then does the setup that SetUp left out, so each test must call
    // this before using resyn or tdb.
    void open_with(const char* option) {
        cfg_set_on(option);
        TavroResynTiming::SetUp();
    }
};

TEST_F(TavroResynDelayOptions, ZeroDelaysCountNothing) {
    open_with("watm_use_ic_delay_zero");
    // Starts from 5 so that the zeros are known to have been written.
    ic_edge(outer->get_input_term_by_type(DB_PORT_DATAA))->set_4_delays({5, 5, 5, 5});
    TAVRO_RESYN_ACCESS::set_or_reset_ic_delays(*resyn, true, false);
    EXPECT_EQ(ic_edge(outer->get_input_term_by_type(DB_PORT_DATAA))->get_4_delays(), (TDB_4_DELAYS{0, 0, 0, 0}));
    EXPECT_TRUE(resyn_text_has(debug_text(), "Timing analysis using ic delay 0 on atom netlist for RACAD mapper"));
    // A forced zero comes from neither model, so both counts stay at 0.
    EXPECT_TRUE(resyn_text_has(debug_text(), " 0 physical, 0 non-physical"));
}

TEST_F(TavroResynDelayOptions, TheFanoutPenaltyIsAddedToTableDelays) {
    open_with("tavro_use_fanout_delay_penalty");
    CDB_ATOM_ITERM* data = outer->get_input_term_by_type(DB_PORT_DATAB);  // source b drives two cells
    // The data input B of outer is fed by source b, which also drives inner, so its fanout is 2
    // and the penalty applies.
    EXPECT_EQ(TAVRO_RESYN_ACCESS::get_ic_delay(*resyn, data, nullptr, nullptr),
              table_delay(data) + watm_get_fanout_delay_penalty(data->get_source()));
    // A penalty of 0 would make the sum above equal to the plain table delay and prove nothing.
    EXPECT_GT(watm_get_fanout_delay_penalty(data->get_source()), 0);
    EXPECT_TRUE(resyn_text_has(debug_text(), "Timing analysis using fanout delay penalty on atom netlist for RACAD mapper"));
}

}  // namespace
