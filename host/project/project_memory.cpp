/*
 * Works out how many bytes a compile may still take as the minimum of several independent limits.
 * Small readers turn /proc and control-group files into numbers, and a limit that is absent
 * becomes the largest value, which drops out of each minimum. The control-group walk takes its
 * text and root as arguments, so it can run on other directories than the system's.
 */
#include "project/project_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

namespace {

constexpr uint64_t UNLIMITED = std::numeric_limits<uint64_t>::max();

// The "<key> <number> kB" line of a /proc file, in bytes; nothing when it is missing.
std::optional<uint64_t> proc_kibibytes(const char* file, std::string_view key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with(key)) continue;
        uint64_t kibibytes = 0;
        // A matching line without a number is passed over and the search goes on. The shift turns
        // kB into bytes: 2048 becomes 2097152.
        if (std::istringstream(line.substr(key.size())) >> kibibytes) return kibibytes << 10;
    }
    return std::nullopt;
}

// The number a control-group file holds; UNLIMITED for "max", a missing file or anything else.
uint64_t group_number(const std::filesystem::path& file) {
    std::ifstream in(file);
    uint64_t value = 0;
    return in >> value ? value : UNLIMITED;
}

// The least room that the group at `path` under `root` and the groups above it leave.
uint64_t room_up_from(const std::filesystem::path& root, std::filesystem::path path, const char* limit_file,
                      const char* usage_file) {
    uint64_t room = UNLIMITED;
    for (;;) {
        // The leading slash must go, since joining an absolute path would replace the root.
        const std::filesystem::path folder = root / path.relative_path();
        const uint64_t limit = group_number(folder / limit_file);
        // Version 1 writes "no limit" as a huge number rounded to the page size.
        if (limit < (uint64_t{1} << 60)) {
            // Capping usage at the limit keeps the unsigned subtraction from wrapping: limit 100
            // with usage 120 leaves 0. An unreadable usage also counts as full.
            const uint64_t usage = std::min(group_number(folder / usage_file), limit);
            room = std::min(room, limit - usage);
        }
        // Tested after the reading, so the root folder itself is checked too: "/a/b", "/a", then
        // "/".
        if (!path.has_relative_path()) return room;
        path = path.parent_path();
    }
}

}  // namespace

uint64_t project_cgroup_room(const std::string& self_cgroup, const std::filesystem::path& cgroup_root) {
    uint64_t room = UNLIMITED;
    std::istringstream lines(self_cgroup);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        // Commas on both sides let the search match whole names only: "cpu,memory" becomes
        // ",cpu,memory,", and version 2's empty list becomes ",,".
        std::string controllers(1, ',');
        controllers.append(line, first + 1, second - first - 1).push_back(',');
        const std::filesystem::path path = line.substr(second + 1);
        if (controllers == ",,")
            room = std::min(room, room_up_from(cgroup_root, path, "memory.max", "memory.current"));
        else if (controllers.find(",memory,") != std::string::npos)
            room = std::min(room, room_up_from(cgroup_root / "memory", path, "memory.limit_in_bytes", "memory.usage_in_bytes"));
    }
    return room;
}

uint64_t project_available_memory() {
    uint64_t room = proc_kibibytes("/proc/meminfo", "MemAvailable:")
                        .value_or(uint64_t(::sysconf(_SC_PHYS_PAGES)) * uint64_t(::sysconf(_SC_PAGESIZE)));
    rlimit address_space{};
    if (::getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY) {
        constexpr uint64_t STACK_PER_THREAD = uint64_t{8} << 20;
        // With a 1024 MiB limit, 100 MiB mapped and 8 threads, 100 + 160 + 64 = 324 MiB is taken
        // and 700 MiB remains.
        const uint64_t taken = proc_kibibytes("/proc/self/status", "VmSize:").value_or(0) +
                               PROJECT_COMPILE_ADDRESS_RESERVE + STACK_PER_THREAD * std::thread::hardware_concurrency();
        // Compared before subtracting, because the unsigned difference would wrap to a huge room.
        room = std::min(room, address_space.rlim_cur > taken ? uint64_t(address_space.rlim_cur) - taken : 0);
    }
    std::ifstream self_cgroup("/proc/self/cgroup");
    const std::string groups((std::istreambuf_iterator<char>(self_cgroup)), std::istreambuf_iterator<char>());
    return std::min(room, project_cgroup_room(groups, "/sys/fs/cgroup"));
}
