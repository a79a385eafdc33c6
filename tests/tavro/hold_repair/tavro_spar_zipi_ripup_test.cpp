// Sinks behind zipi registers below a seed's downstream rip-up root, on a small routed design of
// the zipi family: which iterm carries the seed's name (the sink, or its register's data input when
// the register sits on a long wire), a register whose data input lost its route, and the sinks a
// zipi seed leaves out because they sit behind its own register. The test puts the registers on
// the element types it needs and hangs one branch of a tree elsewhere, so the cases do not depend
// on where the placer and router put things.
#include "tavro_spar_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "cdb_re_routing_sys.h"
#include "db/db_cdb_atom_node.h"
#include "db/db_cdb_re.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_port_type_symbols.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "project/project_netlist_builder.h"
#include "tsm/tsm_sta.h"

#include <array>
#include <string>

namespace {

// src -> z1 -> z2, two zipi registers in a chain; z1 also feeds the LUT "near", z2 the LUTs
// "far_a" and "far_b". Each LUT is captured by a register that drives an output pin.
std::unique_ptr<PROJECT_DESIGN> zipi_chain_design() {
    auto design = project_new_design("zipi_chain", int(DEV_FAMILY_OBDANA));
    PROJECT_NETLIST_BUILDER b(design->netlist.get());
    uint32_t pin = 0;
    CDB_ATOM_NODE* clk = b.clock_buffer("clk_buf", out(b.input_pin("clk", pin++)));
    design->clocks = {{"clk_buf", clk->get_id(), 4000}};
    auto zipi = [&](const char* name, CDB_ATOM_NODE* data) {
        CDB_ATOM_NODE* reg = b.reg(name, out(data), out(clk));
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        return reg;
    };
    auto captured = [&](const char* name, CDB_ATOM_NODE* driver) {
        const std::array<CDB_ATOM_OTERM*, 1> input = {out(driver)};
        CDB_ATOM_NODE* lut = b.lut(name, input, 0x2);
        b.output_pin(std::string(name) + "_out", pin++, out(b.reg(std::string(name) + "_q", out(lut), out(clk))));
    };
    CDB_ATOM_NODE* z1 = zipi("z1", b.reg("src", out(b.input_pin("src_in", pin++)), out(clk)));
    CDB_ATOM_NODE* z2 = zipi("z2", z1);
    captured("near", z1);
    captured("far_a", z2);
    captured("far_b", z2);
    design->partitions = {{"root", design->netlist.get()}};
    return design;
}

class TavroSparZipiRipUp : public TAVRO_SPAR_FIXTURE {
protected:
    void SetUp() override {
        open(true, zipi_chain_design(), DEV_FAMILY_OBDANA);
        ASSERT_EQ(routing_problem(routing(), *design->netlist), "");
    }
    void TearDown() override {
        spar.reset();
        TAVRO_SPAR_FIXTURE::TearDown();
    }

    // A fresh pass over the analysed timing, which the records it adds read.
    void fresh_spar() {
        spar = std::make_unique<SCRIPTED_SPAR>(0);
        spar->load_timing_models_and_do_dat();
        ASSERT_TRUE(sta_full_update_timing());
        spar->m_ir_utils.create_slack_calculator();
        spar->m_ir_utils.calc_setup_ws_per_domain();
    }
    void seed(CDB_ATOM_ITERM* iterm) {
        ARC_INFO& arc = spar->m_affected_arcs[iterm];
        arc.selected = ARC_INFO::SELECTED;
        arc.hold_slack = -40;
    }
    // The record's seed, or the iterm itself when it has no record in the re-route forest.
    CDB_ATOM_ITERM* failing_of(CDB_ATOM_ITERM* iterm) const {
        const ARC_INFO* arc = spar->get_arc_info(iterm);
        if (arc == nullptr || arc->selected != ARC_INFO::SELECTED || !spar->m_reroute_forest.is_valid_node_id(arc->node_id))
            return iterm;
        return arc->failing_iterm;
    }

    CDB_ATOM_NODE* atom(const std::string& name) const {
        for (CDB_ATOM_NODE* a : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (a->get_instance_name() == name) return a;
        ADD_FAILURE() << "no atom " << name;
        return nullptr;
    }
    CDB_ATOM_ITERM* data(const std::string& reg) const { return atom(reg)->get_input_term_by_type(DB_PORT_D); }
    CDB_ATOM_ITERM* sink(const std::string& lut) const { return atom(lut)->get_input_term_by_type(DB_PORT_DATAA); }
    int32_t term(CDB_ATOM_ITERM* iterm) const { return routing().term_node(iterm, TAVRO_IR_UTILS::logical_port_of(iterm)); }
    int32_t raw_parent(int32_t node) const { return routing().nodes[node].parent; }

    static int32_t element(DEV_ELEMENT_ENUM kind) {
        const DYGR_ROUTE_INFO* info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
        return static_cast<int32_t>(DYGR_ROUTE_INFO::gids(info, kind).front());
    }
    void place(const std::string& reg, DEV_ELEMENT_ENUM kind) const { atom(reg)->set_location_index(element(kind)); }
    // The top of the iterm's own branch: its terminal node and the nodes above it that have one child.
    int32_t own_branch(CDB_ATOM_ITERM* iterm) const {
        int32_t node = term(iterm);
        for (int32_t up = raw_parent(node); up != CDB_RE_NONE && routing().nodes[up].first_child == routing().nodes[up].last_child;
             up = raw_parent(up))
            node = up;
        return node;
    }
    // Cuts the register's data input out of the routing: the register's own tree becomes a root.
    void unroute_data_input(const std::string& reg) {
        CDB_RE_ROUTING_MODIFIER modifier(&routing(), "unrouted register input");
        modifier.split_at_all_routing_registers();
        modifier.erase_leaf(routing().get_first_iterm_route_id(data(reg)));
        for (const char* other : {"z1", "z2"}) {
            if (reg != other) {
                ASSERT_TRUE(modifier.merge_at_routing_register(atom(other)));
            }
        }
        ASSERT_EQ(routing().get_first_iterm_route_id(data(reg)), CDB_RE_NONE);
    }

    std::unique_ptr<SCRIPTED_SPAR> spar;
};

// A plain seed's root covers a sink behind the register z2. On the zipi family the sink is keyed
// by the register's data input when the register sits on a long wire; it gets no entry when that
// input has no route, and its forest is merged all the same.
TEST_F(TavroSparZipiRipUp, ASinkBehindAZipiRegisterNamesTheSeedThroughItsKey) {
    struct CASE {
        const char* name;
        DEV_ELEMENT_ENUM z2_on;
        bool z2_input_unrouted;
        DEV_FAMILY_ENUM base_family;
        bool sink_named, z2_input_named;  // whether far_b's, z2's data input's record names the seed
    };
    const CASE cases[] = {
        {"register on a short wire: the sink", DEV_ELEMENT_WIRE_SHORT, false, DEV_FAMILY_OBDANA, true, false},
        {"register on a long wire: its data input", DEV_ELEMENT_WIRE_LONG, false, DEV_FAMILY_OBDANA, false, true},
        {"another family: the sink", DEV_ELEMENT_WIRE_LONG, false, DEV_FAMILY_CORVANE, true, false},
        // Last: the register's input stays unrouted.
        {"register's input unrouted: no entry", DEV_ELEMENT_WIRE_SHORT, true, DEV_FAMILY_OBDANA, false, false},
    };
    // The seed far_a's root: the node above its LAB input (two levels above the pin's parent),
    // with far_b's branch hung below it.
    CDB_ATOM_ITERM* seed_iterm = sink("far_a");
    CDB_ATOM_ITERM* behind = sink("far_b");
    const int32_t lab_input = raw_parent(raw_parent(term(seed_iterm)));
    const int32_t root = raw_parent(lab_input);
    routing().nodes[lab_input].value = element(DEV_ELEMENT_WIRE_LONG);
    routing().nodes[root].value = element(DEV_ELEMENT_WIRE_SHORT);
    CDB_RE_ROUTING_MODIFIER(&routing(), "far_b below the seed's root").move_tree_under(own_branch(behind), root);
    place("z1", DEV_ELEMENT_WIRE_SHORT);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.z2_input_unrouted) {
            ASSERT_NO_FATAL_FAILURE(unroute_data_input("z2"));
        }
        place("z2", c.z2_on);
        ASSERT_NO_FATAL_FAILURE(fresh_spar());
        spar->m_base_family_enum = c.base_family;
        cfg_set_value("enable_shared_labline_downstream_ripup_HV", c.base_family == DEV_FAMILY_OBDANA ? "off" : "on");
        ASSERT_EQ(spar->rip_up_root(seed_iterm, ARC_INFO{}, false), root);
        seed(seed_iterm);
        spar->gather_affected_arcs(false);
        EXPECT_EQ(failing_of(behind), c.sink_named ? seed_iterm : nullptr) << "ripped up, in the forest";
        EXPECT_EQ(failing_of(data("z2")), c.z2_input_named ? seed_iterm : nullptr);
        EXPECT_EQ(failing_of(seed_iterm), nullptr);
    }
}

// A seed at a zipi register's data input on a long wire rips up below the wire above that input;
// the sinks behind the seed's own register, through one register or two, get no entry, while a
// sink hung there that is not behind it names the seed.
TEST_F(TavroSparZipiRipUp, AZipiSeedLeavesTheSinksBehindItsRegisterOut) {
    struct CASE {
        const char* seed_register;
        const char* other_register;
        bool near_named;  // whether near's record names the seed
    };
    const CASE cases[] = {
        {"z2", "z1", true},   // near sits behind z1 only
        {"z1", "z2", false},  // everything sits behind z1
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.seed_register);
        CDB_ATOM_ITERM* seed_iterm = data(c.seed_register);
        const int32_t above = raw_parent(routing().get_first_iterm_route_id(seed_iterm));
        CDB_RE_ROUTING_MODIFIER(&routing(), "near below the seed's wire").move_tree_under(own_branch(sink("near")), above);
        place(c.seed_register, DEV_ELEMENT_WIRE_LONG);
        place(c.other_register, DEV_ELEMENT_WIRE_SHORT);
        ASSERT_NO_FATAL_FAILURE(fresh_spar());
        ARC_INFO failing;
        failing.hold_slack = -40;
        ASSERT_EQ(spar->rip_up_root(seed_iterm, failing, false), above);
        seed(seed_iterm);
        spar->gather_affected_arcs(false);
        EXPECT_EQ(failing_of(sink("near")), c.near_named ? seed_iterm : nullptr) << "near";
        EXPECT_EQ(failing_of(sink("far_a")), nullptr) << "far_a";
        EXPECT_EQ(failing_of(sink("far_b")), nullptr) << "far_b";
        EXPECT_EQ(failing_of(seed_iterm), nullptr);
    }
}

}  // namespace
