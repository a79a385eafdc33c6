/*
 * Lowers only the soft limit, so the old value can be put back without extra privilege, and
 * ignores SIGXFSZ because its default action would end the process.
 */
#include "file_size_limit.h"

#include <sys/resource.h>

#include <csignal>

bool with_file_size_limit(uint64_t bytes, const std::function<void()>& body) {
    rlimit previous{};
    if (getrlimit(RLIMIT_FSIZE, &previous) != 0) return false;
    rlimit limited = previous;
    limited.rlim_cur = bytes;
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    const bool limited_ok = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    if (limited_ok) body();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);
    return limited_ok;
}
