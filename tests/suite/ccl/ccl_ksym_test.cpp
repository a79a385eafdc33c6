/*
 * Exercises a table of interned texts: asking for the same text in the same namespace gives the
 * same symbol, and a symbol's numeric value leads back to its text and namespace. Namespaces are
 * symbols too, told apart from ordinary ones by having a null namespace of their own. The later
 * tests build on that rule, naming namespaces at run time, feeding in wrong symbols and binding a
 * namespace to a type.
 */
#include "ccl/ccl_ksym.h"
#include "test_support.h"

#include <string>
#include <thread>
#include <vector>

namespace {

// Carries the namespace as a type, so that KSYM_SCOPED_SYMBOL can read it from the static member
// value at compile time.
struct TEST_PORT_NAMESPACE {
    static constexpr KSYM_NAMESPACE_ENUM value = KSYM_NAMESPACE_ATOM_INPUT_PORT;
};

TEST(Ksym, InterningIsPerNamespaceAndStable) {
    struct CASE {
        KSYM_NAMESPACE_ENUM ns_a;
        const char* text_a;
        KSYM_NAMESPACE_ENUM ns_b;
        const char* text_b;
        bool same;
    };
    const CASE cases[] = {
        {KSYM_NAMESPACE_ATOM_METADATA, "LOCKED", KSYM_NAMESPACE_ATOM_METADATA, "LOCKED", true},
        {KSYM_NAMESPACE_ATOM_METADATA, "LOCKED", KSYM_NAMESPACE_NAME, "LOCKED", false},
        {KSYM_NAMESPACE_NAME, "QFB", KSYM_NAMESPACE_NAME, "qfb", false},
        {KSYM_NAMESPACE_NAME, "", KSYM_NAMESPACE_NAME, "", true},
    };
    for (const CASE& c : cases) {
        const KSYM a = KSYM::use(c.ns_a, c.text_a);
        // The second text comes from a temporary std::string at another address, so equal symbols
        // can't result from comparing pointers.
        const KSYM b = KSYM::use(c.ns_b, std::string(c.text_b));
        EXPECT_EQ(a == b, c.same) << c.text_a << " / " << c.text_b;
        EXPECT_STREQ(a.cname(), c.text_a);
        EXPECT_EQ(a.get_namespace().value(), static_cast<uint32_t>(c.ns_a));
        // The row with the empty text must pass this too: an interned "" is a real symbol,
        // although the null symbol's cname() is also "".
        EXPECT_FALSE(a.is_null());
        EXPECT_EQ(KSYM::from_value(a.value()), a);
    }
}

TEST(Ksym, FixedNamespacesAreFoundByTheirDebugNames) {
    for (uint32_t ns = 1; ns < KSYM_NAMESPACE_ENUM_COUNT; ++ns) {
        const char* name = ksym_get_debug_string(static_cast<KSYM_NAMESPACE_ENUM>(ns));
        EXPECT_STRNE(name, "");
        const KSYM symbol = KSYM::use_namespace(name);
        // A fixed namespace's symbol value must equal its enumerator. Two enumerators sharing one
        // debug name would resolve to one symbol, and the check would fail for one of them.
        EXPECT_EQ(symbol.value(), ns) << name;
        EXPECT_TRUE(symbol.get_namespace().is_null());
    }
    EXPECT_STREQ(ksym_get_debug_string(KSYM_NAMESPACE_ENUM_COUNT), "");
    const KSYM param_ns = KSYM::use_namespace(ksym_get_debug_string(KSYM_NAMESPACE_CGA_PARAM));
    EXPECT_EQ(KSYM::use(param_ns, "NOC_FREQ"), KSYM::use(KSYM_NAMESPACE_CGA_PARAM, "NOC_FREQ"));
}

TEST(Ksym, NamespacesNamedAtRunTimeHoldTheirOwnSymbols) {
    const KSYM properties = KSYM::use_namespace("Properties");
    const KSYM adc = KSYM::use(properties, "adc_pin_type");
    // The text "adc_pin_type" now exists twice, as a symbol inside Properties and as a namespace
    // name, and the two must stay different symbols.
    const KSYM adc_ns = KSYM::use_namespace(adc.cname());
    EXPECT_NE(adc_ns, adc);
    EXPECT_NE(adc_ns, properties);
    const KSYM user = KSYM::use(adc_ns, "user_pin_type");
    EXPECT_EQ(user.get_namespace(), adc_ns);
    EXPECT_NE(user, KSYM::use(properties, "user_pin_type"));
    EXPECT_STREQ(user.get_namespace().cname(), "adc_pin_type");
}

TEST(Ksym, NullSymbolAndMisuse) {
    const KSYM null;
    EXPECT_TRUE(null.is_null());
    EXPECT_STREQ(null.cname(), "");
    EXPECT_TRUE(null.get_namespace().is_null());
    const KSYM plain = KSYM::use(KSYM_NAMESPACE_NAME, "not_a_namespace");
    // The second argument is the text of the failed condition, so rewording that condition in the
    // library means changing it here. Here plain has a namespace of its own and so can't serve as
    // one.
    EXPECT_INTERNAL_ERROR(KSYM::use(plain, "x"), "ns.get_namespace().is_null()");
    EXPECT_INTERNAL_ERROR(KSYM::from_value(0x7fffffff), "SYMBOL_TABLE::get().contains(value)");
}

TEST(Ksym, ScopedSymbolStaysInItsNamespace) {
    const KSYM_SCOPED_SYMBOL<TEST_PORT_NAMESPACE> port("datain");
    EXPECT_EQ(port.symbol().get_namespace().value(), static_cast<uint32_t>(KSYM_NAMESPACE_ATOM_INPUT_PORT));
    EXPECT_EQ(KSYM_SCOPED_SYMBOL<TEST_PORT_NAMESPACE>(port.symbol()), port);
    EXPECT_TRUE(KSYM_SCOPED_SYMBOL<TEST_PORT_NAMESPACE>().is_null());
    // The text matches port's, but the symbol was interned under KSYM_NAMESPACE_NAME, so the
    // namespace check must refuse it.
    EXPECT_INTERNAL_ERROR(KSYM_SCOPED_SYMBOL<TEST_PORT_NAMESPACE>(KSYM::use(KSYM_NAMESPACE_NAME, "datain")),
                          "symbol.get_namespace().value() == static_cast<uint32_t>(ns)");
}

TEST(Ksym, ConcurrentInterningAgreesOnIds) {
    constexpr int THREADS = 8, TEXTS = 500;
    // The rows get their full size before the threads start, so each thread writes to its own row
    // and no vector grows meanwhile.
    std::vector<std::vector<uint32_t>> ids(THREADS, std::vector<uint32_t>(TEXTS));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < TEXTS; ++i) {
                // As 7 and 500 share no factor, i * 7 reaches each k exactly once. Thread 0 goes
                // 0, 7, 14 and thread 1 goes 13, 20, 27.
                const int k = (i * 7 + t * 13) % TEXTS;  // each thread walks the texts in its own order
                ids[t][k] = KSYM::use(KSYM_NAMESPACE_ATOM_TYPE, "cell_" + std::to_string(k)).value();
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < TEXTS; ++i) {
        // A text interned twice in a race would show up here as two different ids.
        for (int t = 1; t < THREADS; ++t) EXPECT_EQ(ids[t][i], ids[0][i]);
        EXPECT_EQ(std::string(KSYM::from_value(ids[0][i]).cname()), "cell_" + std::to_string(i));
    }
}

}  // namespace
