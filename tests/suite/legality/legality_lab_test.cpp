// The packing model of a LAB: ALE slots, input lines and control signals, each limit reached on
// its own, atoms that sit in blocks of their own, and copies of a LAB.
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "ddb/ddb_dygr_layout.h"
#include "legality/legality_lab.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The atoms are made in one netlist that lives as long as the test, while each test makes its own
// LABs and can fill several from the same netlist.
class LegalityLab : public ::testing::Test {
protected:
    CDB_ATOM_NETLIST netlist{"top"};
    LBLK_OPTS options;

    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        netlist.add_node(atom);
        return atom;
    }
    // A net driven from outside the LAB.
    CDB_ATOM_OTERM* net() { return add(CDB_ATOM_TYPE_LCELL_COMB)->get_single_oterm(); }
    // Uses the atom's input of that port if it has one and adds it otherwise, so it works for atom
    // types created without the port.
    void feed(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, CDB_ATOM_OTERM* source) {
        CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port);
        netlist.connect(iterm ? iterm : atom->add_iterm(port), source);
    }
    // Wraps one atom in a transaction of its own, so a refusal concerns just that atom and not a
    // batch.
    bool apply(LBLK_LAB& lab, const CDB_ATOM_NODE* atom) {
        LBLK_TX_ON_ATOMS tx;
        tx.add_atom(atom);
        return lab.apply(tx, options);
    }
};

TEST_F(LegalityLab, EachLimitReachedAloneGivesItsReasonAndKeepsTheLab) {
    const int ales = LBLK_LAB::get_num_ales_per_lab();
    ASSERT_EQ(ales, DYGR_LAYOUT::ALMS_PER_LAB);
    const int input_limit = DYGR_LAYOUT::lab_input_limit(DYGR_LAYOUT::LEIMS);
    // One clock net for all the registers of a row keeps the clock count at one, so the clock
    // limit can't be what stops the register and clear rows.
    CDB_ATOM_OTERM* shared_clock = net();
    // Each case makes the next atom; the atoms up to `fitting` fit, the one after fails.
    const struct {
        const char* what;
        int fitting;
        // Makes a new atom on each call; the index is passed in but no row needs it.
        std::function<CDB_ATOM_NODE*(int)> next;
        uint32_t reason;
    } cases[] = {
        {"LUT slots", 2 * ales, [&](int) { return add(CDB_ATOM_TYPE_LCELL_COMB); }, LBLK_LAB::TOO_MANY_LUTS},
        {"register slots", 4 * ales,
         [&](int) {
             CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF);
             feed(reg, DB_PORT_CLK, shared_clock);
             return reg;
         },
         LBLK_LAB::TOO_MANY_REGISTERS},
        {"input lines", input_limit,
         [&](int) {
             // Each D comes from a new outside net, so each register takes one more input line.
             // Only the input reason is expected, so input_limit + 1 registers must still fit the
             // 4 * ales register slots.
             CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF);
             feed(reg, DB_PORT_D, net());
             return reg;
         },
         LBLK_LAB::TOO_MANY_INPUTS},
        {"clocks", LBLK_LAB::LAB_CLOCKS,
         [&](int) {
             CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF);
             feed(reg, DB_PORT_CLK, net());
             return reg;
         },
         LBLK_LAB::TOO_MANY_CLOCKS},
        {"clears", LBLK_LAB::LAB_CLEARS,
         [&](int) {
             // Each clear is a new net while the clock is shared, so only the number of clears
             // grows.
             CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF);
             feed(reg, DB_PORT_CLK, shared_clock);
             feed(reg, DB_PORT_ACLR, net());
             return reg;
         },
         LBLK_LAB::TOO_MANY_CLEARS},
        {"a RAM atom", 0, [&](int) { return add(CDB_ATOM_TYPE_RAM); }, LBLK_LAB::NOT_A_LAB_ATOM},
        {"an input buffer", 0, [&](int) { return add(CDB_ATOM_TYPE_IO_IBUF); }, LBLK_LAB::NOT_A_LAB_ATOM},
    };
    for (const auto& c : cases) {
        LBLK_LAB lab;
        for (int i = 0; i < c.fitting; ++i) ASSERT_TRUE(apply(lab, c.next(i))) << c.what << " atom " << i;
        const int ales_before = lab.get_num_ales();
        EXPECT_TRUE(lab.get_illegality_reasons().empty()) << c.what;
        // This is atom number fitting + 1. For the rows with 0 fitting it is the first atom
        // offered to an empty LAB.
        EXPECT_FALSE(apply(lab, c.next(c.fitting))) << c.what;
        // Comparing with a list of one reason also shows that no second limit was reached by the
        // same atom.
        EXPECT_EQ(lab.get_illegality_reasons(), std::vector<uint32_t>{c.reason}) << c.what;
        EXPECT_EQ(lab.get_num_ales(), ales_before) << c.what;
        // The LAB is as it was: an atom that fitted before still fits.
        EXPECT_TRUE(apply(lab, add(CDB_ATOM_TYPE_GND))) << c.what;
    }
}

// An ALE gives two LUT slots and four register slots, and the LAB needs the larger of the two
// counts, each rounded up. For 1 LUT and 5 registers that is max(1, 2) = 2; for 5 LUTs and 4
// registers it is max(3, 1) = 3.
TEST_F(LegalityLab, AlesCountTheLargerOfLutAndRegisterNeeds) {
    const struct {
        int luts, registers, ales;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {3, 1, 2}, {1, 5, 2}, {4, 8, 2}, {5, 4, 3}};
    for (const auto& c : cases) {
        LBLK_LAB lab;
        LBLK_TX_ON_ATOMS tx;
        for (int i = 0; i < c.luts; ++i) tx.add_atom(add(CDB_ATOM_TYPE_LCELL_COMB));
        for (int i = 0; i < c.registers; ++i) tx.add_atom(add(CDB_ATOM_TYPE_FF));
        // All atoms go in as one transaction. The first row applies an empty one, which succeeds
        // and leaves 0 ALEs.
        ASSERT_TRUE(lab.apply(tx, options));
        EXPECT_EQ(lab.get_num_ales(), c.ales) << c.luts << " LUTs, " << c.registers << " registers";
    }
}

TEST_F(LegalityLab, InputsFromInsideTheLabUseNoLine) {
    LBLK_LAB lab;
    LBLK_TX_ON_ATOMS tx;
    CDB_ATOM_NODE* first = add(CDB_ATOM_TYPE_LCELL_COMB);
    tx.add_atom(first);
    for (int i = 0; i < DYGR_LAYOUT::lab_input_limit(DYGR_LAYOUT::LEIMS) + 1; ++i) {
        CDB_ATOM_NODE* lut = add(CDB_ATOM_TYPE_LCELL_COMB);
        feed(lut, DB_PORT_DATAA, first->get_single_oterm());
        tx.add_atom(lut);
        // Stops at two LUTs per ALE, `first` included, so that a lack of LUT slots can't make the
        // apply fail.
        if (tx.atoms().size() == size_t(2 * LBLK_LAB::get_num_ales_per_lab())) break;
    }
    EXPECT_TRUE(lab.apply(tx, options));
    tx.clear();
    EXPECT_TRUE(tx.atoms().empty());
}

TEST_F(LegalityLab, SwapAndAssignmentExchangeAndCopyTheAtoms) {
    LBLK_LAB full, empty;
    LBLK_TX_ON_ATOMS tx;
    for (int i = 0; i < 3; ++i) tx.add_atom(add(CDB_ATOM_TYPE_LCELL_COMB));
    ASSERT_TRUE(full.apply(tx, options));
    LBLK_LAB copy;
    copy = full;
    // Three LUTs at two per ALE round up to 2.
    EXPECT_EQ(copy.get_num_ales(), 2);
    full.swap(empty);
    EXPECT_EQ(full.get_num_ales(), 0);
    EXPECT_EQ(empty.get_num_ales(), 2);
    // The copy is its own: adding to it leaves the original.
    ASSERT_TRUE(copy.apply(tx, options));
    // The same transaction applied again counts its atoms again: 6 LUTs need 3 ALEs.
    EXPECT_EQ(copy.get_num_ales(), 3);
    EXPECT_EQ(empty.get_num_ales(), 2);
}

}  // namespace
