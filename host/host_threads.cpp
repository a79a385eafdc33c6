#include "host_threads.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg_echo.h"

#include <charconv>

namespace {

constexpr const char* THREADS_OPTION = "kormund_threads";
// More threads than this are refused: far beyond any machine's cores, and oneTBB's bookkeeping
// for a limit in the millions takes more memory than there is.
constexpr int MOST_THREADS = 1024;

}  // namespace

std::string host_limit_threads(std::optional<tbb::global_control>& limit) {
    const std::string text = cfg_get_value(THREADS_OPTION);  // empty: not set
    if (text.empty()) return {};
    int threads = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
    if (error != std::errc() || end != text.data() + text.size() || threads < 1 || threads > MOST_THREADS)
        return std::string("INI ") + THREADS_OPTION + " needs a whole number of threads from 1 to " +
               std::to_string(MOST_THREADS) + ", not \"" + msg_echo(text) + "\"";
    limit.emplace(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
    return {};
}
