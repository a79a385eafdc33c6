// Walking the block ports of one map type that a terminal is mapped to.
#include "db/db_u2b2_cdb.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

// A store carries a bit mask of map types, so one store can belong to several types at once. The
// tests add stores under one terminal, ask for a range of a single type, and compare the gids met
// on the walk with those expected. Filtering happens during the walk, so skipped stores at the
// front, middle and end each have a case.
constexpr uint32_t LOGICAL = 1u << U2B2_PORT_MAP_TYPE_LOGICAL;
constexpr uint32_t PHYSICAL = 1u << U2B2_PORT_MAP_TYPE_PHYSICAL;

std::vector<uint32_t> gids(const U2B2_PORT_MAP_DB::RANGE& range) {
    std::vector<uint32_t> result;
    for (const U2B2_PORT_MAP_STORE& store : range) result.push_back(store.port_gid);
    return result;
}

TEST(U2b2PortMap, WalksTheStoresOfOneType) {
    struct CASE {
        const char* what;
        std::vector<uint32_t> type_bits;  // one store per entry, gid = 10 + its index
        U2B2_PORT_MAP_TYPE_ENUM type;
        std::vector<uint32_t> expected;
    };
    const CASE cases[] = {
        {"single store of the type", {PHYSICAL}, U2B2_PORT_MAP_TYPE_PHYSICAL, {10}},
        {"single store of another type", {LOGICAL}, U2B2_PORT_MAP_TYPE_PHYSICAL, {}},
        {"several, every other of the type", {PHYSICAL, LOGICAL, PHYSICAL | LOGICAL, LOGICAL},
         U2B2_PORT_MAP_TYPE_PHYSICAL, {10, 12}},
        {"several, first and last not of the type", {LOGICAL, PHYSICAL, LOGICAL}, U2B2_PORT_MAP_TYPE_PHYSICAL, {11}},
        {"several, none of the type", {LOGICAL, LOGICAL}, U2B2_PORT_MAP_TYPE_PHYSICAL, {}},
    };
    for (const CASE& c : cases) {
        U2B2_PORT_MAP_DB db;
        // All stores of a case go under this one key, which makes them a single list to filter.
        const CDB_ATOM_LOGICAL_PORT port(7, 20, 0);
        for (size_t i = 0; i < c.type_bits.size(); ++i) {
            db.add(port, {c.type_bits[i], 1, 0, static_cast<uint32_t>(10 + i)});
        }
        const auto range = db.get(port, c.type);
        EXPECT_EQ(gids(range), c.expected) << c.what;
        // Measuring the same range again after the loop above shows that a walk does not use it
        // up.
        EXPECT_EQ(std::distance(range.begin(), range.end()), static_cast<std::ptrdiff_t>(c.expected.size())) << c.what;
    }
}

TEST(U2b2PortMap, UnmappedTerminalsAndEmptyContainers) {
    U2B2_PORT_MAP_DB db;
    EXPECT_TRUE(db.get(CDB_ATOM_LOGICAL_PORT(1, 2, 3), U2B2_PORT_MAP_TYPE_PHYSICAL).empty());

    const U2B2_PORT_MAP_CONTAINER empty;
    U2B2_PORT_MAP_CONTAINER::iterator_wrapper walk(&empty, 0, U2B2_PORT_MAP_TYPE_PHYSICAL, true);
    // Advancing an iterator that has nothing to visit must leave it equal to the end.
    ++walk;
    EXPECT_TRUE(walk == U2B2_PORT_MAP_CONTAINER::iterator_wrapper::end(&empty, U2B2_PORT_MAP_TYPE_PHYSICAL));
}

}  // namespace
