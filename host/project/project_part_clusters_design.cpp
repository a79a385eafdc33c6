/*
 * Builds four rings of XOR cells and registers that are loosely joined to each other. Two passes
 * are needed because the connections are circular: the first makes the input pins and all
 * registers with D open, the second makes each LUT from register outputs and connects it back to
 * its register. Pins are numbered by one counter, with the clock at 0, inputs at 1 to 4 and
 * outputs at 5 to 8.
 */
#include "project/project_part_clusters_design.h"

#include "project/project_netlist_builder.h"

#include <fmt/format.h>

#include <array>
#include <vector>

namespace {

constexpr int PART_CLUSTERS_COUNT = 4;
constexpr int PART_CLUSTERS_CELLS = 8;
constexpr int32_t PART_CLUSTERS_PERIOD_PS = 4000;
// Binary 10010110: high for combinations 1, 2, 4 and 7, where an odd number of inputs is high.
constexpr uint64_t PART_CLUSTERS_MASK_XOR3 = 0x96;

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_part_clusters_design(int base_family) {
    auto design = project_new_design(PROJECT_PART_CLUSTERS_DESIGN_NAME, base_family);
    PROJECT_NETLIST_BUILDER b(design->netlist.get());
    uint32_t pin = 0;
    CDB_ATOM_NODE* clock = b.clock_buffer("clk_buf", b.input_pin("clk", pin++)->get_single_oterm());
    design->clocks = {{"clk_buf", clock->get_id(), PART_CLUSTERS_PERIOD_PS}};

    // The registers first, fed later: each cell reads registers made before or after it.
    std::array<std::vector<CDB_ATOM_NODE*>, PART_CLUSTERS_COUNT> regs;
    std::array<CDB_ATOM_NODE*, PART_CLUSTERS_COUNT> din{};
    for (int c = 0; c < PART_CLUSTERS_COUNT; ++c) {
        din[c] = b.input_pin(project_indexed_name("din", c), pin++);
        for (int i = 0; i < PART_CLUSTERS_CELLS; ++i)
            regs[c].push_back(b.reg(fmt::format("c{}_reg[{}]", c, i), nullptr, out(clock)));
    }
    for (int c = 0; c < PART_CLUSTERS_COUNT; ++c) {
        for (int i = 0; i < PART_CLUSTERS_CELLS; ++i) {
            const std::vector<CDB_ATOM_NODE*>& own = regs[c];
            // Cell 4 would read its own register 0; it reads register 7 of the cluster before
            // instead, and cluster 0 wraps to cluster 3. Other cells stay inside: cell 6 reads
            // register 2.
            CDB_ATOM_NODE* third = i == PART_CLUSTERS_CELLS / 2 ? regs[(c + PART_CLUSTERS_COUNT - 1) % PART_CLUSTERS_COUNT].back()
                                                                : own[(i + PART_CLUSTERS_CELLS / 2) % PART_CLUSTERS_CELLS];
            // The pin takes the second input: a register there would be forced to zipi.
            const std::array<CDB_ATOM_OTERM*, 3> inputs = {out(own[(i + PART_CLUSTERS_CELLS - 1) % PART_CLUSTERS_CELLS]),
                                                           out(din[c]), out(third)};
            CDB_ATOM_NODE* cell = b.lut(fmt::format("c{}_lut[{}]", c, i), inputs, PART_CLUSTERS_MASK_XOR3);
            b.connect(own[i], DB_PORT_D, out(cell));
        }
        b.output_pin(project_indexed_name("dout", c), pin++, out(regs[c].back()));
    }
    design->partitions = {{"root", design->netlist.get()}};
    return design;
}
