// The memory a compile may take: what the control groups and the address-space limit leave.
#include "project/project_memory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The largest 64-bit value is the answer for "no limit", so it must be told apart from a real
// amount of room.
constexpr uint64_t UNLIMITED = std::numeric_limits<uint64_t>::max();

// A mounted group tree of its own: each file given is written with its text.
fs::path group_tree(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    // The process id keeps test runs going on at the same time out of each other's trees.
    const fs::path root = fs::temp_directory_path() / ("project_memory_" + std::to_string(::getpid())) / name;
    // Every row uses the same name. Files left from the row before would otherwise add limits that
    // the current row does not list.
    fs::remove_all(root);
    for (const auto& [file, text] : files) {
        // An output stream creates the file but not its directories.
        fs::create_directories((root / file).parent_path());
        // The temporary stream is closed at the end of the statement, so the text is written
        // before the tree is read.
        std::ofstream(root / file) << text;
    }
    return root;
}

// Room is limit less use, and the least along the path wins: the group leaves 1000 - 400 = 600,
// its parent 700 - 650 = 50, so the answer is 50. Use above the limit gives 0 instead of wrapping
// around.
TEST(ProjectMemory, ControlGroupsLeaveTheLeastRoomOfTheGroupAndItsParents) {
    const struct {
        const char* what;
        const char* self_cgroup;
        std::vector<std::pair<std::string, std::string>> files;
        uint64_t room;
    } cases[] = {
        {"version 2, no limit", "0::/a/b\n", {{"a/b/memory.max", "max\n"}, {"a/b/memory.current", "100\n"}}, UNLIMITED},
        {"version 2, the group's own limit", "0::/a/b\n",
         {{"a/b/memory.max", "1000\n"}, {"a/b/memory.current", "400\n"}, {"a/memory.max", "max\n"}}, 600},
        {"version 2, a parent's limit is lower", "0::/a/b\n",
         {{"a/b/memory.max", "1000\n"}, {"a/b/memory.current", "400\n"}, {"a/memory.max", "700\n"}, {"a/memory.current", "650\n"}},
         50},
        {"version 2, use beyond the limit", "0::/a\n", {{"a/memory.max", "1000\n"}, {"a/memory.current", "1200\n"}}, 0},
        {"version 1 among other controllers", "5:cpu,memory:/job\n1:name=systemd:/\n",
         {{"memory/job/memory.limit_in_bytes", "2000\n"}, {"memory/job/memory.usage_in_bytes", "500\n"}}, 1500},
        {"version 1 without a limit", "4:memory:/job\n",
         {{"memory/job/memory.limit_in_bytes", "9223372036854771712\n"}, {"memory/job/memory.usage_in_bytes", "500\n"}},
         UNLIMITED},
        {"groups that are not mounted", "0::/elsewhere\n4:memory:/elsewhere\n", {}, UNLIMITED},
    };
    for (const auto& c : cases) {
        const fs::path root = group_tree("case", c.files);
        EXPECT_EQ(project_cgroup_room(c.self_cgroup, root), c.room) << c.what;
    }
    fs::remove_all(fs::temp_directory_path() / ("project_memory_" + std::to_string(::getpid())));
}

// The process's size now, from /proc/self/status.
uint64_t process_size() {
    std::ifstream status("/proc/self/status");
    // The kernel gives this figure in units of 1024 bytes, and stoull skips the blanks and stops
    // at the unit: "VmSize: 2048 kB" becomes 2048 << 10 = 2097152 bytes.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) << 10;
    return 0;
}

// The room under the limit is what the process has not taken, less what a compile maps beyond
// what it keeps resident.
TEST(ProjectMemory, AnAddressSpaceLimitLeavesWhatTheProcessHasNotTaken) {
    constexpr uint64_t ROOM = uint64_t{256} << 20;
    // Besides the fixed reserve, 8 MiB for each hardware thread: 16 threads add 128 MiB. The limit
    // has to include this amount for ROOM to be what is left.
    const uint64_t reserve = PROJECT_COMPILE_ADDRESS_RESERVE + (uint64_t{8} << 20) * std::thread::hardware_concurrency();
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &previous), 0);
    rlimit limited = previous;
    // Lowers the soft limit only; with the hard limit unchanged, the process may raise it back
    // afterwards.
    limited.rlim_cur = rlim_t(process_size() + reserve + ROOM);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    const uint64_t available = project_available_memory();
    // Restored before the checks, so that reporting a failure does not run under the tight limit.
    setrlimit(RLIMIT_AS, &previous);
    EXPECT_LE(available, ROOM);
    // The process can grow between the measurement and the call, so anything above 128 MiB and up
    // to 256 MiB is accepted.
    EXPECT_GT(available, ROOM / 2);
}

}  // namespace
