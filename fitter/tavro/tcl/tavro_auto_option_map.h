#pragma once
// A chained hash map from option words to option values, behind the Tcl commands' option parsers.
// A new map has 61 buckets; it grows when its count passes four fifths of its buckets.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TAVRO_AUTO_OPTION_MAP {
public:
    TAVRO_AUTO_OPTION_MAP();
    TAVRO_AUTO_OPTION_MAP(const TAVRO_AUTO_OPTION_MAP&) = delete;
    TAVRO_AUTO_OPTION_MAP& operator=(const TAVRO_AUTO_OPTION_MAP&) = delete;

    // Makes room for `count` entries: when the bucket count is below (count / 4) * 5, the buckets
    // grow to the suite's next table size after that number and every entry is relinked.
    void reserve(uint32_t count);
    // Adds the word with its value; a word already present keeps its value.
    void insert(std::string_view word, int value);
    std::optional<int> find(std::string_view word) const;

    uint32_t size() const { return m_count; }
    uint32_t bucket_count() const { return static_cast<uint32_t>(m_buckets.size()); }

    // The word hash: h = h ^ ((h << 5) + (h >> 2) + c) over the bytes c read as signed chars.
    static uint32_t hash(std::string_view word);

private:
    struct NODE {
        std::string word;
        int value;
        NODE* next;
    };

    size_t bucket_index(std::string_view word) const { return hash(word) % m_buckets.size(); }

    std::deque<NODE> m_nodes;  // stable addresses; freed with the map
    std::vector<NODE*> m_buckets;
    uint32_t m_count = 0;
};
