// The chip routing split into the partitions' "routing" models.
#include "tavro_rudi_routing_fixture.h"
#include "test_support.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_routing_model.h"
#include "rudi/tavro_rudi.h"
#include "rudi/tavro_rudi_util.h"
#include "stand_in/stand_in_journal.h"

#include <functional>

namespace {

using D = RUDI_ROUTING_TEST_DESIGN;
using FOREST = KGL::FOREST<int32_t, int32_t>;

// The partition must have a DEFAULT state. The reference points into that state and ends with it.
KDB_STATE& push_default_state(KHD_PARTITION* partition) { return partition->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state(); }

// Null when the state holds no such model, which is how the tests see that a partition was passed
// over.
CDB_ROUTING_MODEL* pushed_model(KHD_PARTITION* partition) { return get_routing_model(push_default_state(partition), "routing"); }

// The partitions whose power tiles were split, in call order.
std::string split_partitions() {
    std::string text;
    // Each call adds its arguments and a semicolon, so comparing the text checks both the
    // partitions and their order.
    for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("KHD_ROUTING_SPLITTER::split_hslp_tiles"))
        text += entry.arguments + ";";
    return text;
}

// Chip routing: a -> W1 -> W2 -> k and b -> W3, both on the top.
struct PUSH_TEST : testing::Test {
    std::unique_ptr<D> d;
    void SetUp() override {
        cfg_set_on("debug_msg");
        d = std::make_unique<D>(false);
        // Built from the inside out: the source first, then the two wires, then the sink. With b
        // and W3 the chip routing holds six nodes.
        d->sink(d->wire(d->wire(d->source("a"), W1), W2), "k", "a");
        d->wire(d->source("b"), W3);
        // Clears what building the design journalled, so that the tests see calls made by the push
        // alone.
        journal_clear();
        MSG_INTERNAL_ERROR::clear_reports();
    }
    void TearDown() override {
        // A listener set by a test refers to that test's locals and to the chip entry, so it is
        // removed before the design is destroyed.
        msg_set_debug_listener(nullptr);
        d.reset();
    }
    // Makes the DEFAULT state read-only, which is what the push takes as preserved.
    void preserve(KHD_PARTITION* partition) const { KHD_UTILS::set_read_only_status(push_default_state(partition), true); }
};

using TavroRudiPush = PUSH_TEST;

// A partition gets a routing model when it has a single state and that state can be modified. All
// three partitions meet this here, even those that own no part of the routing.
TEST_F(TavroRudiPush, EverySingleStateModifiablePartitionGetsItsShare) {
    rudi_push_routing_to_partitions();
    for (KHD_PARTITION* partition : {d->top, d->child, d->loose}) {
        SCOPED_TRACE(partition->get_name());
        const CDB_ROUTING_MODEL* model = pushed_model(partition);
        ASSERT_NE(model, nullptr);
        KDB_PATH expected = get_netlist_model(push_default_state(partition), "netlist")->get_path();
        // The expected path is the netlist model's own path with component 6 exchanged, so both
        // models must sit side by side in the same state.
        expected.set_component(6, "routing");
        EXPECT_EQ(model->get_path(), expected);
        EXPECT_EQ(model->get_netlist(), partition->get_netlist());
        for (auto type : {CDB_ROUTING_MODEL::CRF, CDB_ROUTING_MODEL::BLC, CDB_ROUTING_MODEL::FCD}) {
            ASSERT_NE(model->get_network(type), nullptr);
            // The networks must exist even though the chip has nothing to put in them; a null
            // network would be an error, an empty one is not.
            EXPECT_EQ(model->get_network(type)->live_node_count(), 0u);
        }
    }
    // The six are a, W1, W2, k, b and W3, all of which belong to the top.
    EXPECT_EQ(pushed_model(d->top)->get_routing()->live_count(), 6u);
    EXPECT_EQ(split_partitions(), "top routed;child routed;loose routed;");
    EXPECT_NE(debug_text().find("Push routing to partition top\nPush routing to partition child\n"), std::string::npos);
    EXPECT_TRUE(profile_bin_opened("rudi_push_routing_to_partitions"));

    // Pushed again: the new model replaces the old one.
    rudi_push_routing_to_partitions();
    size_t routing_models = 0;
    // Adds one for each model of that name, so a push that appended without removing the old model
    // would give two.
    for (const KDB_MODEL* model : push_default_state(d->top).models()) routing_models += model->get_name() == "routing";
    EXPECT_EQ(routing_models, 1u);
}

TEST_F(TavroRudiPush, TwoStateAndReadOnlyPartitionsAreLeftAlone) {
    // The second state alone rules the child out: it is still modifiable, but the push takes
    // partitions with one state only.
    d->child->create_state(KHD_PARTITION::RUDI_DEPOPULATED)->get_kdb_state().init_from(push_default_state(d->child));
    preserve(d->loose);
    rudi_push_routing_to_partitions();
    EXPECT_EQ(split_partitions(), "top routed;");
    EXPECT_EQ(pushed_model(d->child), nullptr);
    EXPECT_EQ(pushed_model(d->loose), nullptr);
}

// Preservation not inherited: the preserved parent is reported and passed over, and the walk goes
// on to the partitions after it.
TEST_F(TavroRudiPush, TheInheritingParentIsReportedAndTheLaterPartitionsStillGetTheirRouting) {
    cfg_set_off("khd_inherit_preservation");
    preserve(d->top);
    rudi_push_routing_to_partitions();
    // One report and no stop: the internal error is recorded and the push carries on to child and
    // loose.
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports().front().condition, "INI flow not yet updated for CDB_RE_ROUTING!");
    EXPECT_EQ(pushed_model(d->top), nullptr);
    EXPECT_NE(pushed_model(d->child), nullptr);
    EXPECT_NE(pushed_model(d->loose), nullptr);
    EXPECT_EQ(split_partitions(), "child routed;loose routed;");
    // The preserved top must come out as it went in: read-only, its netlist not modifiable, and
    // DEFAULT still active.
    EXPECT_TRUE(push_default_state(d->top).is_read_only());
    EXPECT_FALSE(d->top->get_netlist()->is_modifiable());
    EXPECT_EQ(*d->top->get_active_state(), KHD_PARTITION::DEFAULT);
}

TEST_F(TavroRudiPush, TwoInheritingParentsStop) {
    cfg_set_off("khd_inherit_preservation");
    // Gives child a partition below it, so that top and child are both preserved parents. The push
    // accepts at most one of these.
    d->design->create_partition("inner", d->child, nullptr, new CDB_ATOM_NETLIST("inner"));
    preserve(d->top);
    preserve(d->child);
    EXPECT_INTERNAL_ERROR(rudi_push_routing_to_partitions(), "work.size() <= 1U");
}

// Appends a root behind the last one and then its children in the given order. Roots form a doubly
// linked sibling list, so the old last root and the new one must point at each other.
void add_network_root(FOREST& forest, int32_t value, std::initializer_list<int32_t> children = {}) {
    const int32_t root = forest.allocate_node(value);
    // A last root of -1 marks an empty forest, where the new root also becomes the first.
    if (forest.last_root == -1) {
        forest.first_root = root;
    } else {
        forest.nodes[forest.last_root].next_sibling = root;
        forest.nodes[root].prev_sibling = forest.last_root;
    }
    forest.last_root = root;
    for (int32_t child : children) forest.append_child(root, child);
}

// The chip's networks hold the routed wires W1 to W3 (node ids 0 to 2); a change made while the
// partitions are pushed, or a GID that no partition's routing holds, is caught by the debug checks.
TEST_F(TavroRudiPush, DebugChecksCatchChangedNetworksAndDroppedWires) {
    using CHANGE = std::function<void(CDB_CHIP_DB_ENTRY&)>;
    const auto replace = [](CDB_RE_NETWORK_TYPE type, std::function<void(FOREST&)> build) -> CHANGE {
        // Captures by copy, because the change runs after this call has returned. It builds a new
        // forest and overwrites the network, so nothing of the old content stays.
        return [=](CDB_CHIP_DB_ENTRY& chip) {
            FOREST forest;
            build(forest);
            *chip.get_network(type) = forest;
        };
    };
    // For the CRF network, whose roots start as W2 and W3, this is purely a change of order; for
    // the FCD network it replaces the whole tree.
    const auto roots_reordered = [](FOREST& f) { add_network_root(f, W3), add_network_root(f, W2); };
    const auto node_added = [](FOREST& f) { add_network_root(f, W1, {W2, W3}); };
    // Root order counts as a change but the order of children does not. When FCD and BLC both
    // change, the stop names fcd_ok, so FCD is checked first. A dropped wire stops the push for
    // FCD and BLC, whereas for CRF it is reported and the push ends normally.
    const struct CASE {
        const char* name;
        CHANGE before;  // to the networks before the push
        std::vector<CHANGE> during;
        const char* stop;  // "" when the push ends normally
        size_t reports;
    } cases[] = {
        {"unchanged", nullptr, {}, "", 0},
        {"children reordered", nullptr, {replace(CDB_RE_NETWORK_TYPE::FCD, [](FOREST& f) { add_network_root(f, W1, {W3, W2}); })}, "", 0},
        {"crf roots reordered", nullptr, {replace(CDB_RE_NETWORK_TYPE::CRF, roots_reordered)}, "crf_ok", 1},
        {"blc node added", nullptr, {replace(CDB_RE_NETWORK_TYPE::BLC, node_added)}, "blc_ok", 1},
        {"fcd and blc changed", nullptr,
         {replace(CDB_RE_NETWORK_TYPE::BLC, node_added), replace(CDB_RE_NETWORK_TYPE::FCD, roots_reordered)}, "fcd_ok", 1},
        {"fcd wire dropped", replace(CDB_RE_NETWORK_TYPE::FCD, [](FOREST& f) { add_network_root(f, W1, {W2, W3, LAB}); }), {},
         "0 == check_for_dropped_gids( &fcd )", 1},
        {"blc wire dropped", replace(CDB_RE_NETWORK_TYPE::BLC, [](FOREST& f) { add_network_root(f, LAB); }), {},
         "0 == check_for_dropped_gids( &blc )", 1},
        {"crf wire dropped", replace(CDB_RE_NETWORK_TYPE::CRF, [](FOREST& f) { add_network_root(f, W2), add_network_root(f, LAB); }), {}, "", 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt for each row, so the networks start empty, the report count starts at zero and
        // the old listener is gone.
        TearDown();
        SetUp();
        cfg_set_on("rudi_debug_routing_push");
        CDB_CHIP_DB_ENTRY& chip = *d->design->get_state()->get_chip_db_entry();
        // The starting point that the rows are measured against: FCD has W1 with children W2 and
        // W3, BLC has W1 alone, and CRF has the two roots W2 and W3.
        add_network_root(*chip.get_fcd_re_network(), W1, {W2, W3});
        add_network_root(*chip.get_blc_re_network(), W1);
        add_network_root(*chip.get_crf_re_network(), W2);
        add_network_root(*chip.get_crf_re_network(), W3);
        // Rows without an earlier change hold an empty function, and calling that would throw.
        if (c.before) c.before(chip);
        // The debug line for the top partition serves as a hook into the middle of the push: the
        // networks change after it has begun and before its closing checks. The text must match
        // exactly, and debug messages must be on.
        msg_set_debug_listener([&](const MSG_DEBUG_LINE& line) {
            if (line.text != "Push routing to partition top") return;
            for (const CHANGE& change : c.during) change(chip);
        });
        if (*c.stop) {
            EXPECT_INTERNAL_ERROR(rudi_push_routing_to_partitions(), c.stop);
        } else {
            rudi_push_routing_to_partitions();
        }
        // Checked for both outcomes, because the dropped CRF wire leaves one report behind even
        // though the push does not stop.
        EXPECT_EQ(MSG_INTERNAL_ERROR::reports().size(), c.reports);
    }
    EXPECT_NE(debug_text().find("Missing GID 7\n"), std::string::npos);
}

}  // namespace
