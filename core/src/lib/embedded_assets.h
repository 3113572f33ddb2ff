// The embedded front end: each built file as a Brotli stream under its key ("/index.html"),
// with the CSP hashes of the script files and of each page's inline scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillory_lib::embedded {

struct AssetEntry {
    std::string_view key;
    const unsigned char* data;  // the Brotli stream
    std::size_t size;
};

enum class HashKind { Script, Style };

struct HashEntry {
    HashKind kind;
    std::string_view source;  // "'sha256-…'"
};

struct PageHashes {
    std::string_view page;
    std::span<const HashEntry> hashes;
};

// Immutable for the life of the process; lookups need no lock.
struct AssetSet {
    std::span<const AssetEntry> entries;
    // Open addressing over fnv1a(key): entry index + 1, 0 for an empty slot; the size
    // is a power of two.
    std::span<const uint32_t> slots;
    std::span<const HashEntry> global_hashes;
    std::span<const PageHashes> pages;
};

uint32_t fnv1a(std::string_view text);

// The slot table for `entries`, as the build step lays it out.
std::vector<uint32_t> build_slots(std::span<const AssetEntry> entries);

const AssetEntry* find(const AssetSet& set, std::string_view key);

// The file's bytes; nullopt when the stream does not decode.
std::optional<std::string> decompress(const AssetEntry& entry);

// Global script hashes followed by the page's own.
std::vector<HashEntry> page_hashes(const AssetSet& set, std::string_view page_key);

// The set compiled into the executable (defined by the generated source).
AssetSet embedded_asset_set();

}  // namespace quillory_lib::embedded
