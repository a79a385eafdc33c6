// The tie engine on small stand-alone types: schema signature, reader refusals, printer layout.
#include "ktl_tie_debug.h"
#include "ktl_tie_reader.h"
#include "ktl_tie_signature.h"
#include "ktl_tie_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// A record of a single integer. Its signature is later compared with that of std::tuple<unsigned>,
// which has the same shape.
struct ID32 {
    unsigned value = 0;
    KTL_TIE(value)
};
// With no members to list, both forms of as_tie are written by hand and return an empty tuple.
struct EMPTY {
    auto as_tie() const { return std::tuple<>(); }
    auto as_tie() { return std::tuple<>(); }
    friend bool operator==(const EMPTY&, const EMPTY&) = default;
};
struct LOC {
    short x = 0, y = 0, z = 0;
    KTL_TIE(x, y, z)
    friend bool operator==(const LOC&, const LOC&) = default;
};

template <typename T>
std::string bytes_of(const T& value, bool with_signature = false) {
    std::ostringstream out;
    {
        // The inner scope destroys the sink before the string is taken, so whatever the sink
        // writes on destruction is included.
        KTL::TIE_SINK sink(out);
        KTL::tie_write(sink, value, with_signature);
    }
    return out.str();
}

// Gives the value only if it was read without a refusal and used up the whole input. Other
// exceptions pass through, so a test also fails when damaged bytes cause, say, an allocation
// error.
template <typename T>
std::optional<T> read_all(const std::string& bytes) {
    KTL::TIE_SOURCE source(bytes);
    try {
        T value = KTL::tie_read<T>(source);
        // Called inside the try because exhausted() may have to read from its source and can throw
        // the same failure.
        if (!source.exhausted()) return std::nullopt;
        return value;
    } catch (const KTL::TIE_DESERIALIZE_FAILURE&) {
        return std::nullopt;
    }
}

// Fixed constants catch a change in the signature scheme itself, which a comparison of two
// computed signatures would miss.
TEST(TieSignature, LeafAndSmallRecordValues) {
    struct CASE {
        const char* what;
        uint64_t signature;
        uint64_t expected;
    } cases[] = {
        {"int", KTL::tie_schema_signature<int>(), 0xf64dc91291b8ff9eULL},
        {"unsigned short", KTL::tie_schema_signature<unsigned short>(), 0x1f4c201f8992ab2dULL},
        {"string", KTL::tie_schema_signature<std::string>(), 0xac07b48b9a5eac3dULL},
        {"32-bit id", KTL::tie_schema_signature<ID32>(), 0x0e29f61a78f7c595ULL},
        {"empty record", KTL::tie_schema_signature<EMPTY>(), 0xe29ddd8d1e3253f8ULL},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.signature, c.expected) << c.what;
}

// The base shape for the comparisons below: short, short, int. The next four types each alter one
// thing about it: the names in order, the place of the int, a width or a sign.
struct TWO_SHORTS_INT {
    short a = 0, b = 0;
    int c = 0;
    KTL_TIE(a, b, c)
};
struct TWO_SHORTS_INT_SWAPPED_SAME {
    short b = 0, a = 0;
    int c = 0;
    KTL_TIE(b, a, c)
};
struct SHORT_INT_SHORT {
    short a = 0;
    int c = 0;
    short b = 0;
    KTL_TIE(a, c, b)
};
struct WIDE {
    int a = 0;
    short b = 0;
    int c = 0;
    KTL_TIE(a, b, c)
};
struct UNSIGNED_FIRST {
    unsigned short a = 0;
    short b = 0;
    int c = 0;
    KTL_TIE(a, b, c)
};

// The signature follows the order and shape of members, not their names or the type holding them.
// Exchanging two shorts therefore goes unnoticed, and a vector and a set of int agree because both
// are sequences. An optional differs from a sequence, and the order of variant alternatives
// counts.
TEST(TieSignature, MutationsThatChangeItAndOnesThatDoNot) {
    struct CASE {
        const char* what;
        uint64_t before, after;
        bool changes;
    } cases[] = {
        {"two members of one shape exchanged", KTL::tie_schema_signature<TWO_SHORTS_INT>(),
         KTL::tie_schema_signature<TWO_SHORTS_INT_SWAPPED_SAME>(), false},
        {"members of different shape exchanged", KTL::tie_schema_signature<TWO_SHORTS_INT>(),
         KTL::tie_schema_signature<SHORT_INT_SHORT>(), true},
        {"16 to 32 bits", KTL::tie_schema_signature<TWO_SHORTS_INT>(), KTL::tie_schema_signature<WIDE>(), true},
        {"signedness", KTL::tie_schema_signature<TWO_SHORTS_INT>(), KTL::tie_schema_signature<UNSIGNED_FIRST>(),
         true},
        {"bool to 8-bit integer", KTL::tie_schema_signature<bool>(), KTL::tie_schema_signature<int8_t>(), true},
        {"optional to sequence", KTL::tie_schema_signature<std::optional<int>>(),
         KTL::tie_schema_signature<std::vector<int>>(), true},
        {"vector to set", KTL::tie_schema_signature<std::vector<int>>(),
         KTL::tie_schema_signature<std::unordered_set<int>>(), false},
        {"variant alternatives exchanged", KTL::tie_schema_signature<std::variant<int, short>>(),
         KTL::tie_schema_signature<std::variant<short, int>>(), true},
        {"a 32-bit id and a record of the same integer", KTL::tie_schema_signature<ID32>(),
         KTL::tie_schema_signature<std::tuple<unsigned>>(), false},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.before != c.after, c.changes) << c.what;
}

using VALUE = std::tuple<LOC, std::string, std::optional<int>, std::vector<std::optional<LOC>>,
                         std::variant<EMPTY, int, LOC>, bool, float>;

// Covers a negative number, an optional both present and empty, a variant holding its last
// alternative, and a float that is exact in binary, so that equality can be used after reading
// back.
VALUE sample_value() {
    return {LOC{3, -1, 0}, "ab", 5, {LOC{1, 2, 3}, std::nullopt}, LOC{7, 8, 9}, true, 1.5f};
}

TEST(TieReader, ReadsBackWhatWasWritten) {
    const std::string bytes = bytes_of(sample_value());
    EXPECT_EQ(read_all<VALUE>(bytes), sample_value());
}

TEST(TieReader, RefusesTheValueCutAtEveryOffset) {
    const std::string bytes = bytes_of(sample_value());
    // Starts from no bytes at all and stops one short of the full length, so the cut falls inside
    // each kind of field as well as between fields.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(read_all<VALUE>(bytes.substr(0, size))) << "cut to " << size << " bytes";
}

TEST(TieReader, DamagedBytes) {
    using std::string;
    // Counts take eight bytes, lowest first. One this large must be refused before memory is
    // reserved for it, since an allocation error is not what read_all catches. The explicit
    // lengths keep the zero bytes of the next literal.
    const string count_max("\xff\xff\xff\xff\xff\xff\xff\x7f", 8);
    // Cut to 32 bits this count would be 1, and the four bytes "abcd" would then satisfy a vector
    // of one int. The refusal shows that the full 64 bits are checked.
    const string count_2_32_plus_1("\x01\x00\x00\x00\x01\x00\x00\x00", 8);
    struct CASE {
        const char* what;
        // Stored as a function so that the load runs inside the loop, next to the name of its
        // case.
        std::function<bool()> loads;
        bool expected;
    } cases[] = {
        {"count of 2^63-1 strings", [&] { return bool(read_all<std::vector<string>>(count_max)); }, false},
        {"count of 2^32+1 ints", [&] { return bool(read_all<std::vector<int>>(count_2_32_plus_1 + "abcd")); }, false},
        {"string longer than the input", [&] { return bool(read_all<string>(count_2_32_plus_1 + "ab")); }, false},
        {"variant index equal to the alternatives", [&] { return bool(read_all<std::variant<EMPTY, int>>(string(1, '\x02'))); }, false},
        {"last variant index", [&] { return bool(read_all<std::variant<EMPTY, int>>(string("\x01\x05\x00\x00\x00", 5))); }, true},
        {"bool byte 2 is true", [&] { return read_all<bool>(string(1, '\x02')) == true; }, true},
        {"presence byte 0xff is present", [&] { return read_all<std::optional<short>>(string("\xff\x07\x00", 3)) == short(7); }, true},
        {"one byte too many", [&] { return bool(read_all<int>(string(5, '\0'))); }, false},
    };
    // Variant indices are checked strictly: with two alternatives, 1 is accepted and 2 refused.
    // Bool and presence bytes are lenient, and a nonzero byte such as 2 or 0xff counts as true or
    // present.
    for (const CASE& c : cases) EXPECT_EQ(c.loads(), c.expected) << c.what;
}

TEST(TieReader, StreamInputOfAnnouncedLength) {
    const std::string bytes = bytes_of(sample_value());
    std::stringbuf buffer(bytes);
    // A stream does not tell its length, so it is passed along for counts and the end of input to
    // be judged by.
    KTL::TIE_SOURCE source(buffer, bytes.size());
    EXPECT_EQ(KTL::tie_read<VALUE>(source), sample_value());
    EXPECT_TRUE(source.exhausted());
}

// A file stream throws from a read that fails (as on a folder); the reader refuses instead.
TEST(TieReader, AStreamThatFailsToReadIsRefused) {
    // Serves its bytes, then throws on the next read.
    struct FAILING_BUFFER : std::streambuf {
        explicit FAILING_BUFFER(std::string served) : bytes(std::move(served)) {
            // The read pointers refer to the object's own string, so the string is filled first
            // and the object must not be copied or moved afterwards.
            setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
        }
        // Called when the served bytes have run out.
        int_type underflow() override { throw std::ios_base::failure("read error"); }
        std::string bytes;
    };
    const std::string bytes = bytes_of(LOC{1, 2, 3});
    FAILING_BUFFER cut(bytes.substr(0, 3));
    // The announced length is that of the whole record though three bytes are served, so a check
    // against the length passes and the failure comes from the stream.
    KTL::TIE_SOURCE cut_source(cut, bytes.size());
    EXPECT_THROW(KTL::tie_read<LOC>(cut_source), KTL::TIE_DESERIALIZE_FAILURE);

    FAILING_BUFFER whole(bytes);
    KTL::TIE_SOURCE whole_source(whole, bytes.size());
    EXPECT_EQ(KTL::tie_read<LOC>(whole_source), (LOC{1, 2, 3}));
    // Even with all announced bytes read, exhausted() looks for one more in the stream. The read
    // error it meets becomes a refusal, not an answer of true.
    EXPECT_THROW(whole_source.exhausted(), KTL::TIE_DESERIALIZE_FAILURE);
}

}  // namespace

// A specialisation must be declared in a namespace that encloses its template, so the unnamed
// namespace is closed around it. It also has to come before the first print of a LOC.
template <>
struct KTL::TIE_DEBUG_RECORD<LOC> {
    // Without a name the record prints as a bare bracket, "(x: 3, y: 4, z: 0)".
    static constexpr const char* name = nullptr;
    // Tags pair with the members by position, so they must keep the order and number of as_tie().
    static constexpr std::array<const char*, 3> tags{"x", "y", "z"};
    static auto members(const LOC& l) { return l.as_tie(); }
};

namespace {

template <typename T>
std::string printed(const T& value, KTL::TIE_DEBUG_LAYOUT layout) {
    std::ostringstream out;
    KTL::tie_debug_print(out, value, layout);
    return out.str();
}

TEST(TieDebug, LayoutExamples) {
    const KTL::TIE_DEBUG_LAYOUT one_line{};
    // The first number is the width limit, the second the spaces added per level, and the last
    // flag allows several lines.
    const KTL::TIE_DEBUG_LAYOUT spread{1, 2, 0, true};  // every bracket reaches the limit
    struct CASE {
        const char* what;
        std::string text, expected;
    } cases[] = {
        {"pair", printed(std::pair(1, 2), one_line), "(1, 2)"},
        {"tagged location", printed(LOC{3, 4, 0}, one_line), "(x: 3, y: 4, z: 0)"},
        {"tagged location spread", printed(LOC{3, 4, 0}, spread), "(\n  x: 3,\n  y: 4,\n  z: 0\n)"},
        {"sequence", printed(std::vector<int>{1, 2, 3}, one_line), "[3; 1, 2, 3]"},
        {"empty sequence", printed(std::vector<int>{}, one_line), "[0;]"},
        {"empty sequence spread", printed(std::vector<int>{}, spread), "[0;]"},
        {"sequence spread", printed(std::vector<int>{5, 7}, spread), "[2;\n  5,\n  7\n]"},
        {"one element spread", printed(std::vector<int>{5}, spread), "[1;\n  5\n]"},
        {"optional pair", printed(std::optional(std::pair(1, 2)), one_line), "(1, 2)"},
        {"empty optional", printed(std::optional<int>(), one_line), "None"},
        {"string raw and empty", printed(std::pair(std::string("a b"), std::string()), one_line), "(a b, )"},
        {"bools", printed(std::pair(true, false), one_line), "(True, False)"},
        {"level 1 indentation", printed(std::vector<std::vector<int>>{{1}}, spread), "[1;\n  [1;\n    1\n  ]\n]"},
        {"one-line element in a spread bracket", printed(std::pair(std::vector<int>{1}, 2), {3, 2, 0, true}),
         "(\n  [1; 1],\n  2\n)"},
        {"map key stays on one line", printed(std::unordered_set<int>{4}, spread), "[1;\n  4\n]"},
        {"not multi-line stays on one line", printed(std::vector<std::vector<int>>{{1, 2}, {}}, KTL::TIE_DEBUG_LAYOUT{1, 2, 0, false}),
         "[2; [2; 1, 2], [0;]]"},
    };
    // An empty sequence stays "[0;]" even when spread. Brackets are decided one by one: with a
    // limit of 3 the outer pair spreads while "[1; 1]" inside it stays on one line.
    for (const CASE& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(TieDebug, WidthEqualToTheLimitSpreads) {
    const std::vector<int> value{1, 2, 3};  // W = 4
    ASSERT_EQ(KTL::tie_debug_width(value), 4);
    // A bracket spreads when its width is at least the limit: 4 against 4 spreads, 4 against 5
    // does not.
    EXPECT_EQ(printed(value, {4, 2, 0, true}), "[3;\n  1,\n  2,\n  3\n]");
    EXPECT_EQ(printed(value, {5, 2, 0, true}), "[3; 1, 2, 3]");
}

TEST(TieDebug, HashContentsInKeyOrder) {
    // The iteration order of an unordered set is unspecified, so the output can be compared only
    // because the printer sorts it. A prefix comes first: "ab" before "abc".
    std::unordered_set<std::string> names{"abd", "abc", "ab", "b"};
    EXPECT_EQ(printed(names, {}), "[4; ab, abc, abd, b]");
    // Members are compared in turn and the first difference decides, so x settles this although y
    // is larger on the left. The next line shows that the order is signed: -1 comes before 0.
    EXPECT_LT(KTL::tie_order_compare(LOC{1, 9, 0}, LOC{2, 0, 0}), 0);
    EXPECT_LT(KTL::tie_order_compare(LOC{-1, 0, 0}, LOC{0, 0, 0}), 0);
}

TEST(TieDebug, IndexedSequence) {
    const std::vector<int> values{17, -1};
    // The wrapper puts the position, counted from 0, before each element; the leading 2 is still
    // the element count.
    EXPECT_EQ(printed(KTL::tie_debug_indexed(values), {}), "[2; 0: 17, 1: -1]");
}

}  // namespace
