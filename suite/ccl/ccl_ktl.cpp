/*
 * Computes prime bucket counts for hash tables and gzips stream output into a file. The size
 * functions work in 64 bits and search upward with a primality test, so nothing wraps before
 * next_prime checks the range. On the stream side, characters collect in a 64 KiB array that goes
 * to gzwrite when it is full, on a flush and on destruction, which then closes the file.
 */
#include "ccl/ccl_ktl.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <streambuf>

namespace {

uint64_t mul_mod(uint64_t a, uint64_t b, uint64_t m) { return a * b % m; }  // a, b < 2^32

uint64_t pow_mod(uint64_t base, uint64_t exponent, uint64_t m) {
    uint64_t result = 1;
    for (base %= m; exponent != 0; exponent >>= 1) {
        if (exponent & 1) result = mul_mod(result, base, m);
        base = mul_mod(base, base, m);
    }
    return result;
}

// Miller-Rabin with the bases 2, 7 and 61, exact for every 32-bit number.
bool is_prime(uint64_t n) {
    if (n < 2) return false;
    // Trial division also settles n equal to one of the bases below, where the base would be 0
    // modulo n, and leaves n odd, so twos is at least 1.
    for (uint64_t p : {2u, 3u, 5u, 7u, 11u, 13u, 61u}) {
        if (n % p == 0) return n == p;
    }
    uint64_t odd = n - 1;
    int twos = 0;
    for (; (odd & 1) == 0; odd >>= 1) ++twos;
    for (uint64_t base : {2u, 7u, 61u}) {
        uint64_t x = pow_mod(base, odd, n);
        if (x == 1 || x == n - 1) continue;
        bool composite = true;
        for (int i = 1; i < twos && composite; ++i) {
            x = mul_mod(x, x, n);
            composite = x != n - 1;
        }
        if (composite) return false;
    }
    return true;
}

constexpr uint64_t LARGEST_32_BIT_PRIME = 4294967291u;

uint64_t next_prime(uint64_t n) {
    if (n > LARGEST_32_BIT_PRIME) throw std::length_error("ktl hash table size beyond 32 bits");
    while (!is_prime(n)) ++n;
    return n;
}

uint32_t grown_size(uint32_t n) {
    // For n = 10 this gives 31 / 2 = 15, and the search then ends at 17.
    const uint64_t wanted = (uint64_t{n} * 3 + 1) / 2;  // one and a half times, rounded up
    return static_cast<uint32_t>(next_prime(std::max<uint64_t>(wanted, uint64_t{n} + 1)));
}

}  // namespace

uint32_t ktl_hash_lite_get_next_prime(uint32_t n) { return static_cast<uint32_t>(next_prime(n)); }

uint32_t ktl_hash_lite_50_percent_increase_size(uint32_t n) { return grown_size(n); }

uint32_t ktl_hash_50_percent_increase_size(uint32_t n) { return grown_size(n); }

// A stream buffer that hands full buffers to gzwrite.
class KTL_ZOFSTREAM::GZ_BUFFER : public std::streambuf {
public:
    GZ_BUFFER(const std::string& file_name, int mode)
        : m_file((mode & OUTPUT_MODE) != 0 ? gzopen(file_name.c_str(), "wb") : nullptr) {
        setp(m_data.data(), m_data.data() + m_data.size());
    }
    ~GZ_BUFFER() override {
        if (m_file == nullptr) return;
        // gzclose finishes only what zlib was given, so the rest of the array must be handed over
        // first.
        write_pending();
        gzclose(m_file);
    }
    GZ_BUFFER(const GZ_BUFFER&) = delete;
    GZ_BUFFER& operator=(const GZ_BUFFER&) = delete;

    bool is_open() const { return m_file != nullptr; }

protected:
    int_type overflow(int_type ch) override {
        if (!write_pending()) return traits_type::eof();
        // An eof argument asks for a flush alone; not_eof gives a result that does not read as
        // failure.
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
        return ch;
    }
    int sync() override { return write_pending() ? 0 : -1; }

private:
    bool write_pending() {
        const auto pending = static_cast<unsigned>(pptr() - pbase());
        setp(m_data.data(), m_data.data() + m_data.size());
        if (m_file == nullptr) return false;
        return pending == 0 || gzwrite(m_file, m_data.data(), pending) == static_cast<int>(pending);
    }

    gzFile m_file;
    std::array<char, 1 << 16> m_data{};
};

KTL_ZOFSTREAM::KTL_ZOFSTREAM(const std::string& file_name, int mode)
    : std::ostream(nullptr), m_buffer(std::make_unique<GZ_BUFFER>(file_name, mode)) {
    // rdbuf clears the error state, so failbit has to be set after it. The base starts on a null
    // buffer because m_buffer is built later than the base.
    rdbuf(m_buffer.get());
    if (!m_buffer->is_open()) setstate(std::ios_base::failbit);
}

KTL_ZOFSTREAM::~KTL_ZOFSTREAM() = default;
