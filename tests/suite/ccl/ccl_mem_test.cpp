/*
 * Checks the memory helpers: tags registered by scoped objects, a guard check whose result a test
 * can script, the process's virtual memory figures and a printf-style formatter returning a
 * string.
 */
#include "ccl/ccl_mem.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <string>

namespace {

TEST(Mem, TagIsRegisteredWhileAnInitializerLives) {
    EXPECT_FALSE(mem_is_tag_registered("TAVRO"));
    {
        MEM_INITIALIZER first("TAVRO");
        {
            // Two initializers may hold one tag; the end of the inner one must not unregister it
            // while the outer one lives.
            MEM_INITIALIZER second("TAVRO");
            EXPECT_TRUE(mem_is_tag_registered("TAVRO"));
        }
        EXPECT_TRUE(mem_is_tag_registered("TAVRO"));
        EXPECT_FALSE(mem_is_tag_registered("OTHER"));
    }
    EXPECT_FALSE(mem_is_tag_registered("TAVRO"));
}

TEST(Mem, GuardCheckIsJournaledAndFollowsItsScript) {
    journal_clear();
    EXPECT_TRUE(MEM_MANAGER::check_memory_guards());
    // The failure strikes the second call, and a failing call is journaled just like a successful
    // one.
    journal_script_failure("MEM_MANAGER::check_memory_guards", 2);
    EXPECT_FALSE(MEM_MANAGER::check_memory_guards());
    EXPECT_EQ(journal_operations(),
              (std::vector<std::string>{"MEM_MANAGER::check_memory_guards", "MEM_MANAGER::check_memory_guards"}));
}

TEST(Mem, VirtualMemoryFiguresFollowTheProcess) {
    const uint64_t before = mem_info_get_process_current_virtual_used();
    EXPECT_GT(before, 0u);
    constexpr size_t SIZE = 256u << 20;
    // PROT_NONE with MAP_NORESERVE takes 256 MiB of address space without using memory, enough to
    // stand out from other changes.
    void* block = ::mmap(nullptr, SIZE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    const uint64_t during = mem_info_get_process_current_virtual_used();
    ::munmap(block, SIZE);
    EXPECT_GE(during, before + SIZE);
    // Read after the unmapping, the peak must still cover the larger figure while the current one
    // has dropped.
    EXPECT_GE(mem_info_get_process_peak_virtual_used(), during);
    EXPECT_LT(mem_info_get_process_current_virtual_used(), during);
}

TEST(Mem, StlRawSprintfFormatsWholeTexts) {
    struct CASE {
        std::string text;
        std::string expected;
    };
    // 5,000 characters show that the result isn't cut to a small fixed buffer.
    const std::string long_word(5000, 'w');
    const CASE cases[] = {
        {MEM_DETAIL::stl_raw_sprintf("rudi-directives-%03u-%s.dump", 7u, "aaa"), "rudi-directives-007-aaa.dump"},
        {MEM_DETAIL::stl_raw_sprintf("%03u", 1234u), "1234"},
        {MEM_DETAIL::stl_raw_sprintf("%s!", long_word.c_str()), long_word + "!"},
        {MEM_DETAIL::stl_raw_sprintf("%s", ""), ""},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
