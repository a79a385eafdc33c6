/*
 * Checks the prime sizes used for hash containers and a stream that writes gzip files. The size
 * helpers are driven from zero up to the end of the 32-bit range, where they must throw instead of
 * wrapping round. The stream's output is unpacked by the gzip program, which has to be available
 * to the shell.
 */
#include "ccl/ccl_ktl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

TEST(CclKtl, NextPrimeIsTheSmallestPrimeNotBelow) {
    const struct {
        uint32_t n;
        uint32_t prime;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 5}, {60, 61}, {61, 61}, {62, 67},
                 {7919, 7919}, {7920, 7927}, {4294967291u, 4294967291u}};
    for (const auto& c : cases) EXPECT_EQ(ktl_hash_lite_get_next_prime(c.n), c.prime) << c.n;
    // 4294967291 is the largest prime that fits in 32 bits, so from 4294967292 upwards there is no
    // answer to return.
    EXPECT_THROW(ktl_hash_lite_get_next_prime(4294967292u), std::length_error);
}

TEST(CclKtl, GrowthGivesAPrimeAtLeastHalfAsLargeAgain) {
    const struct {
        uint32_t n;
        uint32_t grown;
    } cases[] = {{0, 2}, {1, 2}, {2, 3}, {3, 5}, {61, 97}, {97, 149}, {2863311527u, 4294967291u}};
    // For 61 the target is 91.5 and the next prime 97. For 2863311527 it is 4294967290.5, which
    // still reaches the last 32-bit prime; one more gives 4294967292, which has none.
    for (const auto& c : cases) {
        EXPECT_EQ(ktl_hash_lite_50_percent_increase_size(c.n), c.grown) << c.n;
        EXPECT_EQ(ktl_hash_50_percent_increase_size(c.n), c.grown) << c.n;
    }
    EXPECT_THROW(ktl_hash_lite_50_percent_increase_size(2863311528u), std::length_error);
    EXPECT_THROW(ktl_hash_50_percent_increase_size(4294967295u), std::length_error);
}

std::string gunzip(const std::filesystem::path& path) {
    std::string command = "gzip -dc '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    // Appending by byte count keeps zero bytes, which the expected text contains.
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return text;
}

TEST(CclKtl, GzipStreamWritesACompressedFile) {
    const auto path = std::filesystem::temp_directory_path() / "ccl_ktl_test_out.gz";
    std::string expected;
    for (int i = 0; i < 20000; ++i) expected += std::to_string(i) + '\n';  // spans several buffers
    {
        // The inner scope closes the stream before the file is read; until then the tail may still
        // sit in its buffers.
        KTL_ZOFSTREAM out(path.string(), KTL_ZOFSTREAM::OUTPUT_MODE);
        ASSERT_TRUE(out.good());
        out << expected;
        // The length is explicit because the text begins with a zero byte, at which << would stop.
        out.write("\0end", 4);
    }
    expected.append("\0end", 4);
    EXPECT_EQ(gunzip(path), expected);
    std::filesystem::remove(path);
}

TEST(CclKtl, GzipStreamFailsWithoutAFileOrOutputMode) {
    const auto missing_folder = std::filesystem::temp_directory_path() / "no_such_folder_ccl_ktl" / "x.gz";
    KTL_ZOFSTREAM no_file(missing_folder.string(), KTL_ZOFSTREAM::OUTPUT_MODE);
    EXPECT_TRUE(no_file.fail());
    no_file << "ignored";
    EXPECT_TRUE(no_file.fail());

    const auto path = std::filesystem::temp_directory_path() / "ccl_ktl_test_mode.gz";
    KTL_ZOFSTREAM read_mode(path.string(), 1);
    EXPECT_TRUE(read_mode.fail());
    // A mode without output must be refused before a file is created.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
