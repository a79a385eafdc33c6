// Checked writing of whole files and appends, and bounded reading of lines.
#include "ccl/ccl_fio.h"

#include "ccl/ccl_msg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <istream>
#include <ostream>
#include <streambuf>
#include <system_error>

namespace {

// A stream buffer on a file descriptor that keeps the first write error; after one, the stream
// goes bad and later text is dropped.
class CHECKED_FILE_BUFFER : public std::streambuf {
public:
    // The descriptor is borrowed: nothing here closes it, and destruction does not write out what
    // is still buffered. The user must flush before reading error().
    explicit CHECKED_FILE_BUFFER(int fd) : m_fd(fd) { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }
    int error() const { return m_error; }

protected:
    int_type overflow(int_type c) override {
        // Reached when the 64 KiB are full. Draining empties the put area, so the character that
        // did not fit has room at its start.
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
        // Passing the stored error in makes write_all return it untouched, so nothing more is
        // written after the first failure.
        m_error = write_all(m_fd, pbase(), size_t(pptr() - pbase()), m_error);
        // Reset even after a failure; this is what drops the text.
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        return m_error == 0;
    }

public:
    // Writes every byte unless `error` is already set; the first error, or 0.
    static int write_all(int fd, const char* next, size_t length, int error) {
        const char* const end = next + length;
        // A write may take only part of the bytes: if 4 of 10 go out, the next turn offers the
        // remaining 6. An interrupted call (EINTR) leaves the error at 0 and is repeated.
        while (error == 0 && next < end) {
            const ssize_t written = ::write(fd, next, size_t(end - next));
            if (written > 0)
                next += written;
            else if (written < 0 && errno != EINTR)
                error = errno;
        }
        return error;
    }

private:
    int m_fd;
    int m_error = 0;
    std::array<char, size_t(1) << 16> m_buffer;
};

std::string reason_of(int error) { return std::error_code(error, std::generic_category()).message(); }

// Why the name cannot take a file: empty when it is a regular file or free.
std::string final_name_fault(const std::filesystem::path& path) {
    struct stat status {};
    // A name that stat cannot reach counts as free; if its folder is missing, the later open gives
    // the reason. stat follows links, so a link to a regular file passes.
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return {};
    return S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file";
}

// A fresh name beside the final one.
std::filesystem::path temporary_name(const std::filesystem::path& path) {
    // Process id and counter keep processes and threads apart: for "out.txt" in process 41 the
    // second call gives "out.txt.tmp41_1". Staying in the same folder matters because rename
    // cannot cross file systems.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = path;
    temporary += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    return temporary;
}

}  // namespace

std::string fio_write_whole_file(const std::filesystem::path& path, const FIO_WRITER& write) {
    if (path.empty()) return reason_of(ENOENT);
    if (std::string fault = final_name_fault(path); !fault.empty()) return fault;
    const std::filesystem::path temporary = temporary_name(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return reason_of(errno);
    int error = 0;
    try {
        CHECKED_FILE_BUFFER buffer(fd);
        std::ostream stream(&buffer);
        write(stream);
        // Pushes out the last partial buffer; without it the end of the text would be lost and its
        // write error missed.
        stream.flush();
        error = buffer.error();
        // Catches a stream that failed without a failed write, for instance when the writer set
        // the fail state itself.
        if (error == 0 && !stream) error = EIO;
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    // Close can report a delayed write error, so it comes before the rename. An earlier error
    // keeps priority.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) return {};
    ::unlink(temporary.c_str());
    return reason_of(error);
}

std::string fio_append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    if (path.empty()) return reason_of(ENOENT);
    if (std::string fault = final_name_fault(path); !fault.empty()) return fault;
    // Not blocking: a pipe put in its place since the check is refused, not waited on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return reason_of(errno);
    struct stat before {};
    // Looks at the opened descriptor, not the name, so the answer holds for the very file that
    // gets written. The size read here is the length to cut back to.
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        ::close(fd);
        return "it is not a regular file";
    }
    int error = CHECKED_FILE_BUFFER::write_all(fd, bytes.data(), bytes.size(), 0);
    // If 4 of 10 bytes reached a file of 100, it is cut back to 100. Should the cut fail too, its
    // reason replaces that of the write.
    if (error != 0 && ::ftruncate(fd, before.st_size) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error == 0 ? std::string() : reason_of(error);
}

void fio_post_not_written(const std::string& path, const std::string& reason) {
    std::string text = "Cannot write file ";
    text.append(path).append(": ").append(reason);
    msg_post_text(MSG_SEVERITY::WARNING, text);
}

FIO_LINE fio_read_line(std::istream& in, std::string& line, size_t limit) {
    line.clear();
    // The true argument stops the sentry from skipping white space, which would eat indentation
    // and blank lines.
    std::istream::sentry ready(in, true);
    if (!ready) return FIO_LINE::END;
    std::streambuf& buffer = *in.rdbuf();
    for (;;) {
        const std::streambuf::int_type c = buffer.sbumpc();
        if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())) {
            // A last line without "\n" still counts: "a\nb" gives READ "a", READ "b", then END, as
            // the end-of-file state makes the next sentry fail.
            in.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
            return line.empty() ? FIO_LINE::END : FIO_LINE::READ;
        }
        const char character = std::streambuf::traits_type::to_char_type(c);
        if (character == '\n') return FIO_LINE::READ;
        // Checked after the line end, so a line of exactly `limit` bytes is accepted: with limit
        // 3, "abc\n" is READ, while "abcd" is TOO_LONG and leaves "abc".
        if (line.size() == limit) {
            in.setstate(std::ios::failbit);
            return FIO_LINE::TOO_LONG;
        }
        line += character;
    }
}
