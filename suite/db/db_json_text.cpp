/*
 * Streams a JSON value as text by visiting it. Each element calls back the visit overload for its
 * type, and objects and arrays pass the same writer to their children, so nesting is plain
 * recursion and the output appears in document order.
 */
#include "db/db_json_text.h"

#include <fmt/format.h>

namespace {

void write_string(const std::string& text, std::ostream& out) {
    out << '"';
    for (const char c : text) {
        switch (c) {
        case '"': out << "\\\""; break;
        case '\\': out << "\\\\"; break;
        case '\n': out << "\\n"; break;
        case '\r': out << "\\r"; break;
        case '\t': out << "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) out << fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
            else out << c;
        }
    }
    out << '"';
}

class TEXT_WRITER : public json::ConstVisitor {
public:
    explicit TEXT_WRITER(std::ostream& out) : m_out(out) {}
    void visit(const json::Null&) override { m_out << "null"; }
    void visit(const json::Boolean& value) override { m_out << (value.value() ? "true" : "false"); }
    void visit(const json::String& value) override { write_string(value.value(), m_out); }
    void visit(const json::Number& value) override { m_out << fmt::format("{}", value.value()); }
    void visit(const json::Object& value) override {
        m_out << '{';
        for (size_t i = 0; i < value.members().size(); ++i) {
            // Puts the comma before every member but the first, so none trails, as in
            // {"a":true,"b":null}.
            if (i > 0) m_out << ',';
            write_string(value.members()[i].name, m_out);
            m_out << ':';
            value.members()[i].element.accept(*this);
        }
        m_out << '}';
    }
    void visit(const json::Array& value) override {
        m_out << '[';
        for (size_t i = 0; i < value.elements().size(); ++i) {
            if (i > 0) m_out << ',';
            value.elements()[i].accept(*this);
        }
        m_out << ']';
    }

private:
    std::ostream& m_out;
};

}  // namespace

void db_write_json_text(const json::Element& value, std::ostream& out) {
    TEXT_WRITER writer(out);
    value.accept(writer);
}
