#pragma once
// One whole compile through kormund_fit (the host next to the bench program, or the one that
// KORMUND_FIT names) in a folder of its own, and its figures read back: each stage's time from
// its progress line, the process's wall time and peak resident memory, the worst setup slack and
// the lowest Fmax of the closing timing summary, the routing file checked for elements that
// two nets share and for sinks without a route, and a digest of the placement and routing files,
// so that compiles on different thread counts can be told to agree byte for byte.
#include "bench_measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

extern char** environ;

struct HOST_COMPILE_FIGURES {
    bool ok = false;                                     // the host exited with status 0
    std::vector<std::pair<std::string, double>> stages;  // name and seconds, in run order
    double wall_s = 0, peak_gb = 0;
    std::optional<double> worst_setup_ps, lowest_fmax_mhz;  // over every corner and clock
    std::optional<int64_t> overused_elements, unrouted_sinks;  // when a routing file was written
    std::optional<uint64_t> place_route_digest;                // of the .place and .route files' bytes, when written

    double stage_s(const std::string& name) const {
        for (const auto& [stage, seconds] : stages)
            if (stage == name) return seconds;
        return 0;
    }
    double outside_stages_s() const {
        double inside = 0;
        for (const auto& stage : stages) inside += stage.second;
        return wall_s - inside;
    }
};

inline std::filesystem::path host_compile_program() {
    if (const char* named = std::getenv("KORMUND_FIT")) return named;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kormund_fit";
}

// "Stage <name> <result> <seconds> s", "Timing corner ...: worst setup slack <ps> ps, ..." and
// "  Fmax of clock <name>: <MHz> MHz ...".
inline void host_compile_read_log(const std::filesystem::path& log, HOST_COMPILE_FIGURES& figures) {
    std::ifstream lines(log);
    const auto lower = [](std::optional<double>& figure, double value) { figure = figure ? std::min(*figure, value) : value; };
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, name, result;
        double value = 0;
        words >> first;
        if (first == "Stage" && words >> name >> result >> value) figures.stages.emplace_back(name, value);
        if (const size_t at = line.find("worst setup slack "); first == "Timing" && at != std::string::npos &&
                                                               std::istringstream(line.substr(at + 18)) >> value)
            lower(figures.worst_setup_ps, value);
        if (const size_t at = line.find(": "); first == "Fmax" && at != std::string::npos &&
                                                std::istringstream(line.substr(at + 2)) >> value)
            lower(figures.lowest_fmax_mhz, value);
    }
}

// The routing file, tab-separated: "net <id> <name> <port>" per net, then "sink <id> <name> <port>
// <elements>" per routed connection, the elements separated by spaces. An element is over-used
// when more than one net lists it.
inline void host_compile_check_routing(const std::filesystem::path& route, HOST_COMPILE_FIGURES& figures) {
    std::ifstream lines(route);
    if (!lines) return;
    std::unordered_map<int64_t, int64_t> net_of_element;  // -1 once a second net lists it
    int64_t net = -1, overused = 0, unrouted = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, skipped;
        std::getline(fields, kind, '\t');
        if (kind == "net") ++net;
        if (kind != "sink") continue;
        for (int field = 0; field < 3; ++field) std::getline(fields, skipped, '\t');  // id, name, port
        int64_t element = 0, count = 0;
        for (; fields >> element; ++count) {
            auto [user, made] = net_of_element.try_emplace(element, net);
            if (made || user->second == net || user->second < 0) continue;
            user->second = -1;
            ++overused;
        }
        unrouted += count == 0;
    }
    figures.overused_elements = overused;
    figures.unrouted_sinks = unrouted;
}

// Folds the file's bytes into a 64-bit FNV-1a digest.
inline void host_compile_digest_file(const std::filesystem::path& file, uint64_t& digest) {
    std::ifstream in(file, std::ios::binary);
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) digest = (digest ^ uint8_t(buffer[i])) * 0x100000001b3ull;
    }
}

// Waits for the child and follows its peak resident memory on the way: the peak that the kernel
// keeps for a spawned child starts at the spawning process's own, which after an in-process
// bench can exceed the child's. The last reading comes at most one poll before the exit.
inline std::optional<int> host_compile_wait(pid_t child, double& peak_gb) {
    int64_t peak_bytes = 0;
    for (int status = 0;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            peak_gb = double(peak_bytes) / (1 << 30);
            return status;
        }
        if (done < 0) return std::nullopt;
        peak_bytes = std::max(peak_bytes, bench_status_bytes("VmHWM:", std::to_string(child)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Compiles the design with the extra host arguments; the folder is removed afterwards.
inline HOST_COMPILE_FIGURES host_compile(const std::string& design, const std::vector<std::string>& extra_args) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kormund_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string host = host_compile_program().string(), out = (folder / "out").string(),
                      log = (folder / "log").string();
    std::vector<std::string> args = {host, "--design", design, "--out", out};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    HOST_COMPILE_FIGURES figures;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, host.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        const std::optional<int> status = host_compile_wait(child, figures.peak_gb);
        figures.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.ok = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    host_compile_read_log(log, figures);
    std::error_code no_folder;
    std::vector<std::filesystem::path> written;
    for (const auto& file : std::filesystem::directory_iterator(out, no_folder)) written.push_back(file.path());
    std::sort(written.begin(), written.end());
    for (const std::filesystem::path& file : written) {
        if (file.extension() == ".route") host_compile_check_routing(file, figures);
        if (file.extension() != ".route" && file.extension() != ".place") continue;
        if (!figures.place_route_digest) figures.place_route_digest = 0xcbf29ce484222325ull;
        host_compile_digest_file(file, *figures.place_route_digest);
    }
    std::filesystem::remove_all(folder);
    return figures;
}
