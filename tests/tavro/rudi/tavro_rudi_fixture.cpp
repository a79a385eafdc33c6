/*
 * Builds the netlists and partitions that the keep-set tests run on, in two sizes. The large
 * design is wired bottom-up, from the leaf netlist to the top, and then gets its partitions
 * top-down, because a box needs its child netlist while a partition needs its parent partition.
 * Atoms go by name into one map shared by all six netlists, which tests use to reach them. The
 * micro netlist is the small alternative: a test adds atoms one by one, or as a chain, and may
 * then hand the netlist to a partition. The remaining helpers turn keep sets and debug output into
 * text that can be compared.
 */
#include "tavro_rudi_fixture.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_iname.h"
#include "db/db_cut.h"
#include "db/db_hdb_name.h"
#include "db/db_hdb_namespace.h"
#include "db/db_a2c.h"
#include "tavro_test_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"
#include "ccl/ccl_cfg_ini.h"

#include <algorithm>
#include <vector>

namespace {

// Both keys are used near the end of make_rudi_test_design, where each is set to "on" for one
// register: this one for t_ff, the next for p_keep.
constexpr ACF_VARIABLE_TYPE_ENUM SYN_PRESERVE_VARIABLE = 459;
constexpr ACF_VARIABLE_TYPE_ENUM SYN_NOPRUNE_VARIABLE = 572;

// Works on the caller's design through a reference, so the design must outlive the builder. All
// netlists share one name map, hence the prefixes c_, s_, i_, p_, g_ and t_: a repeated name would
// silently redirect the earlier entry to the newer atom.
struct BUILDER {
    RUDI_TEST_DESIGN& made;

    // The assignment in the return both records the atom and yields its pointer, which lets
    // callers create an atom in the middle of a connect call.
    CDB_ATOM_NODE* add(CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist->add_node(atom);
        return made.atoms[name] = atom;
    }
    CDB_ATOM_NODE* port(CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE type, uint32_t number, const std::string& name) {
        return made.atoms[name] = cdb_create_port(netlist, type, number, name);
    }
    CDB_ATOM_NODE* box(CDB_ATOM_NETLIST* netlist, CDB_ATOM_NETLIST* child, const std::string& name) {
        return made.atoms[name] = cdb_create_blackbox(netlist, child, name);
    }
    // The source goes straight to the library helper, so callers connect only the output of the
    // LUT. The setting is what marks it as a routing wire LUT rather than ordinary logic.
    CDB_ATOM_NODE* wire_lut(CDB_ATOM_NETLIST* netlist, CDB_ATOM_OTERM* source, const std::string& name) {
        CDB_ATOM_NODE* lut = CUT_LCELL_UTIL::create_wire_lcell_atom(name, source, nullptr, netlist);
        lut->add_setting(CUT_SETTING_WIRE_LUT_FOR_ROUTING);
        return made.atoms[name] = lut;
    }
};

// A blackbox can have several boundary outputs, so it is asked by index; for other atoms the index
// is ignored and the preferred output is taken.
CDB_ATOM_OTERM* fixture_output(CDB_ATOM_NODE* atom, uint16_t index = 0) {
    if (atom->is_blackbox()) return atom->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT, index);
    return atom->get_preferred_oterm();
}

CDB_ATOM_ITERM* fixture_input(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type, uint16_t index = 0) {
    return atom->get_input_term_by_type(type, index);
}

// The index is the number of the child's input port: index 2 on the parent box feeds p_clk2, which
// was created as input port 2.
CDB_ATOM_ITERM* fixture_box_input(CDB_ATOM_NODE* box, uint16_t index) { return fixture_input(box, DB_PORT_BOUNDARY_IN, index); }

// The netlist is taken from the sink, so both ends must lie in the same netlist. A path into a
// child is made of two connections, one to the box input and one from the child's port.
void fixture_connect(CDB_ATOM_OTERM* from, CDB_ATOM_ITERM* to) { to->get_my_node()->get_parent_netlist()->connect(to, from); }

}  // namespace

RUDI_PARTITION_SET RUDI_TEST_DESIGN::chosen(std::initializer_list<KHD_PARTITION*> partitions) {
    RUDI_PARTITION_SET set;
    for (KHD_PARTITION* partition : partitions) set.insert(partition);
    return set;
}

// Creation order matters throughout: child netlists before the boxes that hold them, the namespace
// before instance names, and parent partitions before their children.
RUDI_TEST_DESIGN make_rudi_test_design() {
    RUDI_TEST_DESIGN made;
    BUILDER b{made};
    auto* top = new CDB_ATOM_NETLIST("top");
    auto* grand = new CDB_ATOM_NETLIST("grand");
    auto* parent = new CDB_ATOM_NETLIST("parent");
    auto* leaf = new CDB_ATOM_NETLIST("leaf");
    auto* sibling = new CDB_ATOM_NETLIST("sibling");
    auto* idle = new CDB_ATOM_NETLIST("idle");

    // leaf, sibling, idle
    CDB_ATOM_NODE* c_in = b.port(leaf, CDB_ATOM_TYPE_PORT_IN, 0, "c_in");
    CDB_ATOM_NODE* c_out = b.port(leaf, CDB_ATOM_TYPE_PORT_OUT, 0, "c_out");
    CDB_ATOM_NODE* c_a = b.add(leaf, CDB_ATOM_TYPE_LCELL_COMB, "c_a");
    CDB_ATOM_NODE* c_reg = b.add(leaf, CDB_ATOM_TYPE_FF, "c_reg");
    fixture_connect(fixture_output(c_in), fixture_input(c_a, DB_PORT_DATAA));
    fixture_connect(fixture_output(c_a), fixture_input(c_reg, DB_PORT_D));
    fixture_connect(fixture_output(c_reg), c_out->get_single_iterm());
    CDB_ATOM_NODE* s_in = b.port(sibling, CDB_ATOM_TYPE_PORT_IN, 0, "s_in");
    CDB_ATOM_NODE* s_in2 = b.port(sibling, CDB_ATOM_TYPE_PORT_IN, 1, "s_in2");
    fixture_connect(fixture_output(s_in), fixture_input(b.add(sibling, CDB_ATOM_TYPE_FF, "s_reg"), DB_PORT_D));
    // The second input ends in plain logic, not a register, so the two inputs of this netlist give
    // a forward trace different endings.
    fixture_connect(fixture_output(s_in2), fixture_input(b.add(sibling, CDB_ATOM_TYPE_LCELL_COMB, "s_l"), DB_PORT_DATAA));
    // With no ports and no connection, nothing can trace into this netlist. Its keep set stays
    // empty when it is chosen, which the removal report test relies on.
    b.add(idle, CDB_ATOM_TYPE_LCELL_COMB, "i_l");

    // parent
    CDB_ATOM_NODE* p_in = b.port(parent, CDB_ATOM_TYPE_PORT_IN, 0, "p_in");
    CDB_ATOM_NODE* p_clk = b.port(parent, CDB_ATOM_TYPE_PORT_IN, 1, "p_clk");
    CDB_ATOM_NODE* p_clk2 = b.port(parent, CDB_ATOM_TYPE_PORT_IN, 2, "p_clk2");
    CDB_ATOM_NODE* p_out = b.port(parent, CDB_ATOM_TYPE_PORT_OUT, 0, "p_out");
    CDB_ATOM_NODE* p_carry0 = b.add(parent, CDB_ATOM_TYPE_LCELL_COMB, "p_carry0");
    CDB_ATOM_NODE* p_carry1 = b.add(parent, CDB_ATOM_TYPE_LCELL_COMB, "p_carry1");
    // The carry terms are added explicitly, whereas the data terms elsewhere are looked up on the
    // atom. The chain enters p_a beside p_in, so a backward trace from p_a has two branches.
    fixture_connect(p_carry0->add_oterm(DB_OPORT_CARRY_OUT), p_carry1->add_iterm(DB_PORT_CARRY_IN));
    CDB_ATOM_NODE* p_a = b.add(parent, CDB_ATOM_TYPE_LCELL_COMB, "p_a");
    fixture_connect(fixture_output(p_in), fixture_input(p_a, DB_PORT_DATAA));
    fixture_connect(p_carry1->get_output_term_by_type(DB_OPORT_COMBOUT), fixture_input(p_a, DB_PORT_DATAB));
    CDB_ATOM_NODE* leaf_box = b.box(parent, leaf, "leaf");
    fixture_connect(fixture_output(p_a), fixture_box_input(leaf_box, 0));
    CDB_ATOM_NODE* p_byp = b.add(parent, CDB_ATOM_TYPE_FF, "p_byp");
    // The two settings together describe a register that a trace must pass through. Without them a
    // forward trace from the leaf box would be expected to end here and never reach p_b.
    p_byp->add_setting(CDB_SETTING_REGISTER_ZIPI);
    p_byp->add_setting(CUT_SETTING_REGISTER_BYPASS);
    fixture_connect(fixture_output(leaf_box), fixture_input(p_byp, DB_PORT_D));
    CDB_ATOM_NODE* p_b = b.add(parent, CDB_ATOM_TYPE_LCELL_COMB, "p_b");
    fixture_connect(fixture_output(p_byp), fixture_input(p_b, DB_PORT_DATAA));
    CDB_ATOM_NODE* p_reg = b.add(parent, CDB_ATOM_TYPE_FF, "p_reg");
    fixture_connect(fixture_output(p_b), fixture_input(p_reg, DB_PORT_D));
    fixture_connect(fixture_output(p_clk), fixture_input(p_reg, DB_PORT_CLK));
    // The RAM and the MAC hang on the same output as p_reg, so one forward trace meets three
    // different kinds of end point.
    fixture_connect(fixture_output(p_b), fixture_input(b.add(parent, CDB_ATOM_TYPE_RAM, "p_ram"), DB_PORT_RAM_DATA_IN));
    fixture_connect(fixture_output(p_b), fixture_input(b.add(parent, CDB_ATOM_TYPE_MAC, "p_mac"), DB_PORT_MAC_AX));
    fixture_connect(fixture_output(p_reg), p_out->get_single_iterm());
    // A load behind a register that is met going forward. Its counterpart p_obs2 sits behind
    // p_back, which is met going backward, and the registered-output test tells the two apart.
    fixture_connect(fixture_output(p_reg), fixture_input(b.add(parent, CDB_ATOM_TYPE_LCELL_COMB, "p_obs"), DB_PORT_DATAA));
    CDB_ATOM_NODE* sibling_box = b.box(parent, sibling, "sibling");
    fixture_connect(fixture_output(p_b), fixture_box_input(sibling_box, 0));
    CDB_ATOM_NODE* p_back = b.add(parent, CDB_ATOM_TYPE_FF, "p_back");
    fixture_connect(fixture_output(p_clk), fixture_input(p_back, DB_PORT_CLK));
    CDB_ATOM_NODE* p_c = b.add(parent, CDB_ATOM_TYPE_LCELL_COMB, "p_c");
    fixture_connect(fixture_output(p_back), fixture_input(p_c, DB_PORT_DATAA));
    fixture_connect(fixture_output(p_back), fixture_input(b.add(parent, CDB_ATOM_TYPE_LCELL_COMB, "p_obs2"), DB_PORT_DATAA));
    fixture_connect(fixture_output(p_c), fixture_box_input(sibling_box, 1));
    // One clock passes a wire LUT inside this netlist, while p_clk2 below has its wire LUT on the
    // other side of the boundary, in the grandparent.
    CDB_ATOM_NODE* p_wire = b.wire_lut(parent, fixture_output(p_clk), "p_wire");
    fixture_connect(fixture_output(p_wire), fixture_input(b.add(parent, CDB_ATOM_TYPE_FF, "p_late"), DB_PORT_CLK));
    fixture_connect(fixture_output(p_clk2), fixture_input(b.add(parent, CDB_ATOM_TYPE_FF, "p_late2"), DB_PORT_CLK));
    b.add(parent, CDB_ATOM_TYPE_DSP_BLOCK, "p_dsp");
    // Left unconnected, like p_dsp, so no trace can reach it; only the option set on its instance
    // name distinguishes it.
    b.add(parent, CDB_ATOM_TYPE_FF, "p_keep");

    // grand
    CDB_ATOM_NODE* g_in = b.port(grand, CDB_ATOM_TYPE_PORT_IN, 0, "g_in");
    CDB_ATOM_NODE* g_clk = b.port(grand, CDB_ATOM_TYPE_PORT_IN, 1, "g_clk");
    CDB_ATOM_NODE* g_out = b.port(grand, CDB_ATOM_TYPE_PORT_OUT, 0, "g_out");
    // Gives g_a a register as second driver next to the port g_in. The atom is thus reachable
    // forward from the port and backward from the parent box, and tests depend on which happens
    // first.
    CDB_ATOM_NODE* g_src = b.add(grand, CDB_ATOM_TYPE_FF, "g_src");
    fixture_connect(fixture_output(g_in), fixture_input(g_src, DB_PORT_D));
    fixture_connect(fixture_output(g_clk), fixture_input(g_src, DB_PORT_CLK));
    CDB_ATOM_NODE* g_a = b.add(grand, CDB_ATOM_TYPE_LCELL_COMB, "g_a");
    fixture_connect(fixture_output(g_in), fixture_input(g_a, DB_PORT_DATAA));
    fixture_connect(fixture_output(g_src), fixture_input(g_a, DB_PORT_DATAB));
    CDB_ATOM_NODE* g_reg = b.add(grand, CDB_ATOM_TYPE_FF, "g_reg");
    fixture_connect(fixture_output(g_a), fixture_input(g_reg, DB_PORT_D));
    fixture_connect(fixture_output(g_clk), fixture_input(g_reg, DB_PORT_CLK));
    CDB_ATOM_NODE* g_wire = b.wire_lut(grand, fixture_output(g_clk), "g_wire");
    CDB_ATOM_NODE* parent_box = b.box(grand, parent, "parent");
    // The three connections follow the port numbers in the parent: 0 is p_in, 1 is p_clk and 2 is
    // p_clk2.
    fixture_connect(fixture_output(g_reg), fixture_box_input(parent_box, 0));
    fixture_connect(fixture_output(g_clk), fixture_box_input(parent_box, 1));
    fixture_connect(fixture_output(g_wire), fixture_box_input(parent_box, 2));
    CDB_ATOM_NODE* g_b = b.add(grand, CDB_ATOM_TYPE_LCELL_COMB, "g_b");
    fixture_connect(fixture_output(parent_box), fixture_input(g_b, DB_PORT_DATAA));
    fixture_connect(fixture_output(g_b), g_out->get_single_iterm());

    // top
    CDB_ATOM_NODE* t_clk = b.port(top, CDB_ATOM_TYPE_PORT_IN, 0, "t_clk");
    CDB_ATOM_NODE* t_din = b.port(top, CDB_ATOM_TYPE_PORT_IN, 1, "t_din");
    CDB_ATOM_NODE* t_dout = b.port(top, CDB_ATOM_TYPE_PORT_OUT, 0, "t_dout");
    CDB_ATOM_NODE* gclk = b.add(top, CDB_ATOM_TYPE_CLKBUF, "gclk");
    fixture_connect(fixture_output(t_clk), fixture_input(gclk, DB_PORT_DATAA));
    CDB_ATOM_NODE* pin_buf = b.add(top, CDB_ATOM_TYPE_IO_IBUF, "pin_buf");
    fixture_connect(fixture_output(t_din), fixture_input(pin_buf, DB_PORT_DATAA));
    CDB_ATOM_NODE* t_in = b.add(top, CDB_ATOM_TYPE_LCELL_COMB, "t_in");
    fixture_connect(fixture_output(pin_buf), fixture_input(t_in, DB_PORT_DATAA));
    CDB_ATOM_NODE* t_ff = b.add(top, CDB_ATOM_TYPE_FF, "t_ff");
    fixture_connect(fixture_output(t_in), fixture_input(t_ff, DB_PORT_D));
    fixture_connect(fixture_output(gclk), fixture_input(t_ff, DB_PORT_CLK));
    CDB_ATOM_NODE* grand_box = b.box(top, grand, "grand");
    fixture_connect(fixture_output(t_in), fixture_box_input(grand_box, 0));
    fixture_connect(fixture_output(gclk), fixture_box_input(grand_box, 1));
    CDB_ATOM_NODE* t_out = b.add(top, CDB_ATOM_TYPE_LCELL_COMB, "t_out");
    fixture_connect(fixture_output(grand_box), fixture_input(t_out, DB_PORT_DATAA));
    fixture_connect(top->get_gnd_oterm(), fixture_input(t_out, DB_PORT_DATAB));
    // The ground atom is not made through the builder, so it has to be entered by hand; otherwise
    // looking up "~GND" would throw.
    made.atoms["~GND"] = top->find_gnd_oterm()->get_my_node();
    fixture_connect(fixture_output(t_out), t_dout->get_single_iterm());
    // Only this atom carries the setting. emif_mem is tied to it solely by the shared IP id 7
    // given below, and other_ip gets id 8 as the counterexample.
    b.add(top, CDB_ATOM_TYPE_LCELL_COMB, "emif_ctl")->add_setting(CDB_SETTING_EMIF);
    b.add(top, CDB_ATOM_TYPE_FF, "emif_mem");
    b.add(top, CDB_ATOM_TYPE_LCELL_COMB, "other_ip");
    b.box(top, idle, "idle");

    made.design = KHD_ROOT::get()->create_design("");
    HDB_NAMESPACE& names = made.design->get_namespace();
    // The top partition has neither parent nor instance name; the others extend their parent's
    // instance name. For p_in this yields the path grand|parent|p_in, without "top", as the
    // expected debug lines show.
    const auto partition = [&](const char* name, KHD_PARTITION* parent_partition, CDB_ATOM_NETLIST* netlist) {
        netlist->set_namespace(&names);
        HDB_INSTANCE_NAME* parent_name = parent_partition ? parent_partition->get_instance_name() : nullptr;
        HDB_INSTANCE_NAME* instance = parent_partition ? names.get_or_create_instance_name(parent_name, name) : nullptr;
        return made.design->create_partition(name, parent_partition, instance, netlist);
    };
    // This order fixes the ids 0 to 5, by which keep-set vectors are indexed and which the debug
    // output prints, for example "partition 5 (idle)". Inserting a partition in between shifts
    // them.
    made.top = partition("top", nullptr, top);
    made.grand = partition("grand", made.top, grand);
    made.parent = partition("parent", made.grand, parent);
    made.leaf = partition("leaf", made.parent, leaf);
    made.sibling = partition("sibling", made.parent, sibling);
    made.idle = partition("idle", made.top, idle);
    // Runs after the last partition is created, so that every box has a partition to be linked to.
    KHD_UTILS::link_partitions_to_boxes(made.design, true);

    // IP ids and options are set on the instance name, not on the atom, so the name is created
    // here if the atom has none yet.
    const auto name_of = [&](const char* atom) { return cdb_get_or_create_instance_name(&names, made[atom]); };
    name_of("emif_ctl")->set_ip_id(7);
    name_of("emif_mem")->set_ip_id(7);
    name_of("other_ip")->set_ip_id(8);
    name_of("t_ff")->set_option(SYN_PRESERVE_VARIABLE, "on");
    name_of("p_keep")->set_option(SYN_NOPRUNE_VARIABLE, "on");
    make_small_device_current(DEV_FAMILY_CORVANE, 6, 6);
    A2C_INTERFACE::get_or_create_instance();
    return made;
}

// The reference is bound from the owning pointer, so owned must stay declared before netlist;
// members are initialized in declaration order.
RUDI_MICRO_NETLIST::RUDI_MICRO_NETLIST() : owned(std::make_unique<CDB_ATOM_NETLIST>("n")), netlist(*owned) {}

// Defined here because deleting through the unique_ptr needs the complete netlist type, which the
// header only forward-declares.
RUDI_MICRO_NETLIST::~RUDI_MICRO_NETLIST() = default;

CDB_ATOM_NODE* RUDI_MICRO_NETLIST::add(CDB_ATOM_TYPE type, const std::string& name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    netlist.add_node(atom);
    return atoms[name] = atom;
}

// Inputs and outputs are counted separately from 0: two inputs followed by an output get the
// numbers 0, 1 and 0. Any type other than PORT_IN takes its number from the output counter.
CDB_ATOM_NODE* RUDI_MICRO_NETLIST::port(CDB_ATOM_TYPE type, const std::string& name) {
    const uint32_t number = type == CDB_ATOM_TYPE_PORT_IN ? m_input_ports++ : m_output_ports++;
    return atoms[name] = cdb_create_port(&netlist, type, number, name);
}

CDB_ATOM_ITERM* RUDI_MICRO_NETLIST::drive(CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, DB_INPUT_PORT_TYPE type) {
    CDB_ATOM_ITERM* input = to->is_port() || to->is_blackbox() ? to->iterm_slots()[0] : to->get_input_term_by_type(type);
    // Falls back to the first input slot when the atom has no term of the requested type, so the
    // type is a preference and not a requirement.
    if (input == nullptr) input = to->iterm_slots()[0];
    netlist.connect(input, from->get_preferred_oterm());
    return input;
}

// For a LUT and a register the result is in, a1, a2, with in driving DATAA of a1 and a1 driving D
// of a2. A second chain in the same netlist would reuse these names and take over their map
// entries.
std::vector<CDB_ATOM_NODE*> RUDI_MICRO_NETLIST::chain(std::initializer_list<CDB_ATOM_TYPE> types) {
    std::vector<CDB_ATOM_NODE*> made{port(CDB_ATOM_TYPE_PORT_IN, "in")};
    for (CDB_ATOM_TYPE type : types) {
        // The size is read before the push, so the first atom after the port becomes a1; in the
        // next line, size minus 2 is the atom before the new one.
        made.push_back(add(type, "a" + std::to_string(made.size())));
        drive(made[made.size() - 2], made.back(), type == CDB_ATOM_TYPE_FF ? DB_PORT_D : DB_PORT_DATAA);
    }
    return made;
}

KHD_PARTITION* RUDI_MICRO_NETLIST::make_top_partition(const char* name) {
    KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
    netlist.set_namespace(&design->get_namespace());
    // After release() this object no longer deletes the netlist, but the netlist reference stays
    // usable while the design lives. A second call would pass a null netlist.
    return design->create_partition(name, nullptr, nullptr, owned.release());
}

// Sorting makes the text independent of the order in which the set yields its atoms. An empty set
// gives an empty string.
std::string atom_names(const RUDI_NODE_SET& set) {
    std::vector<std::string> names;
    for (const CDB_ATOM_NODE* atom : set.m_nodes) names.push_back(atom->get_instance_name());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

// Returns null for a partition whose slot holds no record and throws when the vector has no slot
// for the id. The record stays owned by this object.
RUDI_NODE_SET* RUDI_OWNED_KEEP_SETS::operator[](const KHD_PARTITION* partition) const {
    return sets.at(static_cast<size_t>(partition->get_id()));
}

void RUDI_PASS_TEST::SetUp() {
    cfg_set_on("debug_msg");
    make_small_device_current(DEV_FAMILY_CORVANE, 6, 6);
    A2C_INTERFACE::get_or_create_instance();
    // Comes last so that messages from the setup cannot satisfy a later printed() check.
    msg_clear_debug_lines();
}

void RUDI_PASS_TEST::TearDown() { tavro_close_run_and_reset_state(); }

// The surrounding newlines demand a whole line, and the one put in front of the output lets its
// first line match too. Searching for "ab" does not match a line "xab".
bool RUDI_PASS_TEST::printed(const std::string& line) { return ("\n" + debug_text()).find("\n" + line + "\n") != std::string::npos; }

void keep_named(const RUDI_MICRO_NETLIST& n, RUDI_NODE_SET& keep_set, std::initializer_list<const char*> names) {
    // The lookup throws on a name the netlist does not have, so a misspelt name ends the test
    // instead of shrinking the set.
    for (const char* name : names) keep_set.insert(n[name]);
}
