#include "dsp/tavro_mac_merge_signatures.h"

#include <utility>

int TAVRO_MAC_MERGE_SIGNATURES::class_of(const CDB_ATOM_NODE* mac, int mode) {
    TAVRO_MAC_MERGE_SIGNATURE signature = m_merge_util->merge_signature(mac, mode);
    const auto found = m_classes.find(signature);
    if (found != m_classes.end()) return found->second;
    return m_classes.emplace(std::move(signature), static_cast<int>(m_classes.size())).first->second;
}

void TAVRO_MAC_ESTIMATE_BUCKETS::add(int mac_class, CDB_ATOM_NODE* atom) {
    m_positions[mac_class].insert(static_cast<int>(m_buckets.size()));
    m_buckets.push_back({mac_class, {atom}});
}

void TAVRO_MAC_ESTIMATE_BUCKETS::close(int position) {
    const int last = static_cast<int>(m_buckets.size()) - 1;
    m_positions[m_buckets[static_cast<size_t>(position)].mac_class].erase(position);
    if (position != last) {
        std::set<int>& moved = m_positions[m_buckets.back().mac_class];
        moved.erase(last);
        moved.insert(position);
        m_buckets[static_cast<size_t>(position)] = std::move(m_buckets.back());
    }
    m_buckets.pop_back();
}
