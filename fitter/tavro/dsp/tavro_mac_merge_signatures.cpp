#include "dsp/tavro_mac_merge_signatures.h"

#include "ktl_ops.h"

#include <utility>

size_t TAVRO_MAC_MERGE_SIGNATURES::WORDS_HASH::operator()(const TAVRO_MAC_MERGE_SIGNATURE& words) const {
    constexpr uint64_t M = 0x9E3779B97F4A7C15ull;
    uint64_t lanes[4] = {words.size(), 1, 2, 3};
    size_t i = 0;
    for (; i + 4 <= words.size(); i += 4)
        for (size_t lane = 0; lane < 4; ++lane) lanes[lane] = (lanes[lane] ^ words[i + lane]) * M;
    for (size_t lane = 0; i < words.size(); ++i, ++lane) lanes[lane] = (lanes[lane] ^ words[i]) * M;
    return static_cast<size_t>(hash_combine64(hash_combine64(lanes[0], lanes[1]), hash_combine64(lanes[2], lanes[3])));
}

int TAVRO_MAC_MERGE_SIGNATURES::class_of(const CDB_ATOM_NODE* mac, int mode) {
    return class_of_signature(m_merge_util->merge_signature(mac, mode));
}

TAVRO_MAC_MERGE_SIGNATURES::CLASS TAVRO_MAC_MERGE_SIGNATURES::classify(const CDB_ATOM_NODE* mac, int mode) {
    m_merge_util->merge_key(mac, mode, m_key);
    TAVRO_MAC_MERGE_SIGNATURE& words = m_key.words;
    if (!m_key.decides) return {class_of_signature(words), -1};
    const auto found = m_settings.find(words);
    if (found != m_settings.end()) return found->second;
    const CLASS made{class_of_signature(TAVRO_MAC_MERGE_SIGNATURE(words.begin(), words.begin() + std::ptrdiff_t(m_key.signature_size))),
                     static_cast<int>(m_settings.size())};
    m_settings.emplace(words, made);
    return made;
}

int TAVRO_MAC_MERGE_SIGNATURES::class_of_signature(const TAVRO_MAC_MERGE_SIGNATURE& signature) {
    const auto found = m_classes.find(signature);
    if (found != m_classes.end()) return found->second;
    return m_classes.emplace(signature, static_cast<int>(m_classes.size())).first->second;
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
