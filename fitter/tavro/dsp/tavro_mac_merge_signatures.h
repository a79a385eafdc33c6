#pragma once
// Compatibility classes of MACs, so that merging tests pairs only where a merge is possible: two
// MACs share a class when their merge signatures (TAVRO_KDSP_MERGE_UTIL_INTERFACE) are equal,
// and MACs of different classes never merge. The open DSP locations of the merge estimate are
// kept in their order with an index by class, so a search visits only its own class.
#include "dsp/tavro_kdsp_merge_util.h"
#include "dsp/tavro_mac_merge_key_index.h"

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

class TAVRO_MAC_MERGE_SIGNATURES {
public:
    // A MAC's class and its settings: MACs of equal settings (not -1) pass every check of a merge
    // but the design rules (TAVRO_KDSP_MERGE_UTIL_INTERFACE::merge_key).
    struct CLASS {
        int mac_class;
        int settings;
    };

    explicit TAVRO_MAC_MERGE_SIGNATURES(TAVRO_KDSP_MERGE_UTIL_INTERFACE* merge_util) : m_merge_util(merge_util) {}
    // Classes and settings are numbered from 0 in order of first appearance.
    int class_of(const CDB_ATOM_NODE* mac, int mode);
    CLASS classify(const CDB_ATOM_NODE* mac, int mode);

private:
    int class_of_signature(const uintptr_t* words, size_t size) { return m_classes.find_or_add(words, size).first; }

    TAVRO_KDSP_MERGE_UTIL_INTERFACE* m_merge_util;
    TAVRO_MAC_MERGE_KEY_INDEX m_classes;   // signatures
    TAVRO_MAC_MERGE_KEY_INDEX m_settings;  // whole deciding keys
    std::vector<int> m_class_of_settings;  // by settings number
    TAVRO_MAC_MERGE_SIGNATURE m_signature;  // the last MAC's, reused
    TAVRO_MAC_MERGE_KEY m_key;              // the last MAC's, reused
};

// Groups items in order: each ungrouped item starts a group, which every later ungrouped item of
// its class joins when `joins(first, item)` holds; an item of class -1 stays alone. Only items of
// one class are tested. Returns each item's group, numbered from 0 in order of the first items.
template <class JOINS>
std::vector<int> tavro_group_by_first(const std::vector<int>& class_of_item, JOINS joins) {
    constexpr size_t NONE = SIZE_MAX;
    // The ungrouped items of a class form one list in index order, linked through `next`.
    std::vector<size_t> next(class_of_item.size(), NONE);
    std::vector<size_t> last_of_class;
    for (size_t i = 0; i < class_of_item.size(); ++i) {
        if (class_of_item[i] < 0) continue;
        const size_t mac_class = static_cast<size_t>(class_of_item[i]);
        if (mac_class >= last_of_class.size()) last_of_class.resize(mac_class + 1, NONE);
        if (last_of_class[mac_class] != NONE) next[last_of_class[mac_class]] = i;
        last_of_class[mac_class] = i;
    }
    std::vector<int> group_of_item(class_of_item.size(), -1);
    int groups = 0;
    for (size_t i = 0; i < class_of_item.size(); ++i) {
        if (group_of_item[i] != -1) continue;
        group_of_item[i] = groups;
        // Every earlier item of the class is grouped, so the list goes on from i; joiners leave it.
        for (size_t kept = i, j = next[i]; j != NONE; j = next[j]) {
            if (!joins(i, j)) {
                kept = j;
                continue;
            }
            group_of_item[j] = groups;
            next[kept] = next[j];
        }
        ++groups;
    }
    return group_of_item;
}

// Ordered open DSP locations (buckets of atoms) of one merge type.
class TAVRO_MAC_ESTIMATE_BUCKETS {
public:
    // The first bucket in order, among those of the class, whose first atom `accepts`; -1 none.
    template <class ACCEPTS>
    int find_partner(int mac_class, ACCEPTS accepts) const {
        const auto positions = m_positions.find(mac_class);
        if (positions == m_positions.end()) return -1;
        for (const int position : positions->second)
            if (accepts(m_buckets[static_cast<size_t>(position)].atoms.front())) return position;
        return -1;
    }
    // A new bucket at the back.
    void add(int mac_class, CDB_ATOM_NODE* atom);
    size_t size_of(int position) const { return m_buckets[static_cast<size_t>(position)].atoms.size(); }
    void append(int position, CDB_ATOM_NODE* atom) { m_buckets[static_cast<size_t>(position)].atoms.push_back(atom); }
    // The bucket is full and leaves: the last bucket takes its place.
    void close(int position);
    uint64_t count() const { return m_buckets.size(); }

private:
    struct BUCKET {
        int mac_class;
        std::vector<CDB_ATOM_NODE*> atoms;
    };
    std::vector<BUCKET> m_buckets;
    std::unordered_map<int, std::set<int>> m_positions;  // by class, ascending
};
