#include "host_huge_page_heap.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr const char* TUNABLES = "GLIBC_TUNABLES";
constexpr const char* HUGE_PAGE_HEAP = "glibc.malloc.hugetlb=1";

// The setting acts only when the kernel backs advised memory with huge pages and nothing else:
// with "always" the heap has them anyway, with "never" not at all.
bool kernel_gives_huge_pages_on_advice() {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(mode, modes);
    return modes.find("[madvise]") != std::string::npos;
}

}  // namespace

void host_restart_with_huge_page_heap(char** argv) {
    const char* tunables = std::getenv(TUNABLES);
    if (tunables != nullptr && std::strstr(tunables, "glibc.malloc.hugetlb") != nullptr) return;
    if (!kernel_gives_huge_pages_on_advice()) return;
    const std::string before = tunables != nullptr ? tunables : "";
    const std::string with_heap = before.empty() ? HUGE_PAGE_HEAP : before + ":" + HUGE_PAGE_HEAP;
    if (setenv(TUNABLES, with_heap.c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Still here: leave the environment as it came.
    if (tunables != nullptr) {
        setenv(TUNABLES, before.c_str(), 1);
    } else {
        unsetenv(TUNABLES);
    }
}
