// BLAKE3 hashing: the digest of open files and the project key (lower-case hex of the
// hash of a project folder's path text). Debian ships no BLAKE3 library, so this is the
// portable algorithm written out here, checked against `b3sum` in the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory_lib::services::blake3 {

using Digest = std::array<uint8_t, 32>;

// Incremental hasher (plain hash mode): feed any number of pieces, then finalize.
class Hasher {
public:
    Hasher();
    void update(const void* data, size_t len);
    void update(std::string_view data) { update(data.data(), data.size()); }
    Digest finalize() const;

private:
    struct ChunkState {
        std::array<uint32_t, 8> cv;
        uint64_t counter = 0;
        std::array<uint8_t, 64> block{};
        uint8_t block_len = 0;
        uint8_t blocks_compressed = 0;
        size_t len() const { return 64 * size_t{blocks_compressed} + block_len; }
    };

    void push_chunk_cv(std::array<uint32_t, 8> cv, uint64_t total_chunks);

    ChunkState chunk_;
    std::vector<std::array<uint32_t, 8>> cv_stack_;
};

Digest hash(std::string_view data);
std::string to_hex(const Digest& digest);
// Lower-case hex of the hash of `data` (64 digits).
std::string hex(std::string_view data);

}  // namespace quillory_lib::services::blake3
