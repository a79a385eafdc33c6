// The timing netlist: the graph built from the atom netlist, its paged storage across rebuilds,
// the corner manager, and the snapshot on disk.
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom_factory.h"
#include "file_size_limit.h"
#include "tsm_fixture.h"


#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

class TsmTdb : public TSM_FIXTURE {
protected:
    void SetUp() override {
        TSM_FIXTURE::SetUp();
        r1 = reg("r1", nullptr);
        l = lut("l", {out(r1), out(r1)});
        r2 = reg("r2", out(l));
        snapshot = (std::filesystem::temp_directory_path() /
                    ("tsm_tdb_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".tdb"))
                       .string();
        TDB_MANAGER::get()->set_snapshot_path(snapshot);
    }
    void TearDown() override {
        std::filesystem::remove(snapshot);
        TSM_FIXTURE::TearDown();
    }
    // Edge id by sink terminal, for the interconnect edges.
    static std::unordered_map<const CDB_ATOM_ITERM*, int32_t> ic_edges(const TDB_NETLIST& n) {
        std::unordered_map<const CDB_ATOM_ITERM*, int32_t> ids;
        for (const TDB_EDGE* e : tdb_live_range(n.m_edges))
            if (e->is_ic_edge()) ids[e->get_iterm()] = e->get_id();
        return ids;
    }

    CDB_ATOM_NODE *r1 = nullptr, *l = nullptr, *r2 = nullptr;
    std::string snapshot;
};

// The live nodes on each page of the node storage, counted slot by slot.
std::vector<uint32_t> live_nodes_per_page_by_scan(const TDB_NETLIST& n) {
    using STORAGE = KTL_PAGED_STORAGE<TDB_NODE>;
    std::vector<uint32_t> live(n.m_nodes.pages.size(), 0);
    for (uint32_t id = 0; id < n.m_nodes.count; ++id)
        if (paged_array_live_entry(n.m_nodes, id) != nullptr) ++live[id >> STORAGE::PAGE_BITS];
    return live;
}

// A register splits paths: its data input is a node of its own whose only way on is the disabled
// check edge into the register's keeper node, which stands for the output and has its clock edge
// last; no path edge enters the keeper.
TEST_F(TsmTdb, RegistersSplitPathsBetweenTheirInputsAndTheirOutput) {
    TDB_NETLIST& n = analyse();
    const TDB_NODE* node = node_of(r2);
    EXPECT_EQ(node->get_flags() & (TDB_NODE_REGISTER | TDB_NODE_ATOM_ITERM), TDB_NODE_REGISTER);
    EXPECT_TRUE(node->is_sta_type(TDB_STA_OUTPUT));
    EXPECT_FALSE(node->is_sta_type(TDB_STA_INPUT));
    EXPECT_EQ(node->get_iterm(), nullptr);
    EXPECT_EQ(node->get_oterm(), r2->get_output_term_by_type(DB_OPORT_REGOUT));
    EXPECT_EQ(node->get_atom(), r2);
    EXPECT_EQ(node->natural_fanin_type(), TDB_FANIN_DATA);

    const TDB_NODE* data_pin = n.get_tdb_node_from_iterm(r2->get_input_term_by_type(DB_PORT_D));
    ASSERT_NE(data_pin, nullptr);
    EXPECT_FALSE(data_pin->is_keeper());
    EXPECT_TRUE(data_pin->is_sta_type(TDB_STA_INPUT));
    EXPECT_EQ(tdb_register_data_pin(node), data_pin);

    std::vector<const TDB_EDGE*> all, data, clock;
    for (auto e = node->TDB_FANIN_EDGE_GROUP::begin(&n, TDB_FANIN_ALL); e != node->TDB_FANIN_EDGE_GROUP::end(); ++e) all.push_back(*e);
    for (auto e = node->TDB_FANIN_EDGE_GROUP::begin(&n, TDB_FANIN_DATA); e != node->TDB_FANIN_EDGE_GROUP::end(); ++e) data.push_back(*e);
    for (auto e = node->begin_clock_edges(&n); e != node->TDB_FANIN_EDGE_GROUP::end(); ++e) clock.push_back(*e);
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(data.size(), 1u);
    ASSERT_EQ(clock.size(), 1u);
    EXPECT_EQ(all.back(), clock.front());
    EXPECT_TRUE(data[0]->is_check_edge());
    EXPECT_TRUE(data[0]->is_excluded());
    EXPECT_FALSE(data[0]->is_ic_edge());
    EXPECT_EQ(data[0]->get_flags() & TDB_EDGE_KIND_MASK, TDB_EDGE_KIND_DATA);  // typed, as the clock edge is
    EXPECT_EQ(data[0]->get_src_node(), data_pin);
    EXPECT_EQ(data[0]->get_iterm(), nullptr);
    // The data connection ends at the data input, where its edge is the only fan-in.
    const TDB_EDGE* connection = n.get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D));
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->get_dst_node(), data_pin);
    EXPECT_EQ(connection->get_flags() & TDB_EDGE_KIND_MASK, TDB_EDGE_KIND_DATA);
    EXPECT_EQ(*data_pin->begin_fanout(&n), data[0]);
    EXPECT_TRUE(clock[0]->is_clock_edge());
    EXPECT_FALSE(clock[0]->is_check_edge());
    EXPECT_FALSE(clock[0]->is_ic_edge());
    EXPECT_EQ(clock[0]->get_src_node()->get_iterm(), r2->get_input_term_by_type(DB_PORT_CLK));
    // The clock net's interconnect is of the clock kind.
    EXPECT_EQ(n.get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_CLK))->get_flags() & TDB_EDGE_KIND_MASK,
              TDB_EDGE_KIND_CLOCK);
    // The output's connections leave the keeper.
    EXPECT_EQ(n.get_ic_edge_to_iterm(l->get_input_term_by_type(DB_PORT_DATAA))->get_src_node(), node_of(r1));
    // A LUT: one cell edge per input, each from the input's node to the output's.
    const TDB_NODE* lut_out = n.get_tdb_node_from_oterm(out(l));
    int cells = 0;
    for (auto e = lut_out->TDB_FANIN_EDGE_GROUP::begin(&n, TDB_FANIN_ALL); e != lut_out->TDB_FANIN_EDGE_GROUP::end(); ++e) {
        EXPECT_TRUE((*e)->is_cell_edge());
        EXPECT_FALSE((*e)->is_excluded());
        EXPECT_EQ((*e)->get_src_node()->get_atom(), l);
        ++cells;
    }
    EXPECT_EQ(cells, 2);
    std::string name;
    node->get_string_name(&n, name, 0);
    EXPECT_EQ(name, "r2|q");
    // The endpoints are the registers' data inputs: r1's is not connected.
    std::vector<TDB_NODE*> endpoints;
    sta_get_timing_endpoints(endpoints);
    EXPECT_EQ(endpoints, std::vector<TDB_NODE*>{n.get_node(data_pin->get_id())});
}

TEST_F(TsmTdb, RebuildsLeaveDeletedSlotsThatTheLiveRangeSkips) {
    TDB_NETLIST& n = analyse();
    const auto before = ic_edges(n);
    const int32_t bound = n.get_edge_count();

    // r2 now takes r1 directly; the LUT goes.
    netlist.connect(r2->get_input_term_by_type(DB_PORT_D), out(r1));
    netlist.delete_node(l);
    analyse();
    EXPECT_EQ(n.get_edge_count(), bound + 1);  // one new edge, r1 -> r2
    uint32_t live = 0, deleted = 0;
    for (int32_t id = 0; id < n.get_edge_count(); ++id) (n.get_edge(id) ? live : deleted) += 1;
    EXPECT_EQ(deleted, 5u);  // the LUT: two input edges, two cell edges, its output edge
    uint32_t walked = 0;
    for (const TDB_EDGE* e : tdb_live_range(n.m_edges)) {
        ASSERT_NE(e, nullptr);
        ++walked;
    }
    EXPECT_EQ(walked, live);
    EXPECT_EQ(live, n.get_live_edge_count());
    EXPECT_EQ(n.get_live_nodes_per_page(), live_nodes_per_page_by_scan(n));
    EXPECT_EQ(n.get_edge(-1), nullptr);
    EXPECT_EQ(n.get_edge(n.get_edge_count()), nullptr);

    // Edges that still match keep their ids, across rebuilds and annotations alike.
    const auto after = ic_edges(n);
    for (const auto& [iterm, id] : after) {
        if (iterm == r2->get_input_term_by_type(DB_PORT_D)) continue;
        EXPECT_EQ(before.at(iterm), id);
    }
    PTI_DELAY_ANNOTATOR(nullptr, true).start(INVOKE_MODE_POST_FIT, false, models().front(), false);
    EXPECT_EQ(ic_edges(n), after);
}

// Bringing an unchanged netlist in line keeps its structure (and the analysis's caches of it);
// a change still makes a new one, whose lists hold the change.
TEST_F(TsmTdb, AnUnchangedNetlistKeepsItsStructure) {
    TDB_NETLIST& n = analyse();
    const uint64_t built = n.get_structure_generation();
    EXPECT_EQ(tdbg_update_netlist(n), 0u);
    EXPECT_EQ(n.get_structure_generation(), built);

    netlist.connect(r2->get_input_term_by_type(DB_PORT_D), out(r1));
    EXPECT_GT(tdbg_update_netlist(n), 0u);
    EXPECT_NE(n.get_structure_generation(), built);
    const TDB_EDGE* data = n.get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D));
    ASSERT_NE(data, nullptr);
    const TDB_NETLIST::EDGE_LIST fanin = n.fanin(data->get_dst_node()->get_id());
    EXPECT_EQ(std::vector<int32_t>(fanin.first, fanin.last), std::vector<int32_t>{data->get_id()});
}

// The live structure: each node by its terminal with its flags and type, each edge by its ends'
// terminals with the builder's flags and its sink; sorted, so that netlists built apart compare.
using NODE_SHAPE = std::tuple<const void*, uint32_t, int32_t>;
using EDGE_SHAPE = std::tuple<const void*, const void*, uint32_t, const CDB_ATOM_ITERM*>;
std::pair<std::vector<NODE_SHAPE>, std::vector<EDGE_SHAPE>> shape(const TDB_NETLIST& n) {
    const auto key = [](const TDB_NODE* node) {
        return node->get_oterm() ? static_cast<const void*>(node->get_oterm()) : static_cast<const void*>(node->get_iterm());
    };
    std::pair<std::vector<NODE_SHAPE>, std::vector<EDGE_SHAPE>> s;
    for (const TDB_NODE* node : tdb_live_range(n.m_nodes)) s.first.emplace_back(key(node), node->get_flags(), node->get_sta_type());
    for (const TDB_EDGE* edge : tdb_live_range(n.m_edges))
        s.second.emplace_back(key(edge->get_src_node()), key(edge->get_dst_node()), edge->get_flags() & ~TDB_EDGE_FLAGGED, edge->get_iterm());
    std::sort(s.first.begin(), s.first.end());
    std::sort(s.second.begin(), s.second.end());
    return s;
}

// An update with nothing changed since the netlist was brought in line returns at once; every
// change of what the builder reads (or of the builder's own structure) takes the netlist out of
// line, and the next update makes it what a build afresh makes. A child netlist unlinked and
// linked again below the same blackbox is no change.
TEST_F(TsmTdb, EveryChangeTheBuilderReadsIsBroughtInLine) {
    CDB_ATOM_NETLIST* child = netlist.create_owned_netlist("child");
    PROJECT_NETLIST_BUILDER(child).reg("inner", nullptr, nullptr);
    CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(&netlist, child, "box");
    struct CASE {
        const char* change;
        std::function<void()> make;
        bool changes = true;
    };
    const std::vector<CASE> cases = {
        {"an atom added", [&] { reg("r3", out(l)); }},
        {"a connection moved", [&] { netlist.connect(r2->get_input_term_by_type(DB_PORT_D), out(r1)); }},
        {"a connection broken", [&] { netlist.disconnect(*l->iterms().begin()); }},
        {"an output terminal added", [&] { l->add_oterm(DB_OPORT_CHAIN_OUT); }},
        {"an atom marked", [&] { l->set_mark(1); }},
        {"an atom unmarked", [&] { l->set_mark(0); }},
        {"an atom deleted", [&] { netlist.delete_node(l); }},
        {"a time-borrow value set", [&] { cga_current_interface()->set_time_data(r2, CGA_TIME_BORROW, 1); }},
        {"a builder's flag set by hand",
         [&] { tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D))->set_flag_bits(TDB_EDGE_DISABLED, true); }},
        {"a child netlist unlinked and linked again",
         [&] {
             box->set_child_netlist(nullptr);
             box->set_child_netlist(child);
         },
         false},
        {"a child netlist unlinked", [&] { box->set_child_netlist(nullptr); }},
        {"a child netlist linked", [&] { box->set_child_netlist(child); }},
    };
    TDB_NETLIST& n = analyse();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_TRUE(tdbg_is_in_line(n));
        EXPECT_EQ(tdbg_update_netlist(n), 0u);
        c.make();
        EXPECT_EQ(tdbg_is_in_line(n), !c.changes);
        EXPECT_EQ(tdbg_update_netlist(n) > 0, c.changes);
        EXPECT_TRUE(tdbg_is_in_line(n));
        EXPECT_EQ(shape(n), shape(*tdbg_build_netlist(&netlist)));
    }
    // The reader's own mark on an edge is no change of the structure.
    tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D))->set_flag_bits(TDB_EDGE_FLAGGED, true);
    EXPECT_TRUE(tdbg_is_in_line(n));
}

TEST(TsmTdbNodePages, LiveCountPerPageFollowsAddsDeletesAndEmptySlots) {
    const auto add = [](TDB_NETLIST& n, int count) {
        for (int i = 0; i < count; ++i) n.add_node(0, TDB_STA_OUTPUT, nullptr, nullptr);
    };
    const auto gap = [](TDB_NETLIST& n, int count) {
        for (int i = 0; i < count; ++i) n.add_deleted_node_slot();
    };
    const auto erase = [](TDB_NETLIST& n, int first, int end) {
        for (int id = first; id < end; ++id) n.delete_node(id);
    };
    const struct {
        const char* name;
        std::function<void(TDB_NETLIST&)> build;
        std::vector<uint32_t> per_page;
    } cases[] = {
        {"nothing", [](TDB_NETLIST&) {}, {}},
        {"three pages, the last one partly", [&](TDB_NETLIST& n) { add(n, 600); }, {256, 256, 88}},
        {"empty slots only", [&](TDB_NETLIST& n) { gap(n, 300); }, {0, 0}},
        {"an empty page between used ones", [&](TDB_NETLIST& n) { add(n, 10); gap(n, 502); add(n, 10); }, {10, 0, 10}},
        {"a page emptied by deletes", [&](TDB_NETLIST& n) { add(n, 600); erase(n, 256, 512); }, {256, 0, 88}},
        {"deleted at both ends of a page", [&](TDB_NETLIST& n) { add(n, 300); erase(n, 0, 1); erase(n, 255, 257); },
         {254, 43}},
        {"added after deletes: the next id, not the freed one", [&](TDB_NETLIST& n) { add(n, 256); erase(n, 0, 256); add(n, 1); },
         {0, 1}},
    };
    for (const auto& c : cases) {
        TDB_NETLIST n(nullptr);
        c.build(n);
        EXPECT_EQ(n.get_live_nodes_per_page(), c.per_page) << c.name;
        EXPECT_EQ(n.get_live_nodes_per_page(), live_nodes_per_page_by_scan(n)) << c.name;
    }
}

// A bare netlist of `edges` data edges between two nodes and the corners of the first models.
struct BARE_NETLIST {
    explicit BARE_NETLIST(size_t corner_count, int edges = 0) : n(nullptr) {
        const std::vector<TDB_TIMING_MODEL> models = TDB_TIMING_MODEL::get_list_of_timing_models(0);
        for (size_t i = 0; i < corner_count; ++i) corners.push_back(n.get_corner_manager()->load_corner(models.at(i)));
        const int32_t src = n.add_node(0, TDB_STA_OUTPUT, nullptr, nullptr);
        const int32_t dst = n.add_node(TDB_NODE_ATOM_ITERM, TDB_STA_INPUT, nullptr, nullptr);
        for (int e = 0; e < edges; ++e) n.add_edge(TDB_EDGE_KIND_DATA, src, dst, nullptr);
        n.finish_structure();
    }
    TDB_NETLIST n;
    std::vector<const TDB_CORNER*> corners;
};

// Each analysis starts the per-corner slacks afresh: a corner it leaves out answers no slack,
// whatever an earlier analysis with more or fewer corners left there.
TEST(TsmTdbCornerSlacks, EachAnalysisKeepsOnlyItsOwnCorners) {
    BARE_NETLIST bare(3, 2);
    TDB_NETLIST& n = bare.n;
    const auto& c = bare.corners;
    const auto analyse = [&](const std::vector<const TDB_CORNER*>& analysed, int32_t base) {
        n.begin_corner_slacks(analysed);
        for (const TDB_CORNER* corner : analysed) {
            for (int32_t edge = 0; edge < 2; ++edge)
                n.set_edge_slack(edge, corner, base + 10 * corner->get_index() + edge);
        }
    };
    const auto slacks = [&] {
        std::vector<int32_t> all;
        for (int32_t edge = 0; edge < 2; ++edge)
            for (const TDB_CORNER* corner : c) all.push_back(n.get_edge_slack(edge, corner));
        return all;
    };
    constexpr int32_t NONE = TDB_NO_SLACK;
    analyse({c[0], c[1], c[2]}, 100);
    EXPECT_EQ(slacks(), (std::vector<int32_t>{100, 110, 120, 101, 111, 121}));
    analyse({c[1]}, 200);
    EXPECT_EQ(slacks(), (std::vector<int32_t>{NONE, 210, NONE, NONE, 211, NONE}));
    analyse({c[2], c[0]}, 300);
    EXPECT_EQ(slacks(), (std::vector<int32_t>{300, NONE, 320, 301, NONE, 321}));
    n.begin_corner_slacks({c[1]});
    EXPECT_EQ(slacks(), (std::vector<int32_t>(6, NONE))) << "an analysis that stored nothing yet";
    EXPECT_EQ(n.get_edge_slack(2, c[1]), NONE) << "an edge id beyond the netlist";
}

// Micro delays are kept per node and corner; a node without them, or a corner that has none
// for it, answers null, and a node added after the first ones were set takes them too.
TEST(TsmTdbMicroDelays, KeptPerNodeAndCorner) {
    BARE_NETLIST bare(2);
    TDB_NETLIST& n = bare.n;
    const TDB_CORNER *slow = bare.corners[0], *fast = bare.corners[1];
    using MICRO = std::array<int, TDB_MICRO_DELAY_KINDS>;
    n.set_micro_delays(1, slow, {1, 2, 3, 4, 5});
    const int32_t later = n.add_node(0, TDB_STA_OUTPUT, nullptr, nullptr);
    n.set_micro_delays(later, fast, {6, 7, 8, 9, 10});
    n.set_micro_delays(1, slow, {11, 12, 13, 14, 15});
    const struct {
        int32_t node;
        const TDB_CORNER* corner;
        std::optional<MICRO> expected;
    } cases[] = {
        {1, slow, MICRO{11, 12, 13, 14, 15}},
        {1, fast, std::nullopt},
        {0, slow, std::nullopt},
        {later, fast, MICRO{6, 7, 8, 9, 10}},
        {later, slow, std::nullopt},
        {later + 1, fast, std::nullopt},
    };
    for (const auto& k : cases) {
        const MICRO* got = n.get_micro_delays(k.node, k.corner);
        const std::optional<MICRO> kept = got ? std::optional<MICRO>(*got) : std::nullopt;
        EXPECT_EQ(kept, k.expected) << k.node << " " << k.corner->get_index();
        EXPECT_EQ(n.get_micro_delay(k.node, TDB_MICRO_TSU, k.corner), k.expected ? (*k.expected)[TDB_MICRO_TSU] : 0);
    }
}

TEST_F(TsmTdb, CornerManagerKeepsTheLoadOrderAndTheCurrentCorner) {
    TDB_NETLIST& n = analyse();
    TDB_CORNER_MANAGER* corners = n.get_corner_manager();
    std::vector<TDB_TIMING_MODEL> loaded;
    corners->get_loaded_timing_models(loaded);
    EXPECT_EQ(loaded, models());
    EXPECT_EQ(corners->get_current_corner()->get_model(), models().front());
    const TDB_TIMING_MODEL fast = models().back();
    EXPECT_TRUE(fast.is_hold_only());
    EXPECT_EQ(fast.get_type(), 47);
    EXPECT_EQ(fast.get_temperature(), 0);
    EXPECT_TRUE(corners->change_corner(fast));
    const TDB_EDGE* edge = n.get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D));
    EXPECT_EQ(edge->get_delay(TDB_MAX, TDB_RISE_OR_FALL, nullptr), edge->get_delay(TDB_MAX, TDB_RISE_OR_FALL, corners->get_internal_corner(fast)));
    EXPECT_LT(edge->get_delay(TDB_MAX, TDB_RISE_OR_FALL, nullptr), edge->get_delay(TDB_MAX, TDB_RISE_OR_FALL, corners->get_internal_corner(models().front())));
    corners->erase(fast);
    EXPECT_FALSE(corners->has_corner(fast));
    EXPECT_EQ(corners->get_current_corner()->get_model(), models().front());
}

TEST_F(TsmTdb, SnapshotReadsBackTheSameGraphDelaysAndSlacks) {
    TDB_NETLIST& n = analyse();
    const uint64_t graph = sta_debug_compute_incoming_tdb_netlist_cookie();
    const uint64_t slacks = sta_debug_compute_outgoing_slack_cookie();
    const int edge_id = n.get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D))->get_id();
    const TDB_4_DELAYS delays = n.get_4_delays(edge_id, corner(models()[1]));
    ASSERT_TRUE(TDB_MANAGER::get()->write_tdb_netlist_to_disk());

    TDB_MANAGER::get()->delete_tdb_netlist();
    ASSERT_TRUE(TDB_MANAGER::get()->read_tdb_netlist_from_disk(true));
    EXPECT_EQ(sta_debug_compute_incoming_tdb_netlist_cookie(), graph);
    EXPECT_EQ(sta_debug_compute_outgoing_slack_cookie(), slacks);
    EXPECT_EQ(tdb().get_4_delays(edge_id, corner(models()[1])), delays);
    EXPECT_EQ(tdb().get_tdb_node_from_iterm(r2->get_input_term_by_type(DB_PORT_D)), tdb_register_data_pin(node_of(r2)));
    EXPECT_EQ(tdb().get_live_nodes_per_page(), live_nodes_per_page_by_scan(tdb()));
}

// Outside input: a damaged, cut or foreign file is refused and the netlist stays.
TEST_F(TsmTdb, SnapshotThatDoesNotCheckOutIsRefused) {
    analyse();
    ASSERT_TRUE(TDB_MANAGER::get()->write_tdb_netlist_to_disk());
    std::ifstream in(snapshot, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    struct CASE {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x40;
    const CASE cases[] = {{"a changed byte", flipped}, {"a cut file", good.substr(0, good.size() / 3)}, {"an empty file", ""}};
    const TDB_NETLIST* current = TDB_MANAGER::get()->get_tdb_netlist();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(snapshot, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_FALSE(TDB_MANAGER::get()->read_tdb_netlist_from_disk(true));
        EXPECT_FALSE(TDB_MANAGER::get()->read_tdb_corners_from_disk());
        EXPECT_EQ(TDB_MANAGER::get()->get_tdb_netlist(), current);
    }
    // A snapshot of another design: its atoms are not there.
    std::ofstream(snapshot, std::ios::binary | std::ios::trunc) << good;
    CDB_ATOM_NETLIST other("other");
    TSM_DESIGN::set(&other, nullptr);
    EXPECT_FALSE(TDB_MANAGER::get()->read_tdb_netlist_from_disk(true));
    EXPECT_EQ(TDB_MANAGER::get()->get_tdb_netlist(), current);
    EXPECT_TRUE(std::filesystem::exists(snapshot));
    EXPECT_TRUE(TDB_MANAGER::get()->delete_tdb_netlist_from_disk());
}

// The snapshot is written whole or not at all: a folder in its place, or a full disk (a file-size
// limit fails the writes as one does), is a warning naming the file, leaves an earlier snapshot
// as it was, and reading a folder is refused like any file that does not check out.
TEST_F(TsmTdb, ASnapshotThatCannotBeWrittenIsAWarningAndLeavesNoCutFile) {
    analyse();
    ASSERT_TRUE(TDB_MANAGER::get()->write_tdb_netlist_to_disk());
    std::ifstream in(snapshot, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    msg_get_default_report()->clear();

    bool written = true;
    ASSERT_TRUE(with_file_size_limit(good.size() / 2, [&] { written = TDB_MANAGER::get()->write_tdb_netlist_to_disk(); }));
    EXPECT_FALSE(written);
    std::ifstream kept(snapshot, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), good);

    std::filesystem::remove(snapshot);
    std::filesystem::create_directories(std::filesystem::path(snapshot) / "x");
    EXPECT_FALSE(TDB_MANAGER::get()->write_tdb_netlist_to_disk());
    EXPECT_FALSE(TDB_MANAGER::get()->read_tdb_netlist_from_disk(true));
    EXPECT_FALSE(TDB_MANAGER::get()->read_tdb_corners_from_disk());
    std::vector<std::string> texts;
    for (const MSG_RECORD& record : msg_get_default_report()->records()) texts.push_back(record.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Cannot write file " + snapshot + ": File too large",
                                               "Cannot write file " + snapshot + ": it is a folder"}));
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(snapshot).parent_path()))
        EXPECT_FALSE(entry.path().string().starts_with(snapshot + ".tmp")) << "a temporary file is left: " << entry.path();
    std::filesystem::remove_all(snapshot);
    msg_get_default_report()->clear();
}

}  // namespace
