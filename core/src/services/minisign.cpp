/*
 * Verifies a downloaded file against a minisign signature using libsodium's Ed25519 and BLAKE2b.
 * parse_public_key takes the first line of a key text that is not a comment and splits its decoded
 * bytes into a key id and a key. verify_file splits the four-line signature text and checks the
 * algorithm tag and the key id. It then verifies the signature over either the raw file bytes or
 * the file's BLAKE2b-512 hash. Last, it verifies the global signature over the signature bytes
 * plus the trusted comment. Sodium is initialised on the first verification, and the outcome is
 * cached for the rest of the process.
 */
#include "services/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "services/base64.h"
#include "services/store_file.h"

namespace quillory_lib::services::minisign {
namespace {

// Both are line prefixes of the signature format. The trusted one includes its trailing space, so
// its size is exactly where the signed comment text begins.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// Strips spaces and tabs from both ends, and a carriage return from the end only. A key line
// pasted with indentation or a CRLF ending therefore still decodes.
std::string_view trim_line(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Splits on '\n' and drops one trailing '\r' per line. A final newline adds no empty last line,
// because the loop stops once the remainder is empty. Example: "a\r\nb\n" gives ["a", "b"]. The
// views point into text, so text must outlive the result.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// The function-local static runs sodium_init once, even when the first callers run concurrently,
// and remembers whether it succeeded. Later calls only read that result.
bool init_sodium() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// BLAKE2b-512 of the file, read in blocks.
std::expected<std::array<unsigned char, crypto_generichash_BYTES_MAX>, std::string> hash_file(const std::filesystem::path& path) {
    // Reads in 1 MiB blocks, so the file is hashed without being loaded whole. open_for_reading
    // reports failure as a negative errno, hence strerror(-fd).
    int fd = store_file::open_for_reading(path.c_str());
    if (fd < 0) return std::unexpected("cannot read " + path.string() + ": " + std::strerror(-fd));
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<unsigned char> buf(1 << 20);
    for (;;) {
        ssize_t n = read(fd, buf.data(), buf.size());
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close may overwrite it.
            int err = errno;
            close(fd);
            return std::unexpected("cannot read " + path.string() + ": " + std::strerror(err));
        }
        if (n == 0) break;
        crypto_generichash_update(&st, buf.data(), static_cast<std::size_t>(n));
    }
    close(fd);
    std::array<unsigned char, crypto_generichash_BYTES_MAX> out{};
    crypto_generichash_final(&st, out.data(), out.size());
    return out;
}

}  // namespace

// Uses the first line that is neither empty nor an untrusted comment, so both a full key file and
// the bare base64 line are accepted. If no such line exists, an empty view reaches the decoder.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
    std::string_view line;
    for (auto l : lines_of(text)) {
        l = trim_line(l);
        if (l.empty() || l.starts_with(kUntrusted)) continue;
        line = l;
        break;
    }
    auto raw = base64::decode_strict(line);
    if (!raw) return std::unexpected("the update key is not valid base64: " + raw.error());
    // A key decodes to 42 bytes: the tag "Ed", then the 8-byte key id at offset 2, then the
    // 32-byte Ed25519 key at offset 10.
    if (raw->size() != 2 + 8 + 32 || raw->compare(0, 2, "Ed") != 0) return std::unexpected(std::string("the update key is not an Ed25519 minisign key"));
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

std::expected<void, std::string> verify_file(const PublicKey& key, const std::filesystem::path& path, std::string_view signature) {
    if (!init_sodium()) return std::unexpected(std::string("the signature library could not start"));
    auto lines = lines_of(signature);
    // The first line must be the untrusted comment, the second the signature, the third the
    // trusted comment and the fourth the global signature. Anything after the fourth line is
    // ignored.
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
        return std::unexpected(std::string("the signature is not a minisign signature"));
    }
    auto sig = base64::decode_strict(trim_line(lines[1]));
    // The signature blob is 2 tag bytes, the 8-byte key id and the 64-byte signature, 74 bytes in
    // all.
    if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) return std::unexpected(std::string("the signature is not a minisign signature"));
    const std::string alg = sig->substr(0, 2);
    if (alg != "Ed" && alg != "ED") return std::unexpected("unsupported signature algorithm " + alg);
    // The key id is compared before the file is read, so a signature from another key fails with
    // its own message.
    if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) {
        return std::unexpected(std::string("the signature was made by another key"));
    }
    const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);

    int file_ok;
    // For "ED" the signed message is the 64-byte BLAKE2b-512 digest, hashed in blocks. For "Ed" it
    // is the whole file held in memory.
    if (alg == "ED") {
        auto hash = hash_file(path);
        if (!hash) return std::unexpected(hash.error());
        file_ok = crypto_sign_verify_detached(sig_bytes, hash->data(), hash->size(), key.key.data());
    } else {
        auto bytes = store_file::read_bytes(path);
        if (!bytes) return std::unexpected("cannot read " + path.string() + ": " + bytes.error().detail);
        file_ok = crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(bytes->data()),
                                              bytes->size(), key.key.data());
    }
    if (file_ok != 0) return std::unexpected(std::string("the signature does not match the downloaded file"));

    // The trusted comment is signed together with the signature, so neither can be swapped.
    auto global = base64::decode_strict(trim_line(lines[3]));
    if (!global || global->size() != crypto_sign_BYTES) return std::unexpected(std::string("the signature's trusted comment is not signed"));
    // The global signature covers the 64 signature bytes followed by the trusted comment text
    // after its prefix. That text is not trimmed, so trailing spaces count. Example: "trusted
    // comment: x" makes the message sig followed by "x".
    std::string signed_part(sig->data() + 10, crypto_sign_BYTES);
    signed_part += lines[2].substr(kTrusted.size());
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                    reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                    key.key.data()) != 0) {
        return std::unexpected(std::string("the signature's trusted comment does not match"));
    }
    return {};
}

}  // namespace quillory_lib::services::minisign
