// How an atom keeps its parameters, settings and terminals: look-ups by number and by port, on
// few and on many terminal slots, through deletions, and in the netlist copy.
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cdb_atom_parameters.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

std::optional<uint64_t> parameter_of(const CDB_ATOM_PARAMETERS& parameters, uint32_t number) {
    uint64_t value = 0;
    if (!parameters.get(number, &value)) return std::nullopt;
    return value;
}

TEST(CdbAtomStorage, ParametersAreFoundByNumberWhateverTheOrderOfSetting) {
    // Numbers set out of order, past the first block's room, one of them twice; the extremes of
    // the number range included.
    const std::vector<std::pair<uint32_t, uint64_t>> sets = {
        {50, 5}, {10, 1}, {0xFFFFFFFFu, 9}, {30, 3}, {0, 7}, {20, 2}, {10, 11}, {40, 4}, {60, 6}};
    CDB_ATOM_PARAMETERS parameters;
    EXPECT_FALSE(parameter_of(parameters, 10).has_value());  // none held
    for (const auto& [number, value] : sets) parameters.set(number, value);
    EXPECT_EQ(parameters.size(), 8u);
    const struct {
        uint32_t number;
        std::optional<uint64_t> value;
    } cases[] = {{0, 7}, {10, 11}, {20, 2}, {30, 3}, {40, 4}, {50, 5}, {60, 6}, {0xFFFFFFFFu, 9},
                 {5, std::nullopt}, {45, std::nullopt}, {70, std::nullopt}, {0xFFFFFFFEu, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(parameter_of(parameters, c.number), c.value) << c.number;

    // A copy holds the same and lives on its own.
    CDB_ATOM_PARAMETERS copy(parameters);
    copy.set(10, 100);
    parameters = copy;
    copy.set(20, 200);
    EXPECT_EQ(parameter_of(parameters, 10), 100u);
    EXPECT_EQ(parameter_of(parameters, 20), 2u);
    EXPECT_EQ(parameter_of(copy, 20), 200u);
    copy = CDB_ATOM_PARAMETERS();
    EXPECT_EQ(copy.size(), 0u);
    EXPECT_FALSE(parameter_of(copy, 10).has_value());

    // Many numbers, set from the top down: searched by halves.
    CDB_ATOM_PARAMETERS many;
    for (uint32_t number = 80; number > 0; number -= 2) many.set(number, number * 10);
    EXPECT_EQ(many.size(), 40u);
    for (uint32_t number : {2u, 40u, 80u}) EXPECT_EQ(parameter_of(many, number), number * 10) << number;
    for (uint32_t number : {0u, 41u, 81u}) EXPECT_FALSE(parameter_of(many, number).has_value()) << number;
}

TEST(CdbAtomStorage, ALookUpSeesOnlyTheParametersHeld) {
    // Every count up to past the scanned few, in a block grown by setting and in an exact copy
    // whose values follow the numbers closely: each value is also a number nobody set.
    for (uint32_t count = 1; count <= 17; ++count) {
        CDB_ATOM_PARAMETERS grown;
        for (uint32_t k = 0; k < count; ++k) grown.set(10 * (k + 1), 10 * (k + 1) + 5);
        CDB_ATOM_PARAMETERS copy(grown);
        for (const CDB_ATOM_PARAMETERS* parameters : {&grown, &copy}) {
            for (uint32_t k = 0; k < count; ++k) {
                EXPECT_EQ(parameter_of(*parameters, 10 * (k + 1)), 10 * (k + 1) + 5) << count << " " << k;
                EXPECT_FALSE(parameter_of(*parameters, 10 * (k + 1) + 5).has_value()) << count << " " << k;
            }
            EXPECT_FALSE(parameter_of(*parameters, 0).has_value()) << count;
        }
    }
}

TEST(CdbAtomStorage, SeveralNumbersReadInOnePassAsEachAlone) {
    // Wanted numbers below, between, equal to and above the held ones; the block short enough to
    // be scanned and long enough to be searched by halves.
    const struct {
        const char* name;
        std::vector<uint32_t> held;
        std::vector<uint32_t> wanted;
    } cases[] = {
        {"none held", {}, {1, 2}},
        {"none wanted", {10, 20}, {}},
        {"every one", {10, 20, 30}, {10, 20, 30}},
        {"gaps both ways", {10, 20, 30, 40, 50}, {5, 20, 25, 50, 60}},
        {"all below", {10, 20}, {1, 2, 3}},
        {"all above", {10, 20}, {21, 0xFFFFFFFFu}},
        {"the extremes", {0, 7, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}},
        {"searched", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36}, {1, 2, 17, 18, 35, 36, 37}},
    };
    constexpr uint64_t UNTOUCHED = 0xDEAD;
    for (const auto& c : cases) {
        CDB_ATOM_PARAMETERS parameters;
        for (uint32_t number : c.held) parameters.set(number, uint64_t(number) * 3 + 1);
        std::vector<uint64_t> values(c.wanted.size(), UNTOUCHED);
        parameters.get_ascending(c.wanted.data(), c.wanted.size(), values.data());
        for (size_t k = 0; k < c.wanted.size(); ++k)
            EXPECT_EQ(values[k], parameter_of(parameters, c.wanted[k]).value_or(UNTOUCHED)) << c.name << " " << c.wanted[k];
    }
}

#ifndef NDEBUG  // the order is checked in debug builds only
TEST(CdbAtomStorage, NumbersOutOfOrderAreAnInternalError) {
    CDB_ATOM_PARAMETERS parameters;
    parameters.set(1, 1);
    uint64_t values[2] = {};
    const char* const condition = "std::adjacent_find(wanted, wanted + count, [](uint32_t a, uint32_t b) { return a >= b; }) == wanted + count";
    for (const auto& wanted : {std::vector<uint32_t>{2, 1}, std::vector<uint32_t>{1, 1}})
        EXPECT_INTERNAL_ERROR(parameters.get_ascending(wanted.data(), wanted.size(), values), condition);
}
#endif

TEST(CdbAtomStorage, RemovingASettingKeepsTheOthersInOrder) {
    const std::unique_ptr<CDB_ATOM_NODE> atom(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, false));
    const std::vector<CDB_ATOM_SETTING> added = {CDB_SETTING_IO_BIDIR, CDB_SETTING_REGISTER_ZIPI, CDB_SETTING_EMIF};
    for (CDB_ATOM_SETTING setting : added) atom->add_setting(setting);
    atom->add_setting(CDB_SETTING_REGISTER_ZIPI);  // held once
    atom->remove_setting(CDB_SETTING_REGISTER_ZIPI);
    atom->remove_setting(CDB_SETTING_REGISTER_ZIPI);  // absent: nothing changes
    EXPECT_EQ(std::vector<uint32_t>(atom->get_settings().begin(), atom->get_settings().end()),
              (std::vector<uint32_t>{CDB_SETTING_IO_BIDIR, CDB_SETTING_EMIF}));
    EXPECT_FALSE(atom->has_setting(CDB_SETTING_REGISTER_ZIPI));
    EXPECT_TRUE(atom->has_setting(CDB_SETTING_EMIF));
}

// Terminals of a blackbox-like atom: `count` inputs and outputs of index i in slot i, then the
// terminals of the listed indexes deleted.
std::unique_ptr<CDB_ATOM_NODE> atom_with_terms(uint16_t count, const std::vector<uint16_t>& deleted) {
    std::unique_ptr<CDB_ATOM_NODE> atom(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX, false));
    for (uint16_t i = 0; i < count; ++i) {
        atom->add_iterm(DB_PORT_BOUNDARY_IN, i);
        atom->add_oterm(DB_OPORT_BOUNDARY_OUT, i);
    }
    for (uint16_t i : deleted) {
        atom->delete_iterm(atom->get_input_term_by_type(DB_PORT_BOUNDARY_IN, i));
        atom->delete_oterm(atom->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT, i));
    }
    return atom;
}

TEST(CdbAtomStorage, TerminalsAreFoundByPortOnFewAndManySlots) {
    // Below and above the slot count from which the atom keeps an index.
    for (const uint16_t count : {uint16_t(5), uint16_t(CDB_ATOM_TERM_STORE::INDEXED_SLOTS + 40)}) {
        const std::unique_ptr<CDB_ATOM_NODE> atom = atom_with_terms(count, {1, 3});
        // Deleted terminals stay away; their slots stay empty, so the others keep their slots.
        EXPECT_EQ(atom->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 1), nullptr) << count;
        EXPECT_EQ(atom->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT, 3), nullptr) << count;
        EXPECT_EQ(atom->iterm_slots()[1], nullptr) << count;
        EXPECT_EQ(atom->iterm_slots().size(), count);

        // Added again after the deletion, in a new slot: found there, also by the other port type.
        CDB_ATOM_ITERM* again = atom->add_iterm(DB_PORT_BOUNDARY_IN, 1);
        CDB_ATOM_ITERM* other_type = atom->add_iterm(DB_PORT_DATAA, 1);
        EXPECT_EQ(atom->iterm_slots()[count], again) << count;
        EXPECT_EQ(atom->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 1), again) << count;
        EXPECT_EQ(atom->get_input_term_by_type(DB_PORT_DATAA, 1), other_type) << count;
        EXPECT_EQ(atom->get_input_term_by_type(DB_PORT_DATAA, 0), nullptr) << count;
        for (uint16_t i : {uint16_t(0), uint16_t(2), uint16_t(count - 1)}) {
            const CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(DB_PORT_BOUNDARY_IN, i);
            ASSERT_NE(iterm, nullptr) << count << " " << i;
            EXPECT_EQ(iterm, atom->iterm_slots()[i]);
            EXPECT_EQ(iterm->get_my_node(), atom.get());
            EXPECT_EQ(atom->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT, i)->get_index(), i);
        }
        EXPECT_EQ(atom->get_input_term_by_type(DB_PORT_BOUNDARY_IN, count), nullptr) << count;
        // A second terminal of one port is refused.
        EXPECT_INTERNAL_ERROR(atom->add_iterm(DB_PORT_BOUNDARY_IN, 1), "find_term(slots, port_type, index) == nullptr");
        EXPECT_INTERNAL_ERROR(atom->add_oterm(DB_OPORT_BOUNDARY_OUT, 0), "find_term(slots, port_type, index) == nullptr");
    }
}

TEST(CdbAtomStorage, TerminalsMadeAndDeletedOverAndOverStayWhole) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* driver = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    netlist.add_node(driver);
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_MAC, true);
    netlist.add_node(atom);
    for (int round = 0; round < 100; ++round) {
        CDB_ATOM_ITERM* iterm = atom->add_iterm(DB_PORT_DATAA, uint16_t(round % 3));
        netlist.connect(iterm, driver->get_single_oterm());
        iterm->add_usage(DB_PORT_WIDE_LUT_IN);
        atom->delete_iterm(iterm);  // disconnects it first
    }
    EXPECT_EQ(driver->get_single_oterm()->get_raw_fanout_count(), 0u);
    EXPECT_EQ(atom->iterm_slots().size(), 103u);
    EXPECT_EQ(std::distance(atom->iterms().begin(), atom->iterms().end()), 3);
    EXPECT_EQ(netlist.sanity_check(), "");
}

TEST(CdbAtomStorage, TheNetlistCopyKeepsParametersAndEmptySlots) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* driver = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    netlist.add_node(driver);
    CDB_ATOM_NODE* mac = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_MAC, true);
    netlist.add_node(mac);
    mac->set_parameter(0xD0100000u, 18);
    mac->set_parameter(7, 3);
    mac->delete_iterm(mac->get_input_term_by_type(DB_PORT_MAC_AY));
    netlist.connect(mac->get_input_term_by_type(DB_PORT_CLK), driver->get_single_oterm());

    const std::unique_ptr<CDB_ATOM_NETLIST> copy = cdb_copy_netlist_keeping_ids(netlist);
    const CDB_ATOM_NODE* copied = copy->get_atom_by_id(mac->get_id());
    ASSERT_NE(copied, nullptr);
    for (const auto& [number, value] : {std::pair<uint32_t, uint64_t>{0xD0100000u, 18}, {7, 3}}) {
        uint64_t held = 0;
        EXPECT_TRUE(copied->get_parameter(number, &held)) << number;
        EXPECT_EQ(held, value) << number;
    }
    ASSERT_EQ(copied->iterm_slots().size(), mac->iterm_slots().size());
    for (size_t slot = 0; slot < mac->iterm_slots().size(); ++slot)
        EXPECT_EQ(copied->iterm_slots()[slot] == nullptr, mac->iterm_slots()[slot] == nullptr) << slot;
    EXPECT_EQ(copied->get_input_term_by_type(DB_PORT_CLK)->get_source(CDB_TRAVERSE_THIS_NETLIST)->get_my_node(),
              copy->get_atom_by_id(driver->get_id()));
    EXPECT_EQ(copy->sanity_check(), "");
}

}  // namespace
