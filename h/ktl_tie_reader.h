#pragma once
// The archive reader: the inverse of the writer, for input that may be damaged.
//
// Every way in which the bytes fail to make a value ends in TIE_DESERIALIZE_FAILURE: the input
// ends inside a value, a variant index names no alternative, a count promises more elements than
// the remaining bytes can hold (so no count drives an allocation beyond the input's size), or a
// record's own check refuses what it read (TIE_READ_FINISH). A stream that fails to read (one that
// throws, as a file stream on a folder does) is refused the same way: no stream exception crosses
// the reader. Nothing half-built escapes: a failure unwinds through the values being read and
// destroys them.
//
// Records are read member by member into a default-constructed value through their mutable tie;
// TIE_READ_FINISH<T>::apply then checks the members and rebuilds what is not stored. Records whose
// access gives `make` are built from their members once all are read.
#include "ktl_tie.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <ios>
#include <limits>
#include <streambuf>
#include <string_view>
#include <vector>

namespace KTL {

struct TIE_DESERIALIZE_FAILURE : std::exception {
    const char* what() const noexcept override { return "TIE_DESERIALIZE_FAILURE"; }
};

[[noreturn]] inline void tie_refuse() { throw TIE_DESERIALIZE_FAILURE(); }

// The input: either bytes in memory or a stream buffer of known length, read through a window.
class TIE_SOURCE {
public:
    explicit TIE_SOURCE(std::string_view bytes) : m_pos(bytes.data()), m_end(bytes.data() + bytes.size()) {}
    TIE_SOURCE(std::streambuf& input, uint64_t size) : m_input(&input), m_unread(size), m_window(WINDOW_SIZE) {
        m_pos = m_end = m_window.data();
    }
    TIE_SOURCE(const TIE_SOURCE&) = delete;
    TIE_SOURCE& operator=(const TIE_SOURCE&) = delete;

    uint64_t remaining() const { return uint64_t(m_end - m_pos) + m_unread; }

    // True when no byte is left, also none beyond the length the stream was announced with.
    bool exhausted() {
        if (remaining() != 0) return false;
        if (m_input == nullptr) return true;
        try {
            return m_input->sgetc() == std::streambuf::traits_type::eof();
        } catch (const std::ios_base::failure&) {
            tie_refuse();
        }
    }

    void take(void* out, size_t count) {
        char* target = static_cast<char*>(out);
        while (count > 0) {
            if (m_pos == m_end) refill();
            const size_t step = std::min(count, size_t(m_end - m_pos));
            std::memcpy(target, m_pos, step);
            m_pos += step;
            target += step;
            count -= step;
        }
    }

    template <typename T>
    T take_scalar() {
        T value;
        if (size_t(m_end - m_pos) >= sizeof(T)) {
            std::memcpy(&value, m_pos, sizeof(T));
            m_pos += sizeof(T);
        } else {
            take(&value, sizeof(T));
        }
        return value;
    }

    // A count of elements that each take at least `min_element_size` bytes of input.
    uint64_t take_count(uint64_t min_element_size) {
        const uint64_t count = take_scalar<uint64_t>();
        if (count > remaining() / min_element_size) tie_refuse();
        return count;
    }

private:
    static constexpr size_t WINDOW_SIZE = size_t(1) << 16;

    void refill() {
        if (m_input == nullptr || m_unread == 0) tie_refuse();
        const std::streamsize wanted = std::streamsize(std::min<uint64_t>(m_unread, WINDOW_SIZE));
        std::streamsize got = 0;
        try {
            got = m_input->sgetn(m_window.data(), wanted);
        } catch (const std::ios_base::failure&) {
            got = 0;
        }
        if (got <= 0) {
            m_unread = 0;
            tie_refuse();
        }
        m_unread -= uint64_t(got);
        m_pos = m_window.data();
        m_end = m_pos + got;
    }

    std::streambuf* m_input = nullptr;
    uint64_t m_unread = 0;
    std::vector<char> m_window;
    const char* m_pos = nullptr;
    const char* m_end = nullptr;
};

// Records built from their members rather than filled in place.
template <typename T>
concept TIE_MADE_RECORD = requires(tie_member_types_t<T>&& members) { TIE_ACCESS<T>::make(std::move(members)); };

// Checks and rebuilding after a record's members are read; specialised by records that need it.
template <typename T>
struct TIE_READ_FINISH {
    static void apply(T&) {}
};

// The fewest bytes any value of T takes; bounds the counts of containers of T.
template <typename T>
constexpr uint64_t tie_min_size() {
    if constexpr (TIE_LEAF<T>) {
        return sizeof(T);
    } else if constexpr (TIE_CONTAINER<T>) {
        return sizeof(uint64_t);
    } else if constexpr (TIE_OPTIONAL<T>) {
        return 1;
    } else if constexpr (TIE_VARIANT<T>) {
        return []<typename... AS>(std::type_identity<std::variant<AS...>>) {
            return 1 + std::min({tie_min_size<AS>()...});
        }(std::type_identity<T>{});
    } else {
        return []<typename... MS>(std::type_identity<std::tuple<MS...>>) {
            return (uint64_t(0) + ... + tie_min_size<MS>());
        }(std::type_identity<tie_parts_t<T>>{});
    }
}

template <typename T>
void tie_read_into(TIE_SOURCE& source, T& value);

template <typename T>
T tie_read(TIE_SOURCE& source) {
    T value{};
    tie_read_into(source, value);
    return value;
}

template <typename VARIANT, size_t I = 0>
void tie_read_alternative(TIE_SOURCE& source, VARIANT& value, size_t index) {
    if constexpr (I < std::variant_size_v<VARIANT>) {
        if (index == I)
            value.template emplace<I>(tie_read<std::variant_alternative_t<I, VARIANT>>(source));
        else
            tie_read_alternative<VARIANT, I + 1>(source, value, index);
    }
}

template <typename C>
void tie_read_container(TIE_SOURCE& source, C& container) {
    using TRAITS = TIE_SEQUENCE_TRAITS<C>;
    using ELEMENT = tie_container_element_t<C>;
    static_assert(tie_min_size<ELEMENT>() > 0, "elements that take no bytes cannot be counted");
    const uint64_t count = source.take_count(tie_min_size<ELEMENT>());
    if constexpr (std::is_same_v<C, std::string> ||
                  (std::is_same_v<C, std::vector<ELEMENT>> && std::is_arithmetic_v<ELEMENT> &&
                   !std::is_same_v<ELEMENT, bool>)) {
        container.resize(count);
        source.take(container.data(), count * sizeof(ELEMENT));
    } else if constexpr (requires(std::vector<ELEMENT>&& elements) { TRAITS::assign(container, std::move(elements)); }) {
        std::vector<ELEMENT> elements;
        elements.reserve(count);
        for (uint64_t i = 0; i < count; ++i) elements.push_back(tie_read<ELEMENT>(source));
        TRAITS::assign(container, std::move(elements));
    } else {
        TRAITS::prepare(container, count);
        for (uint64_t i = 0; i < count; ++i) {
            if constexpr (TIE_MAP<C>) {
                auto key = tie_read<typename TRAITS::KEY>(source);
                auto value = tie_read<typename TRAITS::VALUE>(source);
                TRAITS::add(container, std::move(key), std::move(value));
            } else {
                TRAITS::add(container, tie_read<ELEMENT>(source));
            }
        }
    }
}

template <typename T>
void tie_read_into(TIE_SOURCE& source, T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        value = source.take_scalar<uint8_t>() != 0;
    } else if constexpr (TIE_LEAF<T>) {
        value = source.take_scalar<T>();
    } else if constexpr (TIE_CONTAINER<T>) {
        tie_read_container(source, value);
    } else if constexpr (TIE_OPTIONAL<T>) {
        if (source.take_scalar<uint8_t>() != 0)
            value.emplace(tie_read<typename T::value_type>(source));
        else
            value.reset();
    } else if constexpr (TIE_VARIANT<T>) {
        const size_t index = source.take_scalar<uint8_t>();
        if (index >= std::variant_size_v<T>) tie_refuse();
        tie_read_alternative(source, value, index);
    } else if constexpr (TIE_TUPLE<T>) {
        tie_for_each_member(value, [&](auto& member) { tie_read_into(source, member); });
    } else if constexpr (TIE_MADE_RECORD<T>) {
        value = TIE_ACCESS<T>::make(tie_read<tie_member_types_t<T>>(source));
    } else {
        tie_for_each_member(value, [&](auto& member) { tie_read_into(source, member); });
        TIE_READ_FINISH<T>::apply(value);
    }
}

}  // namespace KTL
