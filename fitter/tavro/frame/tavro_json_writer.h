#pragma once
// The module's JSON text form: one member or element per line, indented by tabs, strings with
// JSON escapes (other control bytes as \u00XX), numbers with 20 significant digits in the
// shortest of fixed and exponent notation (non-finite numbers as null), and no line break after
// the root. The text is gathered in large blocks and the stream is flushed once, at the end of
// the document; a write to a failed stream is dropped by the stream.
#include "json_elements.h"

#include <ostream>
#include <string>
#include <string_view>

namespace json {

class Writer : public ConstVisitor {
public:
    // Writes a whole document and flushes the stream.
    template <typename ROOT>
    static void write(const ROOT& root, std::ostream& stream) {
        Writer writer(stream);
        root.accept(writer);
        writer.finish();
    }

    explicit Writer(std::ostream& stream) : m_stream(stream) {}
    ~Writer() override;  // hands what is still gathered to the stream
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Each writes one value at the current position.
    void visit(const Null& value) override;
    void visit(const Boolean& value) override;
    void visit(const String& value) override;
    void visit(const Number& value) override;
    void visit(const Object& value) override;
    void visit(const Array& value) override;

    // Hands the gathered text to the stream and flushes it.
    void finish();

private:
    void write_quoted(std::string_view bytes);
    void hand_over_if_large();  // passes large gathered blocks on to the stream

    std::ostream& m_stream;
    int m_tab_depth = 0;
    std::string m_pending;
};

}  // namespace json
