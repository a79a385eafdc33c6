#include "project/project_p2c_design.h"

#include "project/project_netlist_builder.h"
#include "project/project_periphery_design.h"

#include <string>

namespace {

constexpr int32_t P2C_CLOCK_PERIOD_PS = 4000;
constexpr int P2C_BLOCKS = 2;
constexpr int P2C_PORTS_PER_BLOCK = 4;
constexpr const char* P2C_LOCKED_WIRES = "900=3@";  // locked wire count of a periphery-to-core register
constexpr const char* C2P_MAX_DELAY = "908=1500@";  // ps, from a core register to the periphery

}  // namespace

bool project_p2c_design_available(int base_family) { return base_family == 29 || base_family == 50 || base_family == 52; }

std::unique_ptr<PROJECT_DESIGN> project_build_p2c_design(int base_family) {
    auto design = project_new_design(PROJECT_P2C_DESIGN_NAME, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    CDB_ATOM_NODE* clock = b.clock_buffer("clk", out(b.input_pin("clk_in", 0)));
    design->clocks = {{"clk", clock->get_id(), P2C_CLOCK_PERIOD_PS}};
    int transfer = 0;
    for (int block_index = 0; block_index < P2C_BLOCKS; ++block_index) {
        const CDB_ATOM_NODE* block = project_add_periphery_block(b, *design, size_t(block_index));
        for (int port = 0; port < P2C_PORTS_PER_BLOCK; ++port, ++transfer) {
            const std::string suffix = "[" + std::to_string(transfer) + "]";
            CDB_ATOM_NODE* p2c = b.reg("p2c_core" + suffix, project_periphery_out(block, port), out(clock));
            design->assignments.push_back(P2C_LOCKED_WIRES + p2c->get_instance_name());
            CDB_ATOM_NODE* c2p = b.reg("c2p_core" + suffix, out(p2c), out(clock));
            top->connect(project_periphery_in(block, port), out(c2p));
            design->assignments.push_back(C2P_MAX_DELAY + c2p->get_instance_name());
        }
    }
    design->partitions = {{"root", top}};
    return design;
}
