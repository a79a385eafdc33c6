/*
 * Counts live memory tags, reads the process's virtual memory from procfs and formats printf text
 * into strings. The tag counts sit in one registry behind a mutex: a MEM_INITIALIZER adds one to
 * its tag's count and takes it away on destruction, and a tag is registered while its entry
 * exists. The guard check passes on the journal's answer.
 */
#include "ccl/ccl_mem.h"

#include "stand_in/stand_in_journal.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

namespace {

struct TAG_REGISTRY {
    std::mutex mutex;
    std::map<std::string, int, std::less<>> counts;
};

TAG_REGISTRY& tag_registry() {
    // Built on first use, so tag objects with static lifetime can register in any initialization
    // order and the registry outlives them.
    static TAG_REGISTRY registry;
    return registry;
}

// A "Name:   1234 kB" line of /proc/self/status, in bytes.
uint64_t read_status_bytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon check keeps a field from matching a longer name that begins with it.
        if (line.size() <= field.size() || line.compare(0, field.size(), field) != 0 || line[field.size()] != ':')
            continue;
        unsigned long long kilobytes = 0;
        return std::sscanf(line.c_str() + field.size() + 1, "%llu", &kilobytes) == 1 ? kilobytes * 1024 : 0;
    }
    return 0;
}

}  // namespace

MEM_INITIALIZER::MEM_INITIALIZER(const char* tag) : m_tag(tag ? tag : "") {
    std::lock_guard lock(tag_registry().mutex);
    ++tag_registry().counts[m_tag];
}

MEM_INITIALIZER::~MEM_INITIALIZER() {
    std::lock_guard lock(tag_registry().mutex);
    auto it = tag_registry().counts.find(m_tag);
    if (--it->second == 0) tag_registry().counts.erase(it);
}

bool mem_is_tag_registered(std::string_view tag) {
    std::lock_guard lock(tag_registry().mutex);
    return tag_registry().counts.find(tag) != tag_registry().counts.end();
}

bool MEM_MANAGER::check_memory_guards() { return journal_record("MEM_MANAGER::check_memory_guards").as_bool(); }

uint64_t mem_info_get_process_current_virtual_used() { return read_status_bytes("VmSize"); }

uint64_t mem_info_get_process_peak_virtual_used() { return read_status_bytes("VmPeak"); }

std::string MEM_DETAIL::stl_raw_sprintf(const char* format, ...) {
    if (format == nullptr) return {};
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up a va_list, so the first pass gets a copy and the second, which writes,
    // gets the original.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}
