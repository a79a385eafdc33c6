// Register duplication under options other than the defaults; each case runs in a process of its
// own, since the options are read once per process.
#include "ccl/ccl_msg.h"
#include "frame/tavro_format.h"
#include "netlist_ops/tavro_dup_reg_texts.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_dup_reg_fixture.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

using namespace DUP_REG_TEXT;

struct TavroDupRegOptions : TAVRO_DUP_REG_RUN {
    // A register on clk_a with `crossing` boundary inputs of partition 0 (each feeding two
    // registers inside) and `local` registers beside it.
    CDB_ATOM_NODE* fanning(const std::string& name, int crossing, int local) {
        CDB_ATOM_NODE* r = reg(name, clk_a->get_preferred_oterm());
        for (int i = 0; i < crossing; ++i) {
            CDB_ATOM_NODE* port = into_child(0, r);
            for (int j = 0; j < 2; ++j) drive(reg("inner", nullptr, port->get_parent_netlist()), DB_PORT_D, port);
        }
        for (int i = 0; i < local; ++i) drive(reg(name + "_local", clk_a->get_preferred_oterm()), DB_PORT_D, r);
        return r;
    }
    void verbose() {
        cfg_set_on(VERBOSE);
        cfg_set_on(EXTRA_VERBOSE);
    }
};

TEST_F(TavroDupRegOptions, OneGroupForAllCrossingTerminalsWithoutPerPortGrouping) {
    cfg_set_off(PER_BOUNDARY_PORT);
    CDB_ATOM_NODE* alone = fanning("alone", 3, 0);
    CDB_ATOM_NODE* beside_local = fanning("beside_local", 3, 1);
    run_duplication();
    EXPECT_TRUE(duplicates_of(alone).empty());
    const std::vector<CDB_ATOM_NODE*> duplicates = duplicates_of(beside_local);
    ASSERT_EQ(duplicates.size(), 1u);
    EXPECT_EQ(duplicates.front()->get_output_term_by_type(DB_OPORT_REGOUT)->get_raw_fanout_count(), 3u);
    EXPECT_TRUE(printed(tavro_format(NUM_FOR_PARTITIONS, 2u)));
}

TEST_F(TavroDupRegOptions, WithoutLookThroughACellBeforeABoundaryIsLocal) {
    cfg_set_off(TRANSITIVE_PARTITION);
    CDB_ATOM_NODE* r = fanning("r", 0, 1);
    CDB_ATOM_NODE* lut = cell("to_boundary");
    drive(lut, DB_PORT_DATAA, r);
    child_reg(1, lut, "behind_cell");
    run_duplication();
    EXPECT_TRUE(duplicates_of(r).empty());
    EXPECT_TRUE(printed(tavro_format(NUM_FOR_PARTITIONS, 0u)));
}

TEST_F(TavroDupRegOptions, ClocksComparedAsTheyEnterThePartition) {
    verbose();
    cfg_set_on(BPORT_CLOCK);
    const std::string register_path = build_register_behind_clock_port();
    run_duplication();
    EXPECT_TRUE(printed(tavro_format(FEEDS_SAME_CLOCK, register_path, "part0|f0", "DB_IPORT_D")));
}

TEST_F(TavroDupRegOptions, NoDuplicateUnderAPerRegisterLimitOfZero) {
    cfg_set_int_value(MAX_DUPS_PER_REG, 0);
    std::vector<CDB_ATOM_NODE*> regs = {fanning("a", 1, 1), fanning("b", 0, 2)};
    drive(reg("other", clk_b->get_preferred_oterm()), DB_PORT_D, regs[1]);
    run_duplication();
    for (const CDB_ATOM_NODE* r : regs) EXPECT_TRUE(duplicates_of(r).empty());
    EXPECT_EQ(times_printed(tavro_format(HIT_PER_REG, 0u)), 2u);
}

// The partitions total stops duplication at its limit, printed once per process; a second run
// starts its totals again.
TEST_F(TavroDupRegOptions, PartitionTotalLimitHoldsPerRunAndIsPrintedOnce) {
    cfg_set_int_value(MAX_TOTAL_DUPS_FOR_PARTITION, 2);
    std::vector<CDB_ATOM_NODE*> regs;
    for (int i = 1; i <= 5; ++i) {
        regs.push_back(fanning("R" + std::to_string(i), 0, 1));
        child_reg(0, regs.back(), "inner");  // on the register's clock: the clock pass keeps it
    }
    const std::string limit_line = tavro_format(PARTITIONS_LIMIT, 2u);
    const auto duplicated = [&] {
        std::vector<bool> found;
        for (const CDB_ATOM_NODE* r : regs) found.push_back(!duplicates_of(r).empty());
        return found;
    };

    run_duplication();
    EXPECT_EQ(duplicated(), (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(times_printed(limit_line), 1u);
    msg_clear_debug_lines();
    run_duplication();
    EXPECT_EQ(duplicated(), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_FALSE(printed(limit_line));
}

TEST_F(TavroDupRegOptions, AnUnreadableLimitWarnsAndKeepsItsDefault) {
    cfg_set_value(MAX_DUPS_PER_REG, "abc");
    CDB_ATOM_NODE* r = fanning("r", 1, 1);
    run_duplication();
    EXPECT_EQ(duplicates_of(r).size(), 1u);
    bool warned = false;
    for (const MSG_RECORD& record : msg_get_default_report()->records())
        warned |= record.text.find("dup_regs_for_retiming_max_dups_per_reg") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(TavroDupRegOptions, DumpsBeforeAndAfter) {
    cfg_set_on(DUMP_NETLIST);
    facade->set_dump_path_base("compile");
    fanning("r", 1, 1);
    run_duplication();
    std::vector<std::string> dumps;
    for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("CUT_ATOM_DUMPER::dump_current_atom_netlist"))
        dumps.push_back(entry.arguments);
    EXPECT_EQ(dumps, (std::vector<std::string>{"compile.dup_regs_for_retiming_pre_netlist, true, true",
                                               "compile.dup_regs_for_retiming_post_netlist, true, true"}));
}

// A clear met inside a child partition moves through a new boundary port of its blackbox.
TEST_F(TavroDupRegOptions, AClearInsideAPartitionMovesThroughABoundaryPort) {
    cfg_set_off(FOR_PARTITIONS);
    CDB_ATOM_NODE* r = fanning("r", 0, 2);
    CDB_ATOM_NODE* cleared = child_reg(0, clk_a, "cleared");
    drive(cleared, DB_PORT_ACLR, into_child(0, r));
    const uint32_t ports_before = cleared->get_parent_netlist()->num_input_ports();
    run_duplication();
    const std::vector<CDB_ATOM_NODE*> duplicates = duplicates_of(r);
    ASSERT_EQ(duplicates.size(), 1u);
    EXPECT_EQ(driver_of(cleared, DB_PORT_ACLR), duplicates.front());
    EXPECT_EQ(cleared->get_parent_netlist()->num_input_ports(), ports_before + 1);
    EXPECT_EQ(top().sanity_check(), "");
    EXPECT_EQ(cleared->get_parent_netlist()->sanity_check(), "");
}

// A register feeding a register of its own clock and a chain of cells that ends at a register of
// another clock: the chain is classified without recursion and moves to one duplicate.
TEST_F(TavroDupRegOptions, ADeepChainOfCellsIsClassified) {
    CDB_ATOM_NODE* r = fanning("r", 0, 1);
    CDB_ATOM_NODE* previous = r;
    CDB_ATOM_NODE* first = nullptr;
    for (int i = 0; i < 200000; ++i) {
        CDB_ATOM_NODE* link = cell("chain");
        drive(link, DB_PORT_DATAA, previous);
        if (!first) first = link;
        previous = link;
    }
    drive(reg("chain_end", clk_b->get_preferred_oterm()), DB_PORT_D, previous);
    run_duplication();
    const std::vector<CDB_ATOM_NODE*> duplicates = duplicates_of(r);
    ASSERT_EQ(duplicates.size(), 1u);
    EXPECT_EQ(driver_of(first, DB_PORT_DATAA), duplicates.front());
}

}  // namespace
