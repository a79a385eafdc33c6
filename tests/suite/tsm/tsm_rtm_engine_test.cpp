// The retiming engine's register operations on a small netlist and device: what depopulation
// takes, forced depopulation, the zipi sites repopulation hands out (one register each, no
// forbidden element, one clock behind a clock input), and the routing a moved register leaves
// behind.
#include "ccl/ccl_ksym.h"
#include "ccl/ccl_thr.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_place.h"
#include "fitter/route/fitter_route_device.h"
#include "fitter/route/fitter_route_terminals.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_rtm.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An environment that offers the engine just the atom netlist. The facade and the modification
// utility are null, options read as unset and constraint copies report false, so what the tests
// call has to work without them.
struct NETLIST_ONLY_ENV : RTM_ENV {
    explicit NETLIST_ONLY_ENV(CDB_ATOM_NETLIST* netlist) : netlist(netlist) {}
    CMP_FACADE* get_cmp() override { return nullptr; }
    CDB_ATOM_NETLIST* get_atom_netlist() override { return netlist; }
    AMM_ATOM_MOD_UTILITY* get_amu() override { return nullptr; }
    bool is_option_set(int) override { return false; }
    bool copy_atom_location_constraints(const CDB_ATOM_NODE*, CDB_ATOM_NODE*, bool, bool) override { return false; }
    CDB_ATOM_NETLIST* netlist;
};

// Each test starts with an empty netlist, a fresh device and an engine of its own. The members are
// declared in order of dependence: env points at netlist and the engine is created with a pointer
// to env, so both have to outlive utility.
struct RtmEngine : testing::Test {
    CDB_ATOM_NETLIST netlist{"top"};
    NETLIST_ONLY_ENV env{&netlist};
    std::unique_ptr<RTM_UTILITY> utility;

    void SetUp() override {
        // The device comes first because the tests and the engine look it up through DMGR_UTILITY
        // rather than being given it.
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_OBDANA), 6, 6));
        THR_DRL_HANDLE library = thr_drl_load("tsm_rtm");
        ASSERT_NE(library, nullptr) << thr_drl_get_error();
        // The engine is reached through its library's exported factory, looked up by name; the
        // cast has to match the factory's real signature, which the compiler cannot check.
        auto factory = reinterpret_cast<RTM_UTILITY* (*)(RTM_ENV*)>(thr_drl_find_function(library, "rtm_utility_factory"));
        utility.reset(factory(&env));
        // Starts the journal empty, so that entry 0 in a test belongs to that test's own calls.
        journal_clear();
    }
    void TearDown() override {
        // The engine goes first, while the atom metadata instance and the device still exist.
        utility.reset();
        A2C_INTERFACE::destroy_instance();
        DMGR_UTILITY::set_current_device(nullptr);
    }

    // Creates a named atom in the fixture's netlist, or in the given one when a test needs a
    // second netlist.
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const std::string& name, CDB_ATOM_NETLIST* into = nullptr) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        (into ? into : &netlist)->add_node(atom);
        return atom;
    }
    // Gives the register a logic cell on its D input and another on its output, which makes it a
    // depopulation candidate unless something else forbids it.
    CDB_ATOM_NODE* register_between_cells(const std::string& name) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, name);
        netlist.connect(reg->get_input_term_by_type(DB_PORT_D), add(CDB_ATOM_TYPE_LCELL_COMB, name + "_in")->get_preferred_oterm());
        netlist.connect(add(CDB_ATOM_TYPE_LCELL_COMB, name + "_out")->get_input_term_by_type(DB_PORT_DATAA),
                        reg->get_preferred_oterm());
        return reg;
    }
};

// Three registers cover the three outcomes: a is a candidate, locked has the right neighbours but
// is refused for its metadata, and port_fed appears in neither list because its D input has no
// driver. Depopulation must then mark exactly the candidates.
TEST_F(RtmEngine, DepopulationTakesWhatItNamedAsCandidates) {
    CDB_ATOM_NODE* a = register_between_cells("a");
    CDB_ATOM_NODE* locked = register_between_cells("locked");
    A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(
        locked, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "RETIMER_NO_TOUCH"), KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED"));
    CDB_ATOM_NODE* port_fed = add(CDB_ATOM_TYPE_FF, "port_fed");  // driven by no logic cell
    netlist.connect(add(CDB_ATOM_TYPE_LCELL_COMB, "sink")->get_input_term_by_type(DB_PORT_DATAA), port_fed->get_preferred_oterm());

    std::vector<CDB_ATOM_NODE*> candidates, refused;
    EXPECT_TRUE(utility->collect_depopulation_candidates(nullptr, &candidates, &refused));
    EXPECT_EQ(candidates, std::vector<CDB_ATOM_NODE*>{a});
    EXPECT_EQ(refused, std::vector<CDB_ATOM_NODE*>{locked});
    EXPECT_TRUE(utility->depopulate(nullptr));
    for (const CDB_ATOM_NODE* reg : {a, locked, port_fed})
        EXPECT_EQ(CUT_ATOM_UTIL::is_zipi_marked_reg(reg), reg == a) << reg->get_instance_name();
    // A depopulated register gives up its location; -1 stands for unplaced throughout these tests.
    EXPECT_EQ(a->get_location_index(), -1);
    // The journal names the register that was taken; at(0) throws, and so fails the test, if
    // nothing was recorded.
    EXPECT_EQ(journal_entries_starting_with("RTM_UTILITY::depopulate").at(0).arguments, "a");
    // The scripted failure makes the next call return false even though no real error occurs.
    journal_script_failure("RTM_UTILITY::depopulate");
    EXPECT_FALSE(utility->depopulate(nullptr)) << "the result is scriptable";
}

TEST_F(RtmEngine, ForcedDepopulationChangesNothingWhenOneRegisterIsNotModifiable) {
    CDB_ATOM_NETLIST frozen{"frozen"};
    CDB_ATOM_NODE* fixed = add(CDB_ATOM_TYPE_FF, "fixed", &frozen);
    // Frozen only after the atom has been added, so that the setup itself is not affected.
    frozen.set_modifiable(false);
    CDB_ATOM_NODE* free_reg = add(CDB_ATOM_TYPE_FF, "free");
    // The modifiable register comes first in the list on purpose: an engine that marked registers
    // as it went would have changed free_reg before reaching fixed. The request must be checked as
    // a whole before anything is marked.
    EXPECT_FALSE(utility->force_depopulate({free_reg, fixed}, nullptr));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_zipi_marked_reg(free_reg));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_zipi_marked_reg(fixed));
    // The same register is accepted on its own, which shows that the refusal came from fixed.
    EXPECT_TRUE(utility->force_depopulate({free_reg}, nullptr));
    EXPECT_TRUE(CUT_ATOM_UTIL::is_zipi_marked_reg(free_reg));
    frozen.set_modifiable(true);
}

// Six registers all hang on one placed driver and so compete for the same nearby sites. They must
// come back in netlist order, each on a different zipi site, and a register without a placed
// neighbour must make the call fail.
TEST_F(RtmEngine, RepopulationGivesEachRegisterASiteOfItsOwn) {
    const DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    CDB_ATOM_NODE* driver = add(CDB_ATOM_TYPE_LCELL_COMB, "driver");
    // The driver is the one placed atom, so it alone gives the engine a position to search from.
    driver->set_location_index(int32_t(die->get_place_info()->get_place_blocks().front().get_gid()));
    std::vector<CDB_ATOM_NODE*> registers;
    for (int i = 0; i < 6; ++i) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "z" + std::to_string(i));
        // The zipi setting together with location -1 marks a register as waiting for a site.
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        reg->set_location_index(-1);
        netlist.connect(reg->get_input_term_by_type(DB_PORT_D), driver->get_preferred_oterm());
        registers.push_back(reg);
    }
    std::vector<CDB_ATOM_NODE*> placed;
    EXPECT_TRUE(utility->repopulate(placed));
    EXPECT_EQ(placed, registers);
    std::set<int32_t> sites;
    for (const CDB_ATOM_NODE* reg : registers) {
        // Read as int32_t, the id of a zipi site is expected to lie below -1, which keeps it
        // distinct from the unplaced value; the cast back to DEV_GID on the next line recovers the
        // id.
        EXPECT_LT(reg->get_location_index(), -1);
        EXPECT_TRUE(die->get_route_info()->is_zipi_site(DEV_GID(reg->get_location_index())));
        sites.insert(reg->get_location_index());
    }
    // A set drops duplicates, so two registers on one site would leave five entries instead of
    // six.
    EXPECT_EQ(sites.size(), registers.size()) << "one register per site";

    // Its D input is left unconnected, so there is no position to search from.
    CDB_ATOM_NODE* lonely = add(CDB_ATOM_TYPE_FF, "lonely");  // no placed neighbour
    lonely->add_setting(CDB_SETTING_REGISTER_ZIPI);
    lonely->set_location_index(-1);
    // Emptied first, so that the check below sees what this call adds and not the six registers
    // from before.
    placed.clear();
    EXPECT_FALSE(utility->repopulate(placed));
    EXPECT_TRUE(placed.empty());
}

// Registers of two clocks sited around one driver: a clock input element (a tile's pmux) feeds
// registers of one clock only, as placement requires, so that the router can bring each its clock.
TEST_F(RtmEngine, RepopulationGivesEachClockInputToOneClock) {
    const DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    CDB_ATOM_NODE* driver = add(CDB_ATOM_TYPE_LCELL_COMB, "driver");
    driver->set_location_index(int32_t(die->get_place_info()->get_place_blocks().front().get_gid()));
    CDB_ATOM_NODE* clocks[] = {add(CDB_ATOM_TYPE_LCELL_COMB, "clk_a"), add(CDB_ATOM_TYPE_LCELL_COMB, "clk_b")};
    for (int i = 0; i < 8; ++i) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "z" + std::to_string(i));
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        reg->set_location_index(-1);
        netlist.connect(reg->get_input_term_by_type(DB_PORT_D), driver->get_preferred_oterm());
        // Integer division splits the registers into two groups: 0 to 3 are clocked by clk_a, 4 to
        // 7 by clk_b.
        netlist.connect(reg->get_input_term_by_type(DB_PORT_CLK), clocks[i / 4]->get_preferred_oterm());
    }
    std::vector<CDB_ATOM_NODE*> placed;
    EXPECT_TRUE(utility->repopulate(placed));
    ASSERT_EQ(placed.size(), 8u);
    const std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    std::map<uint32_t, const CDB_ATOM_OTERM*> clock_of_input;
    for (const CDB_ATOM_NODE* reg : placed) {
        const CDB_ATOM_ITERM* clock = reg->get_input_term_by_type(DB_PORT_CLK);
        // The clock input is found from the register's new location, so this can be asked only
        // after repopulation.
        const std::optional<uint32_t> input = route_sink_node(*device, clock);
        ASSERT_TRUE(input) << reg->get_instance_name();
        // emplace keeps an existing entry, so held is the clock of the first register seen on this
        // input. A second register there with clk_b, after one with clk_a, would fail the
        // comparison below.
        const auto held = clock_of_input.emplace(*input, clock->get_source(CDB_TRAVERSE_HIERARCHY)).first;
        EXPECT_EQ(held->second, clock->get_source(CDB_TRAVERSE_HIERARCHY)) << reg->get_instance_name() << " shares its clock input";
    }
}

// A clock input carries one clock net: a register of another clock takes a site behind another
// input, one of the same clock may share it.
TEST_F(RtmEngine, RepopulationPutsRegistersOfAnotherClockBehindAnotherClockInput) {
    const DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    const std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    CDB_ATOM_NODE* driver = add(CDB_ATOM_TYPE_LCELL_COMB, "driver");
    driver->set_location_index(int32_t(die->get_place_info()->get_place_blocks().front().get_gid()));
    // Adds an unplaced zipi register that hangs on the common driver, so that the registers differ
    // only in name and clock.
    const auto clocked_register = [&](const std::string& name, CDB_ATOM_NODE* clock) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, name);
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        reg->set_location_index(-1);
        netlist.connect(reg->get_input_term_by_type(DB_PORT_D), driver->get_preferred_oterm());
        netlist.connect(reg->get_input_term_by_type(DB_PORT_CLK), clock->get_preferred_oterm());
        return reg;
    };
    // The location is passed in rather than read from the register, so the input behind a site can
    // be asked for without moving the register there.
    const auto clock_input = [&](const CDB_ATOM_NODE* reg, int32_t location) {
        return route_sink_node(*device, reg->get_input_term_by_type(DB_PORT_CLK), location);
    };
    CDB_ATOM_NODE* clock_a = add(CDB_ATOM_TYPE_LCELL_COMB, "clock_a");
    CDB_ATOM_NODE* clock_b = add(CDB_ATOM_TYPE_LCELL_COMB, "clock_b");
    // Where a register of clock b goes on its own, and a register of clock a on another site
    // behind the same clock input.
    CDB_ATOM_NODE* other_clock = clocked_register("other_clock", clock_b);
    std::vector<CDB_ATOM_NODE*> placed;
    // A trial run on an otherwise empty device: it shows which site the engine prefers near the
    // driver and which clock input lies in front of it.
    ASSERT_TRUE(utility->repopulate(placed));
    const int32_t nearest = other_clock->get_location_index();
    const std::optional<uint32_t> shared_input = clock_input(other_clock, nearest);
    ASSERT_TRUE(shared_input.has_value());
    // Sends the register back to the waiting state, so that the second run has to choose again
    // under the new conditions.
    other_clock->set_location_index(-1);
    CDB_ATOM_NODE* first = clocked_register("first", clock_a);
    // Takes the first zipi site, other than the preferred one, that shares its clock input.
    // Setting the location ends the loop, and the preferred site itself stays free.
    for (uint32_t node = 0; node < device->size() && first->get_location_index() == -1; ++node) {
        const int32_t site = int32_t(dygr_gid_of_node(node));
        if (site != nearest && device->is_zipi_site(node) && clock_input(first, site) == shared_input) first->set_location_index(site);
    }
    // Had no such site been found, first would still be unplaced and would not occupy the input.
    ASSERT_NE(first->get_location_index(), -1);

    CDB_ATOM_NODE* same_clock = clocked_register("same_clock", clock_a);
    ASSERT_TRUE(utility->repopulate(placed));
    // The preferred site is free, but its clock input now carries clock_a through first, so the
    // clock_b register has to go elsewhere.
    EXPECT_NE(clock_input(other_clock, other_clock->get_location_index()), shared_input);
    // The clock_a register may use that input and therefore gets the site which other_clock had to
    // give up.
    EXPECT_EQ(same_clock->get_location_index(), nearest) << "a register of the same clock shares the input";
}

// The routing trees without node ids, one line per node, indented by depth.
std::string tree_shape(const CDB_RE_ROUTING& routing) {
    std::ostringstream dump;
    routing.debug_dump(dump, CDB_RE_ROUTING_ZIPI_SKIP{});
    // Drops the number and the space after the indentation on each line, so a line starting with
    // two spaces and 17 keeps just the two spaces and what follows the number. Node ids depend on
    // the order of insertion, and without them trees built along different paths can be compared.
    return std::regex_replace(dump.str(), std::regex(R"(^( *)\d+ )", std::regex::multiline), "$1");
}

// A routing element that is no zipi site but is driven by one: the top of a periphery chain.
uint32_t chain_top_below_a_zipi_site(const DYGR_ROUTE_INFO& route) {
    // Returns the first match in node order, or UINT32_MAX when there is none, which the caller
    // has to check before using the result as an element.
    for (uint32_t node = 0; node < route.get_route_graph(0)->get_num_elements(); ++node) {
        const DEV_GID gid = dygr_gid_of_node(node);
        if (route.is_zipi_site(gid)) continue;
        for (auto in = route.begin_fanin_gids(gid); in != route.end_fanin_gids(gid); ++in)
            if (route.is_zipi_site(*in)) return node;
    }
    return UINT32_MAX;
}

// The register's output routed from its site (element 9001) through a periphery chain hung below a
// virtual node, from the chain's top to the sink's pin (element 9002); the output's node.
int32_t route_through_chain(CDB_RE_ROUTING_MODIFIER& modifier, const CDB_ATOM_NODE* reg, uint32_t top, CDB_ATOM_NODE* sink) {
    // Built from the output downwards: output, 9001, virtual node, top, 9002, sink pin. Returning
    // the output's node lets a caller add further branches to the same tree.
    const int32_t out = modifier.insert_source(reg->get_preferred_oterm());
    const int32_t tail = modifier.append_child(modifier.insert_virtual_sink(modifier.append_child(out, 9001)), top);
    modifier.insert_sink(modifier.append_child(tail, 9002), sink->get_input_term_by_type(DB_PORT_DATAA));
    return out;
}

// Two placed and routed registers are moved to zipi sites. The chained one must land on a driver
// of its chain's top, since the chain is kept, while the wired one has no such tie. Afterwards the
// routing may hold nothing that still belongs to the old locations.
TEST_F(RtmEngine, UibEsramRepopulationLeavesTheMovedRegistersRoutable) {
    const DYGR_ROUTE_INFO& route = *DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info();
    const uint32_t top = chain_top_below_a_zipi_site(route);
    ASSERT_NE(top, UINT32_MAX);
    CDB_ATOM_NODE* driver = add(CDB_ATOM_TYPE_LCELL_COMB, "driver");
    driver->set_location_index(int32_t(DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()
                                           ->get_place_info()->get_place_blocks().front().get_gid()));
    CDB_ATOM_NODE* chained = add(CDB_ATOM_TYPE_FF, "chained");  // feeds a periphery chain and a cell
    CDB_ATOM_NODE* wired = add(CDB_ATOM_TYPE_FF, "wired");      // its tree has no chain
    CDB_ATOM_NODE* periphery = add(CDB_ATOM_TYPE_LCELL_COMB, "periphery");
    CDB_ATOM_NODE* cell = add(CDB_ATOM_TYPE_LCELL_COMB, "cell");
    for (CDB_ATOM_NODE* reg : {chained, wired}) {
        // Both start on an ordinary place block, so the zipi marks and sites checked later must
        // come from the call.
        reg->set_location_index(int32_t(DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()
                                            ->get_place_info()->get_place_blocks().back().get_gid()));
        netlist.connect(reg->get_input_term_by_type(DB_PORT_D), driver->get_preferred_oterm());
    }
    netlist.connect(periphery->get_input_term_by_type(DB_PORT_DATAA), chained->get_preferred_oterm());
    netlist.connect(cell->get_input_term_by_type(DB_PORT_DATAA), chained->get_preferred_oterm());
    netlist.connect(cell->get_input_term_by_type(DB_PORT_DATAB), wired->get_preferred_oterm());
    // The chip entry provides the routing that the modifier edits, so it has to outlive the
    // modifier.
    CDB_CHIP_DB_ENTRY chip{DEV_FAMILY_OBDANA};
    chip.set_atom_netlist(&netlist);
    CDB_RE_ROUTING& routing = *chip.get_routing();
    CDB_RE_ROUTING_MODIFIER modifier(&routing, "uib_esram_c2p");
    const int32_t out = route_through_chain(modifier, chained, top, periphery);
    // A second branch directly below the output of chained, next to the chain; it has to disappear
    // while the chain survives.
    modifier.insert_sink(modifier.append_child(out, 9003), cell->get_input_term_by_type(DB_PORT_DATAA));
    modifier.insert_sink(modifier.append_child(modifier.insert_source(wired->get_preferred_oterm()), 9004),
                         cell->get_input_term_by_type(DB_PORT_DATAB));

    std::vector<CDB_ATOM_NODE*> created;
    utility->repopulate_uib_esram_c2p_atoms(created, {chained, wired}, modifier);
    // The registers are moved, not replaced: the list holds the same two atoms in the order they
    // were passed.
    EXPECT_EQ(created, (std::vector<CDB_ATOM_NODE*>{chained, wired}));
    for (const CDB_ATOM_NODE* reg : created) {
        EXPECT_TRUE(CUT_ATOM_UTIL::is_zipi_marked_reg(reg));
        EXPECT_TRUE(route.is_zipi_site(DEV_GID(reg->get_location_index()))) << reg->get_instance_name();
    }
    bool feeds_chain = false;
    // Looks for the new location among the drivers of the chain's top; being on some zipi site
    // would not be enough, because the kept chain could not be reached from there.
    for (auto in = route.begin_fanin_gids(dygr_gid_of_node(top)); in != route.end_fanin_gids(dygr_gid_of_node(top)); ++in)
        feeds_chain = feeds_chain || *in == DEV_GID(chained->get_location_index());
    EXPECT_TRUE(feeds_chain) << "the chained register sits where its chain's top is reached";
    // Only the chain stays, below the output; the old site's wires and the tree without a chain go.
    CDB_CHIP_DB_ENTRY expected_chip{DEV_FAMILY_OBDANA};
    // The second chip entry uses the same netlist, so both trees refer to the same terminals and
    // their dumps can be compared as text.
    expected_chip.set_atom_netlist(&netlist);
    CDB_RE_ROUTING_MODIFIER expected(expected_chip.get_routing(), "expected");
    // The virtual node now hangs directly below the output: 9001, 9003 and 9004 are gone, and the
    // chain from top through 9002 to the pin is unchanged.
    const int32_t chain = expected.append_child(expected.insert_virtual_sink(expected.insert_source(chained->get_preferred_oterm())), top);
    expected.insert_sink(expected.append_child(chain, 9002), periphery->get_input_term_by_type(DB_PORT_DATAA));
    EXPECT_EQ(tree_shape(routing), tree_shape(*expected_chip.get_routing()));
    // Matching text does not prove that the links inside the routing are intact, so its own
    // consistency check is asked as well.
    EXPECT_TRUE(routing.is_consistent()) << routing.consistency_problem();
}

// The device's forbidden elements hold no register: the walk to a chain passes over them.
TEST_F(RtmEngine, UibEsramRepopulationPassesOverForbiddenElements) {
    // Not const, unlike in the other tests, because an element of the die is going to be
    // forbidden.
    DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    const DYGR_ROUTE_INFO& route = *die->get_route_info();
    // A chain top with two zipi sites among its drivers: the walk reaches the first of them first.
    uint32_t top = UINT32_MAX;
    std::vector<DEV_GID> sites;
    // The list is cleared for each candidate and top is set along with it, so when the loop stops
    // at two sites both describe the same element. If no element qualifies, fewer than two sites
    // remain and the assertion below ends the test.
    for (uint32_t node = 0; node < route.get_route_graph(0)->get_num_elements() && sites.size() < 2; ++node) {
        const DEV_GID gid = dygr_gid_of_node(node);
        if (route.is_zipi_site(gid)) continue;
        sites.clear();
        for (auto in = route.begin_fanin_gids(gid); in != route.end_fanin_gids(gid); ++in)
            if (route.is_zipi_site(*in)) sites.push_back(*in);
        top = node;
    }
    ASSERT_GE(sites.size(), 2u);
    // Forbids the site that the walk would otherwise reach first, leaving the second as the
    // expected answer.
    die->add_blacklisted_gid(sites[0]);
    // The die was changed in place, so a ROUTE_DEVICE made from it earlier must not be used again.
    ROUTE_DEVICE::forget_current_device();

    CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "chained");
    CDB_CHIP_DB_ENTRY chip{DEV_FAMILY_OBDANA};
    chip.set_atom_netlist(&netlist);
    CDB_RE_ROUTING_MODIFIER modifier(chip.get_routing(), "uib_esram_c2p");
    // The register has no location and no driver, so the chain alone decides where it goes.
    route_through_chain(modifier, reg, top, add(CDB_ATOM_TYPE_LCELL_COMB, "periphery"));
    std::vector<CDB_ATOM_NODE*> created;
    utility->repopulate_uib_esram_c2p_atoms(created, {reg}, modifier);
    EXPECT_EQ(created, std::vector<CDB_ATOM_NODE*>{reg});
    // The result must be the next driver in fanin order, not merely a site that is allowed.
    EXPECT_EQ(reg->get_location_index(), int32_t(sites[1]));
}

}  // namespace
