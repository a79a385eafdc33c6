#pragma once
// The fuzzer's input as a file for readers that take a path: an anonymous in-memory file, named
// by its /proc/self/fd path while the object lives.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

class FUZZ_INPUT_FILE {
public:
    FUZZ_INPUT_FILE(const uint8_t* data, size_t size) : m_fd(memfd_create("fuzz_input", 0)) {
        if (m_fd < 0) std::abort();
        for (size_t written = 0; written < size;) {
            const ssize_t n = write(m_fd, data + written, size - written);
            if (n <= 0) std::abort();
            written += size_t(n);
        }
    }
    ~FUZZ_INPUT_FILE() { close(m_fd); }
    FUZZ_INPUT_FILE(const FUZZ_INPUT_FILE&) = delete;
    FUZZ_INPUT_FILE& operator=(const FUZZ_INPUT_FILE&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};
