#include "frame/tavro_output_file.h"

#include "ccl/ccl_fio.h"
#include "frame/tavro_file_messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <ostream>
#include <streambuf>
#include <system_error>

namespace {

// A stream buffer on a file descriptor that keeps the first write error; after one, the stream
// goes bad and later text is dropped.
class CHECKED_FILE_BUFFER : public std::streambuf {
public:
    explicit CHECKED_FILE_BUFFER(int fd) : m_fd(fd) { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }
    int error() const { return m_error; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        for (const char* next = pbase(); m_error == 0 && next < pptr();) {
            const ssize_t written = ::write(m_fd, next, size_t(pptr() - next));
            if (written > 0)
                next += written;
            else if (written < 0 && errno != EINTR)
                m_error = errno;
        }
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        return m_error == 0;
    }

    int m_fd;
    int m_error = 0;
    std::array<char, size_t(1) << 16> m_buffer;
};

std::string reason_of(int error) { return std::error_code(error, std::generic_category()).message(); }

// Why the final name cannot be replaced by a file: empty when it is a regular file or free.
std::string final_name_fault(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return {};
    return S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file";
}

// A fresh name beside the final one; created exclusively, so it never follows a link.
std::filesystem::path temporary_name(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = path;
    temporary += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    return temporary;
}

// Writes the text and renames it into place; empty on success, else the reason.
std::string write_through_temporary(const std::filesystem::path& path, const TAVRO_OUTPUT_WRITER& write) {
    if (std::string fault = final_name_fault(path); !fault.empty()) return fault;
    const std::filesystem::path temporary = temporary_name(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return reason_of(errno);
    int error = 0;
    try {
        CHECKED_FILE_BUFFER buffer(fd);
        std::ostream stream(&buffer);
        write(stream);
        stream.flush();
        error = buffer.error();
        if (error == 0 && !stream) error = EIO;
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) return {};
    ::unlink(temporary.c_str());
    return reason_of(error);
}

}  // namespace

bool tavro_write_output_file(const std::string& path, const TAVRO_OUTPUT_WRITER& write) {
    const std::string reason = write_through_temporary(fio_get_unc_full_path(path.c_str()), write);
    if (reason.empty()) return true;
    tavro_post_file_problem(TAVRO_FILE_PROBLEM::NOT_WRITTEN, path, reason);
    return false;
}
