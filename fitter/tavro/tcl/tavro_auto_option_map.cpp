/*
 * Nodes live in a deque that owns them, while the bucket vector holds only the heads of their
 * chains, so growing relinks nodes without copying words.
 */
#include "tcl/tavro_auto_option_map.h"

#include "ccl/ccl_ktl.h"

namespace {
constexpr uint32_t INITIAL_BUCKETS = 61;
}

TAVRO_AUTO_OPTION_MAP::TAVRO_AUTO_OPTION_MAP() : m_buckets(INITIAL_BUCKETS, nullptr) {}

uint32_t TAVRO_AUTO_OPTION_MAP::hash(std::string_view word) {
    uint32_t h = 0;
    for (const char c : word) h ^= (h << 5) + (h >> 2) + static_cast<uint32_t>(static_cast<signed char>(c));
    return h;
}

void TAVRO_AUTO_OPTION_MAP::reserve(uint32_t count) {
    // The division drops remainders: with 61 buckets, 51 entries want 60 and stay, while the 52nd
    // wants 65 and grows the table.
    const uint32_t wanted = (count / 4) * 5;
    if (bucket_count() >= wanted) return;
    std::vector<NODE*> old = std::move(m_buckets);
    m_buckets.assign(ktl_hash_50_percent_increase_size(wanted), nullptr);
    for (NODE* chain : old) {
        while (chain != nullptr) {
            NODE* next = chain->next;
            NODE*& head = m_buckets[bucket_index(chain->word)];
            chain->next = head;
            head = chain;
            chain = next;
        }
    }
}

void TAVRO_AUTO_OPTION_MAP::insert(std::string_view word, int value) {
    if (find(word)) return;
    NODE*& head = m_buckets[bucket_index(word)];
    // The new node takes the old head as its next. Growth must wait until after this line, since
    // it replaces the vector that head refers into.
    head = &m_nodes.emplace_back(NODE{std::string(word), value, head});
    reserve(++m_count);
}

std::optional<int> TAVRO_AUTO_OPTION_MAP::find(std::string_view word) const {
    for (const NODE* node = m_buckets[bucket_index(word)]; node != nullptr; node = node->next)
        if (node->word == word) return node->value;
    return std::nullopt;
}
