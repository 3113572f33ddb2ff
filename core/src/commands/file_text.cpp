// read_file, get_file_encoding and write_file: text files in the encoding they came in.
// Also the whole-file read the other file commands share.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "commands/file.h"
#include "lib/logging.h"
#include "services/atomic_write.h"
#include "services/encoding.h"
#include "services/path_guard.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::file {
namespace enc = services::encoding;

// Reads the file to its end. The fstat size is only a hint, used for regular files, so files that
// grow or report size 0 are still read in full, in 64 KiB steps at least.
AppResult<std::string> read_whole_file(const std::string& path) {
    const int fd = services::store_file::open_for_reading(path.c_str());
    if (fd < 0) return std::unexpected(AppError::io_errno(-fd));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    size_t expected = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) expected = static_cast<size_t>(st.st_size);

    std::string bytes;
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            // The size hint plus one byte, so a file read in full ends on a zero-length read.
            const size_t grow = std::max<size_t>(expected + 1 - std::min(expected, used), 64 * 1024);
            // Returning n keeps the new bytes without zero-filling them. read overwrites them, and
            // the final resize cuts off the rest.
            bytes.resize_and_overwrite(bytes.size() + grow, [](char*, size_t n) { return n; });
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(AppError::io_errno(errno));
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    bytes.resize(used);
    return bytes;
}

namespace {

AppError poisoned_error() { return AppError::other(fmt::format("Lock poisoned: {}", kPoisonText)); }

// Counts a last line without a newline: "a\nb" and "a\nb\n" both give 2, and "" gives 0.
size_t count_lines(std::string_view text) {
    if (text.empty()) return 0;
    size_t lines = 0;
    for (char c : text)
        if (c == '\n') ++lines;
    return text.back() == '\n' ? lines : lines + 1;
}

// Looks the key up under the lock and returns a copy. Poisoning is reported through `poisoned`, so
// that callers can tell it apart from having no record.
std::optional<std::string> recorded_encoding(EncodingState& state, const std::string& key, bool& poisoned) {
    std::lock_guard guard(state.mutex);
    poisoned = state.poisoned;
    if (poisoned) return std::nullopt;
    const auto it = state.encodings.find(key);
    if (it == state.encodings.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// Falls back to the path as given when realpath fails, for example for a file not created yet, so
// the key is never empty for a non-empty path.
std::string encoding_key(std::string_view path) {
    const std::string given(path);
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(given.c_str(), nullptr), std::free);
    return services::text::lossy_utf8(resolved ? std::string_view(resolved.get()) : std::string_view(given));
}

DecodedFile decode_bytes(std::string bytes) {
    const std::string_view view = bytes;
    // A UTF-8 mark is stripped and no encoding is recorded, so a later write_file saves plain
    // UTF-8 without the mark.
    if (view.starts_with("\xEF\xBB\xBF")) return {enc::decode_utf8(view.substr(3)).text, std::nullopt};
    if (view.starts_with("\xFE\xFF")) return {enc::decode_utf16(view.substr(2), true).text, "UTF-16BE"};
    if (view.starts_with("\xFF\xFE")) return {enc::decode_utf16(view.substr(2), false).text, "UTF-16LE"};
    // Valid UTF-8 is kept byte for byte, with no copy.
    if (enc::is_valid_utf8(view)) return {std::move(bytes), std::nullopt};

    const std::string chosen = enc::detect(view);
    // detect() only answers encodings it can decode.
    auto decoded = enc::decode(view, chosen);
    if (!decoded) decoded = enc::decode_utf8(view);
    if (decoded->had_errors)
        logging::warn(kLogTarget, fmt::format("Encoding detection chose {} but decoding had replacement characters", chosen));
    // A detected UTF-8 gets no record, the same as valid UTF-8.
    if (chosen == "UTF-8") return {std::move(decoded->text), std::nullopt};
    logging::info(kLogTarget, fmt::format("Detected non-UTF-8 encoding: {}", chosen));
    return {std::move(decoded->text), chosen};
}

// Resolves the label through lookup_label, so an unknown label and a failed encode give the same
// error. Unmappable characters only cause a warning.
AppResult<std::string> encode_text(std::string_view text, std::string_view encoding) {
    const auto name = enc::lookup_label(encoding);
    std::optional<enc::Encoded> encoded;
    if (name) encoded = enc::encode(text, *name);
    if (!encoded) return std::unexpected(AppError::other(fmt::format("Unknown encoding: {}", encoding)));
    if (encoded->had_unmappable)
        logging::warn(kLogTarget, fmt::format("Re-encoding to {} had unmappable characters", encoding));
    return std::move(encoded->bytes);
}

AppResult<std::string> read_file(EncodingState& state, const std::string& path_arg) {
    auto path = services::path_guard::ensure_path_allowed(path_arg);
    if (!path) return std::unexpected(path.error());

    struct stat st;
    if (::stat(path->c_str(), &st) != 0) return std::unexpected(AppError::file_not_found(path_arg));

    auto bytes = read_whole_file(*path);
    if (!bytes) return std::unexpected(bytes.error());
    // Each read sets or clears the record for the file, so the map follows the encoding of the
    // last read.
    DecodedFile decoded = decode_bytes(std::move(*bytes));

    // realpath runs before the lock is taken, so the lock is not held during file system calls.
    const std::string key = encoding_key(*path);
    std::lock_guard guard(state.mutex);
    if (state.poisoned) return std::unexpected(poisoned_error());
    try {
        if (decoded.encoding) {
            logging::info(kLogTarget, fmt::format("Stored encoding {} for {}", *decoded.encoding, key));
            state.encodings.insert_or_assign(key, *decoded.encoding);
        } else {
            state.encodings.erase(key);
        }
    } catch (...) {
        // A map that threw is marked poisoned, and every later call that checks the flag refuses.
        state.poisoned = true;
        throw;
    }
    return std::move(decoded.text);
}

AppResult<std::string> get_file_encoding(EncodingState& state, const std::string& path_arg) {
    auto path = services::path_guard::ensure_path_allowed(path_arg);
    if (!path) return std::unexpected(path.error());
    bool poisoned = false;
    auto name = recorded_encoding(state, encoding_key(*path), poisoned);
    if (poisoned) return std::unexpected(poisoned_error());
    // With no record the answer is "UTF-8", which matches files that write_file saves as given.
    return name.value_or("UTF-8");
}

AppResult<void> write_file(EncodingState& state, const std::string& path_arg, const std::string& content) {
    auto path = services::path_guard::ensure_path_allowed(path_arg);
    if (!path) return std::unexpected(path.error());

    logging::info(kLogTarget, fmt::format("[write_file] path={}, content_bytes={}, content_lines={}", *path, content.size(),
                                          count_lines(content)));

    const std::string parent = std::filesystem::path(*path).parent_path().string();
    struct stat st;
    // Only the parent is checked; the file itself may be new.
    if (!parent.empty() && ::stat(parent.c_str(), &st) != 0)
        return std::unexpected(AppError::file_not_found(fmt::format("Parent directory does not exist: {}", parent)));

    const std::string key = encoding_key(*path);
    bool poisoned = false;
    const auto recorded = recorded_encoding(state, key, poisoned);
    if (poisoned) return std::unexpected(poisoned_error());

    // With no record, the text is written as given, in UTF-8.
    if (!recorded) return services::atomic_write::atomic_write(*path, content);

    logging::info(kLogTarget, fmt::format("[write_file] Re-encoding to {} for {}", *recorded, key));
    auto bytes = encode_text(content, *recorded);
    if (!bytes) return std::unexpected(bytes.error());
    return services::atomic_write::atomic_write(*path, *bytes);
}

}  // namespace quillory_lib::commands::file
