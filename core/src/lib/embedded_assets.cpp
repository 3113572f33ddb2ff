/*
 * Looks up front-end files compiled into the executable by key and decodes their Brotli streams on
 * demand. build_slots and find must share the same hash and linear probing, and page_hashes
 * gathers one page's CSP hashes.
 */
#include "lib/embedded_assets.h"

#include <brotli/decode.h>

namespace quillory_lib::embedded {

// Each byte is XORed in and then multiplied, with unsigned 32-bit wrap-around; the empty string
// hashes to the starting value.
uint32_t fnv1a(std::string_view text) {
    uint32_t h = 0x811c9dc5u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x01000193u;
    }
    return h;
}

std::vector<uint32_t> build_slots(std::span<const AssetEntry> entries) {
    std::size_t count = 1;
    while (count < entries.size() * 2) count *= 2;
    std::vector<uint32_t> slots(count, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t at = fnv1a(entries[i].key) & (count - 1);
        while (slots[at] != 0) at = (at + 1) & (count - 1);
        // The index is stored plus one so that 0 can mark an empty slot; a duplicate key takes a
        // later slot, and find returns the one inserted first.
        slots[at] = static_cast<uint32_t>(i + 1);
    }
    return slots;
}

const AssetEntry* find(const AssetSet& set, std::string_view key) {
    if (set.slots.empty()) return nullptr;
    const std::size_t mask = set.slots.size() - 1;
    std::size_t at = fnv1a(key) & mask;
    // The probe bound ends the walk on a table that has no empty slot.
    for (std::size_t probes = 0; probes < set.slots.size(); ++probes) {
        const uint32_t slot = set.slots[at];
        if (slot == 0) return nullptr;
        const AssetEntry& entry = set.entries[slot - 1];
        if (entry.key == key) return &entry;
        at = (at + 1) & mask;
    }
    return nullptr;
}

std::optional<std::string> decompress(const AssetEntry& entry) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    out.resize(entry.size > 0 ? entry.size : 64);
    std::size_t avail_in = entry.size;
    const uint8_t* next_in = entry.data;
    std::size_t written = 0;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        // The buffer grows by doubling only when full, and next_out is rebuilt on each pass
        // because the resize may move it; a 100-byte stream starts with 100 bytes of room, then
        // 200, then 400.
        if (written == out.size()) out.resize(out.size() * 2);
        std::size_t avail_out = out.size() - written;
        auto* next_out = reinterpret_cast<uint8_t*>(out.data() + written);
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        written = out.size() - avail_out;
    }
    BrotliDecoderDestroyInstance(state);
    // A stream cut short asks for more input than it has: that is not a file either.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    out.resize(written);
    return out;
}

std::vector<HashEntry> page_hashes(const AssetSet& set, std::string_view page_key) {
    std::vector<HashEntry> all(set.global_hashes.begin(), set.global_hashes.end());
    for (const PageHashes& page : set.pages) {
        if (page.page == page_key) all.insert(all.end(), page.hashes.begin(), page.hashes.end());
    }
    return all;
}

}  // namespace quillory_lib::embedded
