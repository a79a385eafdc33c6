/*
 * Keeps test settings in one process-wide map under a mutex, with the regression switch beside it
 * as an atomic. The general calls are the section calls with a fixed section name, so both see the
 * same entries.
 */
#include "ccl/ccl_tst.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

constexpr std::string_view GENERAL_SECTION = "General Section";

struct SETTINGS {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::string> values;  // (section, key) -> value
};

SETTINGS& settings() {
    // Built on first use, so it is ready even for calls made during static initialisation.
    static SETTINGS instance;
    return instance;
}

std::atomic<bool> g_regtest_mode{false};

}  // namespace

bool tst_get_value(std::string_view section, std::string_view key, std::string& value) {
    std::lock_guard lock(settings().mutex);
    const auto it = settings().values.find({std::string(section), std::string(key)});
    if (it == settings().values.end()) return false;
    // Copied while the lock is held, so a later set cannot change what the caller received.
    value = it->second;
    return true;
}

void tst_set_value(std::string_view section, std::string_view key, std::string_view value) {
    std::lock_guard lock(settings().mutex);
    settings().values[{std::string(section), std::string(key)}] = value;
}

bool tst_get_general_value(std::string_view key, std::string& value) { return tst_get_value(GENERAL_SECTION, key, value); }

void tst_set_general_value(std::string_view key, std::string_view value) { tst_set_value(GENERAL_SECTION, key, value); }

bool tst_is_regtest_mode() { return g_regtest_mode.load(); }

void tst_set_regtest_mode(bool on) { g_regtest_mode.store(on); }
