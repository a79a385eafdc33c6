#include "project/project_rudi_pr_design.h"

#include "db/db_cdb_atom_factory.h"
#include "project/project_netlist_builder.h"

#include <array>
#include <string>

namespace {

constexpr int32_t RUDI_PR_PERIOD_PS = 4000;
constexpr uint64_t RUDI_PR_MASK_XOR2 = 0x6;
constexpr uint64_t RUDI_PR_MASK_NOT1 = 0x1;
constexpr int CHILD_A_PIPELINE = 4;
constexpr int CHILD_A_RING = 6;

// A child partition with data inputs "a" and "b", clock "clk" and output "q"; returns its netlist
// and the ports' outputs through `inputs` (a, b, clk).
CDB_ATOM_NETLIST* child_with_ports(CDB_ATOM_NETLIST* top, const char* name, std::array<CDB_ATOM_OTERM*, 3>& inputs) {
    CDB_ATOM_NETLIST* child = top->create_owned_netlist(name);
    inputs = {out(cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "a")), out(cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 1, "b")),
              out(cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 2, "clk"))};
    return child;
}

void drive_output(CDB_ATOM_NETLIST* child, CDB_ATOM_NODE* driver) {
    CDB_ATOM_NODE* q = cdb_create_port(child, CDB_ATOM_TYPE_PORT_OUT, 0, "q");
    child->connect(q->get_single_iterm(), out(driver));
}

// Child A: a registered pipeline of XOR stages from a and b to q, and a ring of inverting
// registers that only its own atoms see.
CDB_ATOM_NETLIST* build_child_a(CDB_ATOM_NETLIST* top) {
    std::array<CDB_ATOM_OTERM*, 3> in{};
    CDB_ATOM_NETLIST* child = child_with_ports(top, "child_a", in);
    PROJECT_NETLIST_BUILDER b(child);
    CDB_ATOM_OTERM* stage = in[0];
    for (int i = 0; i < CHILD_A_PIPELINE; ++i) {
        const std::array<CDB_ATOM_OTERM*, 2> inputs = {stage, in[1]};
        stage = out(b.reg(project_indexed_name("a_pipe_reg", i), out(b.lut(project_indexed_name("a_pipe", i), inputs, RUDI_PR_MASK_XOR2)), in[2]));
    }
    std::array<CDB_ATOM_NODE*, CHILD_A_RING> ring{};
    for (int i = 0; i < CHILD_A_RING; ++i) ring[i] = b.reg(project_indexed_name("a_ring_reg", i), nullptr, in[2]);
    for (int i = 0; i < CHILD_A_RING; ++i) {
        const std::array<CDB_ATOM_OTERM*, 1> previous = {out(ring[(i + CHILD_A_RING - 1) % CHILD_A_RING])};
        b.connect(ring[i], DB_PORT_D, out(b.lut(project_indexed_name("a_ring", i), previous, RUDI_PR_MASK_NOT1)));
    }
    drive_output(child, stage->get_my_node());
    return child;
}

// Child B: one registered XOR of a and b.
CDB_ATOM_NETLIST* build_child_b(CDB_ATOM_NETLIST* top) {
    std::array<CDB_ATOM_OTERM*, 3> in{};
    CDB_ATOM_NETLIST* child = child_with_ports(top, "child_b", in);
    PROJECT_NETLIST_BUILDER b(child);
    const std::array<CDB_ATOM_OTERM*, 2> inputs = {in[0], in[1]};
    drive_output(child, b.reg("b_reg", out(b.lut("b_mix", inputs, RUDI_PR_MASK_XOR2)), in[2]));
    return child;
}

CDB_ATOM_BLACKBOX* instantiate(CDB_ATOM_NETLIST* top, CDB_ATOM_NETLIST* child, const char* name,
                               const std::array<CDB_ATOM_OTERM*, 3>& drivers) {
    CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(top, child, name);
    for (uint32_t i = 0; i < drivers.size(); ++i) top->connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, i), drivers[i]);
    return box;
}

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_rudi_pr_design(int base_family) {
    auto design = project_new_design(PROJECT_RUDI_PR_DESIGN_NAME, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    uint32_t pin = 0;
    CDB_ATOM_NODE* clock = b.clock_buffer("clk_buf", out(b.input_pin("clk", pin++)));
    design->clocks = {{"clk_buf", clock->get_id(), RUDI_PR_PERIOD_PS}};

    std::array<CDB_ATOM_NODE*, 3> din_regs{};
    for (int i = 0; i < 3; ++i)
        din_regs[i] = b.reg(project_indexed_name("din_reg", i), out(b.input_pin(project_indexed_name("din", i), pin++)), out(clock));
    // The logic around child A's inputs: a mix of two input registers into a, the third into b.
    const std::array<CDB_ATOM_OTERM*, 2> mixed = {out(din_regs[0]), out(din_regs[1])};
    CDB_ATOM_NODE* to_a = b.reg("to_a_reg", out(b.lut("to_a", mixed, RUDI_PR_MASK_XOR2)), out(clock));
    CDB_ATOM_BLACKBOX* box_a = instantiate(top, build_child_a(top), "child_a", {out(to_a), out(din_regs[2]), out(clock)});
    CDB_ATOM_BLACKBOX* box_b =
        instantiate(top, build_child_b(top), "child_b", {out(din_regs[1]), out(din_regs[2]), out(clock)});
    // Child A's output meets child B's in the top before the output register.
    const std::array<CDB_ATOM_OTERM*, 2> results = {out(box_a), out(box_b)};
    CDB_ATOM_NODE* result = b.reg("result_q", out(b.lut("result", results, RUDI_PR_MASK_XOR2)), out(clock));
    b.output_pin("dout", pin++, out(result));

    design->partitions = {{"root", top, true},
                          {"child_a", box_a->get_child_netlist(), true},
                          {"child_b", box_b->get_child_netlist(), false}};
    design->assignments = {"1919=AUTO@child_a"};
    return design;
}
