// The minimum-delay router: probes over the present routing give their fastest delay per
// segment, never slower than the routing they have, and refuse connections the netlist lacks;
// its construction and probes are journaled.
#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_vpr_facade.h"
#include "fitter/hydra/fitter_hydra_cell_delay.h"
#include "fitter/hydra/fitter_hydra_mindelay_router.h"
#include "fitter/route/fitter_route_segments.h"
#include "fitter_route_fixture.h"
#include "project/project_builtin_design.h"
#include "stand_in/stand_in_journal.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace HYDRA;

// The journal is cleared first and compared as a whole vector, so an extra, absent or reordered
// entry fails the test. The expected text lists the settings in the order they were passed, not
// sorted by name.
TEST(FitterMindelayRouter, RecordsItsConstructionAndEveryProbe) {
    journal_clear();
    MINDELAY_ROUTER router("irtt", {{"hydra_rcv_astar_fac", "0.05"}, {"hydra_exit_on_no_route", "off"}});
    // A probe with null ends is refused, yet the call is still journaled. The entry shows both
    // ends as null and the flag as false, and leaves out the two ~0u arguments.
    EXPECT_FALSE(router.add_connection(nullptr, nullptr, false, ~0u, ~0u));
    EXPECT_EQ(journal_entries(),
              (std::vector<JOURNAL_ENTRY>{
                  {"HYDRA::MINDELAY_ROUTER::MINDELAY_ROUTER", "irtt, hydra_rcv_astar_fac=0.05, hydra_exit_on_no_route=off"},
                  {"HYDRA::MINDELAY_ROUTER::add_connection", "irtt, null, null, false"}}));
}

struct TEST_FACADE : CMP_FACADE {};

// Searches the whole hierarchy and gives null when no atom has the name. The callers dereference
// the result directly, so the names they pass must exist in the built-in design.
CDB_ATOM_NODE* find(CDB_ATOM_NETLIST& netlist, const std::string& name) {
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->get_instance_name() == name) return atom;
    return nullptr;
}

// The built-in design placed and routed on its device.
class FitterMindelayRouterRouted : public ::testing::Test {
protected:
    // The current device is set before the design is built and the router is run. A failed ASSERT
    // here makes the framework skip the test body, so the tests can rely on a finished run.
    void SetUp() override {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_OBDANA)));
        design = project_build_builtin_design(DEV_FAMILY_OBDANA);
        cmp.set_atom_netlist(design->netlist.get());
        env = std::make_unique<FITCC_ENV>(&cmp, 0, nullptr);
        facade = std::make_unique<FMAIN_VPR20K_FACADE>();
        ASSERT_TRUE(facade->run_vpr(true));
        ASSERT_TRUE(facade->run_vpr(false));
    }
    // Undoes the setup in reverse: the facade goes before the environment, and the device is
    // cleared once both are gone.
    void TearDown() override {
        facade.reset();
        env.reset();
        DMGR_UTILITY::set_current_device(nullptr);
    }

    // Declared first and so destroyed last: cmp is handed a raw pointer to the netlist that the
    // design owns, and env the address of cmp.
    std::unique_ptr<PROJECT_DESIGN> design;
    TEST_FACADE cmp;
    std::unique_ptr<FITCC_ENV> env;
    std::unique_ptr<FMAIN_VPR20K_FACADE> facade;
};

TEST_F(FitterMindelayRouterRouted, ProbesGiveTheFastestDelayPerSegment) {
    CDB_ATOM_NETLIST& netlist = *design->netlist;
    const CDB_ATOM_OTERM* driver = find(netlist, "din_reg[0]")->get_single_oterm();
    const CDB_ATOM_ITERM* direct = find(netlist, "sum[0]")->get_input_term_by_type(DB_PORT_DATAA);
    const CDB_ATOM_OTERM* pipe_driver = find(netlist, "sum_reg[0]")->get_single_oterm();
    const CDB_ATOM_ITERM* behind_pipe = find(netlist, "result")->get_input_term_by_type(DB_PORT_DATAB);

    MINDELAY_ROUTER router("irspar", {});
    // The sink is driven by din_reg[0], so naming sum_reg[0] as its source must be refused by the
    // query and by the add alike.
    EXPECT_FALSE(router.can_route_connection(pipe_driver, direct, ~0u, ~0u)) << "not its driver";
    EXPECT_FALSE(router.add_connection(pipe_driver, direct, true, ~0u, ~0u));
    ASSERT_TRUE(router.add_connection(driver, direct, true, ~0u, ~0u));
    ASSERT_TRUE(router.add_connection(pipe_driver, behind_pipe, true, ~0u, ~0u));
    // One call routes both accepted probes, and the delays are then looked up by sink.
    const MINDELAY_RESULT result = router.route_all_new_connections();

    const CONNECTION_RESULT single = result.get_delay_estimate(direct);
    ASSERT_EQ(single.delays.size(), 1u);
    EXPECT_EQ(single.cell_delay, CELL_DELAYS().of(direct));
    EXPECT_GT(single.cell_delay.max, 0);
    for (const ROUTE_SEGMENT& segment : read_route_segments(*env->get_chip_db_entry()->get_routing()))
        for (size_t s = 0; s < segment.sinks.size(); ++s) {
            if (segment.sinks[s] != direct) continue;
            // Sums the largest delay of each routing node from the sink's element up through the
            // parent links. A negative parent ends the walk, so the root's own delay is still
            // counted.
            int32_t present = 0;
            for (int32_t at = segment.element_parent_of_sink[s]; at >= 0; at = segment.elements[size_t(at)].parent)
                present += ROUTE_DEVICE::of_current_device()->delay(segment.elements[size_t(at)].node).max;
            EXPECT_LE(single.delays[0].max, present) << "the fastest path is never slower than the present one";
        }
    EXPECT_EQ(result.get_delay_estimate(behind_pipe).delays.size(), 3u) << "one delay per segment between zipi registers";
    // A sink that was never added as a probe gives an empty delay list, not an error.
    EXPECT_TRUE(result.get_delay_estimate(find(netlist, "mac[0]")->get_input_term_by_type(DB_PORT_CLK)).delays.empty());
}

// Each probe sees the present routing as it is, whatever probes of the same call came before it:
// the delays of many probes together are those of each probe alone.
TEST_F(FitterMindelayRouterRouted, AProbeGivesTheSameDelaysAfterOtherProbesAsAlone) {
    // Collects the connections of the present routing that the router accepts. Segments without a
    // source are skipped before the router is asked.
    std::vector<std::pair<const CDB_ATOM_OTERM*, const CDB_ATOM_ITERM*>> probes;
    for (const ROUTE_SEGMENT& segment : read_route_segments(*env->get_chip_db_entry()->get_routing()))
        for (const CDB_ATOM_ITERM* sink : segment.sinks)
            if (segment.source && MINDELAY_ROUTER("together", {}).can_route_connection(segment.source, sink, ~0u, ~0u))
                probes.emplace_back(segment.source, sink);
    // Guards against an empty comparison: with too few probes, the router would have little chance
    // to let one disturb another.
    ASSERT_GE(probes.size(), 4u);
    MINDELAY_ROUTER together("together", {});
    for (const auto& [source, sink] : probes) together.add_connection(source, sink, true, ~0u, ~0u);
    const MINDELAY_RESULT all = together.route_all_new_connections();
    for (const auto& [source, sink] : probes) {
        // A new router for each connection, so the expected delays come from a call that held no
        // other probe.
        MINDELAY_ROUTER alone("alone", {});
        alone.add_connection(source, sink, true, ~0u, ~0u);
        const CONNECTION_RESULT expected = alone.route_all_new_connections().get_delay_estimate(sink);
        const CONNECTION_RESULT got = all.get_delay_estimate(sink);
        // The sizes are asserted first because the loop below indexes both lists by the length of
        // one.
        ASSERT_EQ(got.delays.size(), expected.delays.size()) << sink->get_my_node()->get_instance_name();
        for (size_t i = 0; i < got.delays.size(); ++i) {
            EXPECT_EQ(got.delays[i].min, expected.delays[i].min) << sink->get_my_node()->get_instance_name();
            EXPECT_EQ(got.delays[i].max, expected.delays[i].max) << sink->get_my_node()->get_instance_name();
        }
    }
}

}  // namespace
