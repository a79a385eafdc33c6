#include "host_route_and_retime.h"

#include "host_output.h"
#include "fitter/fmain/fitter_fmain_vpr_facade.h"
#include "tsm/tsm_rtm.h"
#include "tsm/tsm_sta.h"

#include <fmt/format.h>

#include <optional>

namespace {

// The repopulation for retiming is left to its options in a normal compile.
constexpr bool SKIP_REPOPULATION = false;

std::string slack_text(const std::optional<int32_t>& slack) {
    return slack ? fmt::format("{} ps", *slack) : "not analysed";
}

// The latest routing's sinks beyond zipi registers without a location, as the module's zipi
// placement takes them: one chain of wanted locations per sink, the register driving it first.
void routed_zipi_chains(HOST_ZIPI_FOREST& forest, HOST_ROUTED_SINKS& sinks) {
    for (const ROUTE_ZIPI_SINK& routed : fmain_routed_zipi_sinks()) {
        if (routed.locations.empty()) continue;
        const int root = forest.append_root(static_cast<unsigned int>(routed.locations.front()));
        int node = root;
        for (size_t i = 1; i < routed.locations.size(); ++i) node = forest.append_child(node, static_cast<unsigned int>(routed.locations[i]));
        sinks.emplace_back(routed.sink, root);
    }
}

// Places the zipi registers along their routed connections when the module asks for it.
bool place_zipis_along_routes(const HOST_MODULE& module) {
    if (!module.is_vcm_zipi_repop_enabled()) return true;
    HOST_ZIPI_FOREST forest;
    HOST_ROUTED_SINKS sinks;
    routed_zipi_chains(forest, sinks);
    const bool placed = module.run_vcm_zipi_repop(forest, sinks);
    if (!sinks.empty())
        host_out(fmt::format("Zipi placement along {} routed connections {}\n", sinks.size(), placed ? "succeeded" : "FAILED"));
    return placed;
}

}  // namespace

bool host_route_with_stage_ops(const HOST_MODULE& module) {
    if (!module.tavro_route()) return false;
    const bool succeeded = module.run_route_stage_ops(SKIP_REPOPULATION);
    host_out(fmt::format("Route-stage operations {}\n", succeeded ? "succeeded" : "FAILED"));
    return succeeded && place_zipis_along_routes(module);
}

bool host_retime_with_figures(const std::function<bool()>& stage) {
    const size_t moved_before = rtm_moved_register_count();
    const std::optional<int32_t> slack_before = sta_worst_setup_slack();
    const bool succeeded = stage();
    host_out(fmt::format("Retiming engine moved {} registers\n", rtm_moved_register_count() - moved_before));
    host_out(fmt::format("Worst setup slack before retiming: {}, after: {}\n", slack_text(slack_before),
                         slack_text(sta_worst_setup_slack())));
    return succeeded;
}
