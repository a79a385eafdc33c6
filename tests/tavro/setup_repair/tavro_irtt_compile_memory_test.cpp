// What the timing tamer keeps from run to run of a compile: the numbered dump names and the
// minimum-delay estimates, dropped for a new routing graph or ends that moved.
#include "db/db_cdb_atom_factory.h"
#include "project/project_netlist_builder.h"
#include "setup_repair/tavro_irtt_compile_memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(TavroIrttCompileMemory, DumpsOfALaterRunCarryItsNumber) {
    IRTT_COMPILE_MEMORY memory;
    memory.begin_run(nullptr);
    EXPECT_EQ(memory.dump_name("irtt_routing_info.txt"), "irtt_routing_info.txt");
    memory.begin_run(nullptr);
    const struct {
        const char* name;
        const char* second_run;
    } cases[] = {
        {"irtt_routing_info.txt", "irtt_routing_info_2.txt"},
        {"irtt_preroute_racad_slacks_by_tlp.csv", "irtt_preroute_racad_slacks_by_tlp_2.csv"},
        {"out/top.irtt_pre_tdb_netlist", "out/top_2.irtt_pre_tdb_netlist"},
    };
    for (const auto& c : cases) EXPECT_EQ(memory.dump_name(c.name), c.second_run);
    EXPECT_EQ(memory.run_number(), 2);
}

// An estimate holds for the routing graph and the ends it was made for.
TEST(TavroIrttCompileMemory, EstimatesHoldWhileTheGraphAndTheEndsStay) {
    CDB_ATOM_NETLIST netlist("top");
    PROJECT_NETLIST_BUILDER builder(&netlist);
    CDB_ATOM_NODE* driver = builder.lut("driver", std::vector<CDB_ATOM_OTERM*>{}, 0x1);
    CDB_ATOM_NODE* load = builder.lut("load", std::vector<CDB_ATOM_OTERM*>{driver->get_single_oterm()}, 0x2);
    const CDB_ATOM_OTERM* source = driver->get_single_oterm();
    const CDB_ATOM_ITERM* sink = load->get_input_term_by_type(DB_PORT_DATAA);
    const auto* graph = reinterpret_cast<const DYGR_ROUTE_INFO*>(&netlist);  // only compared, never read
    const auto* other_graph = reinterpret_cast<const DYGR_ROUTE_INFO*>(&builder);
    const HYDRA::CONNECTION_RESULT estimate{{{10, 20}}, {1, 2}, {}};

    const struct {
        const char* change;
        std::function<void(IRTT_COMPILE_MEMORY&)> apply;
        bool kept;
    } cases[] = {
        {"a later run on the same graph", [&](IRTT_COMPILE_MEMORY& m) { m.begin_run(graph); }, true},
        {"a run on another graph", [&](IRTT_COMPILE_MEMORY& m) { m.begin_run(other_graph); }, false},
        {"the sink moved", [&](IRTT_COMPILE_MEMORY&) { load->set_location_index(7); }, false},
        {"the driver moved", [&](IRTT_COMPILE_MEMORY&) { driver->set_location_index(9); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        IRTT_COMPILE_MEMORY memory;
        memory.begin_run(graph);
        EXPECT_EQ(memory.estimate(source, sink), nullptr);
        memory.keep(source, sink, estimate);
        ASSERT_NE(memory.estimate(source, sink), nullptr);
        c.apply(memory);
        const HYDRA::CONNECTION_RESULT* kept = memory.estimate(source, sink);
        EXPECT_EQ(kept != nullptr, c.kept);
        if (kept) {
            EXPECT_EQ(kept->delays.front().max, 20);
        }
        memory.keep(source, sink, estimate);  // measured again at the new ends
        EXPECT_NE(memory.estimate(source, sink), nullptr);
    }
}

TEST(TavroIrttCompileMemory, ARunThatLeftTheRoutingUnchangedIsRemembered) {
    IRTT_COMPILE_MEMORY memory;
    EXPECT_FALSE(memory.ended_unchanged_from(5));
    memory.note_end(5, true);
    EXPECT_TRUE(memory.ended_unchanged_from(5));
    EXPECT_FALSE(memory.ended_unchanged_from(6));
    memory.note_end(5, false);  // a run that changed the routing: its start is no end any more
    EXPECT_FALSE(memory.ended_unchanged_from(5));
}

}  // namespace
