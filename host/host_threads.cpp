#include "host_threads.h"

#include "ccl/ccl_cfg_ini.h"

#include <charconv>

namespace {

constexpr const char* THREADS_OPTION = "kormund_threads";

}  // namespace

std::string host_limit_threads(std::optional<tbb::global_control>& limit) {
    const std::string text = cfg_get_value(THREADS_OPTION);  // empty: not set
    if (text.empty()) return {};
    int threads = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
    if (error != std::errc() || end != text.data() + text.size() || threads < 1)
        return std::string("INI ") + THREADS_OPTION + " needs a positive whole number of threads, not \"" + text + "\"";
    limit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
    return {};
}
