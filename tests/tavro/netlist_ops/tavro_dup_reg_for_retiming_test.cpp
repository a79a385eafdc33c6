// Register duplication with the default options (verbose output on): candidates, the three
// passes, the fanout records, the summary and the internal errors.
#include "db/db_a2c.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut.h"
#include "db/db_cut_register_kind.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_format.h"
#include "netlist_ops/tavro_dup_reg_fanout_info.h"
#include "netlist_ops/tavro_dup_reg_for_retiming.h"
#include "netlist_ops/tavro_dup_reg_texts.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_dup_reg_fixture.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

using namespace DUP_REG_TEXT;

// Only for texts whose sole placeholder is a path; texts that also take a count or a port go
// through tavro_format directly with their arguments in placeholder order.
std::string text(const char* format, const std::string& path) { return tavro_format(format, path); }

// Both verbose options are set before the base SetUp opens the run, because a process reads its
// options once and keeps what it read. The tests below find most of their evidence in the printed
// lines, so those lines must be on from the start.
struct TavroDupRegs : TAVRO_DUP_REG_RUN {
    void SetUp() override {
        cfg_set_on(VERBOSE);
        cfg_set_on(EXTRA_VERBOSE);
        TAVRO_DUP_REG_RUN::SetUp();
    }
    // A register on clk_a feeding a local register and one boundary input of partition 0: pass 1
    // makes one duplicate of it.
    CDB_ATOM_NODE* splittable(const std::string& name) {
        // The local terminal is connected first and the boundary input second, and the fanout
        // keeps that order. A case that takes the first raw fanout terminal therefore gets the
        // local one.
        CDB_ATOM_NODE* r = reg(name, clk_a->get_preferred_oterm());
        drive(reg(name + "_local", clk_a->get_preferred_oterm()), DB_PORT_D, r);
        child_reg(0, r, name + "_inner");
        return r;
    }
    // For the summary texts with a single %u.
    std::string summary_line(const char* format, unsigned value) { return tavro_format(format, value); }
};

// All nine registers sit in one netlist and go through one run, so the final count covers them
// together. Each is built by splittable() and would get one duplicate if nothing barred it, which
// means a count of zero comes from the bar set on it and not from its fanout.
TEST_F(TavroDupRegs, CandidatesAreLabRegistersThatMayBeDuplicatedAndFanOut) {
    FITCC_ATOM_MOD_DRC* checker = FITCC_ENV::get_env()->get_atom_mod_drc();
    // Sets bits 10, 25 to 28 and 31. A register refused for these reasons alone is still a
    // candidate; one further bit, such as 0 or 40, is enough to skip it.
    const unsigned long long ignored = (1ull << 10) | (0xfull << 25) | (1ull << 31);
    struct CASE {
        const char* name;
        bool candidate;
        std::vector<std::string> lines;  // what the sweep prints for it
    };
    // The position in this table is the index into regs below, so a new case belongs at the end or
    // the indices must follow. An empty list of lines checks nothing about the output; it does not
    // claim that the sweep stays silent.
    const std::vector<CASE> cases = {
        {"zipi", false, {}},
        {"io_input", false, {}},
        {"locked", false, {"skipping locked due to a2c"}},
        {"ignored_reasons", true, {}},
        {"reason_0", false, {"skipping reason_0 due to amm", "   bits set after mask: 0", "    kept by the user"}},
        {"reason_40", false, {"skipping reason_40 due to amm", "   bits set after mask: 40"}},
        {"legal_after_refused", true, {}},
        {"no_output", false, {}},
        {"one_destination", false, {}},
    };
    // Filled in table order, before any bar is applied. regs[6] gets none: it follows two refused
    // registers and shows that their reasons do not carry over to the next one.
    std::vector<CDB_ATOM_NODE*> regs;
    for (const CASE& c : cases) regs.push_back(splittable(c.name));
    regs[0]->add_setting(CDB_SETTING_REGISTER_ZIPI);
    CUT_REGISTER_UTIL::set_register_kind(regs[1], CUT_REGISTER_KIND_IO_INPUT);
    A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(
        regs[2], KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, RETIMER_NO_TOUCH), KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, LOCKED));
    // With only the ignored bits set nothing is left after the mask. In the next two calls one bit
    // survives, and the printed list names just that one: 0 for the value 1, 40 for 1ull << 40.
    // The ignored bits that are also set do not appear. A reason text given with the bits is
    // printed on its own line below them.
    checker->set_operation_reasons(41, regs[3]->get_id(), ignored);
    checker->set_operation_reasons(41, regs[4]->get_id(), ignored | 1, {"kept by the user"});
    checker->set_operation_reasons(41, regs[5]->get_id(), ignored | (1ull << 40));
    // Takes away the whole output, and with it the fanout, so there is nothing a duplicate could
    // take over.
    regs[7]->delete_oterm(regs[7]->get_output_term_by_type(DB_OPORT_REGOUT));
    // Disconnects the "_local" register, which splittable() connected first. The boundary input
    // remains as the single terminal, and a register with one destination is not a candidate.
    top().disconnect(regs[8]->get_output_term_by_type(DB_OPORT_REGOUT)->begin_raw_iterm_fanout());

    run_duplication();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(printed(text(CONSIDERING, cases[i].name)), cases[i].candidate);
        // Candidates are expected to end with exactly one duplicate, the one that pass 1 makes for
        // the boundary input.
        EXPECT_EQ(duplicates_of(regs[i]).size(), cases[i].candidate ? 1u : 0u);
        for (const std::string& line : cases[i].lines) EXPECT_TRUE(printed(line)) << line;
    }
    // The two are ignored_reasons and legal_after_refused. The helper registers made by
    // splittable() drive nothing and so do not add to the count.
    EXPECT_TRUE(printed("Found 2 atoms to process"));
}

// Pass 1 sorts the fanout inside the partition into local and crossing terminals.
TEST_F(TavroDupRegs, PartitionPassSplitsCrossingFanoutFromLocalFanout) {
    // Crossing terminals are boundary inputs of partition 0 and local ones are registers in the
    // top netlist. The kept count is of raw terminals: a boundary input counts once, whatever lies
    // behind it.
    struct CASE {
        const char* name;
        int crossing, local;
        bool through_cell;  // one more terminal: a cell whose fanout passes a boundary port
        size_t duplicates;
        uint32_t kept;     // terminals left on the register
        bool later_passes;  // passes 2 and 3 look at the register
        const char* line;
    };
    // Each crossing terminal gets its own duplicate and the local ones stay. A lone crossing
    // terminal without local fanout stays on the register, since a duplicate would only take its
    // place, while three crossing ones all move and leave the register with no fanout. With 51
    // crossing and 1 local terminal the limit of 50 stops the split, so 51 - 50 + 1 = 2 terminals
    // are kept. Registers left without local fanout, or at the limit, are not looked at by the
    // later passes.
    const CASE cases[] = {
        {"all_local", 0, 2, false, 0, 2, true, NO_BOUNDARIES},
        {"crossing_and_local", 1, 1, false, 1, 1, true, DUPLICATING_FOR_PARTITIONS},
        {"crossing_only", 1, 0, false, 0, 1, false, ONLY_ONE_FOR_PARTITIONS},
        {"three_crossing", 3, 0, false, 3, 0, false, NO_LOCAL_TRANSFERS},
        {"cell_to_boundary", 0, 1, true, 1, 1, true, DUPLICATING_FOR_PARTITIONS},
        {"over_the_limit", 51, 1, false, 50, 2, false, HIT_PER_ATOM},
    };
    std::vector<CDB_ATOM_NODE*> regs;
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* r = reg(c.name, clk_a->get_preferred_oterm());
        for (int i = 0; i < c.crossing; ++i) {
            CDB_ATOM_NODE* port = into_child(0, r);
            // The inner registers have no clock, so their netlist cannot be taken from a clock's
            // atom and is passed explicitly. Two of them behind one port still make one crossing
            // terminal.
            for (int j = 0; j < 2; ++j) drive(reg("inner", nullptr, port->get_parent_netlist()), DB_PORT_D, port);
        }
        for (int i = 0; i < c.local; ++i) drive(reg(std::string(c.name) + "_local", clk_a->get_preferred_oterm()), DB_PORT_D, r);
        // The cell itself is in the top netlist, so only looking through it to its own fanout
        // shows the boundary of partition 1. The terminal counts as crossing although it is not a
        // boundary input.
        if (c.through_cell) {
            CDB_ATOM_NODE* lut = cell(std::string(c.name) + "_cell");
            drive(lut, DB_PORT_DATAA, r);
            child_reg(1, lut, "behind_cell");
        }
        regs.push_back(r);
    }
    // One run serves all the cases, so the summary figures are sums over the table, while the
    // limit of 50 applies to each register by itself.
    run_duplication();
    unsigned counted = 0;
    for (size_t i = 0; i < regs.size(); ++i) {
        const CASE& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::vector<CDB_ATOM_NODE*> duplicates = duplicates_of(regs[i]);
        EXPECT_EQ(duplicates.size(), c.duplicates);
        for (const CDB_ATOM_NODE* duplicate : duplicates)
            EXPECT_EQ(duplicate->get_output_term_by_type(DB_OPORT_REGOUT)->get_raw_fanout_count(), 1u);
        EXPECT_EQ(regs[i]->get_output_term_by_type(DB_OPORT_REGOUT)->get_raw_fanout_count(), c.kept);
        EXPECT_EQ(printed(text(CHECKING_ACLEARS, c.name)), c.later_passes);
        // These comparisons are of pointers, not of characters, so the table has to name the
        // constants themselves. The limit text takes the limit as a second argument and the
        // duplicating text takes a size_t count; the remaining ones take the path alone.
        const std::string line = c.line == HIT_PER_ATOM ? tavro_format(HIT_PER_ATOM, c.name, 50u)
                                 : c.line == DUPLICATING_FOR_PARTITIONS ? tavro_format(c.line, c.name, c.duplicates)
                                                                        : text(c.line, c.name);
        EXPECT_TRUE(printed(line)) << line;
        // The summary counts crossing groups, capped at 50 for the register over the limit. The
        // group of crossing_only is counted although it gets no duplicate: 0 + 1 + 1 + 3 + 1 + 50
        // = 56, against 55 duplicates in the netlist.
        counted += c.crossing == 51 ? 50 : c.crossing + c.through_cell;
    }
    // regs[4] is the cell_to_boundary case. The duplicate takes over the register's direct
    // terminal, the cell; the connection from the cell to the boundary stays as it was.
    EXPECT_EQ(duplicates_of(regs[4]).front()->get_output_term_by_type(DB_OPORT_REGOUT)->begin_raw_iterm_fanout()->get_my_node()
                  ->get_instance_name(),
              "cell_to_boundary_cell");
    EXPECT_TRUE(printed(text(NO_LOCAL_TRANSFER_ATOMS, "three_crossing")));
    // The largest count for one register is reached by over_the_limit.
    EXPECT_TRUE(printed(summary_line(HIT_PER_REG, 50)));
    EXPECT_TRUE(printed(summary_line(NUM_FOR_PARTITIONS, counted)));
    // An empty string means that the check found nothing to report after terminals were moved to
    // new drivers.
    EXPECT_EQ(top().sanity_check(), "");
}

// Pass 2 moves the fanout that reaches asynchronous clears to one duplicate.
TEST_F(TavroDupRegs, AclearPassMovesClearsAwayFromOtherInputs) {
    // The clock_pass field is false only where the register has no fanout left for pass 3 to
    // compare, which is when clears are all it feeds.
    struct CASE {
        const char* name;
        DB_INPUT_PORT_TYPE clear_port;
        bool synchronous;
        int clears;
        bool data_inputs;   // two register data inputs beside
        bool through_cell;  // the clear and a data input lie behind one cell
        size_t duplicates;
        bool clock_pass;    // pass 3 looks at the register
    };
    // Three different clear port types are treated alike. The same port type used synchronously
    // counts as an ordinary input and nothing moves. A register that feeds only clears has nothing
    // to separate them from, so it gets no duplicate. A cell that reaches both a clear and a data
    // input moves with the clears.
    const CASE cases[] = {
        {"clear_39", DB_PORT_ACLR0, false, 1, true, false, 1, true},
        {"clear_40", DB_PORT_ACLR1, false, 1, true, false, 1, true},
        {"clear_6", DB_PORT_ACLR, false, 1, true, false, 1, true},
        {"sync_clear_6", DB_PORT_ACLR, true, 1, true, false, 0, true},
        {"only_clears", DB_PORT_ACLR, false, 2, false, false, 0, false},
        {"cell_to_clear_and_data", DB_PORT_ACLR, false, 1, true, true, 1, true},
    };
    std::vector<CDB_ATOM_NODE*> regs;
    std::vector<CDB_ATOM_NODE*> clear_drivers;  // what the duplicate is to drive
    for (const CASE& c : cases) {
        // Every register here is on clk_a and in the top netlist, so neither the partition pass
        // nor the clock pass adds a duplicate and the counts are due to the clear pass alone.
        CDB_ATOM_NODE* r = reg(c.name, clk_a->get_preferred_oterm());
        if (c.data_inputs)
            for (int i = 0; i < 2; ++i) drive(reg(std::string(c.name) + "_data", clk_a->get_preferred_oterm()), DB_PORT_D, r);
        CDB_ATOM_NODE* source = r;
        if (c.through_cell) {
            // From here on the clears hang on the cell instead of on the register, beside a data
            // input connected to the same cell. The register sees one terminal that leads to both
            // kinds of input.
            source = cell(std::string(c.name) + "_cell");
            drive(source, DB_PORT_DATAA, r);
            drive(reg("behind_data", clk_a->get_preferred_oterm()), DB_PORT_D, source);
        }
        for (int i = 0; i < c.clears; ++i) {
            CDB_ATOM_ITERM* clear = drive(reg(std::string(c.name) + "_cleared", clk_a->get_preferred_oterm()), c.clear_port, source);
            // The port type stays DB_PORT_ACLR; the added usage alone makes the terminal count as
            // synchronous.
            if (c.synchronous) clear->add_usage(DB_PORT_SCLR);
            // Recorded for the first clear only, so that the vector has one entry per case and
            // shares its index with regs even where a case has two clears. Behind a cell it is the
            // cell that changes its driver, not the cleared register.
            if (i == 0) clear_drivers.push_back(c.through_cell ? source : clear->get_my_node());
        }
        regs.push_back(r);
    }
    run_duplication();
    for (size_t i = 0; i < regs.size(); ++i) {
        const CASE& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::vector<CDB_ATOM_NODE*> duplicates = duplicates_of(regs[i]);
        // Has to stop the test on a mismatch, because front() is called on the list below.
        ASSERT_EQ(duplicates.size(), c.duplicates);
        if (c.duplicates) {
            const CDB_ATOM_OTERM* moved = duplicates.front()->get_output_term_by_type(DB_OPORT_REGOUT);
            EXPECT_EQ(moved->get_raw_fanout_count(), 1u);
            EXPECT_EQ(moved->begin_raw_iterm_fanout()->get_my_node(), clear_drivers[i]);
            // The two left are the "_data" registers, which every case with a duplicate has.
            EXPECT_EQ(regs[i]->get_output_term_by_type(DB_OPORT_REGOUT)->get_raw_fanout_count(), 2u);
        }
        EXPECT_EQ(printed(text(CHECKING_CLOCKS, c.name)), c.clock_pass);
    }
    EXPECT_TRUE(printed(text(NO_NON_ACLEAR_REGISTERS, "only_clears")));
    // One each for clear_39, clear_40, clear_6 and cell_to_clear_and_data.
    EXPECT_TRUE(printed(summary_line(NUM_FOR_ACLEARS, 4)));
}

// Pass 3 moves the fanout that reaches another clock, or no single clock, to one duplicate.
TEST_F(TavroDupRegs, ClockPassMovesFanoutOfOtherClocks) {
    struct CASE {
        const char* name;
        bool moves;
    };
    // The same clock source with inverted use counts as another clock. An output port reaches no
    // clock at all, and a cell that leads to both clk_a and clk_b has no single one; both are
    // moved like a foreign clock.
    const CASE cases[] = {
        {"same_clock", false},  {"inverted_clock", true},  {"other_clock", true},
        {"output_port", true},  {"cell_two_clocks", true},
    };
    std::vector<CDB_ATOM_NODE*> regs, movers;
    uint32_t outputs = 0;
    for (const CASE& c : cases) {
        const std::string name = c.name;
        CDB_ATOM_NODE* r = reg(name, clk_a->get_preferred_oterm());
        // Gives the register one terminal on its own clock that stays behind. Without it there
        // would be nothing to separate the moved fanout from.
        drive(reg(name + "_same", clk_a->get_preferred_oterm()), DB_PORT_D, r);
        CDB_ATOM_NODE* mover = nullptr;
        if (name == "output_port") {
            mover = cdb_create_port(&top(), CDB_ATOM_TYPE_PORT_OUT, outputs++, "out");
            drive(mover, DB_PORT_BOUNDARY_IN, r);
        } else if (name == "cell_two_clocks") {
            // Either register behind the cell would give one clear answer alone; together they
            // leave the cell's record with multiple clocks.
            mover = cell("two_clocks");
            drive(mover, DB_PORT_DATAA, r);
            drive(reg("on_a", clk_a->get_preferred_oterm()), DB_PORT_D, mover);
            drive(reg("on_b", clk_b->get_preferred_oterm()), DB_PORT_D, mover);
        } else {
            mover = reg(name + "_sink", (name == "other_clock" ? clk_b : clk_a)->get_preferred_oterm());
            drive(mover, DB_PORT_D, r);
            // Called for every register sink, but it sets the inversion only in the inverted_clock
            // case and otherwise passes false.
            mover->get_input_term_by_type(DB_PORT_CLK)->set_inverted(name == "inverted_clock");
        }
        regs.push_back(r);
        movers.push_back(mover);
    }
    // Without a clock connection there is nothing to compare the sinks with, so pass 3 leaves the
    // register alone even though both sinks share clk_b. Two sinks are needed because a register
    // with one destination is not a candidate.
    CDB_ATOM_NODE* unclocked = reg("unclocked", nullptr);
    for (int i = 0; i < 2; ++i) drive(reg("unclocked_sink", clk_b->get_preferred_oterm()), DB_PORT_D, unclocked);

    run_duplication();
    for (size_t i = 0; i < regs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::vector<CDB_ATOM_NODE*> duplicates = duplicates_of(regs[i]);
        ASSERT_EQ(duplicates.size(), cases[i].moves ? 1u : 0u);
        // The sink must be driven by the duplicate where it moves and still by the register itself
        // where it does not, so the same_clock case also checks that nothing was rewired.
        const CDB_ATOM_OTERM* driver = (cases[i].moves ? duplicates.front() : regs[i])->get_output_term_by_type(DB_OPORT_REGOUT);
        EXPECT_EQ(driver, movers[i]->iterms().front()->get_source(CDB_TRAVERSE_HIERARCHY));
    }
    EXPECT_TRUE(printed(text(NO_DIFF_CLOCK_ITERMS, "same_clock")));
    EXPECT_TRUE(printed(text(NO_CLOCK_ITERM, "unclocked")));
    EXPECT_TRUE(duplicates_of(unclocked).empty());
}

// In the paired fields the first letter is for clears or for crossing a partition, the second for
// other inputs or for local transfers. The last two records set only one side of each pair, in
// opposite ways, so swapped letters would show where the all-N and all-Y records could not reveal
// them.
TEST_F(TavroDupRegs, RecordsPrintEveryFieldInOrder) {
    TAVRO_DUP_REG_FANOUT_INFO fresh;
    TAVRO_DUP_REG_FANOUT_INFO all;
    all.m_clock_oterm = clk_a->get_preferred_oterm();
    all.m_visited = all.m_complete = all.m_clock_inverted = all.m_multiple_clocks = true;
    all.m_feeds_aclear = all.m_feeds_non_aclear = all.m_crosses_partition = all.m_local_transfer = true;
    TAVRO_DUP_REG_FANOUT_INFO clears = fresh;
    clears.m_feeds_aclear = clears.m_local_transfer = clears.m_visited = true;
    TAVRO_DUP_REG_FANOUT_INFO crossing = fresh;
    crossing.m_clock_oterm = clk_b->get_preferred_oterm();
    crossing.m_feeds_non_aclear = crossing.m_crosses_partition = crossing.m_complete = true;
    EXPECT_EQ(fresh.to_string(), "clock_oterm=<null> invert=N vis=N compl=N multi=N aclr=N/N part=N/N");
    EXPECT_EQ(all.to_string(), "clock_oterm=clk_a|combout invert=Y vis=Y compl=Y multi=Y aclr=Y/Y part=Y/Y");
    EXPECT_EQ(clears.to_string(), "clock_oterm=<null> invert=N vis=Y compl=N multi=N aclr=Y/N part=N/Y");
    EXPECT_EQ(crossing.to_string(), "clock_oterm=clk_b|combout invert=N vis=N compl=Y multi=N aclr=N/Y part=Y/N");
}

// A loop of three cells behind a register ends; the cell met again gives its partial record.
TEST_F(TavroDupRegs, ALoopOfCellsEndsAndEveryRecordCompletes) {
    // The connections run c0 to c1 to c2 and back to c0, and c2 also drives loop_end. Starting at
    // c0, the walk meets c0 again from c2 before anything has been merged into its record. That is
    // why the printed partial record is marked visited but not complete and has no clock.
    CDB_ATOM_NODE* cells[3] = {cell("c0"), cell("c1"), cell("c2")};
    for (int i = 0; i < 3; ++i) drive(cells[(i + 1) % 3], DB_PORT_DATAA, cells[i]);
    drive(reg("loop_end", clk_a->get_preferred_oterm()), DB_PORT_D, cells[2]);
    TAVRO_DUP_REG_FANOUT_CACHE cache;
    const TAVRO_DUP_REG_FANOUT_INFO& info = get_fanout_info(cells[0], cache, true);
    EXPECT_EQ(info.to_string(), "clock_oterm=clk_a|combout invert=N vis=Y compl=Y multi=N aclr=N/Y part=N/Y");
    EXPECT_TRUE(printed("    incomplete: returning clock_oterm=<null> invert=N vis=Y compl=N multi=N aclr=N/N part=N/N"));
    // One record for each of the three cells and one for loop_end. The cell met twice is not
    // entered twice.
    EXPECT_EQ(cache.size(), 4u);
    for (const auto& entry : cache) EXPECT_TRUE(entry.value.m_complete) << entry.key;
}

// Comparing the clock's output terminal alone is not enough: the inversion is part of the clock's
// identity.
TEST_F(TavroDupRegs, TerminalClocksOfOneSourceWithOppositeInversionAreMultiple) {
    CDB_ATOM_NODE* lut = cell("fork");
    // The register without inversion is connected first and so fills the record; the second one
    // conflicts with it. The record keeps clk_a and invert=N from the first and only adds multi=Y.
    for (bool inverted : {false, true})
        drive(reg("forked", clk_a->get_preferred_oterm()), DB_PORT_D, lut)->get_my_node()->get_input_term_by_type(DB_PORT_CLK)
            ->set_inverted(inverted);
    TAVRO_DUP_REG_FANOUT_CACHE cache;
    EXPECT_EQ(get_fanout_info(lut, cache, false).to_string(),
              "clock_oterm=clk_a|combout invert=N vis=Y compl=Y multi=Y aclr=N/Y part=N/Y");
}

// A record that is not empty is reported and filled all the same.
TEST_F(TavroDupRegs, AFilledRecordHandedToTheClockLookUpIsReportedAndFilled) {
    CDB_ATOM_NODE* r = reg("r", clk_b->get_preferred_oterm());
    // Drops earlier reports, so that the single one expected below can only come from this
    // look-up.
    MSG_INTERNAL_ERROR::clear_reports();
    TAVRO_DUP_REG_FANOUT_INFO info;
    // The record already holds clk_a while the register is on clk_b. The look-up reports the
    // broken precondition, carries on, and the two different clocks make the record multiple.
    info.m_clock_oterm = clk_a->get_preferred_oterm();
    find_terminal_clock(info, r);
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports().front().condition, "m_clock_oterm == nullptr && !m_multiple_clocks");
    EXPECT_TRUE(info.m_multiple_clocks);
}

// The summary counts every pass; the largest count per register only of registers that reached
// pass 3. Duplicates carry the register's location constraints and are not candidates of the run
// that made them; no dump is written without its option.
TEST_F(TavroDupRegs, SummaryLocationsAndSecondRun) {
    // Its three terminals all cross, so it gets three duplicates and never reaches pass 3. Its 3
    // therefore stays out of the largest count per register.
    CDB_ATOM_NODE* boundary_only = reg("boundary_only", clk_a->get_preferred_oterm());
    for (int i = 0; i < 3; ++i) child_reg(0, boundary_only, "inner");
    CDB_ATOM_NODE* mixed = splittable("mixed");
    // Both terminals on clk_b move to one shared duplicate. With the one from pass 1 that makes
    // two for this register.
    for (int i = 0; i < 2; ++i) drive(reg("other", clk_b->get_preferred_oterm()), DB_PORT_D, mixed);
    const FMAIN_LOCATION_CONSTRAINT region = FMAIN_LOCATION_CONSTRAINT::in_zorvel_region(3, FMAIN_CONSTRAINT_SOURCE_USER);
    FITCC_DESIGN* design = FITCC_ENV::get_env()->get_design();
    // Must be set before the run, since the duplicates get their constraints when they are made.
    design->add_atom_location_constraint(mixed->get_id(), region, FMAIN_CONSTRAINT_SOURCE_USER);

    run_duplication();
    EXPECT_TRUE(printed(summary_line(NUM_FOR_PARTITIONS, 4)));
    EXPECT_TRUE(printed(summary_line(NUM_FOR_ACLEARS, 0)));
    EXPECT_TRUE(printed(summary_line(NUM_FOR_DIFF_CLOCKS, 1)));
    // The total is 4 + 0 + 1 = 5. The largest count is the 2 of "mixed", not the 3 of
    // "boundary_only".
    EXPECT_TRUE(printed(tavro_format(TOTAL, 5u, 2u)));
    const std::vector<CDB_ATOM_NODE*> duplicates = duplicates_of(mixed);
    ASSERT_EQ(duplicates.size(), 2u);
    for (const CDB_ATOM_NODE* duplicate : duplicates) EXPECT_EQ(design->get_atom_location_constraint(duplicate->get_id()), region);
    EXPECT_FALSE(printed(text(CONSIDERING, duplicates.back()->get_instance_name())));
    EXPECT_TRUE(journal_entries_starting_with("CUT_ATOM_DUMPER").empty());

    // Without this the checks below could be met by lines left from the first run.
    msg_clear_debug_lines();
    run_duplication();
    // The last duplicate is the one for clk_b. It drives two registers and so is a candidate now,
    // but it is itself on clk_a and has no terminal on its own clock, so there is nothing to
    // split.
    EXPECT_TRUE(printed(text(CONSIDERING, duplicates.back()->get_instance_name())));
    EXPECT_TRUE(printed(text(NO_SAME_CLOCK_ITERMS, duplicates.back()->get_instance_name())));
}

// The register gives the run something to duplicate. The steps build on each other: the netlist is
// made modifiable again before the next failure is provoked, while the withdrawn checker stays
// away, which the last step does not mind because it uses an environment of its own.
TEST_F(TavroDupRegs, InternalErrors) {
    splittable("r");
    top().set_modifiable(false);
    EXPECT_INTERNAL_ERROR(run_duplication(), "is_legal");
    top().set_modifiable(true);
    FITCC_ENV::get_env()->withdraw_atom_mod_drc();
    EXPECT_INTERNAL_ERROR(run_duplication(), "amm");
    FITCC_ENV without_netlist(nullptr, 0, FITCC_ENV::get_fitcc_device_factory_fn());
    EXPECT_INTERNAL_ERROR(dup_regs_for_retiming(&without_netlist).run(), "amu");
    // Looks at the latest report, the one from the environment without a netlist. The expected
    // file name has no extension.
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports().back().file, "fitter/tavro/netlist_ops/tavro_dup_reg_for_retiming");
}

// The clock of a register inside a partition enters through a boundary port: compared behind the
// boundary (the default), the fanout register's clock differs from the register's.
TEST_F(TavroDupRegs, AClockEnteringThroughABoundaryPortDiffersBehindIt) {
    // Has to come before the run, and the returned path is needed because the register's printed
    // name includes its partition. The port appears in the text as "DB_IPORT_D", not under the
    // constant's name used to connect it.
    const std::string register_path = build_register_behind_clock_port();
    run_duplication();
    EXPECT_TRUE(printed(tavro_format(FEEDS_DIFFERENT_CLOCK, register_path, "part0|f0", "DB_IPORT_D")));
    EXPECT_FALSE(printed(tavro_format(FEEDS_SAME_CLOCK, register_path, "part0|f0", "DB_IPORT_D")));
}

// Many expected lines above are built from these same constants, so a changed wording would pass
// there unnoticed; here each one is compared with a literal. No run is needed, hence the plain
// TEST.
TEST(TavroDupRegTexts, TheTableHoldsTheRequiredTexts) {
    // Spaces and placeholder types count as part of the text. BITS_AFTER_MASK has no space before
    // its %s, so the space in "mask: 40" has to come with the argument. A new text needs a line
    // here as well, since nothing checks that the table is complete.
    const std::vector<std::pair<const char*, const char*>> texts = {
        {SKIPPING_A2C, "skipping %s due to a2c"},
        {SKIPPING_AMM, "skipping %s due to amm"},
        {BITS_AFTER_MASK, "   bits set after mask:%s"},
        {FOUND, "Found %zu atoms to process"},
        {CONSIDERING, "Considering %s for duplication"},
        {HIT_PER_REG, "Hit per-reg dup limit of %u"},
        {NO_LOCAL_TRANSFER_ATOMS, "    %s: no local transfer atoms"},
        {NO_NON_ACLEAR_REGISTERS, "%s: no registers feeding non-aclears"},
        {NUM_FOR_PARTITIONS, "Num dup registers for partitions:  %u"},
        {NUM_FOR_ACLEARS, "Num dup registers for aclears:     %u"},
        {NUM_FOR_DIFF_CLOCKS, "Num dup registers for diff clocks: %u"},
        {TOTAL, "Total dup registers for retiming: total dups: %u; max per reg: %u."},
        {DUPLICATED, "duplicated %s to %s"},
        {MOVED_ITERM, "    Moved iterm %s:%s to %s"},
        {CHECKING_ATOM, "Checking atom %s"},
        {RECURSING, "    recursing"},
        {HIT_TERMINAL, "    hit terminal"},
        {RETURNING, "    %s returning %s"},
        {COMPLETED_RETURNING, "    completed: returning %s"},
        {INCOMPLETE_RETURNING, "    incomplete: returning %s"},
        {CHECKING_ITERM, "    checking iterm %s:%s"},
        {INFO, "    info: %s"},
        {PARTITIONS_LIMIT, "Hit total dup for partitions limit of %u"},
        {CHECKING_PARTITIONS, "Checking %s for cross-partition transfers"},
        {HIT_PER_ATOM, "%s: Hit per-atom limit of %u"},
        {PARTITIONS_LIMIT_AT, "%s: Hit total dup for partitions limit of %u"},
        {NO_LOCAL_TRANSFERS, "%s: No local transfers found"},
        {NO_BOUNDARIES, "%s: no partition boundaries detected"},
        {DUPLICATING_FOR_PARTITIONS, "Duplicating %s %zu times for partitions"},
        {ONLY_ONE_FOR_PARTITIONS, "%s: Only 1 duplicate for partitions and no local transfers found"},
        {ACLEARS_LIMIT, "Hit total dup for aclears limit of %u"},
        {CHECKING_ACLEARS, "Checking %s for aclears"},
        {LCELL_INFO, "    got lcell/lm info %s"},
        {FEEDS_NON_ACLEAR, "    %s: %s:%s iterm feeds non-aclear"},
        {FEEDS_ACLEAR, "    %s: %s:%s iterm feeds aclear"},
        {NO_ACLEAR_ITERMS, "    %s has no iterms feeding aclear"},
        {ACLEAR_ITERMS, "    %s has %zu iterms feeding aclear"},
        {NO_NON_ACLEAR_ITERMS, "    %s has no iterms feeding non-aclear"},
        {DIFF_CLOCKS_LIMIT, "Hit total dup for diff clocks limit of %u"},
        {CHECKING_CLOCKS, "Checking %s for different clocks"},
        {NO_CLOCK_ITERM, "%s: No clock iterm"},
        {FEEDS_DIFFERENT_CLOCK, "    %s: iterm %s:%s feeds different clock"},
        {FEEDS_SAME_CLOCK, "    %s: iterm %s:%s feeds same clock"},
        {NO_DIFF_CLOCK_ITERMS, "    %s has no iterms feeding different clocks"},
        {DIFF_CLOCK_ITERMS, "    %s has %zu iterms feeding different clock"},
        {NO_SAME_CLOCK_ITERMS, "    %s has no iterms feeding same-clock registers"},
        {RECORD, "clock_oterm=%s invert=%c vis=%c compl=%c multi=%c aclr=%c/%c part=%c/%c"},
        {BIN, "TAVRO_dup_regs_for_retiming"},
        {PRE_NETLIST, ".dup_regs_for_retiming_pre_netlist"},
        {POST_NETLIST, ".dup_regs_for_retiming_post_netlist"},
    };
    // Compares the characters, not the pointers, and goes on after a mismatch, so one run shows
    // every text that differs.
    for (const auto& [actual, required] : texts) EXPECT_STREQ(actual, required);
}

}  // namespace
