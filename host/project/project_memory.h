#pragma once
// The memory a compile may take, for the checks that refuse a design too large for the machine
// before anything is built.
#include <cstdint>
#include <filesystem>
#include <string>

// The memory a compile needs per atom of the design (peak resident memory of whole release
// compiles, divided by the design's atoms; see the host's README for the measurement).
inline constexpr uint64_t PROJECT_COMPILE_BYTES_PER_ATOM = 28 * 1024;

// The least of: the memory the machine has available now (MemAvailable; its physical memory when
// that cannot be read), what the process's address-space limit leaves (RLIMIT_AS less the
// process's size) and what its memory control group leaves (the limit less the use, of its group
// and of every group above it).
uint64_t project_available_memory();

// What the memory control groups leave, from the text of /proc/self/cgroup and the root the
// groups are mounted at: for version 2 ("0::<path>") memory.max less memory.current, for
// version 1 ("<n>:memory:<path>", the controller maybe among others) memory.limit_in_bytes less
// memory.usage_in_bytes under <root>/memory; UINT64_MAX when no group sets a limit.
uint64_t project_cgroup_room(const std::string& self_cgroup, const std::filesystem::path& cgroup_root);
