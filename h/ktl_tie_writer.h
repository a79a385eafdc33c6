#pragma once
// The archive writer: every stored value as bytes, purely positional.
//
// Scalars little-endian in their own width; an unsigned 64-bit count before every container and
// string; one presence byte before an optional's value; one index byte before a variant's
// alternative; records member by member in tie order with nothing between them. Only the
// outermost value may carry the 8-byte schema signature.
//
// Bytes are collected in a buffer and handed to the stream in large blocks; the stream's state is
// left for the caller to test after the last flush.
#include "ktl_tie.h"
#include "ktl_tie_signature.h"
#include "tavro_internal_error.h"

#include <cstring>
#include <ostream>
#include <vector>

namespace KTL {

class TIE_SINK {
public:
    explicit TIE_SINK(std::ostream& out) : m_out(out) { m_buffer.reserve(BUFFER_SIZE); }
    ~TIE_SINK() { flush(); }
    TIE_SINK(const TIE_SINK&) = delete;
    TIE_SINK& operator=(const TIE_SINK&) = delete;

    void put(const void* bytes, size_t count) {
        if (m_buffer.size() + count > BUFFER_SIZE) flush();
        if (count >= BUFFER_SIZE) {
            m_out.write(static_cast<const char*>(bytes), std::streamsize(count));
            return;
        }
        const char* begin = static_cast<const char*>(bytes);
        m_buffer.insert(m_buffer.end(), begin, begin + count);
    }
    template <typename T>
    void put_scalar(T value) {
        put(&value, sizeof value);
    }
    void flush() {
        if (m_buffer.empty()) return;
        m_out.write(m_buffer.data(), std::streamsize(m_buffer.size()));
        m_buffer.clear();
    }

private:
    static constexpr size_t BUFFER_SIZE = size_t(1) << 16;
    std::ostream& m_out;
    std::vector<char> m_buffer;
};

template <typename T>
void tie_write_value(TIE_SINK& sink, const T& value);

template <typename C>
void tie_write_container(TIE_SINK& sink, const C& container) {
    using TRAITS = TIE_SEQUENCE_TRAITS<C>;
    using ELEMENT = tie_container_element_t<C>;
    sink.put_scalar<uint64_t>(TRAITS::count(container));
    if constexpr (std::is_same_v<C, std::string> ||
                  (std::is_same_v<C, std::vector<ELEMENT>> && std::is_arithmetic_v<ELEMENT> &&
                   !std::is_same_v<ELEMENT, bool>)) {
        sink.put(container.data(), container.size() * sizeof(ELEMENT));
    } else if constexpr (TIE_MAP<C>) {
        TRAITS::for_each(container, [&](const auto& key, const auto& value) {
            tie_write_value(sink, key);
            tie_write_value(sink, value);
        });
    } else {
        TRAITS::for_each(container, [&](const auto& element) { tie_write_value(sink, element); });
    }
}

template <typename T>
void tie_write_value(TIE_SINK& sink, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        sink.put_scalar<uint8_t>(value ? 1 : 0);
    } else if constexpr (TIE_LEAF<T>) {
        sink.put_scalar(value);
    } else if constexpr (TIE_CONTAINER<T>) {
        tie_write_container(sink, value);
    } else if constexpr (TIE_OPTIONAL<T>) {
        sink.put_scalar<uint8_t>(value.has_value() ? 1 : 0);
        if (value) tie_write_value(sink, *value);
    } else if constexpr (TIE_VARIANT<T>) {
        if (value.valueless_by_exception())
            tavro_internal_error("!var.valueless_by_exception()", "h/ktl_tie_details_sys", 98);
        sink.put_scalar<uint8_t>(uint8_t(value.index()));
        std::visit([&](const auto& alternative) { tie_write_value(sink, alternative); }, value);
    } else {
        tie_for_each_member(value, [&](const auto& member) { tie_write_value(sink, member); });
    }
}

// Writes one value, after its schema signature when asked.
template <typename T>
void tie_write(TIE_SINK& sink, const T& value, bool with_signature) {
    if (with_signature) sink.put_scalar<uint64_t>(tie_schema_signature<T>());
    tie_write_value(sink, value);
}

}  // namespace KTL
