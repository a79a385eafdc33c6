#pragma once
// Lists made item by item side by side: blocks of items are worked on at once and their entries
// joined in item order, so the list is the same on any thread count. `append(item, out)` adds the
// entries of one item to `out` and must read nothing that another item's call writes.
#include "db/db_cdb_atom.h"
#include "parallel_hand_off.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

template <class ENTRY, class APPEND>
std::vector<ENTRY> placer_list_in_order(size_t items, const APPEND& append) {
    constexpr size_t ITEMS_PER_BLOCK = 256;
    std::vector<std::vector<ENTRY>> blocks((items + ITEMS_PER_BLOCK - 1) / ITEMS_PER_BLOCK);
    par::parallel_for(size_t(0), blocks.size(), [&](size_t block) {
        const size_t end = std::min(items, (block + 1) * ITEMS_PER_BLOCK);
        for (size_t item = block * ITEMS_PER_BLOCK; item < end; ++item) append(item, blocks[block]);
    });
    size_t total = 0;
    for (const std::vector<ENTRY>& block : blocks) total += block.size();
    std::vector<ENTRY> list;
    list.reserve(total);
    for (std::vector<ENTRY>& block : blocks) std::move(block.begin(), block.end(), std::back_inserter(list));
    return list;
}

// A list of words made atom by atom in the netlist's walk order; `append(atom, words)`.
template <class APPEND>
std::vector<uintptr_t> placer_words_of_atoms(CDB_ATOM_NETLIST& netlist, const APPEND& append) {
    std::vector<CDB_ATOM_NODE*> atoms;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) atoms.push_back(atom);
    return placer_list_in_order<uintptr_t>(atoms.size(), [&](size_t a, std::vector<uintptr_t>& words) { append(atoms[a], words); });
}
