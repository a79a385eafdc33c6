#pragma once
// Compatibility classes of MACs, so that merging tests pairs only where a merge is possible: two
// MACs share a class when their merge signatures (TAVRO_KDSP_MERGE_UTIL_INTERFACE) are equal,
// and MACs of different classes never merge. The open DSP locations of the merge estimate are
// kept in their order with an index by class, so a search visits only its own class.
#include "dsp/tavro_kdsp_merge_util.h"

#include <boost/container_hash/hash.hpp>

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

class TAVRO_MAC_MERGE_SIGNATURES {
public:
    explicit TAVRO_MAC_MERGE_SIGNATURES(TAVRO_KDSP_MERGE_UTIL_INTERFACE* merge_util) : m_merge_util(merge_util) {}
    // Classes are numbered from 0 in order of first appearance.
    int class_of(const CDB_ATOM_NODE* mac, int mode);

private:
    TAVRO_KDSP_MERGE_UTIL_INTERFACE* m_merge_util;
    std::unordered_map<TAVRO_MAC_MERGE_SIGNATURE, int, boost::hash<TAVRO_MAC_MERGE_SIGNATURE>> m_classes;
};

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
