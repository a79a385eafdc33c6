#pragma once
// The template library's run-time part: bucket counts for the chained hash tables and the gzip
// output file stream.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

// The smallest prime not below n (2 for n <= 2); 60 gives 61.
uint32_t ktl_hash_lite_get_next_prime(uint32_t n);

// The bucket count that follows n when a chained table grows: the smallest prime that is at
// least one and a half times n and larger than n. Throws std::length_error when no such prime
// fits in 32 bits.
uint32_t ktl_hash_lite_50_percent_increase_size(uint32_t n);
uint32_t ktl_hash_50_percent_increase_size(uint32_t n);

// An output stream that gzips everything written to it into a file. The mode is the suite's
// open mode, in which 2 is output; a stream opened without it, or on a file that cannot be
// created, is in the fail state from the start. Destruction finishes the file.
class KTL_ZOFSTREAM : public std::ostream {
public:
    static constexpr int OUTPUT_MODE = 2;

    KTL_ZOFSTREAM(const std::string& file_name, int mode);
    ~KTL_ZOFSTREAM() override;
    KTL_ZOFSTREAM(const KTL_ZOFSTREAM&) = delete;
    KTL_ZOFSTREAM& operator=(const KTL_ZOFSTREAM&) = delete;

private:
    class GZ_BUFFER;
    std::unique_ptr<GZ_BUFFER> m_buffer;
};
