#pragma once
// Where the elements of a large net's tree lie, so that a search for one sink can start from the
// elements that may lead near its target without looking at the whole tree: those within a radius
// of the target, counted beyond the tiles an element's own fanouts reach. It also holds the tree's
// elements as a set, which the searches ask instead of walking the tree.
#include "fitter/route/fitter_route_core.h"
#include "ktl_dense_hash_set.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class ROUTE_TREE_INDEX {
public:
    explicit ROUTE_TREE_INDEX(const ROUTE_DEVICE& device) : m_device(device) {}

    // Takes in the elements appended to the tree since the last call.
    void grow(const std::vector<ROUTE_TREE_NODE>& tree);
    // The tree indexes, ascending, of the elements whose distance in tiles to the target is at
    // most their reach plus the radius.
    std::vector<size_t> near(uint32_t target, int radius) const;
    const KTL::DENSE_HASH_SET<uint32_t>& members() const { return m_members; }

private:
    struct ENTRY {
        size_t index;
        uint32_t node;
    };
    static uint32_t key(int x, int y);
    const ROUTE_DEVICE& m_device;
    size_t m_size = 0;
    std::unordered_map<uint32_t, std::vector<ENTRY>> m_squares;  // short-reaching elements by square
    std::vector<ENTRY> m_far_reaching;
    KTL::DENSE_HASH_SET<uint32_t> m_members;
};
