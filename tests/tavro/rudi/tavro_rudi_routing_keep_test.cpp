// The routing that the reduced design keeps, decided on a scratch copy of the chip routing.
#include "tavro_rudi_dump_folder.h"
#include "tavro_rudi_routing_fixture.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "rudi/tavro_rudi_filter.h"

#include <functional>
#include <optional>
#include <sstream>

namespace {

using D = RUDI_ROUTING_TEST_DESIGN;

// Owns the keep sets of a test and presents them as determine_routing_to_keep takes them, one raw
// pointer per partition id. A null slot stands for a partition that is not blackboxed, while a
// pointer to an empty set stands for one that loses all its atoms, so the two must not be mixed
// up.
struct KEEP_SETS {
    std::vector<std::unique_ptr<RUDI_NODE_SET>> owned;
    RUDI_KEEP_SETS sets = RUDI_KEEP_SETS(3, nullptr);
    // The partition gets a keep set of the named atoms.
    void keep(const D& d, const KHD_PARTITION* partition, std::vector<const char*> names) {
        // The sets sit behind unique_ptr, so their addresses survive a growing vector and the raw
        // pointers in sets stay valid for as long as this object lives.
        owned.push_back(std::make_unique<RUDI_NODE_SET>());
        for (const char* name : names) owned.back()->insert(d[name]);
        // The id is used as an unchecked index into three slots, so it has to be 0, 1 or 2. A
        // second call for the same partition redirects the slot to the newer set.
        sets[static_cast<size_t>(partition->get_id())] = owned.back().get();
    }
};

// Turns routing into text so that two states can be compared with a plain string comparison.
std::string routing_picture(const CDB_RE_ROUTING& routing) {
    std::ostringstream text;
    routing.debug_dump(text, CDB_RE_ROUTING_ZIPI_SKIP{});
    return text.str();
}

// One scenario: build routes the design, the two keep fields decide which atoms stay, and the
// result is checked as a space-separated list of routing names plus the connection count in the
// debug output.
struct KEEP_CASE {
    const char* name;
    bool zipi_family;
    // Top keep set (none: top not blackboxed); child keeps nothing when asked.
    std::optional<std::vector<const char*>> top_keep;
    bool child_removed;
    std::function<void(D&)> build;
    const char* kept;
    size_t connections;
};

void run_keep_case(const KEEP_CASE& c) {
    SCOPED_TRACE(c.name);
    // Has to be on before the call, since the connection count is read from the debug lines and
    // from nowhere else.
    cfg_set_on("debug_msg");
    D d(c.zipi_family);
    c.build(d);
    KEEP_SETS keep_sets;
    if (c.top_keep) keep_sets.keep(d, d.top, *c.top_keep);
    if (c.child_removed) keep_sets.keep(d, d.child, {});
    // Taken after the build and before the call, so the comparison further down proves that the
    // pruning leaves the chip routing itself unchanged.
    const std::string chip_before = routing_picture(d.routing());
    msg_clear_debug_lines();
    RUDI_ROUTING_TO_KEEP kept;
    // The call gets no design argument and works on the design that is alive at this moment, so d
    // has to exist until the checks are done.
    determine_routing_to_keep(RUDI_PARTITION_SET(), keep_sets.sets, kept);
    EXPECT_EQ(D::names_in(kept), c.kept);
    EXPECT_EQ(routing_picture(d.routing()), chip_before);
    // The words before the number and the line end after it pin the whole number, so an expected 1
    // is not satisfied by 11.
    EXPECT_NE(debug_text().find("nets and " + std::to_string(c.connections) + " connections\n"), std::string::npos)
        << debug_text();
}

TEST(TavroRudiRoutingToKeep, RemovedNetsConnectionsAndDanglingBranches) {
    const std::vector<const char*> a_k = {"a", "k"};
    const KEEP_CASE cases[] = {
        {"the net of a removed atom", false, a_k, false, [](D& d) { d.sink(d.wire(d.source("b"), W1), "a", "b"); }, "", 0},
        {"pruned up to a row clock", false, a_k, false,
         [](D& d) { d.sink(d.wire(d.wire(d.source("a"), ROW), W2), "x", "a"); }, "ROW", 1},
        {"pruned up to a spine", false, a_k, false,
         [](D& d) { d.sink(d.wire(d.wire(d.source("a"), SPINE), W2), "x", "a"); }, "SPINE", 1},
        {"pruned up to the branch", false, a_k, false,
         [](D& d) {
             // W3 forks into W4 towards the removed x and W5 towards the kept k. Cutting the
             // connection to x takes W4 with it and stops at W3, which still carries k, so W3 and
             // W5 remain and one connection is counted.
             const int32_t fork = d.wire(d.source("a"), W3);
             d.sink(d.wire(fork, W4), "x", "a");
             d.sink(d.wire(fork, W5), "k", "a");
         },
         "W3 W5", 1},
        {"a lone dangling branch goes whole", false, std::nullopt, false,
         [](D& d) { d.wire(d.wire(d.source("a"), W1), W2); }, "", 0},
        {"dangling ends of kept kinds stay", false, std::nullopt, false,
         [](D& d) {
             // None of these routes has a sink, yet ROW, SPINE and LAB stay as ends, and W1 and W2
             // stay because they lead to them. No keep set is given, hence zero connections.
             d.wire(d.wire(d.source("a"), W1), ROW);
             d.wire(d.source("b"), SPINE);
             d.wire(d.wire(d.source("k"), W2), LAB);
         },
         "W1 W2 ROW SPINE LAB", 0},
        {"nothing blackboxed: only pruning", false, std::nullopt, false,
         [](D& d) {
             // W1 still feeds the sink a, so just the stub W2 is pruned.
             const int32_t fork = d.wire(d.source("b"), W1);
             d.sink(fork, "a", "b");
             d.wire(fork, W2);
         },
         "W1", 0},
        {"a fully removed partition loses its outputs' routing", false, std::nullopt, true,
         [](D& d) {
             // In the netlist s drives the child and the child drives a, while the route runs from
             // s over W1 to a. The top has no keep set here, so it is the empty set of the child
             // that makes W1 go.
             CDB_ATOM_NETLIST* top = d.top->get_netlist();
             top->connect(d["child"]->iterm_slots()[0], d["s"]->get_preferred_oterm());
             top->connect(d["a"]->get_input_term_by_type(DB_PORT_DATAA), d["child"]->get_single_oterm());
             d.sink(d.wire(d.source("s"), W1), "a");
         },
         "", 0},
    };
    for (const KEEP_CASE& c : cases) run_keep_case(c);
}

// Which connections the walk visits: a zipi family also cuts the routing into a kept atom from
// a removed one; other families visit only removed atoms.
TEST(TavroRudiRoutingToKeep, ConnectionsByFamily) {
    const auto connect = [](const char* from, const char* to) {
        // Captures the two pointers by copy. They point at string literals, so they are still
        // valid when the case runs later.
        return [=](D& d) { d.connect(from, to); };
    };
    // With a and k kept, b and x play the removed atoms. The kept routing is empty in all rows, so
    // the connection count is what tells them apart: b to a gives 1 in a zipi family and 0
    // otherwise.
    const std::vector<const char*> a_k = {"a", "k"};
    const KEEP_CASE cases[] = {
        {"sink kept, source kept", false, a_k, false, connect("a", "k"), "", 0},
        {"sink kept, source kept, zipi", true, a_k, false, connect("a", "k"), "", 0},
        {"sink kept, source removed", false, a_k, false, connect("b", "a"), "", 0},
        {"sink kept, source removed, zipi", true, a_k, false, connect("b", "a"), "", 1},
        {"sink removed, source kept", false, a_k, false, connect("a", "x"), "", 1},
        {"sink removed, source kept, zipi", true, a_k, false, connect("a", "x"), "", 1},
        {"both removed", false, a_k, false, connect("b", "x"), "", 0},
        {"both removed, zipi", true, a_k, false, connect("b", "x"), "", 0},
    };
    for (const KEEP_CASE& c : cases) run_keep_case(c);
}

TEST(TavroRudiRoutingToKeep, AGlobalInputBetweenRemovedAtomsStopsOutsideZipiFamilies) {
    for (const bool zipi : {false, true}) {
        SCOPED_TRACE(zipi);
        D d(zipi);
        d.connect("b", "x");
        // Neither b nor x is in the keep set and the input is now global, so outside a zipi family
        // all three parts of the asserted condition are false. In a zipi family the first part
        // holds and the call goes through.
        d["x"]->get_input_term_by_type(DB_PORT_DATAA)->set_global_type(5);
        KEEP_SETS keep_sets;
        keep_sets.keep(d, d.top, {"a"});
        RUDI_ROUTING_TO_KEEP kept;
        if (zipi) {
            determine_routing_to_keep(RUDI_PARTITION_SET(), keep_sets.sets, kept);
        } else {
            EXPECT_INTERNAL_ERROR(determine_routing_to_keep(RUDI_PARTITION_SET(), keep_sets.sets, kept),
                                  "zipi_family|| keep_src || !iterm->is_global()");
        }
    }
}

TEST(TavroRudiRoutingToKeep, AFullyRemovedPartitionWithoutBlackboxIsReportedAndTheRestRuns) {
    D d(false);
    d.sink(d.wire(d.source("a"), W1), "k");
    KEEP_SETS keep_sets;
    keep_sets.keep(d, d.loose, {});
    // Exactly one report is expected below, so reports left from before must go first.
    MSG_INTERNAL_ERROR::clear_reports();
    RUDI_ROUTING_TO_KEEP kept;
    determine_routing_to_keep(RUDI_PARTITION_SET(), keep_sets.sets, kept);
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports().front().condition, "box");
    // The empty set for the loose partition is reported and passed over. The top has no keep set,
    // so the route from a to k keeps W1, which shows that the work went on after the report.
    EXPECT_EQ(D::names_in(kept), "W1");
}

// Own process: the dump counter starts at 000.
using TavroRudiRoutingToKeepDumps = RUDI_DUMP_FOLDER_TEST;

TEST_F(TavroRudiRoutingToKeepDumps, OneNumberBeforeAndAfterThePruning) {
    cfg_set_on("rudi_debug_routing");
    D d(false);
    RUDI_ROUTING_TO_KEEP kept;
    // Two calls in a row show that the number advances per call and not per file: the first writes
    // the pair 000, the second the pair 001.
    determine_routing_to_keep(RUDI_PARTITION_SET(), RUDI_KEEP_SETS(3, nullptr), kept);
    determine_routing_to_keep(RUDI_PARTITION_SET(), RUDI_KEEP_SETS(3, nullptr), kept);
    EXPECT_EQ(files(), (std::vector<std::string>{"rudi-routing-000-aaa.dump", "rudi-routing-000-bbb.dump",
                                                 "rudi-routing-001-aaa.dump", "rudi-routing-001-bbb.dump"}));
}

}  // namespace
