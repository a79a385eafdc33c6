/*
 * Builds two designs around placed periphery blocks, both on one clock. In the first, each block
 * output passes through two core registers in a row and returns to the input of the same block and
 * port. In the second, the outputs of the first two blocks are registered and mixed in pairs; the
 * mixes reach the UIB inputs through registers and the ESRAM inputs through wire LUTs. Along the
 * way both append assignments that name the atoms concerned, so an instance name has to match its
 * assignment text.
 */
#include "project/project_p2c_design.h"

#include "db/db_cut.h"
#include "ddb/ddb_dev_element.h"
#include "project/project_netlist_builder.h"
#include "project/project_periphery_design.h"

#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int32_t P2C_CLOCK_PERIOD_PS = 4000;
constexpr int P2C_BLOCKS = 2;
constexpr int P2C_PORTS_PER_BLOCK = 4;
// These four strings are prefixes ending in "@"; the instance name is appended, giving for example
// "900=3@p2c_core[0]".
constexpr const char* P2C_LOCKED_WIRES = "900=3@";  // locked wire count of a periphery-to-core register
constexpr const char* C2P_MAX_DELAY = "908=1500@";  // ps, from a core register to the periphery
constexpr const char* UIB_ESRAM_C2P = "898=2@";       // a core register feeding a UIB or ESRAM input
constexpr const char* LCELL_PERIPHERY_ROUTER = "905=2@";  // a wire LUT feeding a periphery input
// Indices into the three blocks. They have to agree with project_add_periphery_block(), which
// makes even indices UIB and odd ones ESRAM.
constexpr int UIB_BLOCKS[] = {0, 2};
constexpr int ESRAM_BLOCK = 1;
constexpr int WIRE_LUTS = 2;
constexpr uint64_t UIB_MIX_MASK = 0x6;

// The clock buffer of the design's one clock.
CDB_ATOM_NODE* add_clock(PROJECT_NETLIST_BUILDER& b, PROJECT_DESIGN& design) {
    CDB_ATOM_NODE* clock = b.clock_buffer("clk", out(b.input_pin("clk_in", 0)));
    design.clocks = {{"clk", clock->get_id(), P2C_CLOCK_PERIOD_PS}};
    return clock;
}

// The periphery-to-core register of each output of the blocks, in block and port order.
std::vector<CDB_ATOM_NODE*> add_p2c_registers(PROJECT_NETLIST_BUILDER& b, PROJECT_DESIGN& design,
                                              const std::vector<const CDB_ATOM_NODE*>& blocks, const CDB_ATOM_NODE* clock) {
    std::vector<CDB_ATOM_NODE*> registers;
    for (const CDB_ATOM_NODE* block : blocks) {
        for (int port = 0; port < P2C_PORTS_PER_BLOCK; ++port) {
            // The number of registers made so far is the next index, so it runs on across blocks:
            // port 0 of the second block gets [4].
            const std::string suffix = fmt::format("[{}]", registers.size());
            CDB_ATOM_NODE* p2c = b.reg("p2c_core" + suffix, project_periphery_out(block, port), out(clock));
            design.assignments.push_back(P2C_LOCKED_WIRES + p2c->get_instance_name());
            registers.push_back(p2c);
        }
    }
    return registers;
}

}  // namespace

// Neither builder below tests the family itself, so the check is left to the caller.
bool project_p2c_design_available(int base_family) { return base_family == 29 || base_family == 50 || base_family == 52; }

std::unique_ptr<PROJECT_DESIGN> project_build_p2c_design(int base_family) {
    auto design = project_new_design(PROJECT_P2C_DESIGN_NAME, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    const CDB_ATOM_NODE* clock = add_clock(b, *design);
    // Counts on across the blocks, unlike port, which restarts at 0. The names therefore stay
    // unique: block 1, port 2 is transfer 6.
    int transfer = 0;
    // The block index selects one of three site columns, so the block count cannot go above three
    // without extending that table.
    for (int block_index = 0; block_index < P2C_BLOCKS; ++block_index) {
        const CDB_ATOM_NODE* block = project_add_periphery_block(b, *design, size_t(block_index));
        for (int port = 0; port < P2C_PORTS_PER_BLOCK; ++port, ++transfer) {
            const std::string suffix = fmt::format("[{}]", transfer);
            CDB_ATOM_NODE* p2c = b.reg("p2c_core" + suffix, project_periphery_out(block, port), out(clock));
            design->assignments.push_back(P2C_LOCKED_WIRES + p2c->get_instance_name());
            CDB_ATOM_NODE* c2p = b.reg("c2p_core" + suffix, out(p2c), out(clock));
            // Closes the path at the same block and port it started from, so block 0, output 3
            // comes back to block 0, input 3 two registers later.
            top->connect(project_periphery_in(block, port), out(c2p));
            design->assignments.push_back(C2P_MAX_DELAY + c2p->get_instance_name());
        }
    }
    design->partitions = {{"root", top}};
    return design;
}

std::unique_ptr<PROJECT_DESIGN> project_build_p2c_uib_design(int base_family) {
    auto design = project_new_design(PROJECT_P2C_UIB_DESIGN_NAME, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    const CDB_ATOM_NODE* clock = add_clock(b, *design);
    std::vector<const CDB_ATOM_NODE*> blocks;
    for (size_t block_index = 0; block_index < 3; ++block_index) blocks.push_back(project_add_periphery_block(b, *design, block_index));
    // Only the first two blocks are passed, which gives eight registers: 0 to 3 from the UIB and 4
    // to 7 from the ESRAM.
    const std::vector<CDB_ATOM_NODE*> p2c = add_p2c_registers(b, *design, {blocks[0], blocks[1]}, clock);
    // Each UIB register takes a mix of two periphery-to-core registers, so those keep a core fanout.
    std::vector<CDB_ATOM_NODE*> mixes;
    for (size_t k = 0; k < p2c.size(); ++k) {
        // The neighbour index wraps, so mix 7 takes registers 7 and 0, and each register feeds
        // exactly two mixes.
        const std::array<CDB_ATOM_OTERM*, 2> inputs{out(p2c[k]), out(p2c[(k + 1) % p2c.size()])};
        CDB_ATOM_NODE* mix = b.lut("uib_mix[" + std::to_string(k) + "]", inputs, UIB_MIX_MASK);
        CDB_ATOM_NODE* reg = b.reg("uib_core[" + std::to_string(k) + "]", out(mix), out(clock));
        // Each run of four goes to one UIB block: k = 5 gives entry 1, which is block 2, and port
        // 1. Eight registers use up both entries of UIB_BLOCKS, so a larger count would need more
        // of them.
        const CDB_ATOM_NODE* uib = blocks[size_t(UIB_BLOCKS[k / P2C_PORTS_PER_BLOCK])];
        top->connect(project_periphery_in(uib, int(k % P2C_PORTS_PER_BLOCK)), out(reg));
        design->assignments.push_back(UIB_ESRAM_C2P + reg->get_instance_name());
        mixes.push_back(mix);
    }
    // Wire LUT j repeats mix j straight into ESRAM input j with no register between. The count
    // must stay within both the mixes and the block's four inputs.
    for (int j = 0; j < WIRE_LUTS; ++j) {
        CDB_ATOM_NODE* wire = CUT_LCELL_UTIL::create_wire_lcell_atom("esram_wire_lut[" + std::to_string(j) + "]",
                                                                     out(mixes[size_t(j)]), nullptr, top);
        // A logic-cell site is the only kind the router may put it on.
        wire->set_default_dev_element(DEV_ELEMENT_LCELL_COMB);
        top->connect(project_periphery_in(blocks[ESRAM_BLOCK], j), out(wire));
        design->assignments.push_back(LCELL_PERIPHERY_ROUTER + wire->get_instance_name());
    }
    design->partitions = {{"root", top}};
    return design;
}
