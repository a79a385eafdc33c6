// Signatures and bytes of the state's stored types.
#include "fit_state_fixture.h"
#include "ktl_tie_containers.h"
#include "ktl_tie_signature.h"

#include <gtest/gtest.h>

namespace {

// These tests pin the stored format itself: the signature of each record type, the tree of types
// it describes, and the exact bytes of small values. Signatures are compared as numbers, while
// bytes go through archive_bytes and are shown as spaced hex pairs so that a mismatch can be read.
// A failure here means that files written before the change would no longer match or decode the
// same way.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The unsigned type matters: a byte such as 0xfe held in a signed char would give a negative
    // index after the shift. Here it gives digits 15 and 14, "fe".
    for (unsigned char b : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

TEST(FitStateEncoding, Signatures) {
    // The expected numbers are fixed constants and not computed, so a change to a stored member's
    // shape shows up here. Updating one means accepting that files with the old signature are
    // refused when the signature is checked.
    struct CASE {
        const char* what;
        uint64_t signature, expected;
    } cases[] = {
        {"STATE", KTL::tie_schema_signature<FIT::STATE>(), 0xf6cc44510c7759bbULL},
        {"SYMBOL_TABLE", KTL::tie_schema_signature<FIT::SYMBOL_TABLE>(), 0x974ec1e09b56f599ULL},
        {"DEVICE", KTL::tie_schema_signature<FIT::DEVICE>(), 0x4e5297ef891de01cULL},
        {"NETLIST", KTL::tie_schema_signature<FIT::NETLIST>(), 0xfcf4e00101c0c5f7ULL},
        {"CONSTRAINTS", KTL::tie_schema_signature<FIT::CONSTRAINTS>(), 0x32e160fdc83ebc36ULL},
        {"RAW_CONSTRAINTS", KTL::tie_schema_signature<FIT::RAW_CONSTRAINTS>(), 0x0cc03c9542cbaf02ULL},
        {"PLACEMENT", KTL::tie_schema_signature<FIT::PLACEMENT>(), 0xd71c2f72b047f0a1ULL},
        {"ROUTING", KTL::tie_schema_signature<FIT::ROUTING>(), 0x34ab2e35ceca53c6ULL},
        {"FLOAT_PLACEMENT", KTL::tie_schema_signature<FIT::FLOAT_PLACEMENT>(), 0x5b66049b0869b320ULL},
        {"MACROS", KTL::tie_schema_signature<FIT::MACROS>(), 0x735399bed7d8d39bULL},
        {"int", KTL::tie_schema_signature<int>(), 0xf64dc91291b8ff9eULL},
        {"unsigned short", KTL::tie_schema_signature<unsigned short>(), 0x1f4c201f8992ab2dULL},
        {"string", KTL::tie_schema_signature<std::string>(), 0xac07b48b9a5eac3dULL},
        {"node id", KTL::tie_schema_signature<FIT::NODE_ID>(), 0x0e29f61a78f7c595ULL},
        {"route request", KTL::tie_schema_signature<FIT::ROUTE_REQ>(), 0xe29ddd8d1e3253f8ULL},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.signature, c.expected) << c.what;
    // A map and a vector of key and value records of the same shapes are described alike.
    EXPECT_EQ((KTL::tie_schema_signature<KTL::DENSE_HASH<int, FIT::NODE_ID>>()),
              (KTL::tie_schema_signature<std::vector<std::pair<int, FIT::NODE_ID>>>()));
    // The two maps differ in container and in the name of the key type, yet share a signature:
    // only the stored shape counts. Swapping either type for one of the same shape goes undetected
    // by the signature.
    EXPECT_EQ((KTL::tie_schema_signature<KTL_HASH_LITE<FIT::ZORVEL_ID, FIT::FZORVEL_DATA>>()),
              (KTL::tie_schema_signature<KTL::DENSE_HASH<FIT::FZORVEL_ID, FIT::FZORVEL_DATA>>()));
}

size_t node_count(const KTL::TIE_TYPE_DESCRIPTION& d) {
    // Counts the description itself and then everything below it, so a plain number counts 1 and a
    // record of two numbers counts 3.
    size_t count = 1;
    for (const auto& child : d.children) count += node_count(child);
    return count;
}

TEST(FitStateEncoding, StateDescriptionTree) {
    const KTL::TIE_TYPE_DESCRIPTION state = KTL::tie_describe<FIT::STATE>();
    // The total catches a member added or dropped at any depth, while the second check covers only
    // the ten direct members of the state.
    EXPECT_EQ(node_count(state), 513u);
    EXPECT_EQ(state.children.size(), 10u);
    // The map of the routing from int to node id.
    using K = KTL::TIE_TYPE_KIND;
    // Read from outside in: a sequence of records, each with a 4-byte signed key and a node id.
    // The id is a record of its own around one 4-byte unsigned number, so it adds a level to the
    // tree though it adds no bytes.
    const KTL::TIE_TYPE_DESCRIPTION node_map{
        K::SEQUENCE, 0, {{K::RECORD, 0, {{K::SIGNED, 4, {}}, {K::RECORD, 0, {{K::UNSIGNED, 4, {}}}}}}}};
    EXPECT_EQ(KTL::tie_describe<decltype(FIT::ROUTING::node_map)>(), node_map);
}

TEST(FitStateEncoding, ExampleBytes) {
    // Numbers are stored low byte first: the short -2 is fe ff, and 1.5f, which is 0x3fc00000, is
    // 00 00 c0 3f. Counts take eight bytes even when zero. An optional starts with a presence byte
    // and a variant with its index, so 01 01 00 01 is alternative 1 followed by three flags. A
    // route request has no fields and leaves only its index. The empty forest is a zero count,
    // three links of -1 and a zero free count, 24 bytes in all.
    struct CASE {
        const char* what;
        std::string bytes, expected;
    } cases[] = {
        {"location", archive_bytes(FIT::LOC_BASE<short>{3, -1, 0}), "03 00 ff ff 00 00"},
        {"16-bit vector", archive_bytes(std::vector<short>{1, -2}), "02 00 00 00 00 00 00 00 01 00 fe ff"},
        {"float", archive_bytes(1.5f), "00 00 c0 3f"},
        {"string", archive_bytes(std::string("ab")), "02 00 00 00 00 00 00 00 61 62"},
        {"empty string", archive_bytes(std::string()), "00 00 00 00 00 00 00 00"},
        {"empty optional", archive_bytes(std::optional<int>()), "00"},
        {"optional 5", archive_bytes(std::optional<int>(5)), "01 05 00 00 00"},
        {"optional empty string", archive_bytes(std::optional<std::string>("")), "01 00 00 00 00 00 00 00 00"},
        {"variant of flags", archive_bytes(std::variant<FIT::ROUTE_REQ, FIT::PARTITION>(FIT::PARTITION{true, false, true})),
         "01 01 00 01"},
        {"box", archive_bytes(FIT::BOX{{1, 2}, {3, 4}}), "01 00 02 00 03 00 04 00"},
        {"invalid node id", archive_bytes(FIT::NODE_ID()), "ff ff ff ff"},
        {"invalid type id", archive_bytes(FIT::TYPE_ID()), "ff ff"},
        {"route request node", archive_bytes(FIT::ROUTING_NODE(FIT::ROUTE_REQ{})), "03"},
        {"empty forest", archive_bytes(FIT::ROUTING_FOREST()),
         "00 00 00 00 00 00 00 00 ff ff ff ff ff ff ff ff ff ff ff ff 00 00 00 00"},
        {"empty dense hash with slots", archive_bytes([] {
             // The map is created with room for 10 entries but holds none. The bytes must show
             // only the zero count, so that capacity never reaches a file.
             KTL::DENSE_HASH<int, FIT::NODE_ID> map(10);
             return map;
         }()),
         "00 00 00 00 00 00 00 00"},
        {"empty chained hash", archive_bytes(FIT::RAW_CONSTRAINTS().zorvels), "00 00 00 00 00 00 00 00"},
        {"state file start", archive_bytes(FIT::STATE(), true).substr(0, 8), "bb 59 77 0c 51 44 cc f6"},
    };
    // Compared as hex text, since many of the values contain zero or unprintable bytes.
    for (const CASE& c : cases) EXPECT_EQ(hex(c.bytes), c.expected) << c.what;
}

TEST(FitStateEncoding, EmptyRecords) {
    EXPECT_EQ(archive_bytes(FIT::DEVICE()).size(), 73u);
    // Eleven empty containers of one 8-byte count each make the 88 zero bytes. In the symbol table
    // below, nine counts make 72 bytes and nineteen 2-byte ids make 38.
    EXPECT_EQ(archive_bytes(FIT::CONSTRAINTS()), std::string(88, '\0'));
    // Three value maps, parameters, two port lists, two bus-width maps, then the cache: a count
    // and nineteen invalid 16-bit ids.
    EXPECT_EQ(archive_bytes(FIT::SYMBOL_TABLE()), std::string(72, '\0') + std::string(38, '\xff'));
}

}  // namespace
