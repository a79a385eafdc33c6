// The clock-enable and clear removal before early retiming: the counts, the terminals left or
// deleted, the taints, and the dangling logic cells deleted level by level.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_retimer_ce_aclr.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_small_device_run.h"
#include "test_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The operation number the last gobble case files its refusal under. That case only holds if the
// removal asks the modification checker about the same number.
constexpr int DELETE_DANGLING_CELL = 39;

// Each test builds a small netlist in an open run, calls the removal once per run, then reads the
// result from three places: the debug lines, the taints in the journal and the atoms still in the
// netlist.
struct TavroCeAclrRemoval : TAVRO_SMALL_DEVICE_RUN {
    void SetUp() override { open(); }
    // Kept apart from SetUp so that one test can go through several runs with TearDown and open.
    // The debug lines are cleared last, so text printed while the run opens never reaches the
    // exact comparisons.
    void open() {
        open_run(DEV_FAMILY_OBDANA);
        cfg_set_on("debug_msg");
        msg_clear_debug_lines();
    }
    static FITCC_ENV* env() { return FITCC_ENV::get_env(); }
    CDB_ATOM_NETLIST& netlist() { return facade->netlist; }

    CDB_ATOM_NODE* cell(const std::string& name) { return add(CDB_ATOM_TYPE_LCELL_COMB, name); }
    // A register; without its clear or enable terminal when asked.
    CDB_ATOM_NODE* reg(const std::string& name, bool keep_enable = true, bool keep_clear = true) {
        CDB_ATOM_NODE* atom = add(CDB_ATOM_TYPE_FF, name);
        // Deleting a terminal is not the same as leaving it undriven: an undriven one is still
        // counted and tainted by the removal, a deleted one is not.
        if (!keep_enable) atom->delete_iterm(atom->get_input_term_by_type(DB_PORT_ENA));
        if (!keep_clear) atom->delete_iterm(atom->get_input_term_by_type(DB_PORT_ACLR));
        return atom;
    }
    // The sink must still have the terminal, because the lookup result goes to connect unchecked.
    // A register made with keep_enable false can't be driven on DB_PORT_ENA.
    void drive(CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, CDB_ATOM_NODE* from) {
        netlist().connect(sink->get_input_term_by_type(port), from->get_preferred_oterm());
    }
    // Compares addresses only and never reads through the pointer, so it may be asked about an
    // atom the removal has already deleted.
    bool alive(const CDB_ATOM_NODE* atom) {
        for (const CDB_ATOM_NODE* node : netlist().nodes(CDB_TRAVERSE_HIERARCHY))
            if (node == atom) return true;
        return false;
    }
    // Deletion lines and the summary go into one list in printing order, so a comparison also
    // proves that the deletions come before the counts.
    static std::vector<std::string> removal_lines() {
        std::vector<std::string> lines;
        for (const MSG_DEBUG_LINE& line : msg_debug_lines())
            if (line.text.rfind("Info: Removed ", 0) == 0 || line.text.rfind("Deleting ", 0) == 0) lines.push_back(line.text);
        return lines;
    }
    // Holds one entry per recorded call, in order. An atom tainted twice appears twice.
    static std::vector<std::string> atom_taints() {
        std::vector<std::string> taints;
        for (const JOURNAL_ENTRY& entry : journal_entries())
            if (entry.operation == "FITCC_ENV::indicate_that_atom_netlist_is_modified") taints.push_back(entry.arguments);
        return taints;
    }
    // The journal's text for the taint of a single atom: an atom with id 7 gives "7, false,
    // false".
    static std::string taint_of(const CDB_ATOM_NODE* atom) { return std::to_string(atom->get_id()) + ", false, false"; }

private:
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist().add_node(atom);
        return atom;
    }
};

// The line for a level holding one cell. A test expects it once per level, so a chain of three
// cells repeats it three times.
const std::string DANGLING_LINE = "Deleting 1 luts left dangling by ce/alcr removal";

// With both options off (the default): inputs cut, terminals and cells kept.
TEST_F(TavroCeAclrRemoval, CutsTheInputsAndKeepsTerminalsAndCells) {
    CDB_ATOM_NODE* enable = cell("enable");
    CDB_ATOM_NODE* r1 = reg("r1", true, false);
    CDB_ATOM_NODE* r2 = reg("r2", true, false);
    drive(r1, DB_PORT_ENA, enable);
    drive(r2, DB_PORT_ENA, enable);
    reg("bare", false, false);  // adds nothing to the counts
    remove_ce_aclr_for_early_retiming(env());
    EXPECT_EQ(removal_lines(), std::vector<std::string>{"Info: Removed 2 CE iterms and 0 ACLR iterms"});
    for (const CDB_ATOM_NODE* r : {r1, r2}) {
        ASSERT_NE(r->get_input_term_by_type(DB_PORT_ENA), nullptr);
        EXPECT_FALSE(r->get_input_term_by_type(DB_PORT_ENA)->is_connected());
    }
    EXPECT_TRUE(alive(enable)) << "dangling cells stay without the gobble option";
    EXPECT_EQ(atom_taints(), (std::vector<std::string>{taint_of(r1), taint_of(r2)})) << "not the bare register";
}

// Nothing is driven here. Register a has both terminals and b only its clear, which makes 1 enable
// and 1 + 1 = 2 clears.
TEST_F(TavroCeAclrRemoval, UnconnectedTerminalsCountAsTheyExist) {
    reg("a");
    reg("b", false, true);
    remove_ce_aclr_for_early_retiming(env());
    EXPECT_EQ(removal_lines(), std::vector<std::string>{"Info: Removed 1 CE iterms and 2 ACLR iterms"});
}

// ---- Options read once per process (each case in a process of its own) -----------------------

TEST_F(TavroCeAclrRemoval, GobbleDeletesDanglingCellsLevelByLevel) {
    // The option is read once per process, so it must be set before the first removal. The later
    // cases in this test rely on it without setting it again.
    cfg_set_on(RETIMER_TEXT::CE_ACLR_GOBBLE);
    {
        SCOPED_TRACE("one cell behind two clock enables");
        CDB_ATOM_NODE* enable = cell("enable");
        for (const char* name : {"r1", "r2"}) drive(reg(name, true, false), DB_PORT_ENA, enable);
        remove_ce_aclr_for_early_retiming(env());
        // The cell loses two readers but must be listed once: a count of 2, or a second line,
        // would mean it was collected once per terminal.
        EXPECT_EQ(removal_lines(), (std::vector<std::string>{DANGLING_LINE, "Info: Removed 2 CE iterms and 0 ACLR iterms"}));
        EXPECT_FALSE(alive(enable));
    }
    // A fresh run gives the next case an empty netlist and no old debug lines. The open that
    // follows also leaves a run for the framework's own TearDown to close.
    TearDown();
    open();
    {
        SCOPED_TRACE("a chain behind a clear");
        CDB_ATOM_NODE* c1 = cell("c1");
        CDB_ATOM_NODE* c2 = cell("c2");
        CDB_ATOM_NODE* c3 = cell("c3");
        // The chain runs c1, c2, c3, then the clear of r. Cutting the clear leaves c3 without
        // readers, deleting c3 frees c2, and deleting c2 frees c1: three levels of one cell each.
        drive(c2, DB_PORT_DATAA, c1);
        drive(c3, DB_PORT_DATAA, c2);
        CDB_ATOM_NODE* keeper = cell("keeper");  // feeds c3 and something else: not dangling
        drive(c3, DB_PORT_DATAB, keeper);
        // This register has neither enable nor clear, so it gives keeper a second reader without
        // changing the expected 0 and 1.
        drive(reg("other", false, false), DB_PORT_D, keeper);
        drive(reg("r", false, true), DB_PORT_ACLR, c3);
        remove_ce_aclr_for_early_retiming(env());
        EXPECT_EQ(removal_lines(), (std::vector<std::string>{DANGLING_LINE, DANGLING_LINE, DANGLING_LINE,
                                                             "Info: Removed 0 CE iterms and 1 ACLR iterms"}));
        for (const CDB_ATOM_NODE* gone : {c1, c2, c3}) EXPECT_FALSE(alive(gone));
        EXPECT_TRUE(alive(keeper));
    }
    TearDown();
    open();
    {
        SCOPED_TRACE("a cell the rules keep");
        CDB_ATOM_NODE* source = cell("source");
        CDB_ATOM_NODE* kept = cell("kept");
        drive(kept, DB_PORT_DATAA, source);
        drive(reg("r", true, false), DB_PORT_ENA, kept);
        // A reason other than none makes the checker refuse the deletion of this one cell.
        env()->get_atom_mod_drc()->set_operation_reasons(DELETE_DANGLING_CELL, kept->get_id(), FITCC_ATOM_MOD_REASONS(1));
        remove_ce_aclr_for_early_retiming(env());
        // The line still says 1 although the cell survives, so its number is that of the cells
        // found dangling, not of those deleted.
        EXPECT_EQ(removal_lines(), (std::vector<std::string>{DANGLING_LINE, "Info: Removed 1 CE iterms and 0 ACLR iterms"}));
        EXPECT_TRUE(alive(kept));
        EXPECT_TRUE(kept->get_input_term_by_type(DB_PORT_DATAA)->is_connected()) << "its drivers are not examined";
        EXPECT_TRUE(alive(source));
    }
}

TEST_F(TavroCeAclrRemoval, DeletedTerminalsLeaveTheirSlotsEmpty) {
    cfg_set_on(RETIMER_TEXT::CE_ACLR_DELETE_ITERMS);
    CDB_ATOM_NODE* r = reg("r");
    drive(r, DB_PORT_ENA, cell("enable"));
    // Counted before and after, because a register may have empty slots to begin with.
    const auto empty_slots = [&] {
        const auto& slots = r->iterm_slots();
        return std::count(slots.begin(), slots.end(), nullptr);
    };
    const auto before = empty_slots();
    remove_ce_aclr_for_early_retiming(env());
    EXPECT_EQ(r->get_input_term_by_type(DB_PORT_ENA), nullptr);
    EXPECT_EQ(r->get_input_term_by_type(DB_PORT_ACLR), nullptr);
    // Both slots stay in place as nulls. If the list closed up instead, the count of nulls would
    // not grow by 2.
    EXPECT_EQ(empty_slots(), before + 2);
    // One taint for each terminal deleted, including the clear that was never driven.
    EXPECT_EQ(atom_taints(), (std::vector<std::string>{taint_of(r), taint_of(r)}));
}

TEST_F(TavroCeAclrRemoval, ATerminalOutsideItsAtomsSlotsIsAnInternalError) {
    CDB_ATOM_NODE* r = reg("r");
    // The terminal names r as its atom but was never put in r's slots, so a search for its index
    // runs to the end of the inputs and must stop at the check.
    CDB_ATOM_ITERM stray(r, DB_PORT_ENA, 1);
    std::vector<CDB_ATOM_NODE*> dangling;
    EXPECT_INTERNAL_ERROR(remove_ce_aclr_iterm(env(), &stray, true, dangling), "index < atom->get_ordered_input_count()");
}

}  // namespace
