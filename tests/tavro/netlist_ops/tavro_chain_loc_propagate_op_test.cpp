// The chain-location propagation: where a chain starts, which atom follows, and the propagation
// that the suite runs through these answers.
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom_factory.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_chain_loc_propagate_op.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Says which chain output has a fanout. In the start test both output ports exist on the cell in
// all three cases, so NONE means outputs without sinks, not missing ports.
enum class OUTPUTS { CARRY, SECOND_ONLY, NONE };
// MISSING has no terminal on the port at all, UNCONNECTED has a terminal without a source, TIED is
// connected to ground and DRIVEN to another cell.
enum class INPUT { MISSING, UNCONNECTED, TIED, DRIVEN };

// Members are initialised in the order declared: env needs facade, and op needs env. After
// TearDown() has released env, op must not be used.
struct TavroChainLocPropagate : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_CORVANE};
    std::unique_ptr<FITCC_ENV> env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
    TAVRO_CHAIN_LOC_PROPAGATE_OP op{env.get()};

    CDB_ATOM_NETLIST& netlist() { return facade.netlist; }
    // Tests pass false for standard when they add the cell's chain ports themselves.
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name, bool standard = true) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, standard);
        atom->set_instance_name(name);
        netlist().add_node(atom);
        return atom;
    }
    // An output of the port type driving the chain input (2) of a new cell.
    CDB_ATOM_NODE* drive_new_sink(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, const std::string& sink_name) {
        CDB_ATOM_OTERM* out = atom->get_output_term_by_type(port);
        // An existing output is reused, so a second call with the same port gives that output one
        // more fanout instead of creating a second output.
        if (!out) out = atom->add_oterm(port);
        CDB_ATOM_NODE* sink = add(CDB_ATOM_TYPE_LCELL_COMB, sink_name);
        netlist().connect(sink->get_input_term_by_type(DB_PORT_DATAB), out);
        return sink;
    }
    void set_input(CDB_ATOM_NODE* cell, DB_INPUT_PORT_TYPE port, INPUT state) {
        // Returning before add_iterm() is what keeps MISSING apart from UNCONNECTED.
        if (state == INPUT::MISSING) return;
        CDB_ATOM_ITERM* in = cell->add_iterm(port);
        if (state == INPUT::TIED) netlist().connect(in, netlist().get_gnd_oterm());
        if (state == INPUT::DRIVEN) netlist().connect(in, add(CDB_ATOM_TYPE_LCELL_COMB, "driver")->get_preferred_oterm());
    }
    void TearDown() override {
        // The environment goes first because it was built on the state that the reset then closes.
        env.reset();
        tavro_close_run_and_reset_state();
    }
};

TEST_F(TavroChainLocPropagate, ChainStartNeedsAChainOutputWithFanoutAndFreeChainInputs) {
    // Covers 3 x 2 x 4 = 24 combinations. Cells of earlier rounds stay in the netlist under the
    // same names, which does no harm because the check takes the cell by pointer.
    for (OUTPUTS outputs : {OUTPUTS::CARRY, OUTPUTS::SECOND_ONLY, OUTPUTS::NONE}) {
        for (DB_INPUT_PORT_TYPE port : {DB_PORT_DATAB, DB_PORT_CHAIN_IN}) {
            for (INPUT state : {INPUT::MISSING, INPUT::UNCONNECTED, INPUT::TIED, INPUT::DRIVEN}) {
                CDB_ATOM_NODE* cell = add(CDB_ATOM_TYPE_LCELL_COMB, "cell", false);
                cell->add_oterm(DB_OPORT_CARRY_OUT);
                cell->add_oterm(DB_OPORT_CHAIN_OUT);
                if (outputs == OUTPUTS::CARRY) drive_new_sink(cell, DB_OPORT_CARRY_OUT, "next");
                if (outputs == OUTPUTS::SECOND_ONLY) drive_new_sink(cell, DB_OPORT_CHAIN_OUT, "next");
                set_input(cell, port, state);
                // A ground tie counts as free: CARRY with TIED is a start, CARRY with DRIVEN is
                // not. With NONE the answer is false whatever the input.
                const bool expected = outputs != OUTPUTS::NONE && state != INPUT::DRIVEN;
                EXPECT_EQ(op.is_chain_start(cell), expected)
                    << "outputs " << int(outputs) << ", port " << port << ", input " << int(state);
            }
        }
    }
    // The register has a carry output with a fanout and no chain input, so its atom type is what
    // rules it out.
    CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "reg", false);
    drive_new_sink(reg, DB_OPORT_CARRY_OUT, "next");
    EXPECT_FALSE(op.is_chain_start(reg));
}

TEST_F(TavroChainLocPropagate, NextAtomFollowsTheCarryOutputBeforeTheSecondChainOutput) {
    CDB_ATOM_NODE* both = add(CDB_ATOM_TYPE_LCELL_COMB, "both", false);
    // The second chain output is connected first, so the carry output cannot win merely by being
    // the older one.
    CDB_ATOM_NODE* second = drive_new_sink(both, DB_OPORT_CHAIN_OUT, "by_second");
    CDB_ATOM_NODE* carried = drive_new_sink(both, DB_OPORT_CARRY_OUT, "by_carry");
    // With two sinks on the carry output, the one connected first is the next atom.
    drive_new_sink(both, DB_OPORT_CARRY_OUT, "by_carry_later");
    EXPECT_EQ(op.get_next_atom_in_chain(both), carried);

    CDB_ATOM_NODE* only_second = add(CDB_ATOM_TYPE_LCELL_COMB, "only_second", false);
    // A carry output without fanout must not end the search; the second chain output is tried
    // next.
    only_second->add_oterm(DB_OPORT_CARRY_OUT);
    CDB_ATOM_NODE* next = drive_new_sink(only_second, DB_OPORT_CHAIN_OUT, "next");
    EXPECT_EQ(op.get_next_atom_in_chain(only_second), next);
    EXPECT_NE(second, nullptr);

    // The end of a chain gives null, whereas passing a null atom is an internal error.
    EXPECT_EQ(op.get_next_atom_in_chain(add(CDB_ATOM_TYPE_LCELL_COMB, "end", false)), nullptr);
    EXPECT_INTERNAL_ERROR(op.get_next_atom_in_chain(nullptr), "atom != 0");
}

TEST_F(TavroChainLocPropagate, PropagationMovesTheStartsConstraintAlongItsChainAndReturnsTheResult) {
    // a -> b -> c, constrained at sub-location 2; d -> e without a constraint.
    CDB_ATOM_NODE* a = add(CDB_ATOM_TYPE_LCELL_COMB, "a", false);
    CDB_ATOM_NODE* b = drive_new_sink(a, DB_OPORT_CARRY_OUT, "b");
    CDB_ATOM_NODE* c = drive_new_sink(b, DB_OPORT_CARRY_OUT, "c");
    CDB_ATOM_NODE* d = add(CDB_ATOM_TYPE_LCELL_COMB, "d", false);
    CDB_ATOM_NODE* e = drive_new_sink(d, DB_OPORT_CHAIN_OUT, "e");
    FITCC_DESIGN* design = env->get_design();
    // Only the start is constrained. Each step down the chain adds one to the sub-location: a at 2
    // gives b at 3 and c at 4, all at (3, 4).
    design->add_atom_location_constraint(
        a->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT::at(3, 4, 2), FMAIN_CONSTRAINT_SOURCE_USER),
        FMAIN_CONSTRAINT_SOURCE_USER);
    // Journal and profile events are emptied here so that the checks below see this propagation
    // alone.
    journal_clear();
    GEN_PROFILE_BINS::reset();

    EXPECT_TRUE(tavro_propagate_chain_assignments(env.get()));
    EXPECT_EQ(design->get_atom_location_constraint(b->get_id()).get_locked(), FMAIN_LOCKED_CONSTRAINT::at(3, 4, 3));
    EXPECT_EQ(design->get_atom_location_constraint(c->get_id()).get_locked(), FMAIN_LOCKED_CONSTRAINT::at(3, 4, 4));
    EXPECT_TRUE(design->get_atom_location_constraint(e->get_id()).is_empty());
    // One call is made per chain, with its start and its number of atoms: a, b, c make 3 and d, e
    // make 2. The atoms b, c and e start no chain because their chain inputs are driven. The chain
    // without a constraint is still handed on.
    EXPECT_EQ(journal_entries_starting_with("FSAC_CHAIN_LOC_PROPAGATE_OP::chain"),
              (std::vector<JOURNAL_ENTRY>{{"FSAC_CHAIN_LOC_PROPAGATE_OP::chain", "a, 3"},
                                          {"FSAC_CHAIN_LOC_PROPAGATE_OP::chain", "d, 2"}}));
    const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "Propagate Chain Assignments");

    // A failure of the underlying operation comes back as false, and the profile bin opened for
    // the call must be closed on that path too.
    journal_script_failure("FSAC_CHAIN_LOC_PROPAGATE_OP::work");
    EXPECT_FALSE(tavro_propagate_chain_assignments(env.get()));
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

}  // namespace
