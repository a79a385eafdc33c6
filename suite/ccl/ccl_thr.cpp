/*
 * Loads shared libraries by bare name from a short list of folders and keeps one counted record
 * per system handle. thr_drl_load checks the name, tries the folders in order and registers the
 * handle; lookups go through that record, and unloading takes one load off it. Failures on the way
 * put their text in a per-thread string, which a later success does not clear. The library table
 * and the host folder have separate mutexes.
 */
#include "ccl/ccl_thr.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// One record per loaded library, counting its loads: repeated loads of a library share it, and a
// library that is never unloaded stays registered instead of leaking a record per load.
struct THR_DRL_LIBRARY {
    void* os_handle;
    int loads = 0;
};

struct thr_mutex {
    std::mutex mutex;
};

namespace {

// Kept per thread, so a failure on one thread cannot overwrite the text another is about to read.
thread_local std::string t_last_error;

std::mutex g_directory_mutex;
std::string g_host_library_directory;

std::mutex g_libraries_mutex;
std::map<void*, std::unique_ptr<THR_DRL_LIBRARY>> g_libraries;  // by the system's handle

THR_DRL_HANDLE register_load(void* os_handle) {
    std::lock_guard lock(g_libraries_mutex);
    // The system returns the same handle when a loaded library is opened again, so the lookup
    // finds the existing record; a first load gets an empty slot, filled on the next line. Two
    // loads give a count of 2, and the record goes with the second unload.
    std::unique_ptr<THR_DRL_LIBRARY>& library = g_libraries[os_handle];
    if (!library) library = std::make_unique<THR_DRL_LIBRARY>(THR_DRL_LIBRARY{os_handle});
    ++library->loads;
    return library.get();
}

// Returns false so that a caller with a bool result can store the text and return in one
// expression.
bool fail(std::string text) {
    t_last_error = std::move(text);
    return false;
}

std::string dl_error_text(const char* fallback) {
    const char* text = dlerror();
    return text ? text : fallback;
}

bool is_bare_name(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

std::filesystem::path suite_library_directory() {
    Dl_info info{};
    // The address of a function in this library leads the loader to the file that holds it, so the
    // folder is found wherever the suite is installed.
    if (dladdr(reinterpret_cast<const void*>(&thr_drl_load), &info) == 0 || !info.dli_fname) return {};
    return std::filesystem::absolute(info.dli_fname).lexically_normal().parent_path();
}

std::vector<std::filesystem::path> search_directories() {
    std::vector<std::filesystem::path> directories;
    if (std::filesystem::path suite = suite_library_directory(); !suite.empty()) directories.push_back(suite);
    std::lock_guard lock(g_directory_mutex);
    if (g_host_library_directory.empty()) return directories;
    std::filesystem::path host = std::filesystem::absolute(g_host_library_directory).lexically_normal();
    // Both paths are absolute and normalized, so a host folder equal to the suite's is recognised
    // and not searched twice.
    if (directories.empty() || host != directories.front()) directories.push_back(std::move(host));
    return directories;
}

}  // namespace

THR_DRL_HANDLE thr_drl_load(const char* name) {
    const std::string bare = name ? name : "";
    if (!is_bare_name(bare)) {
        fail("thr_drl_load: \"" + bare + "\" is not a bare library name");
        return nullptr;
    }
    const std::string file_name = "lib" + bare + ".so";
    std::string searched;
    for (const std::filesystem::path& directory : search_directories()) {
        const std::filesystem::path candidate = directory / file_name;
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(candidate, ignored)) {
            if (!searched.empty()) searched += ", ";
            searched += directory.string();
            continue;
        }
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return register_load(handle);
        // The first folder that holds the file decides: if loading fails there, the next folder is
        // not tried.
        fail(dl_error_text("dlopen failed"));
        return nullptr;
    }
    fail("thr_drl_load: " + file_name + " not found in " + (searched.empty() ? "any library folder" : searched));
    return nullptr;
}

void* thr_drl_find_function(THR_DRL_HANDLE library, const char* entry_name) {
    if (!library || !entry_name) {
        fail("thr_drl_find_function: no library or no entry name");
        return nullptr;
    }
    // Clears an older error, so that the text read after the lookup belongs to this lookup.
    dlerror();
    void* address = dlsym(library->os_handle, entry_name);
    if (!address) fail(dl_error_text("entry not found"));
    return address;
}

bool thr_drl_unload(THR_DRL_HANDLE library) {
    if (!library) return fail("thr_drl_unload: no library");
    // Copied first, because erasing the record on the last unload frees the object that library
    // points to.
    void* const os_handle = library->os_handle;
    {
        std::lock_guard lock(g_libraries_mutex);
        if (--library->loads == 0) g_libraries.erase(os_handle);
    }
    return dlclose(os_handle) == 0 || fail(dl_error_text("dlclose failed"));
}

std::string thr_drl_get_error() { return t_last_error; }

void thr_drl_set_host_library_directory(const std::string& directory) {
    std::lock_guard lock(g_directory_mutex);
    g_host_library_directory = directory;
}

thr_mutex* thr_mutex_create() { return new thr_mutex; }
void thr_mutex_lock(thr_mutex* mutex) { mutex->mutex.lock(); }
void thr_mutex_unlock(thr_mutex* mutex) { mutex->mutex.unlock(); }
void thr_mutex_destroy(thr_mutex* mutex) { delete mutex; }
