#include "project/project_hold_skew_design.h"

#include "db/db_cdb_atom_factory.h"
#include "project/project_netlist_builder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int32_t HOLD_SKEW_CLOCK_PERIOD_PS = 5000;
// Measured on the routed design: with its hold repaired, a shallow-group path misses this period by
// about 70 ps, so the timing tamer re-routes it.
constexpr int32_t HOLD_SKEW_FAST_CLOCK_PERIOD_PS = 1330;

// A group of capture registers clocked from one depth of the buffer chain (1 = the first buffer
// behind the launch clock's). Depths and sizes are measured on the routed design: the deep group
// fails hold by 165 to 460 ps at the fast corner, the shallow one by less than 100 ps.
struct CAPTURE_GROUP {
    const char* name;
    int chain_depth;
    int paths;
};
constexpr std::array<CAPTURE_GROUP, 2> HOLD_SKEW_GROUPS = {{{"deep", 2, 12}, {"shallow", 1, 4}}};

// The pinned pair: a launch and a capture register in a child netlist that is marked not
// modifiable, so that its connection cannot be re-routed.
CDB_ATOM_NETLIST* build_pinned_partition(CDB_ATOM_NETLIST* top) {
    CDB_ATOM_NETLIST* child = top->create_owned_netlist("pinned");
    PROJECT_NETLIST_BUILDER b(child);
    CDB_ATOM_NODE* data = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "d");
    CDB_ATOM_NODE* clock = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 1, "clk");
    CDB_ATOM_NODE* late_clock = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 2, "clk_late");
    CDB_ATOM_NODE* launch = b.reg("pinned_launch", out(data), out(clock));
    CDB_ATOM_NODE* capture = b.reg("pinned_capture", out(launch), out(late_clock));
    CDB_ATOM_NODE* result = cdb_create_port(child, CDB_ATOM_TYPE_PORT_OUT, 0, "q");
    child->connect(result->get_single_iterm(), out(capture));
    return child;
}

}  // namespace

std::vector<CDB_ATOM_NODE*> project_skewed_clock_chain(PROJECT_NETLIST_BUILDER& b, CDB_ATOM_OTERM* clock_pin, int depth) {
    std::vector<CDB_ATOM_NODE*> chain{b.clock_buffer("clk_buf", clock_pin)};
    for (int i = 0; i < depth; ++i) chain.push_back(b.clock_buffer(project_indexed_name("skew_buf", i), out(chain.back())));
    return chain;
}

namespace {

std::unique_ptr<PROJECT_DESIGN> build_hold_skew_design(const char* name, int base_family, bool pinned, int32_t period_ps) {
    auto design = project_new_design(name, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    uint32_t pin = 0;

    CDB_ATOM_NODE* clock_input = b.input_pin("clk", pin++);
    // The chain reaches as deep as the deepest group taps it.
    int chain_buffers = 0;
    for (const CAPTURE_GROUP& group : HOLD_SKEW_GROUPS) chain_buffers = std::max(chain_buffers, group.chain_depth);
    const std::vector<CDB_ATOM_NODE*> chain = project_skewed_clock_chain(b, out(clock_input), chain_buffers);
    CDB_ATOM_NODE* launch_clock = chain.front();
    design->clocks = {{"clk_buf", launch_clock->get_id(), period_ps}};

    for (const CAPTURE_GROUP& group : HOLD_SKEW_GROUPS) {
        const std::string prefix = group.name;
        for (int p = 0; p < group.paths; ++p) {
            CDB_ATOM_NODE* data = b.input_pin(project_indexed_name((prefix + "_din").c_str(), p), pin++);
            CDB_ATOM_NODE* launch = b.reg(project_indexed_name((prefix + "_launch").c_str(), p), out(data), out(launch_clock));
            CDB_ATOM_NODE* capture = b.reg(project_indexed_name((prefix + "_capture").c_str(), p), out(launch),
                                           out(chain[static_cast<size_t>(group.chain_depth)]));
            b.output_pin(project_indexed_name((prefix + "_dout").c_str(), p), pin++, out(capture));
        }
    }
    design->partitions = {{"root", top}};
    if (pinned) {
        CDB_ATOM_NETLIST* child = build_pinned_partition(top);
        CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(top, child, "pinned");
        top->connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 0), out(b.input_pin("pinned_din", pin++)));
        top->connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 1), out(launch_clock));
        top->connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 2), out(chain[HOLD_SKEW_GROUPS[0].chain_depth]));
        b.output_pin("pinned_dout", pin++, out(box));
        child->set_modifiable(false);
        design->partitions.push_back({"pinned", child});
    }
    design->assignments = {PROJECT_OPTIMIZE_HOLD_TIMING_ALL_PATHS};
    return design;
}

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_hold_skew_design(int base_family, bool pinned) {
    return build_hold_skew_design(pinned ? PROJECT_HOLD_SKEW_PINNED_DESIGN_NAME : PROJECT_HOLD_SKEW_DESIGN_NAME, base_family,
                                  pinned, HOLD_SKEW_CLOCK_PERIOD_PS);
}

std::unique_ptr<PROJECT_DESIGN> project_build_hold_skew_fast_design(int base_family) {
    return build_hold_skew_design(PROJECT_HOLD_SKEW_FAST_DESIGN_NAME, base_family, false, HOLD_SKEW_FAST_CLOCK_PERIOD_PS);
}
