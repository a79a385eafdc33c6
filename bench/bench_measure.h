#pragma once
// What the benches measure besides Google Benchmark's own clock: this thread's CPU time (steadier
// than wall time on a shared machine) and the process's resident memory from /proc.
#include <ctime>
#include <fstream>
#include <string>

// CPU time of this thread in seconds.
inline double bench_thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A /proc/<process>/status field in bytes ("VmRSS:" resident, "VmHWM:" peak resident); 0 when
// absent.
inline int64_t bench_status_bytes(const char* field, const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size())) * 1024;
    }
    return 0;
}

// Resets the peak resident memory to the current resident memory and returns the latter.
inline int64_t bench_reset_peak_bytes() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return bench_status_bytes("VmRSS:");
}
