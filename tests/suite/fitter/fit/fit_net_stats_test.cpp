// Net wire-length statistics over the float placement.
#include "ccl/ccl_cfg_ini.h"
#include "fitter/fit/fit_net_stats.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// Node 0 drives nodes 1 and 2; node 1 drives node 3, which is unplaced; node 2 drives nothing.
TEST(FitNetStats, HalfPerimeterOfThePlacedPinsPerNet) {
    FIT::STATE state;
    const FIT::OPORT out{FIT::OPORT_TYPE_ID(0), 0};
    const FIT::IPORT in{FIT::IPORT_TYPE_ID(0), 0};
    state.netlist.nodes = {FIT::NODE_ID(0), FIT::NODE_ID(1), FIT::NODE_ID(2), FIT::NODE_ID(3)};
    state.netlist.graph.node_data.resize(4);
    // Call this once per driver: the range starts at 0, which is right only while the node's
    // fanout list is empty beforehand.
    const auto drive = [&](uint32_t driver, std::vector<uint32_t> sinks) {
        FIT::NODE_DATA& data = state.netlist.graph.node_data[driver];
        data.oports.push_back(out);
        for (uint32_t sink : sinks) data.fanout.push_back({FIT::NODE_ID(sink), in});
        state.netlist.graph.oterm_fanout[FIT::OTERM{FIT::NODE_ID(driver), out}] = {0u, uint32_t(sinks.size())};
    };
    drive(0, {1, 2});
    drive(1, {3});
    drive(2, {});
    // Net 0 spans x 0 to 3 and y 0 to 4, so 3 + 4 = 7. Net 1 has one placed pin left and adds 0,
    // but still counts, giving the mean 7 / 2 = 3.5. Node 2 has no sinks and makes no net.
    state.float_placement.locations = {{0.0f, 0.0f, 0}, {3.0f, 1.0f, 0}, {1.0f, 4.0f, 0}, {FLT_MAX, FLT_MAX, 0}};
    cfg_set_on("debug_msg");
    msg_initialize();
    msg_clear_debug_lines();
    FIT::KI::print_netlist_net_wl_stats(state, true, true, false);
    // Resets the shared configuration; the captured lines remain readable.
    cfg_clear_values();
    EXPECT_EQ(debug_text(),
              "FIT nets: 2\n"
              "FIT total net wire length: 7.00\n"
              "FIT mean net wire length: 3.50\n");
}

}  // namespace
