#pragma once
// Memory tags, the memory-guard check and the process memory figures.
#include <cstdint>
#include <string>
#include <string_view>

// Registers a memory tag for the object's lifetime (a module constructs one at load).
class MEM_INITIALIZER {
public:
    explicit MEM_INITIALIZER(const char* tag);
    ~MEM_INITIALIZER();
    MEM_INITIALIZER(const MEM_INITIALIZER&) = delete;
    MEM_INITIALIZER& operator=(const MEM_INITIALIZER&) = delete;
private:
    std::string m_tag;
};
// True while at least one MEM_INITIALIZER of the tag lives.
bool mem_is_tag_registered(std::string_view tag);

class MEM_MANAGER {
public:
    // Journaled as "MEM_MANAGER::check_memory_guards"; true unless a test scripts a failure.
    static bool check_memory_guards();
};

// The process's virtual memory in bytes, now and at its peak (0 when it cannot be read).
uint64_t mem_info_get_process_current_virtual_used();
uint64_t mem_info_get_process_peak_virtual_used();

namespace MEM_DETAIL {
// printf into a std::string.
std::string stl_raw_sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace MEM_DETAIL
