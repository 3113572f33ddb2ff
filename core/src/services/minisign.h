// Checking a file against a minisign signature (Ed25519) before it is trusted: what the
// updater does with a downloaded build before it replaces the running program.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillory_lib::services::minisign {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// A public key as minisign writes it: the key file ("untrusted comment: ..." and the
// base64 line) or the base64 line alone. Errors name what is wrong with it.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// Checks the file at `path` against `signature` (the text of a ".minisig" file):
// the signature's algorithm ("Ed", or "ED" over the file's BLAKE2b-512 hash), its key
// id against the key's, the signature over the file, and the global signature over the
// signature and its trusted comment. Any mismatch or unreadable input is an error text;
// nothing is ever accepted by default.
std::expected<void, std::string> verify_file(const PublicKey& key, const std::filesystem::path& path,
                                             std::string_view signature);

}  // namespace quillory_lib::services::minisign
