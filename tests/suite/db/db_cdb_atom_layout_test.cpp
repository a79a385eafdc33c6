// Where atoms live and how the netlist finds them: the atom pool, the atom lists linked through
// the atoms, and the id table, through interleaved additions and removals.
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_pool.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> layout_names(CDB_ATOM_LIST::const_iterator first, CDB_ATOM_LIST::const_iterator last) {
    std::vector<std::string> names;
    for (; first != last; ++first) names.push_back((*first)->get_instance_name());
    return names;
}

std::vector<std::string> raw_names(const CDB_ATOM_NETLIST& netlist) {
    return layout_names(netlist.begin_raw_node_list(), netlist.end_raw_node_list());
}

std::vector<std::string> blackbox_names(const CDB_ATOM_NETLIST& netlist) {
    return layout_names(netlist.begin_blackboxes(), netlist.end_blackboxes());
}

CDB_ATOM_NODE* layout_add(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type, const std::string& name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

uintptr_t address(const void* block) { return reinterpret_cast<uintptr_t>(block); }

TEST(CdbAtomPool, BlocksFollowEachOtherAndReleasedOnesServeTheirSizeAgain) {
    constexpr size_t A = CDB_ATOM_POOL::ALIGNMENT;
    CDB_ATOM_POOL pool(16 * A);
    // Blocks made one after the other lie one after the other, sizes rounded up.
    void* first = pool.allocate(3 * A);
    void* second = pool.allocate(2 * A - 1);
    void* third = pool.allocate(1);
    EXPECT_EQ(address(second), address(first) + 3 * A);
    EXPECT_EQ(address(third), address(second) + 2 * A);
    for (void* block : {first, second, third}) EXPECT_EQ(address(block) % A, 0u);

    // A released block goes to the next request of its size only; the other sizes go on.
    pool.release(second, 2 * A);
    void* other_size = pool.allocate(3 * A);
    EXPECT_EQ(address(other_size), address(third) + A);
    EXPECT_EQ(pool.allocate(2 * A), second);
    EXPECT_EQ(address(pool.allocate(2 * A)), address(other_size) + 3 * A);

    // A block larger than a chunk is whole, and the blocks after it lie elsewhere.
    auto* large = static_cast<char*>(pool.allocate(40 * A));
    auto* after = static_cast<char*>(pool.allocate(A));
    EXPECT_TRUE(address(after) + A <= address(large) || address(after) >= address(large) + 40 * A);
    large[40 * A - 1] = after[A - 1] = 1;  // writable to their last byte
}

TEST(CdbAtomPool, ACacheLinePoolKeepsEveryBlockOnALineAndRefusesOtherAlignments) {
    constexpr size_t L = CDB_ATOM_POOL::CACHE_LINE;
    CDB_ATOM_POOL pool(16 * L, L);
    // An 80-byte block takes two lines, so the blocks after it start on a line again.
    void* first = pool.allocate(L);
    void* wide = pool.allocate(L + 16);
    void* after = pool.allocate(L);
    EXPECT_EQ(address(wide), address(first) + L);
    EXPECT_EQ(address(after), address(wide) + 2 * L);
    for (void* block : {first, wide, after}) EXPECT_EQ(address(block) % L, 0u);

    for (size_t alignment : {size_t{0}, CDB_ATOM_POOL::ALIGNMENT / 2, size_t{48}})
        EXPECT_THROW(CDB_ATOM_POOL(16 * L, alignment), std::invalid_argument) << alignment;
}

TEST(CdbAtomList, ListsKeepInsertionOrderThroughRemovalsAndPositionsStayValid) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* a = layout_add(netlist, CDB_ATOM_TYPE_LCELL_COMB, "a");
    CDB_ATOM_NODE* box1 = layout_add(netlist, CDB_ATOM_TYPE_BLACKBOX, "box1");
    CDB_ATOM_NODE* b = layout_add(netlist, CDB_ATOM_TYPE_FF, "b");
    CDB_ATOM_NODE* box2 = layout_add(netlist, CDB_ATOM_TYPE_BLACKBOX, "box2");
    layout_add(netlist, CDB_ATOM_TYPE_FF, "c");

    // A position held on b survives removals and additions around it.
    auto at_b = std::next(netlist.begin_raw_node_list(), 2);
    ASSERT_EQ(*at_b, b);
    netlist.delete_node(box1);
    netlist.delete_node(a);
    CDB_ATOM_NODE* released = netlist.release_node(box2);
    layout_add(netlist, CDB_ATOM_TYPE_BLACKBOX, "box3");
    layout_add(netlist, CDB_ATOM_TYPE_LCELL_COMB, "d");
    EXPECT_EQ(*at_b, b);
    EXPECT_EQ((*++at_b)->get_instance_name(), "c");

    const struct {
        const char* what;
        std::vector<std::string> seen, expected;
    } cases[] = {
        {"raw list", raw_names(netlist), {"b", "c", "box3", "d"}},
        {"blackbox list", blackbox_names(netlist), {"box3"}},
        {"raw list backwards from the end",
         {(*std::prev(netlist.end_raw_node_list()))->get_instance_name(),
          (*std::prev(netlist.end_raw_node_list(), 4))->get_instance_name()},
         {"d", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.seen, c.expected) << c.what;
    EXPECT_EQ(netlist.size(), 4u);

    // A released blackbox goes back on both lists, at their ends.
    netlist.add_node(released);
    EXPECT_EQ(raw_names(netlist), (std::vector<std::string>{"b", "c", "box3", "d", "box2"}));
    EXPECT_EQ(blackbox_names(netlist), (std::vector<std::string>{"box3", "box2"}));
    EXPECT_EQ(netlist.sanity_check(), "");

    // Emptied one atom at a time from the front, the lists end empty.
    while (netlist.size() > 0) netlist.delete_node(*netlist.begin_raw_node_list());
    EXPECT_EQ(netlist.begin_raw_node_list(), netlist.end_raw_node_list());
    EXPECT_EQ(netlist.begin_blackboxes(), netlist.end_blackboxes());
}

TEST(CdbAtomList, IdTableFindsEveryAtomThroughGrowthAndRemovals) {
    CDB_ATOM_NETLIST netlist("top");
    std::vector<CDB_ATOM_NODE*> atoms;
    for (int i = 0; i < 3000; ++i) atoms.push_back(layout_add(netlist, CDB_ATOM_TYPE_LCELL_COMB, std::to_string(i)));
    // Every other atom removed, then some of them back under their ids, then new ones.
    std::vector<CDB_ATOM_NODE*> released;
    for (size_t i = 0; i < atoms.size(); i += 2) released.push_back(netlist.release_node(atoms[i]));
    for (size_t i = 0; i < released.size(); i += 3) netlist.add_node(released[i]);
    for (int i = 0; i < 500; ++i) atoms.push_back(layout_add(netlist, CDB_ATOM_TYPE_FF, "new" + std::to_string(i)));

    size_t present = 0;
    for (size_t i = 0; i < atoms.size(); ++i) {
        const bool back = i < 3000 && i % 2 == 0 && (i / 2) % 3 == 0;
        const bool expected = i >= 3000 || i % 2 == 1 || back;
        present += expected;
        EXPECT_EQ(netlist.get_atom_by_id(atoms[i]->get_id()), expected ? atoms[i] : nullptr) << i;
    }
    EXPECT_EQ(netlist.size(), present);
    for (size_t i = 0; i < released.size(); i += 3) released[i] = nullptr;
    for (CDB_ATOM_NODE* atom : released) delete atom;
}

}  // namespace
