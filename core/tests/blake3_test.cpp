// BLAKE3 against the reference tool `b3sum` across the chunk and tree boundaries.
#include <gtest/gtest.h>

#include "services/blake3.h"
#include "test_support.h"

namespace b3 = quillory_lib::services::blake3;
using quillory_test::TempDir;

namespace {

// Builds len bytes that cycle through 0..250. The period of 251 divides neither 64 nor 1024, so
// blocks and chunks start at different points of the cycle.
std::string pattern(size_t len) {
    std::string s(len, '\0');
    for (size_t i = 0; i < len; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}

std::string b3sum_of(const std::filesystem::path& file) {
    // Runs the reference tool on the written file. --no-names leaves only the hex digest on its
    // output line, and the loop below strips the line ending so the text compares directly with
    // b3::hex.
    auto r = quillory_test::run_process({"/usr/bin/b3sum", "--no-names", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
    return r.out;
}

}  // namespace

TEST(Blake3, MatchesB3sumAcrossBlockChunkAndTreeBoundaries) {
    TempDir dir;
    // The lengths sit on and just around 64-byte blocks, 1024-byte chunks and chunk counts that
    // are or are not powers of two. They run from the empty input up to 17 bytes past 3 MiB.
    const size_t lengths[] = {0, 1, 63, 64, 65, 127, 128, 1023, 1024, 1025, 2048, 2049, 3072, 3073,
                              4096, 4097, 5120, 8192, 8193, 16384, 31744, 102400, 3 * 1024 * 1024 + 17};
    for (size_t len : lengths) {
        const auto file = dir / ("in-" + std::to_string(len));
        const std::string data = pattern(len);
        quillory_test::write_file(file, data);
        EXPECT_EQ(b3::hex(data), b3sum_of(file)) << "length " << len;
    }
}

TEST(Blake3, IncrementalUpdatesEqualOneShot) {
    const std::string data = pattern(70000);
    const std::string whole = b3::hex(data);
    // Piece sizes that straddle block (64) and chunk (1024) ends in different ways.
    for (size_t piece : {1, 7, 63, 64, 65, 1000, 1024, 1025, 4099}) {
        b3::Hasher h;
        // substr clamps the last piece to what remains. For example, with piece 4099 the
        // 70000-byte input ends with a 317-byte update after 17 full pieces.
        for (size_t at = 0; at < data.size(); at += piece) h.update(std::string_view(data).substr(at, piece));
        EXPECT_EQ(b3::to_hex(h.finalize()), whole) << "piece " << piece;
    }
}

TEST(Blake3, KnownDigestsOfText) {
    EXPECT_EQ(b3::hex(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    EXPECT_EQ(b3::hex("abc"), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
    // Finalizing does not consume the hasher: more input can follow.
    b3::Hasher h;
    h.update("ab");
    (void)h.finalize();
    h.update("c");
    EXPECT_EQ(b3::to_hex(h.finalize()), b3::hex("abc"));
}
