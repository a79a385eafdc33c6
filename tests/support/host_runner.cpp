/*
 * Runs the host through a shell pipe and harvests its working folder before deleting it: first the
 * names of what is there, because the endings in the keep list are matched against them, then the
 * wanted texts. The other helpers make scratch folders and search the printed text and placement
 * files.
 */
#include "host_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// A folder of its own for one run: a compile writes its snapshot and dumps into its working folder,
// and runs of tests that go on at the same time must not read each other's files.
std::filesystem::path fresh_working_folder() {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string. On failure
    // the path is empty and the run returns with its exit status still -1.
    std::string pattern = (std::filesystem::temp_directory_path() / "kormund_fit_run_XXXXXX").string();
    return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

}  // namespace

HOST_RUN run_kormund_fit(const std::string& arguments, const std::string& environment, const HOST_RUN_FILES& files) {
    HOST_RUN run;
    const std::filesystem::path folder = fresh_working_folder();
    if (folder.empty()) return run;
    if (!files.inputs.empty())
        for (const auto& entry : std::filesystem::directory_iterator(files.inputs))
            std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
    const std::string command = "cd '" + folder.string() + "' && " + environment + " " + KORMUND_FIT_PATH + " " + arguments + " 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // The output is drained to its end before pclose waits, so a host that prints much does
        // not block on a full pipe.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
        const int status = pclose(pipe);
        // A shell that did not exit normally gives -1, the same value as a run that never started.
        run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        run.working_files.push_back(entry.path().filename().string());
    const auto keep = [&](const std::string& name) {
        std::ifstream file(folder / name, std::ios::binary);
        // An entry is made only for a file that opens, so an empty file can be told from a missing
        // one.
        if (file) run.kept[name].assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    for (const std::string& wanted : files.keep) {
        if (!wanted.starts_with('*')) {
            keep(wanted);
            continue;
        }
        for (const std::string& name : run.working_files)
            if (name.ends_with(wanted.substr(1))) keep(name);
    }
    std::filesystem::remove_all(folder, ignored);
    return run;
}

SCRATCH_DIR::SCRATCH_DIR() {
    // The process id separates test processes and the counter separates the folders within one
    // process.
    static int made = 0;
    path = std::filesystem::temp_directory_path() /
           ("kormund_fit_test_" + std::to_string(::getpid()) + "_" + std::to_string(made++));
    std::filesystem::create_directories(path);
}

SCRATCH_DIR::~SCRATCH_DIR() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string SCRATCH_DIR::write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name) << text;
    return (path / name).string();
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    // The search goes on behind each hit, so "aa" counts twice in "aaaa", not three times; an
    // empty part would never advance.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::string site_of(const std::filesystem::path& file, const std::string& atom) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, name, x, y, z;
        fields >> id >> name >> x >> y >> z;
        if (name == atom) return x + " " + y + " " + z;
    }
    return "unplaced";
}
