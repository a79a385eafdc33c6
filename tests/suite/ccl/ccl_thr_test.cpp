/*
 * Checks the loading of shared libraries by name and a mutex behind a plain function interface.
 * The loader takes a bare name, forms the file name from it and looks first in the suite's folder
 * and then in the host's, if one is set. Failed loads and look-ups leave a text in
 * thr_drl_get_error. The tests load real suite libraries, so these must be built beforehand.
 */
#include "ccl/ccl_thr.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A scratch folder that is removed at the end of the test.
struct SCRATCH_DIR {
    // The process id keeps test programs that run side by side out of each other's folder.
    fs::path path = fs::temp_directory_path() / ("ccl_thr_" + std::to_string(::getpid()));
    SCRATCH_DIR() { fs::create_directories(path); }
    // The destructor also runs when a failed ASSERT leaves the test early.
    ~SCRATCH_DIR() { fs::remove_all(path); }
};

TEST(ThrDrl, LoadsTheSuiteLibrariesByBareNameAndFindsTheirEntries) {
    const struct {
        const char* library;
        const char* entry;
    } cases[] = {{"fitter_fitapi", "fitapi_fitcc_factory"}, {"fitter_fitapi", "fitapi_delete_fitapi"},
                 {"tsm_rtm", "rtm_utility_factory"}};
    for (const auto& c : cases) {
        THR_DRL_HANDLE library = thr_drl_load(c.library);
        ASSERT_NE(library, nullptr) << thr_drl_get_error();
        EXPECT_NE(thr_drl_find_function(library, c.entry), nullptr) << c.entry;
        EXPECT_TRUE(thr_drl_unload(library));
    }
}

TEST(ThrDrl, ARepeatedLoadIsAllowed) {
    THR_DRL_HANDLE first = thr_drl_load("tsm_rtm");
    THR_DRL_HANDLE second = thr_drl_load("tsm_rtm");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Loads are counted: giving back the first handle must leave the library usable through the
    // second.
    EXPECT_TRUE(thr_drl_unload(first));
    EXPECT_NE(thr_drl_find_function(second, "rtm_utility_factory"), nullptr);
    EXPECT_TRUE(thr_drl_unload(second));
}

TEST(ThrDrl, FailuresLeaveTheLoaderText) {
    // A plain name that isn't found is reported as a file name, "lib" in front and ".so" behind.
    // Names with a folder part, the empty name and ".." are refused for their form.
    const struct {
        const char* name;
        const char* error_part;
    } cases[] = {
        {"no_such_library", "libno_such_library.so not found"},
        {"../lib/fitter_fitapi", "is not a bare library name"},
        {"/usr/lib/x86_64-linux-gnu/libz", "is not a bare library name"},
        {"", "is not a bare library name"},
        {"..", "is not a bare library name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thr_drl_load(c.name), nullptr) << c.name;
        EXPECT_NE(thr_drl_get_error().find(c.error_part), std::string::npos) << thr_drl_get_error();
    }
    THR_DRL_HANDLE library = thr_drl_load("tsm_rtm");
    EXPECT_EQ(thr_drl_find_function(library, "no_such_entry"), nullptr);
    EXPECT_NE(thr_drl_get_error().find("no_such_entry"), std::string::npos) << thr_drl_get_error();
    thr_drl_unload(library);
    // A null handle is answered with false.
    EXPECT_FALSE(thr_drl_unload(nullptr));
}

TEST(ThrDrl, SearchesTheSuiteFolderFirstThenTheHostFolderButNeverTheWorkingFolder) {
    SCRATCH_DIR host;
    // A real library under a name that exists only in this folder: loading it later shows that the
    // host folder was searched.
    fs::copy_file(fs::path(KORMUND_LIB_DIR) / "libtsm_rtm.so", host.path / "libhost_only.so");
    // This text file shares its name with a suite library. Loading it would fail, so a successful
    // load shows that the suite's copy was taken.
    std::ofstream(host.path / "libfitter_fitapi.so") << "not a library";
    std::ofstream(host.path / "libplanted.so") << "not a library";
    const fs::path previous = fs::current_path();
    fs::current_path(host.path);  // a library in the working folder must not be found

    EXPECT_EQ(thr_drl_load("host_only"), nullptr);
    EXPECT_EQ(thr_drl_load("planted"), nullptr);
    // The same name failed just before; only this setting makes it load.
    thr_drl_set_host_library_directory(host.path.string());
    THR_DRL_HANDLE host_only = thr_drl_load("host_only");
    EXPECT_NE(host_only, nullptr) << thr_drl_get_error();
    thr_drl_unload(host_only);
    THR_DRL_HANDLE fitapi = thr_drl_load("fitter_fitapi");  // the suite's own copy comes first
    EXPECT_NE(fitapi, nullptr) << thr_drl_get_error();
    thr_drl_unload(fitapi);

    // The working folder belongs to the whole process and is about to be deleted with host, so it
    // is put back first.
    fs::current_path(previous);
    thr_drl_set_host_library_directory("");
}

TEST(ThrMutex, GuardsSharedUpdatesFromManyThreads) {
    thr_mutex* mutex = thr_mutex_create();
    // A plain int on purpose: only the mutex makes 4 times 10,000 increments add up to 40,000, as
    // a lost update would lower the sum.
    int total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                thr_mutex_lock(mutex);
                ++total;
                thr_mutex_unlock(mutex);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(total, 40000);
    thr_mutex_destroy(mutex);
}

}  // namespace
