#include "frame/tavro_json_writer.h"

#include <array>
#include <charconv>
#include <cmath>

namespace json {

namespace {

constexpr size_t HAND_OVER_SIZE = 1 << 16;

// The escape letter of each byte: 0 for a byte written as it is, 'u' for \u00XX.
constexpr std::array<char, 256> escape_letters = [] {
    std::array<char, 256> letters{};
    for (int byte = 0; byte < 0x20; ++byte) letters[byte] = 'u';
    letters['\b'] = 'b';
    letters['\t'] = 't';
    letters['\n'] = 'n';
    letters['\f'] = 'f';
    letters['\r'] = 'r';
    letters['"'] = '"';
    letters['\\'] = '\\';
    return letters;
}();

// Writes the items one per line between the brackets, the empty sequence as the two brackets.
template <typename ITEMS, typename WRITE_ITEM>
void write_sequence(std::string& pending, int& tab_depth, char open, char close, const ITEMS& items,
                    WRITE_ITEM write_item) {
    pending += open;
    if (items.empty()) {
        pending += close;
        return;
    }
    pending += '\n';
    ++tab_depth;
    for (size_t i = 0; i < items.size(); ++i) {
        pending.append(static_cast<size_t>(tab_depth), '\t');
        write_item(items[i]);
        if (i + 1 < items.size()) pending += ',';
        pending += '\n';
    }
    --tab_depth;
    pending.append(static_cast<size_t>(tab_depth), '\t');
    pending += close;
}

}  // namespace

Writer::~Writer() {
    if (!m_pending.empty()) m_stream.write(m_pending.data(), static_cast<std::streamsize>(m_pending.size()));
}

void Writer::finish() {
    m_stream.write(m_pending.data(), static_cast<std::streamsize>(m_pending.size()));
    m_pending.clear();
    m_stream.flush();
}

void Writer::hand_over_if_large() {
    if (m_pending.size() < HAND_OVER_SIZE) return;
    m_stream.write(m_pending.data(), static_cast<std::streamsize>(m_pending.size()));
    m_pending.clear();
}

void Writer::visit(const Null&) { m_pending += "null"; }

void Writer::visit(const Boolean& value) { m_pending += value.value() ? "true" : "false"; }

void Writer::visit(const Number& value) {
    m_stream.precision(20);  // stays set on the stream, as the document's number precision
    if (!std::isfinite(value.value())) {
        m_pending += "null";  // JSON has no text for NaN and the infinities
        return;
    }
    // The general form with 20 significant digits, as the stream's default notation prints it,
    // but independent of the stream's locale.
    char digits[32];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value.value(),
                                      std::chars_format::general, 20);
    m_pending.append(digits, result.ptr);
}

void Writer::visit(const String& value) { write_quoted(value.value()); }

void Writer::visit(const Array& value) {
    write_sequence(m_pending, m_tab_depth, '[', ']', value.elements(), [this](const Element& element) {
        element.accept(*this);
        hand_over_if_large();
    });
}

void Writer::visit(const Object& value) {
    write_sequence(m_pending, m_tab_depth, '{', '}', value.members(), [this](const Object::Member& member) {
        write_quoted(member.name);
        m_pending += " : ";
        member.element.accept(*this);
        hand_over_if_large();
    });
}

void Writer::write_quoted(std::string_view bytes) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    m_pending += '"';
    size_t run_start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        const char letter = escape_letters[byte];
        if (letter == 0) continue;
        m_pending.append(bytes.data() + run_start, i - run_start);
        run_start = i + 1;
        m_pending += '\\';
        m_pending += letter;
        if (letter == 'u') {
            m_pending += "00";
            m_pending += hex_digits[byte >> 4];
            m_pending += hex_digits[byte & 0xf];
        }
    }
    m_pending.append(bytes.data() + run_start, bytes.size() - run_start);
    m_pending += '"';
}

}  // namespace json
