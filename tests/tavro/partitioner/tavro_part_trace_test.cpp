// The partitioner's trace packets, byte for byte on small states, and their order in a run.
#include "ccl/ccl_cfg_ini.h"
#include "fitter/fit/fit_trace.h"
#include "partitioner/tavro_part_callback.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

#include <cfloat>
#include <cstring>
#include <set>

namespace {

// Little-endian fields as the trace writes them.
struct BYTES {
    std::vector<uint8_t> b;
    template <class T>
    BYTES& put(T value) {
        // The raw copy follows the host's byte order, so the result is little-endian only on a
        // little-endian host, and its length is sizeof(T). The named wrappers below pin that
        // width: u16(2) appends two bytes, while put(2) would append the bytes of an int.
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        b.insert(b.end(), raw, raw + sizeof(T));
        return *this;
    }
    BYTES& u8(uint8_t v) { return put(v); }
    BYTES& u16(uint16_t v) { return put(v); }
    BYTES& i16(int16_t v) { return put(v); }
    BYTES& u32(uint32_t v) { return put(v); }
    BYTES& f32(float v) { return put(v); }
    // A string is its size in four bytes, then its characters without a terminator, so "a" becomes
    // 01 00 00 00 61.
    BYTES& str(const std::string& s) {
        u32(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

struct TRACE_RECORD {
    uint8_t kind;  // 0 phase, 1 packet
    uint8_t type;
    std::vector<uint8_t> bytes;
};

// Splits the buffer from mark onwards into records, each with a six-byte header of kind, type and
// payload length. The mark must lie on a record boundary, because later headers are found only by
// adding up lengths.
std::vector<TRACE_RECORD> records_since(size_t mark) {
    const std::vector<uint8_t>& buffer = FIT::get_trace_singleton()->buffered();
    std::vector<TRACE_RECORD> records;
    // The condition guarantees a whole header only; the payload is taken to be complete. With at =
    // 0 and length = 12, the payload is bytes 6 to 17 and the next header starts at 18.
    for (size_t at = mark; at + 6 <= buffer.size();) {
        uint32_t length = 0;
        std::memcpy(&length, &buffer[at + 2], 4);
        records.push_back({buffer[at], buffer[at + 1], {buffer.begin() + long(at + 6), buffer.begin() + long(at + 6 + length)}});
        at += 6 + length;
    }
    return records;
}

// The trace is a singleton that outlives a single test, so mark notes how much it had buffered
// beforehand and the tests read only what follows.
struct TavroPartTrace : PART_TEST {
    FIT::TRACE* trace = FIT::get_trace_singleton();
    size_t mark = 0;
    void SetUp() override {
        PART_TEST::SetUp();
        cfg_set_value("tavro_part_load_spine_regions", "0");
        cfg_set_value("tavro_part_use_timing", "0");
        cfg_set_value("fit_trace_file", (test_temp_folder() / "part.trace").string());
        mark = trace->buffered().size();
    }
    void TearDown() override {
        // ADisabledTraceWritesNothing expects started() to be false, so a test that started the
        // singleton has to stop it before another one runs.
        trace->stop();
        trace->flush();
        PART_TEST::TearDown();
    }
};

// A LUT "a" driving a register "r" and a logic module "m" on a 2 x 2 device of LUT and register
// sites; the LUT placed at (1.5, 0.5), the module with x unplaced.
struct TRACE_STATE {
    PART_STATE s{2, 2};
    uint32_t a, r, m;
    TRACE_STATE() {
        s.fill_cells({LCELL, FF_LAB});
        a = s.add_node(LCELL, "a");
        r = s.add_node(FF_LAB, "r");
        m = s.add_node(LOGIC_MODULE, "m");
        s.connect(a, COMBOUT, r, DATAA);
        s.connect(a, COMBOUT, m, DATAA);
        s.finish();
        // The entries stand in node order a, r, m. FLT_MAX in x alone makes a node unplaced; m
        // keeps y = 3.0 to show that its y is then not written either.
        s.state.float_placement.locations = {{1.5f, 0.5f, 0}, {FLT_MAX, FLT_MAX, 0}, {FLT_MAX, 3.0f, 0}};
    }
};

TEST_F(TavroPartTrace, DeviceNetlistAndPlacementPacketsByteForByte) {
    TRACE_STATE t;
    PART_PROBE part(t.s.state);
    part.write_trace_device();
    part.write_trace_netlist();
    part.write_trace_constraints();  // no registered constraint: nothing
    part.write_trace_placement("Part_Initial");
    const std::vector<TRACE_RECORD> records = records_since(mark);
    ASSERT_EQ(records.size(), 3u);

    BYTES device;
    device.u16(2).u16(2).str("FIT Device").u16(6);
    for (const char* name : {"MAC", "RAM", "LUTRAM", "FF:LAB", "LCELL_COMB", "LOGIC_MODULE"}) device.str(name);
    // Each cell holds a count of 2 and the indices 3 and 4 into the names above, FF:LAB and
    // LCELL_COMB. They are in index order although fill_cells was given LCELL first.
    for (int cell = 0; cell < 4; ++cell) device.u16(2).u16(3).u16(4);
    EXPECT_EQ(records[0].type, FIT::TRACE_PACKET::DEVICE);
    EXPECT_EQ(records[0].bytes, device.b);

    BYTES netlist;
    // The number before each node name indexes the device packet's type names: 4 for a, 3 for r, 5
    // for m. The last field is the net count.
    netlist.u8(0).u32(3).u16(4).str("a").u16(3).str("r").u16(5).str("m").u32(0).u32(1);
    // Both connections leave the same output of a, so they make one net of three nodes, the driver
    // first.
    netlist.u32(3).u32(0).u32(1).u32(2);
    EXPECT_EQ(records[1].type, FIT::TRACE_PACKET::NETLIST);
    EXPECT_EQ(records[1].bytes, netlist.b);

    BYTES placement;
    placement.u8(1).str("Part_Initial").u32(3).f32(1.5f).f32(0.5f).f32(-1).f32(-1).f32(-1).f32(-1);
    EXPECT_EQ(records[2].type, FIT::TRACE_PACKET::PLACEMENT);
    EXPECT_EQ(records[2].bytes, placement.b);
}

TEST_F(TavroPartTrace, NoNetsWithoutFanoutAndTypesFromTheFirstNodeWithoutFixedNames) {
    PART_STATE s(1, 1);
    s.add_node(LOGIC_MODULE, "m");
    s.add_node(LCELL, "l");
    s.finish();
    PART_PROBE part(s.state);
    // None of these names is in the device packet's list, so indices follow the order of first
    // use: LOGIC_MODULE gets 0 and LCELL 1, instead of 5 and 4.
    s.state.symbol_table.node_types =
        KTL::STRONG_ID_VALUE_MAP<FIT::TYPE_ID, std::string>(std::vector<std::string>{"L", "M", "F", "Z", "U", "R", "X", "P"});
    std::map<FIT::TYPE_ID, int> types;
    std::map<int, FIT::TYPE_ID> by_index;
    part.write_trace_compute_type_map(types, by_index);
    EXPECT_EQ(by_index, (std::map<int, FIT::TYPE_ID>{{0, FIT::TYPE_ID(LOGIC_MODULE)}, {1, FIT::TYPE_ID(LCELL)}}));
    part.write_trace_netlist();
    const std::vector<TRACE_RECORD> records = records_since(mark);
    ASSERT_EQ(records.size(), 1u);
    BYTES netlist;
    netlist.u8(0).u32(2).u16(0).str("m").u16(1).str("l").u32(0).u32(0);
    EXPECT_EQ(records[0].bytes, netlist.b);
}

// 300 region constraints with distinct names, one node each; constraint 280 repeats the name of
// constraint 3. Each node record is 17 bytes: name index, exact flag, one box, id, -1.
TEST_F(TavroPartTrace, ConstraintNamesStopAt254) {
    PART_STATE s(4, 4);
    for (int i = 0; i < 300; ++i) s.constrain({s.add_node(LCELL)}, true, short(i % 4), 1);
    s.finish();
    // Node 280 now carries a name already listed at index 4, yet index 0 is expected for it below:
    // past the limit even a repeated name is not matched.
    s.state.constraints.constraint_names[280] = s.state.constraints.constraint_names[3];
    PART_PROBE part(s.state);
    part.write_trace_constraints();
    const std::vector<TRACE_RECORD> records = records_since(mark);
    ASSERT_EQ(records.size(), 1u);
    const std::vector<uint8_t>& bytes = records[0].bytes;
    // The 255 entries are entry 0, used for nodes without a listed name, and 254 constraint names.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 255);
    size_t at = 2;
    for (int name = 0; name < 255; ++name) {
        uint32_t length = 0;
        std::memcpy(&length, &bytes[at], 4);
        at += 4 + length;
    }
    for (int node = 0; node < 300; ++node) {
        const int expected = node < 254 ? node + 1 : 0;
        EXPECT_EQ(bytes[at], expected) << node;
        BYTES rest;
        rest.u16(0).u16(1).u16(uint16_t(node % 4)).u16(1).u16(uint16_t(node % 4)).u16(1).i16(int16_t(node)).i16(-1);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(at + 1), bytes.begin() + long(at + 17)), rest.b) << node;
        at += 17;
    }
    // This field directly follows the node records, so reading 300 (44 + 1 * 256) also confirms
    // that the 17-byte steps ended in the right place.
    EXPECT_EQ(bytes[at] | bytes[at + 1] << 8, 300);
}

TEST_F(TavroPartTrace, ADisabledTraceWritesNothing) {
    cfg_set_value("fit_trace_file", "");
    TRACE_STATE t;
    PART_PROBE part(t.s.state);
    part.write_trace_start();
    part.write_trace_placement("Part_Update");
    EXPECT_EQ(trace->buffered().size(), mark);
    EXPECT_FALSE(trace->started());
}

// A root over the 2 x 2 grid of one-cell parts and a child in its lower right part, cut by the
// table's X line: depth, cut axis and origin, device box and the FIT nodes of the part nodes.
TEST_F(TavroPartTrace, PartitionPacketByteForByte) {
    TRACE_STATE t;
    PART_PROBE part(t.s.state);
    const std::unique_ptr<PARTITIONER::PROBLEM> problem = part.build_problem_initial({});
    ASSERT_NE(problem, nullptr);
    part.build_netlist_nodes(*problem);
    PARTITIONER::NETLIST unused;
    const TAVRO_PART::SOLVE_CALLBACK callback(part, unused, *problem, nullptr, nullptr);
    PARTITIONER::SOLVE::HIERARCHY hierarchy;
    // The hierarchy is sized from m_nodes and later takes indices into it, so the netlist nodes
    // have to be built first.
    hierarchy.init(int32_t(part.m_nodes.size()), 0);
    const int32_t root = hierarchy.add_bucket(-1), child = hierarchy.add_bucket(root);
    // Bucket boxes are x low, x high, y low, y high with exclusive high ends, while the packet has
    // both low ends first and inclusive high ends. So {0, 2, 0, 2} is written as 0 0 1 1, and the
    // child's {1, 2, 0, 1} as 1 0 1 0.
    hierarchy.get_bucket(root).set_bbox({0, 2, 0, 2});
    hierarchy.get_bucket(root).set_cut(2, 1);
    hierarchy.get_bucket(child).set_bbox({1, 2, 0, 1});
    std::vector<uint32_t> all;
    for (size_t i = 0; i < part.m_nodes.size(); ++i) {
        hierarchy.add_node(root, int32_t(i));
        all.insert(all.end(), part.m_nodes[i]->nodes.begin(), part.m_nodes[i]->nodes.end());
    }
    ASSERT_EQ(std::set<uint32_t>(all.begin(), all.end()), (std::set<uint32_t>{t.a, t.r, t.m}));
    // A part node may hold several FIT nodes, so the child's expected list is taken from the part
    // node that contains a, not from a alone.
    const int32_t holding_a = part.m_node_map[t.a];
    hierarchy.add_node(child, holding_a);
    part.write_trace_partition(&callback, {hierarchy.get_bucket(root), hierarchy.get_bucket(child)});

    const std::vector<TRACE_RECORD> records = records_since(mark);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, FIT::TRACE_PACKET::PARTITION);
    BYTES packet;
    packet.u32(2);
    packet.u8(0).u8(2).u32(1).u16(0).u16(0).u16(1).u16(1).u32(uint32_t(all.size()));
    for (uint32_t node : all) packet.u32(node);
    const std::vector<uint32_t>& in_child = part.m_nodes[size_t(holding_a)]->nodes;
    packet.u8(1).u8(0).u32(0).u16(1).u16(0).u16(1).u16(0).u32(uint32_t(in_child.size()));
    for (uint32_t node : in_child) packet.u32(node);
    EXPECT_EQ(records[0].bytes, packet.b);

    mark = trace->buffered().size();
    part.write_trace_partition(&callback, {});
    EXPECT_EQ(trace->buffered().size(), mark) << "an empty bucket list writes nothing";
}

// An enabled trace that was not started is started; a run's packets come in order.
TEST_F(TavroPartTrace, ARunStartsTheTraceAndWritesItsPacketsInOrder) {
    TRACE_STATE t;
    t.s.state.float_placement.locations.clear();
    t.s.fill_cells({LCELL, LCELL, LCELL, LCELL, FF_LAB, FF_LAB, FF_LAB, FF_LAB});  // room for the bloat
    PART_PROBE part(t.s.state);
    ASSERT_TRUE(part.go({}));
    EXPECT_TRUE(trace->started());
    const std::vector<TRACE_RECORD> records = records_since(mark);
    ASSERT_GE(records.size(), 5u);
    EXPECT_EQ(records[0].kind, 0);
    // A phase record holds the bare name, without the length prefix that strings inside packets
    // have.
    EXPECT_EQ(std::string(records[0].bytes.begin(), records[0].bytes.end()), "Partitioning");
    EXPECT_EQ(records[1].type, FIT::TRACE_PACKET::DEVICE);
    EXPECT_EQ(records[2].type, FIT::TRACE_PACKET::NETLIST);
    EXPECT_EQ(records[3].type, FIT::TRACE_PACKET::PLACEMENT);
    size_t partitions = 0;
    // The count starts after the first placement and leaves out the last record, which must be the
    // closing placement. Records of other types in between are allowed.
    for (size_t i = 4; i + 1 < records.size(); ++i) partitions += records[i].type == FIT::TRACE_PACKET::PARTITION;
    EXPECT_GE(partitions, 1u);
    EXPECT_EQ(records.back().type, FIT::TRACE_PACKET::PLACEMENT);
    // The name starts after one flag byte and the four-byte length, and "Part_Update" has 11
    // characters, hence bytes 5 to 15.
    EXPECT_EQ(std::string(records.back().bytes.begin() + 5, records.back().bytes.begin() + 16), "Part_Update");
}

}  // namespace
