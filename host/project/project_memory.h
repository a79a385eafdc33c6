#pragma once
// The memory a compile may take, for the checks that refuse a design too large for the machine
// before anything is built.
#include <cstdint>
#include <filesystem>
#include <string>

// The memory a whole compile keeps resident at its peak: a base and a share per atom of the
// design. Measured on release compiles (peak resident size by /usr/bin/time, in the host's
// README): the base is the built-in design's 23 MiB, the share the largest over the shared
// benchmarks and generated designs (53 KiB per atom above the base, ex1010.blif; 26 to 36 KiB
// for the others).
inline constexpr uint64_t PROJECT_COMPILE_BASE_BYTES = uint64_t{24} << 20;
inline constexpr uint64_t PROJECT_COMPILE_BYTES_PER_ATOM = 56 * 1024;
constexpr uint64_t project_compile_bytes(uint64_t atoms) {
    return PROJECT_COMPILE_BASE_BYTES + atoms * PROJECT_COMPILE_BYTES_PER_ATOM;
}

// The least of: the memory the machine has available now (MemAvailable; its physical memory when
// that cannot be read), what the process's address-space limit leaves and what its memory
// control group leaves (the limit less the use, of its group and of every group above it). Under
// an address-space limit (RLIMIT_AS) a compile maps about 220 MiB more than it keeps resident
// (the heaps' reserves, thread stacks, the module): the room is the limit less the process's
// size less PROJECT_COMPILE_ADDRESS_RESERVE and 8 MiB per hardware thread.
inline constexpr uint64_t PROJECT_COMPILE_ADDRESS_RESERVE = uint64_t{160} << 20;
uint64_t project_available_memory();

// What the memory control groups leave, from the text of /proc/self/cgroup and the root the
// groups are mounted at: for version 2 ("0::<path>") memory.max less memory.current, for
// version 1 ("<n>:memory:<path>", the controller maybe among others) memory.limit_in_bytes less
// memory.usage_in_bytes under <root>/memory; UINT64_MAX when no group sets a limit.
uint64_t project_cgroup_room(const std::string& self_cgroup, const std::filesystem::path& cgroup_root);
