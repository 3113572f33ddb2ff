/*
 * Computes BLAKE3 hashes in plain hash mode. Input is cut into 1024-byte chunks of 64-byte blocks,
 * and compress folds each block into its chunk's chaining value. The value of each finished chunk
 * is pushed onto a stack of subtree values, which pairs them into a binary tree. The last chunk
 * stays buffered until finalize folds the stack from right to left and compresses the final node
 * with the root flag, giving the 32-byte digest.
 */
#include "services/blake3.h"

#include <cstring>

namespace quillory_lib::services::blake3 {
namespace {

constexpr std::array<uint32_t, 8> kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                         0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::array<uint8_t, 16> kPermutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};
constexpr size_t kChunkLen = 1024;
constexpr size_t kBlockLen = 64;
constexpr uint32_t kChunkStart = 1, kChunkEnd = 2, kParent = 4, kRoot = 8;

using Words16 = std::array<uint32_t, 16>;
using Words8 = std::array<uint32_t, 8>;

// n is only ever 7, 8, 12 or 16 here, so the shift by 32 - n never reaches 32.
constexpr uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline void g(Words16& s, int a, int b, int c, int d, uint32_t mx, uint32_t my) {
    s[a] = s[a] + s[b] + mx;
    s[d] = rotr(s[d] ^ s[a], 16);
    s[c] = s[c] + s[d];
    s[b] = rotr(s[b] ^ s[c], 12);
    s[a] = s[a] + s[b] + my;
    s[d] = rotr(s[d] ^ s[a], 8);
    s[c] = s[c] + s[d];
    s[b] = rotr(s[b] ^ s[c], 7);
}

// Seven rounds of column mixing then diagonal mixing. Between rounds the message words are
// reordered by kPermutation; the last round skips this because nothing follows. The 64-bit counter
// is split into its low and high words.
Words16 compress(const Words8& cv, const Words16& block, uint64_t counter, uint32_t block_len, uint32_t flags) {
    Words16 s = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
                 kIv[0], kIv[1], kIv[2], kIv[3],
                 static_cast<uint32_t>(counter), static_cast<uint32_t>(counter >> 32), block_len, flags};
    Words16 m = block;
    for (int round = 0; round < 7; ++round) {
        g(s, 0, 4, 8, 12, m[0], m[1]);
        g(s, 1, 5, 9, 13, m[2], m[3]);
        g(s, 2, 6, 10, 14, m[4], m[5]);
        g(s, 3, 7, 11, 15, m[6], m[7]);
        g(s, 0, 5, 10, 15, m[8], m[9]);
        g(s, 1, 6, 11, 12, m[10], m[11]);
        g(s, 2, 7, 8, 13, m[12], m[13]);
        g(s, 3, 4, 9, 14, m[14], m[15]);
        if (round < 6) {
            Words16 p;
            for (size_t i = 0; i < 16; ++i) p[i] = m[kPermutation[i]];
            m = p;
        }
    }
    // The first eight words become the new chaining value; the second half, mixed with the input
    // value, is not read by anything here.
    for (size_t i = 0; i < 8; ++i) {
        s[i] ^= s[i + 8];
        s[i + 8] ^= cv[i];
    }
    return s;
}

// Words are read little-endian, so bytes 01 02 03 04 give 0x04030201; a partial block is read
// together with its zero fill.
Words16 load_block(const uint8_t* bytes) {
    Words16 w;
    for (size_t i = 0; i < 16; ++i) {
        w[i] = uint32_t{bytes[4 * i]} | uint32_t{bytes[4 * i + 1]} << 8 | uint32_t{bytes[4 * i + 2]} << 16 |
               uint32_t{bytes[4 * i + 3]} << 24;
    }
    return w;
}

Words8 first_eight(const Words16& w) { return {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]}; }

// What a node leaves to be compressed last: as a chaining value, or with the root flag.
struct Output {
    Words8 cv;
    Words16 block;
    uint64_t counter;
    uint32_t block_len;
    uint32_t flags;

    Words8 chaining_value() const { return first_eight(compress(cv, block, counter, block_len, flags)); }
    // The root always uses counter 0, and its first eight words are written out little-endian: 8
    // words × 4 bytes = 32 bytes.
    Digest root_digest() const {
        const Words16 w = compress(cv, block, 0, block_len, flags | kRoot);
        Digest out;
        for (size_t i = 0; i < 8; ++i) {
            for (size_t b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(w[i] >> (8 * b));
        }
        return out;
    }
};

Output parent_output(const Words8& left, const Words8& right) {
    Words16 block;
    std::copy(left.begin(), left.end(), block.begin());
    std::copy(right.begin(), right.end(), block.begin() + 8);
    // A parent is one full block holding its two children's values, compressed from the fixed
    // initial words with counter 0.
    return {kIv, block, 0, kBlockLen, kParent};
}

}  // namespace

// Every chunk starts its chaining value from the algorithm's fixed initial words.
Hasher::Hasher() { chunk_.cv = kIv; }

void Hasher::update(const void* data, size_t len) {
    const auto* in = static_cast<const uint8_t*>(data);
    while (len > 0) {
        if (chunk_.len() == kChunkLen) {
            // The full chunk's last block is already buffered; finish it now that more input follows.
            const Output out{chunk_.cv, load_block(chunk_.block.data()), chunk_.counter, chunk_.block_len,
                             (chunk_.blocks_compressed == 0 ? kChunkStart : 0) | kChunkEnd};
            // counter numbers chunks from 0, so the chunk just finished brings the total to
            // counter + 1.
            const uint64_t total = chunk_.counter + 1;
            push_chunk_cv(out.chaining_value(), total);
            chunk_ = ChunkState{};
            chunk_.cv = kIv;
            chunk_.counter = total;
        }
        // A full block is compressed only once another byte arrives, so the input's last block is
        // always left for finalize to flag as the chunk's end.
        if (chunk_.block_len == kBlockLen) {
            // Only a chunk's first block carries the start flag.
            const uint32_t flags = chunk_.blocks_compressed == 0 ? kChunkStart : 0;
            chunk_.cv = first_eight(compress(chunk_.cv, load_block(chunk_.block.data()), chunk_.counter, kBlockLen, flags));
            ++chunk_.blocks_compressed;
            // The zeroing matters because finalize loads all 64 bytes of a partial block.
            chunk_.block.fill(0);
            chunk_.block_len = 0;
        }
        const size_t take = std::min(kBlockLen - chunk_.block_len, len);
        std::memcpy(chunk_.block.data() + chunk_.block_len, in, take);
        chunk_.block_len = static_cast<uint8_t>(chunk_.block_len + take);
        in += take;
        len -= take;
    }
}

// Merges completed subtrees: the number of trailing zero bits of the chunk count says how many.
void Hasher::push_chunk_cv(Words8 cv, uint64_t total_chunks) {
    // Example: after the fourth chunk the total 4 is binary 100, so two merges happen: chunk 3
    // with chunk 2, then that pair with the pair of chunks 0 and 1, leaving one value for four
    // chunks.
    while ((total_chunks & 1) == 0) {
        cv = parent_output(cv_stack_.back(), cv).chaining_value();
        cv_stack_.pop_back();
        total_chunks >>= 1;
    }
    cv_stack_.push_back(cv);
}

Digest Hasher::finalize() const {
    Output out{chunk_.cv, load_block(chunk_.block.data()), chunk_.counter, chunk_.block_len,
               (chunk_.blocks_compressed == 0 ? kChunkStart : 0) | kChunkEnd};
    // Stack entries run left to right, so walking down from the top joins each older subtree, on
    // the left, with everything to its right. With a single chunk the stack is empty and that
    // chunk is compressed as the root.
    for (size_t i = cv_stack_.size(); i-- > 0;) out = parent_output(cv_stack_[i], out.chaining_value());
    return out.root_digest();
}

Digest hash(std::string_view data) {
    Hasher h;
    h.update(data);
    return h.finalize();
}

// Two digits per byte, high nibble first: 32 bytes give 64 characters.
std::string to_hex(const Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(64);
    for (uint8_t b : digest) {
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    return s;
}

std::string hex(std::string_view data) { return to_hex(hash(data)); }

}  // namespace quillory_lib::services::blake3
