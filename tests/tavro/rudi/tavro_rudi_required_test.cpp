// The required atoms of blackboxed partitions: the grabs of one partition, the walk that keeps the
// blackboxes above a partition with required atoms, the drivers of global signals, and the two
// rules shared with the expansion passes (rudi_excludes_globals, keep_one_fanout).
#include "tavro_rudi_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_iname.h"
#include "db/db_hdb_name.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <string>
#include <utility>
#include <vector>

namespace {

struct TavroRudiRequired : testing::Test {
    RUDI_TEST_DESIGN d = make_rudi_test_design();
    void SetUp() override { cfg_set_on("debug_msg"); }
    void TearDown() override {
        A2C_INTERFACE::destroy_instance();
        tavro_close_run_and_reset_state();
    }
    // The text must end a line but need not start one: a longer line ending in "Added 2 EMIF
    // atoms" also counts, while one that goes on after those words does not.
    bool printed(const std::string& line) const { return debug_text().find(line + "\n") != std::string::npos; }
    // The top partition's grabs off, so that only the rule under test fills its set.
    static void top_grabs_off() {
        for (const char* option : {"tavro_rudi_top_grab_ports", "tavro_rudi_top_grab_periph", "tavro_rudi_top_grab_emif",
                                   "khd_rudi_keep_ffs_preserve_noprune"})
            cfg_set_off(option);
    }
};

// The names kept are the sum of the grabs. Top with defaults: 3 ports, 2 peripheral atoms, 2 EMIF
// atoms and 1 register make 8, and ~GND is the ninth. With global inputs the grab adds 2 atoms,
// grand and t_ff; t_ff is then already in the set, so the register grab reports 0. When no grab
// adds an atom, ~GND stays out too.
TEST_F(TavroRudiRequired, GrabsOfOnePartition) {
    const struct {
        const char* name;
        bool top;
        std::vector<std::pair<const char*, const char*>> options;
        bool emif_by_metadata;  // other_ip (IP 8) carries RR_CLOUD = EMIF
        const char* kept;
        std::vector<const char*> lines;
    } cases[] = {
        {"top, defaults", true, {}, false, "emif_ctl emif_mem gclk pin_buf t_clk t_din t_dout t_ff ~GND",
         {"RUDI: Added 3 ports for partition top", "Added 2 peripheral atoms", "Added 2 EMIF atoms",
          "Added 1 ff atoms with syn_preserve or syn_noprune"}},
        {"top, EMIF by metadata", true, {}, true, "emif_ctl emif_mem gclk other_ip pin_buf t_clk t_din t_dout t_ff ~GND",
         {"Added 3 EMIF atoms"}},
        {"top, global inputs", true, {{"tavro_rudi_include_top_globals", "on"}}, false,
         "emif_ctl emif_mem gclk grand pin_buf t_clk t_din t_dout t_ff ~GND",
         {"RUDI: Added 2 atoms with global iterms for partition top", "Added 0 ff atoms with syn_preserve or syn_noprune"}},
        {"top, global inputs everywhere", true, {{"tavro_rudi_include_globals", "on"}}, false,
         "emif_ctl emif_mem gclk grand pin_buf t_clk t_din t_dout t_ff ~GND",
         {"RUDI: Added 2 atoms with global iterms for partition top"}},
        {"top, nothing grabbed leaves no ground",
         true,
         {{"tavro_rudi_top_grab_ports", "off"},
          {"tavro_rudi_top_grab_periph", "off"},
          {"tavro_rudi_top_grab_emif", "off"},
          {"khd_rudi_keep_ffs_preserve_noprune", "off"}},
         false,
         "",
         {}},
        {"child, defaults", false, {}, false, "p_back p_keep p_late p_late2 p_reg p_wire",
         {"RUDI: Added 5 atoms with global iterms for partition parent", "Added 1 ff atoms with syn_preserve or syn_noprune"}},
        {"child, DSP", false, {{"khd_rudi_keep_dsp", "on"}}, false, "p_back p_dsp p_keep p_late p_late2 p_mac p_reg p_wire",
         {"Added 2 dsp atoms"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [option, value] : c.options) cfg_set_value(option, value);
        // The metadata makes other_ip count as an EMIF atom, which raises the number from 2 to 3.
        // It has to be in place before the grabs run.
        if (c.emif_by_metadata)
            A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(d["other_ip"], KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "RR_CLOUD"),
                                                                       KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "EMIF"));
        KHD_PARTITION* partition = c.top ? d.top : d.parent;
        RUDI_NODE_SET keep_set;
        msg_clear_debug_lines();
        add_required_nodes_for_partition(partition, partition->get_netlist(), keep_set);
        EXPECT_EQ(atom_names(keep_set), c.kept);
        for (const char* line : c.lines) EXPECT_TRUE(printed(line)) << line;
        for (const auto& [option, value] : c.options) cfg_set_value(option, "");
        // Drops the metadata given to other_ip, because the next case expects the set without that
        // atom.
        A2C_INTERFACE::destroy_instance();
    }
}

TEST_F(TavroRudiRequired, PortsAreAddedOnceAndCountedOnlyWhenNew) {
    RUDI_NODE_SET keep_set;
    // p_in is in the set beforehand, so of the four ports three are new. The second call finds all
    // four and writes nothing, which is why the log must equal that one line exactly.
    keep_set.insert(d["p_in"]);
    msg_clear_debug_lines();
    add_ports_to_keep_set(d.parent, d.parent->get_netlist(), keep_set);
    EXPECT_EQ(atom_names(keep_set), "p_clk p_clk2 p_in p_out");
    add_ports_to_keep_set(d.parent, d.parent->get_netlist(), keep_set);
    EXPECT_EQ(debug_text(), "RUDI: Added 3 ports for partition parent\n");
}

// A partition with required atoms keeps its blackbox, and that of each blackboxed partition above
// it, in the parent's keep set; the walk stops below the first partition that is not blackboxed.
TEST_F(TavroRudiRequired, RequiredAtomsKeepTheBlackboxesAboveUpToTheFirstPartitionNotBlackboxed) {
    // With the top's own grabs off, the grand box can get into the top's set by the walk alone.
    top_grabs_off();
    const struct {
        std::vector<KHD_PARTITION*> chosen;
        bool grand_box_in_top;
        bool grand_walked;
    } cases[] = {
        {{d.top, d.parent, d.leaf}, false, false},
        {{d.top, d.grand, d.parent, d.leaf}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.size());
        RUDI_PARTITION_SET chosen;
        RUDI_OWNED_KEEP_SETS sets;
        // Keep sets are found by partition id, so the vector needs a slot for each id before the
        // loop stores into it; a partition that is not chosen gets no set.
        sets.sets.resize(6);
        for (KHD_PARTITION* partition : c.chosen) {
            chosen.insert(partition);
            sets.sets[partition->get_id()] = new RUDI_NODE_SET;
        }
        msg_clear_debug_lines();
        add_required_nodes_to_keep_set(chosen, sets.sets);
        EXPECT_EQ(sets[d.top]->contains(d["grand"]), c.grand_box_in_top);
        // Five and not the six of the child case with defaults: top_grabs_off() also switches off
        // the grab of registers with syn_preserve or syn_noprune, which gave the sixth.
        EXPECT_TRUE(printed("KEEP partition parent - cannot be completely removed due to 5 required nodes"));
        // When grand is not chosen, the walk up from parent ends there and the grand box is
        // missing from the top's set. When it is chosen, the box of parent gives grand something
        // to keep, so the walk goes on to the top.
        EXPECT_EQ(debug_text().find("KEEP partition grand") != std::string::npos, c.grand_walked);
        EXPECT_EQ(debug_text().find("KEEP partition top"), std::string::npos);   // the top never walks
        EXPECT_EQ(debug_text().find("KEEP partition leaf"), std::string::npos);  // no required atoms
        EXPECT_TRUE(printed("add_required_nodes_to_keep_set[ leaf ] : 0 -> 0"));
    }
}

// The driver of a global input of a kept atom joins its partition's keep set; when it is a routing
// wire LUT its own drivers do too. A driver in a partition that is not blackboxed adds nothing.
TEST_F(TavroRudiRequired, GlobalDriversOfKeptAtomsAreKeptThroughRoutingWireLuts) {
    top_grabs_off();
    d.parent->set_pr_partition(true);  // no global grab of its own
    // p_late brings in its driver p_wire, a routing wire LUT, whose own driver gclk sits in the
    // top. Without the top among the chosen partitions the count stays at 1; with it gclk joins
    // the top's set and the count is 2.
    const struct {
        bool top_chosen;
        const char* kept_load;
        const char* parent_kept;
        const char* summary;
    } cases[] = {
        {false, "p_late", "p_late p_wire", "Added 1 global drivers"},
        {false, "p_late2", "p_late2", "Added 0 global drivers"},
        {true, "p_late", "p_late p_wire", "Added 2 global drivers"},  // the wire LUT's driver in the top
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept_load);
        RUDI_OWNED_KEEP_SETS sets;
        sets.sets.resize(6);
        sets.sets[d.parent->get_id()] = new RUDI_NODE_SET;
        sets[d.parent]->insert(d[c.kept_load]);
        if (c.top_chosen) sets.sets[d.top->get_id()] = new RUDI_NODE_SET;
        msg_clear_debug_lines();
        add_required_nodes_to_keep_set(c.top_chosen ? RUDI_TEST_DESIGN::chosen({d.top, d.parent}) : RUDI_TEST_DESIGN::chosen({d.parent}),
                                       sets.sets);
        EXPECT_EQ(atom_names(*sets[d.parent]), c.parent_kept);
        if (c.top_chosen) {
            EXPECT_EQ(atom_names(*sets[d.top]), "gclk");
        }
        EXPECT_TRUE(printed(c.summary));
    }
}

TEST_F(TavroRudiRequired, GlobalsAreExcludedInTheTopAndInPartialReconfigurationPartitionsAndBelow) {
    d.parent->set_pr_partition(true);
    // leaf excludes globals because parent above it is a partial reconfiguration partition; grand,
    // above parent, is not affected. The top excludes them without being marked.
    const std::pair<const KHD_PARTITION*, bool> cases[] = {
        {d.top, true}, {d.grand, false}, {d.parent, true}, {d.leaf, true}, {d.idle, false}};
    for (const auto& [partition, excludes] : cases) EXPECT_EQ(rudi_excludes_globals(partition), excludes) << partition->get_name();
}

TEST_F(TavroRudiRequired, KeepingTheRegistersCountsGlobalsEverywhere) {
    // The same three partitions answer true in the test above; this option overrides both reasons
    // for excluding globals.
    cfg_set_on("khd_rudi_keep_reg");
    d.parent->set_pr_partition(true);
    for (const KHD_PARTITION* partition : {d.top, d.parent, d.leaf}) EXPECT_FALSE(rudi_excludes_globals(partition));
}

struct TavroRudiKeepOneFanout : testing::Test {
    CDB_ATOM_NETLIST netlist{"n"};
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        netlist.add_node(atom);
        return atom;
    }
    // Every call makes a new logic cell and returns its output after connecting the loads to it.
    // Ports and blackboxes are connected by their single input, so a box needs its input added
    // beforehand; a logic cell is connected by data a.
    CDB_ATOM_OTERM* driver_of(std::initializer_list<CDB_ATOM_NODE*> loads) {
        CDB_ATOM_OTERM* output = add(CDB_ATOM_TYPE_LCELL_COMB)->get_preferred_oterm();
        for (CDB_ATOM_NODE* load : loads)
            netlist.connect(load->is_blackbox() || load->is_port() ? load->get_single_iterm() : load->get_input_term_by_type(DB_PORT_DATAA),
                            output);
        return output;
    }
};

TEST_F(TavroRudiKeepOneFanout, KeepsTheLoadWithTheHighestIdUnlessOneIsKept) {
    CDB_ATOM_NODE* port = cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_OUT, 0, "o");
    CDB_ATOM_NODE* box = cdb_create_blackbox(&netlist, nullptr, "b");
    box->add_iterm(DB_PORT_BOUNDARY_IN, 0);
    CDB_ATOM_NODE* low = add(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* high = add(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* kept = add(CDB_ATOM_TYPE_LCELL_COMB);
    RUDI_NODE_SET keep_set;
    keep_set.insert(kept);

    // The answer is true when a load was added. No loads, or just a port and a box, leave nothing
    // to choose; a load already kept makes another one needless.
    EXPECT_FALSE(keep_one_fanout(driver_of({}), keep_set));
    EXPECT_FALSE(keep_one_fanout(driver_of({port, box}), keep_set));
    EXPECT_FALSE(keep_one_fanout(driver_of({low, kept}), keep_set));
    EXPECT_FALSE(keep_set.contains(low));
    // high was created after low and has the higher id. It is listed first, so taking the last
    // load connected would pick the wrong one.
    EXPECT_TRUE(keep_one_fanout(driver_of({high, low}), keep_set));
    EXPECT_TRUE(keep_set.contains(high));
    EXPECT_FALSE(keep_set.contains(low));
}

}  // namespace
