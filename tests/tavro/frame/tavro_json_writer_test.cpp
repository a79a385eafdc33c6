/*
 * Checks the exact text that json::Writer produces: layout, number format, escapes and member
 * order. Most cases build a small document and pass it through written(), which also has
 * nlohmann::json accept the text; some parse it again to compare values. The writer changes the
 * precision of the stream it is given and flushes it once per document, and both effects are
 * tested.
 */
#include "frame/tavro_json_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <ostream>
#include <string>

namespace {

// Writes the document and checks that a real JSON parser accepts it.
template <typename ROOT>
std::string written(const ROOT& root) {
    std::ostringstream stream;
    json::Writer::write(root, stream);
    const std::string text = stream.str();
    // A rejected text is recorded as a failure but still returned, so the caller's comparison runs
    // as well.
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
    return text;
}

// Gives a single value a fixed frame, so that a case has to state only the value's own text.
json::Object object_of(const char* name, json::Element element) {
    json::Object object;
    object.insert(name, std::move(element));
    return object;
}

// Each level adds one tab, a name is followed by a space, a colon and a space, and no newline
// follows the last bracket.
TEST(TavroJsonWriter, WritesNestedValuesOnePerLineWithTabs) {
    json::Array array;
    array.push_back(json::Boolean(true));
    array.push_back(json::Null());
    json::Object root;
    root.insert("a", json::Number(1));
    root.insert("b", array);
    EXPECT_EQ(written(root), "{\n\t\"a\" : 1,\n\t\"b\" : [\n\t\ttrue,\n\t\tnull\n\t]\n}");
}

struct VALUE_CASE {
    const char* name;
    json::Element value;
    const char* text;  // the member's value as written
};
void PrintTo(const VALUE_CASE& c, std::ostream* out) { *out << c.name; }

class TavroJsonValues : public testing::TestWithParam<VALUE_CASE> {};

TEST_P(TavroJsonValues, AreWrittenInTheirExactText) {
    const VALUE_CASE& c = GetParam();
    EXPECT_EQ(written(object_of("v", c.value)), std::string("{\n\t\"v\" : ") + c.text + "\n}");
}

// Numbers carry up to twenty significant digits, so 0.1 shows the double actually stored, and 1e21
// is too large for plain digits at that precision. NaN and infinity have no JSON form and become
// null. Control bytes below 0x20 are escaped, while 0x7f, the slash and UTF-8 bytes stay as they
// are.
INSTANTIATE_TEST_SUITE_P(
    Writer, TavroJsonValues,
    testing::Values(
        VALUE_CASE{"EmptyObject", json::Object(), "{}"},
        VALUE_CASE{"EmptyArray", json::Array(), "[]"},
        VALUE_CASE{"False", json::Boolean(false), "false"},
        VALUE_CASE{"Integral", json::Number(42), "42"},
        VALUE_CASE{"Half", json::Number(0.5), "0.5"},
        VALUE_CASE{"TenthWithTwentyDigits", json::Number(0.1), "0.10000000000000000555"},
        VALUE_CASE{"LargeInExponentForm", json::Number(1e21), "1e+21"},
        VALUE_CASE{"NegativeSmall", json::Number(-1.5e-7), "-1.4999999999999999321e-07"},
        VALUE_CASE{"NaNAsNull", json::Number(std::nan("")), "null"},
        VALUE_CASE{"InfinityAsNull", json::Number(-std::numeric_limits<double>::infinity()), "null"},
        VALUE_CASE{"ShortEscapes", json::String("q\"b\\s\bf\fn\nr\rt\t"), R"("q\"b\\s\bf\fn\nr\rt\t")"},
        VALUE_CASE{"OtherControlBytes", json::String(std::string("\x01x\x1f\x7f", 4)), "\"\\u0001x\\u001f\x7f\""},
        VALUE_CASE{"SlashAndHighBytesRaw", json::String("a/\xc3\xa9"), "\"a/\xc3\xa9\""}),
    [](const testing::TestParamInfo<VALUE_CASE>& info) { return std::string(info.param.name); });

TEST(TavroJsonWriter, NumbersHaveTheStreamsTwentyDigitText) {
    for (double value : {0.0, -0.0, 3.0, 1.0 / 3, 6.02214076e23, 1e20, 1e-5, 123456.789, -2.5e-300, 5e-324}) {
        std::ostringstream expected;
        expected << std::setprecision(20) << value;
        EXPECT_EQ(written(object_of("n", json::Number(value))), "{\n\t\"n\" : " + expected.str() + "\n}");
    }
}

TEST(TavroJsonWriter, MemberNamesAreEscapedLikeStrings) {
    const std::string name = "he said \"hi\"\n\x02";
    const std::string text = written(object_of(name.c_str(), json::Null()));
    EXPECT_EQ(text, "{\n\t\"he said \\\"hi\\\"\\n\\u0002\" : null\n}");
    EXPECT_TRUE(nlohmann::json::parse(text).contains(name));
}

TEST(TavroJsonWriter, StringsReadBackUnchanged) {
    std::string every_byte;
    // Zero is left out, and the loop stops at 127 because a lone byte from 128 up is not valid
    // UTF-8 and the parser would reject it.
    for (int byte = 1; byte < 128; ++byte) every_byte += static_cast<char>(byte);
    const std::string text = written(object_of("s", json::String(every_byte)));
    EXPECT_EQ(nlohmann::json::parse(text)["s"].get<std::string>(), every_byte);
}

TEST(TavroJsonWriter, KeepsInsertionOrderAndLeavesPrecisionSet) {
    json::Object root;
    // The names are not in alphabetical order, so sorting would show. 2.25 is exact in binary and
    // stays short even at twenty digits.
    for (const char* name : {"z", "a", "m"}) root.insert(name, json::Number(2.25));
    std::ostringstream stream;
    json::Writer::write(root, stream);
    EXPECT_EQ(stream.str(), "{\n\t\"z\" : 2.25,\n\t\"a\" : 2.25,\n\t\"m\" : 2.25\n}");
    // The writer does not put the stream's default precision of 6 back.
    EXPECT_EQ(stream.precision(), 20);
}

// Counts the flushes that reach the stream buffer.
class COUNTING_BUFFER : public std::stringbuf {
public:
    int flushes = 0;
protected:
    // Flushing an ostream calls sync on its buffer, whereas ordinary writes do not, so this counts
    // just the flushes.
    int sync() override {
        ++flushes;
        return std::stringbuf::sync();
    }
};

// With 20000 rows, a flush per line would be counted thousands of times. Parsing the text
// afterwards checks that the last row arrived as well.
TEST(TavroJsonWriter, FlushesOncePerDocumentWhateverItsSize) {
    json::Array rows;
    for (int i = 0; i < 20000; ++i) rows.push_back(object_of("row", json::Number(i)));
    COUNTING_BUFFER buffer;
    std::ostream stream(&buffer);
    json::Writer::write(rows, stream);
    EXPECT_EQ(buffer.flushes, 1);
    const auto parsed = nlohmann::json::parse(buffer.str());
    ASSERT_EQ(parsed.size(), 20000u);
    EXPECT_EQ(parsed[19999]["row"].get<int>(), 19999);
}

}  // namespace
