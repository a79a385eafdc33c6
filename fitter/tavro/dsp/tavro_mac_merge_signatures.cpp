/*
 * Numbers MACs by merge signature through key indexes, and maintains the open buckets of the merge
 * estimate. Each bucket is filed under the class passed in with it. Bucket positions are vector
 * indexes, so removing one bucket can renumber another.
 */
#include "dsp/tavro_mac_merge_signatures.h"

#include <utility>

int TAVRO_MAC_MERGE_SIGNATURES::class_of(const CDB_ATOM_NODE* mac, int mode) {
    m_merge_util->merge_signature(mac, mode, m_signature);
    return class_of_signature(m_signature.data(), m_signature.size());
}

// Once per MAC of a grouping: the key index's look-up is inlined.
[[gnu::flatten]] TAVRO_MAC_MERGE_SIGNATURES::CLASS TAVRO_MAC_MERGE_SIGNATURES::classify(const CDB_ATOM_NODE* mac, int mode) {
    m_merge_util->merge_key(mac, mode, m_key);
    const uintptr_t* words = m_key.words.data();
    if (!m_key.decides) return {class_of_signature(words, m_key.words.size()), -1};
    const auto [settings, added] = m_settings.find_or_add(words, m_key.words.size());
    // Settings numbers rise from 0 by one, so the class pushed here lands at index `settings`.
    if (added) m_class_of_settings.push_back(class_of_signature(words, m_key.signature_size));
    return {m_class_of_settings[static_cast<size_t>(settings)], settings};
}

void TAVRO_MAC_ESTIMATE_BUCKETS::add(int mac_class, CDB_ATOM_NODE* atom) {
    m_positions[mac_class].insert(static_cast<int>(m_buckets.size()));
    m_buckets.push_back({mac_class, {atom}});
}

void TAVRO_MAC_ESTIMATE_BUCKETS::close(int position) {
    const int last = static_cast<int>(m_buckets.size()) - 1;
    // Erasing before the move keeps the sets right even when both buckets share a class: closing 1
    // of 4 drops 1, then turns 3 into 1.
    m_positions[m_buckets[static_cast<size_t>(position)].mac_class].erase(position);
    if (position != last) {
        std::set<int>& moved = m_positions[m_buckets.back().mac_class];
        moved.erase(last);
        moved.insert(position);
        m_buckets[static_cast<size_t>(position)] = std::move(m_buckets.back());
    }
    m_buckets.pop_back();
}
