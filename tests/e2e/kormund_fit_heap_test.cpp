// The host runs with its heap in 2 MB pages where the kernel gives them on advice: it adds the
// C library's setting for that to GLIBC_TUNABLES, after any settings already there, and keeps a
// heap setting the caller chose.
#include "host_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

bool huge_pages_on_advice() {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(mode, modes);
    return modes.find("[madvise]") != std::string::npos;
}

TEST(KormundFitHeap, TheHeapSettingIsAddedOnceAndAChosenOneKept) {
    SCRATCH_DIR scratch;
    const std::string script = scratch.write("env.tcl", "puts \"tunables=<$::env(GLIBC_TUNABLES)>\"\n");
    const bool added = huge_pages_on_advice();
    const struct {
        std::string given, seen;
    } cases[] = {
        {"", added ? "glibc.malloc.hugetlb=1" : ""},
        {"glibc.malloc.arena_max=2", added ? "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1" : "glibc.malloc.arena_max=2"},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},
    };
    for (const auto& [given, seen] : cases) {
        SCOPED_TRACE(given);
        const HOST_RUN run = run_kormund_fit("--stages initialize_fitter --tcl " + script, "GLIBC_TUNABLES=" + given);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_NE(run.output.find("tunables=<" + seen + ">"), std::string::npos) << run.output;
    }
}

}  // namespace
