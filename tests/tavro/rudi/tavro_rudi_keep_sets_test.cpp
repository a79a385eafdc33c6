// compute_keep_sets on the shared design: boundary seeding, the keep-set slots, the registered-
// output step, the expansion rounds with the removal report, and the cross-partition check.
#include "tavro_rudi_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "rudi/tavro_rudi_keep_work.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The design is built by a member initializer, before SetUp, and anew for each test, so a test may
// damage it freely. The records in keep are deleted with the fixture object, after TearDown has
// reset the run.
struct TavroRudiKeepSets : testing::Test {
    RUDI_TEST_DESIGN d = make_rudi_test_design();
    RUDI_OWNED_KEEP_SETS keep;
    void SetUp() override {
        cfg_set_on("debug_msg");
        // Drops anything printed until now, so that printed() sees only what the test itself
        // causes.
        msg_clear_debug_lines();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    // Runs the complete computation. Tests that need the state right after seeding call
    // rudi_make_keep_sets and rudi_seed_boundaries themselves instead.
    void compute(std::initializer_list<KHD_PARTITION*> chosen, bool is_obdana = false) {
        compute_keep_sets(*d.design, RUDI_TEST_DESIGN::chosen(chosen), keep.sets, is_obdana, RUDI_ALM_LOCATION());
    }
    // Compares only the end of a line, so text in front of the wanted part is accepted.
    // RUDI_PASS_TEST::printed is stricter and demands the whole line.
    bool printed(const std::string& line) const { return debug_text().find(line + "\n") != std::string::npos; }
};

// Stops after seeding, since the later steps of compute_keep_sets could add atoms and blur what
// the traces found. The partitions not chosen are leaf and idle, so their boxes are the starting
// points.
TEST_F(TavroRudiKeepSets, AChildThatIsNotBlackboxedIsTracedFromItsBoxToTheFirstRegistersOnBothSides) {
    RUDI_KEEP_SET_WORK work;
    const RUDI_PARTITION_SET chosen = RUDI_TEST_DESIGN::chosen({d.top, d.grand, d.parent, d.sibling});
    // Has to come first: it creates the records that seeding fills, and both calls share the same
    // work object.
    rudi_make_keep_sets(*d.design, chosen, keep.sets, work);
    rudi_seed_boundaries(*d.design, chosen, keep.sets, work);
    // Backward through the carry chain and across p_in to g_reg; forward through the bypassed
    // register to p_reg, the RAM, the DSP block and across the sibling's input to s_reg.
    EXPECT_EQ(atom_names(*keep[d.parent]), "leaf p_a p_b p_byp p_carry0 p_carry1 p_mac p_ram p_reg");
    // The backward trace leaves the parent through p_in and ends at the first register, so neither
    // g_a nor the parent box is expected.
    EXPECT_EQ(atom_names(*keep[d.grand]), "g_reg");
    EXPECT_EQ(atom_names(*keep[d.sibling]), "s_reg");
    // The bypassed p_byp is in the parent's keep set but not among its boundary registers, because
    // the trace went through it.
    EXPECT_EQ(atom_names(work.fanout_boundary_regs.at(d.parent->get_netlist())), "p_mac p_ram p_reg");
    EXPECT_EQ(atom_names(work.fanin_boundary_regs.at(d.grand->get_netlist())), "g_reg");
    EXPECT_EQ(atom_names(work.fanout_boundary_regs.at(d.sibling->get_netlist())), "s_reg");
    // The record exists but is empty: going backward, the parent offers only p_a, the carry cells
    // and the port, and the register is found one level up.
    EXPECT_EQ(atom_names(work.fanin_boundary_regs.at(d.parent->get_netlist())), "");
    EXPECT_TRUE(printed("Update keep set for partition parent for bbox leaf"));
    // The box of idle has no terms to trace from, yet the parent partition is still updated for
    // it.
    EXPECT_TRUE(printed("Update keep set for partition top for bbox idle"));
}

// An input port in the parent's keep set keeps the parent's blackbox in the grandparent's set and
// traces back from its driver there, into the grandparent's keep set or, when the grandparent is
// not blackboxed, into its scratch record. The parent's ports reach its keep set only when the
// grandparent blackboxes it, so for a blackboxed grandparent the port is put there beforehand.
TEST_F(TavroRudiKeepSets, AnInputPortOfTheParentKeepsItsBoxAndDriverInTheGrandparent) {
    // Sets and work are created inside the loop because seeding fills them; only the design is
    // shared by the two rounds.
    for (const bool grand_blackboxed : {false, true}) {
        SCOPED_TRACE(grand_blackboxed);
        RUDI_OWNED_KEEP_SETS sets;
        RUDI_KEEP_SET_WORK work;
        const RUDI_PARTITION_SET chosen = grand_blackboxed ? RUDI_TEST_DESIGN::chosen({d.grand, d.parent, d.sibling})
                                                           : RUDI_TEST_DESIGN::chosen({d.parent, d.sibling});
        rudi_make_keep_sets(*d.design, chosen, sets.sets, work);
        // Must stand between the two calls: before the first there is no slot for the parent, and
        // after the second the insertion would come too late to be traced.
        if (grand_blackboxed) sets[d.parent]->insert(d["p_in"]);
        // Without this, the port message of the first round could satisfy the check in the second.
        msg_clear_debug_lines();
        rudi_seed_boundaries(*d.design, chosen, sets.sets, work);
        const RUDI_NODE_SET& grand_set = *work.netlist_to_keep_set.at(d.grand->get_netlist());
        // For a chosen grandparent the map entry and the vector slot are the same object.
        // Otherwise the slot is null and the traced atoms sit in a scratch record that only the
        // work object knows.
        EXPECT_EQ(sets[d.grand] == &grand_set, grand_blackboxed);
        // Box input 0 is driven by g_reg, which is fed by g_a, which is fed by g_src. Expecting
        // g_src as well means the atoms behind the first register count too.
        for (const char* atom : {"parent", "g_reg", "g_a", "g_src"}) EXPECT_TRUE(grand_set.contains(d[atom])) << atom;
        // A blackboxed grandparent met g_src forward from its own port before.
        EXPECT_EQ(work.fanin_boundary_regs.at(d.grand->get_netlist()).contains(d["g_src"]), !grand_blackboxed);
        EXPECT_TRUE(printed("Found port during timing traversal " + std::to_string(d["p_in"]->get_id()) + " grand|parent|p_in"));
    }
}

TEST_F(TavroRudiKeepSets, ASiblingBlackboxInTheParentsKeepSetIsReported) {
    RUDI_KEEP_SET_WORK work;
    const RUDI_PARTITION_SET chosen = RUDI_TEST_DESIGN::chosen({d.parent, d.sibling});
    rudi_make_keep_sets(*d.design, chosen, keep.sets, work);
    rudi_seed_boundaries(*d.design, chosen, keep.sets, work);
    // The grandparent is not chosen, so the parent's own ports are part of the set. p_back and p_c
    // come in through the second input of the sibling box, while p_obs, behind p_reg, stays out.
    EXPECT_EQ(atom_names(*keep[d.parent]), "leaf p_a p_b p_back p_byp p_c p_clk p_clk2 p_in p_mac p_out p_ram p_reg sibling");
    EXPECT_TRUE(printed("Found sibling BBOX during timing traversal " + std::to_string(d["sibling"]->get_id()) +
                        " grand|parent|sibling"));
    EXPECT_TRUE(printed("Found port during timing traversal " + std::to_string(d["p_out"]->get_id()) + " grand|parent|p_out"));
}

TEST_F(TavroRudiKeepSets, SlotsExistForEveryIdAndOnlyChosenPartitionsGetARecord) {
    // The message with the atom count is expected with these four options off, so they are set
    // explicitly rather than left to their defaults.
    for (const char* option : {"tavro_rudi_top_grab_ports", "tavro_rudi_top_grab_periph", "tavro_rudi_top_grab_emif",
                               "khd_rudi_keep_ffs_preserve_noprune"})
        cfg_set_off(option);
    for (const bool keep_all : {false, true}) {
        SCOPED_TRACE(keep_all);
        keep_all ? cfg_set_on("khd_rudi_keep_all_partitions") : cfg_set_off("khd_rudi_keep_all_partitions");
        RUDI_OWNED_KEEP_SETS sets;
        msg_clear_debug_lines();
        compute_keep_sets(*d.design, RUDI_TEST_DESIGN::chosen({d.top, d.parent}), sets.sets, false, RUDI_ALM_LOCATION());
        // An assertion that ends the test, because the lookups below index by partition id and
        // would throw on a shorter vector. Six slots cover the ids 0 to 5, whether or not a
        // partition is chosen.
        ASSERT_EQ(sets.sets.size(), 6u);
        for (const KHD_PARTITION* partition : {d.grand, d.leaf, d.sibling, d.idle}) EXPECT_EQ(sets[partition], nullptr);
        EXPECT_NE(sets[d.top], nullptr);
        // The top partition is blackboxed from its ports only when every chosen partition is.
        EXPECT_EQ(debug_text().find("RUDI stats @ Before Blackboxify: Netlist (top) atoms(36)") != std::string::npos, keep_all);
    }
}

// Both observers are loads of a register in the parent. p_reg is met forward from the leaf box, so
// its load p_obs is kept for the family; p_back is met backward from the sibling box, so p_obs2 is
// kept in neither round.
TEST_F(TavroRudiKeepSets, RegisteredOutputsOfForwardBoundaryRegistersKeepOneLoadOnlyInTheObdanaFamily) {
    for (const bool obdana : {false, true}) {
        RUDI_OWNED_KEEP_SETS sets;
        compute_keep_sets(*d.design, RUDI_TEST_DESIGN::chosen({d.parent}), sets.sets, obdana, RUDI_ALM_LOCATION());
        EXPECT_EQ(sets[d.parent]->contains(d["p_obs"]), obdana);
        EXPECT_FALSE(sets[d.parent]->contains(d["p_obs2"]));  // behind a register met backward
    }
}

TEST_F(TavroRudiKeepSets, ExpansionRoundsStopAfterARoundWithoutGrowthAndTheReportNamesEmptyPartitions) {
    // The summary counts rounds performed, including the last one that adds nothing. Without
    // growth that is 1; when the ports join in round 1, a second round is needed to see that
    // nothing more changes, giving 2. A limit of 1 cuts that off after the first round, and a
    // limit of 0 or disabled expansion gives 0.
    const struct {
        const char* max_expansions;
        bool expand;
        bool grand_chosen;  // the parent's blackbox is kept in the grandparent: its ports join in round 1
        const char* summary;
    } cases[] = {
        {nullptr, true, false, "RUDI completely removed 1 partitions (1 expansions performed)"},
        {nullptr, true, true, "RUDI completely removed 1 partitions (2 expansions performed)"},
        {"1", true, true, "RUDI completely removed 1 partitions (1 expansions performed)"},
        {"0", true, false, "RUDI completely removed 1 partitions (0 expansions performed)"},
        {nullptr, false, false, "RUDI completely removed 1 partitions (0 expansions performed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        // Both options are written for each case, so that a limit or switch from the case before
        // does not carry over.
        c.max_expansions ? cfg_set_value("tavro_rudi_max_expansions", c.max_expansions) : cfg_set_value("tavro_rudi_max_expansions", "");
        c.expand ? cfg_set_on("khd_rudi_expand_keep_set") : cfg_set_off("khd_rudi_expand_keep_set");
        RUDI_OWNED_KEEP_SETS sets;
        msg_clear_debug_lines();
        compute_keep_sets(*d.design,
                          c.grand_chosen ? RUDI_TEST_DESIGN::chosen({d.grand, d.parent, d.idle})
                                         : RUDI_TEST_DESIGN::chosen({d.parent, d.idle}),
                          sets.sets, false, RUDI_ALM_LOCATION());
        EXPECT_TRUE(printed(c.summary));
        // idle is chosen in every case and has nothing that could be kept, so it is the one
        // partition counted as removed.
        EXPECT_TRUE(printed("RUDI completely removes partition 5 (idle)"));
    }
}

TEST_F(TavroRudiKeepSets, ABrokenHierarchyIsAnInternalError) {
    {
        SCOPED_TRACE("an input port of the parent driven by nothing in the grandparent");
        // Cuts the connection from g_reg to the input that stands for p_in. Only the parent is
        // chosen, so its port is kept and its driver is looked for in the grandparent, where there
        // is none.
        d["parent"]->get_parent_netlist()->disconnect(d["parent"]->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 0));
        EXPECT_INTERNAL_ERROR(compute({d.parent}), "src_oterm");
    }
    SCOPED_TRACE("a partition that is not blackboxed, inside a blackboxed one, without its box");
    // Needed because the first scenario has damaged the shared design. From here on the pointers
    // in d refer to a replaced design and must not be used.
    RUDI_TEST_DESIGN broken = make_rudi_test_design();  // replaces the design of d
    // Leaves the leaf partition in place but takes the child netlist from its box, so no box can
    // be found for it when its boundary is to be traced.
    static_cast<CDB_ATOM_BLACKBOX*>(broken["leaf"])->set_child_netlist(nullptr);
    RUDI_OWNED_KEEP_SETS sets;
    EXPECT_INTERNAL_ERROR(
        compute_keep_sets(*broken.design, RUDI_TEST_DESIGN::chosen({broken.parent}), sets.sets, false, RUDI_ALM_LOCATION()),
        "box");
}

// A design of two partitions with one connection into the child (src -> box x -> dst) and one
// global one (gclk -> box x -> gdst), for the cross-partition check.
struct TavroRudiKeepSetCheck : testing::Test {
    // Created before SetUp runs, which needs it for the partitions and their namespace.
    KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
    KHD_PARTITION* top = nullptr;
    KHD_PARTITION* x = nullptr;
    std::map<std::string, CDB_ATOM_NODE*> atoms;

    void SetUp() override {
        cfg_set_on("debug_msg");
        auto* top_netlist = new CDB_ATOM_NETLIST("top");
        auto* x_netlist = new CDB_ATOM_NETLIST("x");
        // Records atoms under their plain names, as the cases below list them. The two ports are
        // created directly and are not entered in the map.
        const auto atom = [&](CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE type, const char* name) {
            CDB_ATOM_NODE* made = CDB_ATOM_FACTORY::create_node(type, true);
            made->set_instance_name(name);
            netlist->add_node(made);
            return atoms[name] = made;
        };
        // Port numbers 0 and 1 are the indexes used below for the box inputs: 0 carries the
        // ordinary connection from src, 1 the global one from gclk.
        CDB_ATOM_NODE* x_in = cdb_create_port(x_netlist, CDB_ATOM_TYPE_PORT_IN, 0, "x_in");
        CDB_ATOM_NODE* x_gin = cdb_create_port(x_netlist, CDB_ATOM_TYPE_PORT_IN, 1, "x_gin");
        CDB_ATOM_NODE* dst = atom(x_netlist, CDB_ATOM_TYPE_LCELL_COMB, "dst");
        CDB_ATOM_NODE* gdst = atom(x_netlist, CDB_ATOM_TYPE_FF, "gdst");
        x_netlist->connect(dst->get_input_term_by_type(DB_PORT_DATAA), x_in->get_single_oterm());
        x_netlist->connect(gdst->get_input_term_by_type(DB_PORT_CLK), x_gin->get_single_oterm());
        CDB_ATOM_NODE* src = atom(top_netlist, CDB_ATOM_TYPE_LCELL_COMB, "src");
        CDB_ATOM_NODE* clock = atom(top_netlist, CDB_ATOM_TYPE_CLKBUF, "gclk");
        CDB_ATOM_NODE* box = atoms["x"] = cdb_create_blackbox(top_netlist, x_netlist, "x");
        top_netlist->connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 0), src->get_preferred_oterm());
        top_netlist->connect(box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 1), clock->get_preferred_oterm());
        // Top is created first and so gets id 0, and x gets id 1; the test fills its keep-set
        // vector by these positions.
        top = design->create_partition("top", nullptr, nullptr, top_netlist);
        x = design->create_partition("x", top, design->get_namespace().get_or_create_instance_name(nullptr, "x"), x_netlist);
        KHD_UTILS::link_partitions_to_boxes(design, true);
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

// A connection is checked only if the box x is itself kept in top. With src kept and dst not, the
// check fails when x is kept and passes when it is left out. The global connection follows the
// same rule unless x is a partial reconfiguration partition, which excludes it.
TEST_F(TavroRudiKeepSetCheck, ACrossPartitionConnectionNeedsBothEndsKeptOrNeither) {
    const struct {
        const char* name;
        std::vector<const char*> top_kept, x_kept;
        bool x_partial_reconfiguration;
        bool fails;
    } cases[] = {
        {"both ends kept", {"src", "x", "gclk"}, {"dst", "gdst"}, false, false},
        {"neither end kept", {}, {}, false, false},
        {"source kept, sink not", {"src", "x"}, {}, false, true},
        {"sink's partition left out of its parent", {"src"}, {}, false, false},
        {"global input counted", {"gclk", "x"}, {}, false, true},
        {"global input of a partition that excludes globals", {"gclk", "x"}, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case, since all cases share one design and the flag would otherwise
        // persist.
        x->set_pr_partition(c.x_partial_reconfiguration);
        RUDI_OWNED_KEEP_SETS sets;
        // Filled by hand instead of by compute_keep_sets, so that inconsistent combinations can be
        // given to the check. The enclosing object deletes both records.
        sets.sets = {new RUDI_NODE_SET, new RUDI_NODE_SET};
        for (const char* name : c.top_kept) sets.sets[0]->insert(atoms.at(name));
        for (const char* name : c.x_kept) sets.sets[1]->insert(atoms.at(name));
        msg_clear_debug_lines();
        const RUDI_NETLIST_PARTITIONS partitions = rudi_netlist_to_partition(*design);
        // A passing check returns normally, and the missing message shows that no path was
        // reported.
        if (!c.fails) {
            rudi_check_keep_sets(*design, sets.sets, partitions);
            EXPECT_EQ(debug_text().find("BAD cross partition path"), std::string::npos);
            continue;
        }
        EXPECT_INTERNAL_ERROR(rudi_check_keep_sets(*design, sets.sets, partitions), "errors == 0");
        // Reads the first kept name to tell which connection is the bad one, so each failing case
        // must list its source first in top_kept.
        const bool global = c.top_kept.front() == std::string("gclk");
        const CDB_ATOM_NODE* source = atoms.at(global ? "gclk" : "src");
        const CDB_ATOM_NODE* sink = atoms.at(global ? "gdst" : "dst");
        // Compares the entire output, which proves that exactly one path was reported. The pair (1
        // -> 0) says source kept, sink not; the sink's name carries the prefix x| while the source
        // in top has none.
        EXPECT_EQ(debug_text(), "BAD cross partition path " + std::to_string(source->get_id()) + " -> " +
                                    std::to_string(sink->get_id()) + " (1 -> 0) (top -> x) " + source->get_instance_name() +
                                    " -> x|" + sink->get_instance_name() + "\nRUDI 1 errors determining keep_set!!\n");
    }
}

}  // namespace
