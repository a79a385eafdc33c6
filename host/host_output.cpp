/*
 * Passes text to standard output and standard error, flushing after every write so that a failure
 * shows at that write. The first error number met on standard output stays in one variable for the
 * whole process; later failures do not overwrite it, and host_standard_output_fault turns it into
 * text. A failed write on standard error is dropped.
 */
#include "host_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace {

int first_output_error = 0;

void write_to(std::FILE* stream, std::string_view text) {
    // Cleared so that an older errno is not taken for this write's reason; a failure that leaves
    // it at 0 is kept as EIO.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0)
        if (stream == stdout && first_output_error == 0) first_output_error = errno ? errno : EIO;
}

}  // namespace

std::string host_open_standard_streams() {
    bool output_closed = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        output_closed |= fd == STDOUT_FILENO;
        // open returns the lowest free descriptor and the loop goes upwards, so with 0 open and 1
        // closed it returns 1 itself and no dup2 is needed.
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return output_closed ? "the standard output is closed" : std::string();
}

void host_out(std::string_view text) { write_to(stdout, text); }

void host_err(std::string_view text) { write_to(stderr, text); }

void host_error_line(std::string_view text) {
    std::string line = "kormund_fit: ";
    line.append(text).push_back('\n');
    host_err(line);
}

std::string host_standard_output_fault() {
    errno = 0;
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (failed && first_output_error == 0) first_output_error = errno ? errno : EIO;
    if (first_output_error == 0) return {};
    return "cannot write the standard output: " + std::error_code(first_output_error, std::generic_category()).message();
}
