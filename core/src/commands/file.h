// Commands of the workspace files: reading and writing text files in their own
// encodings, and the encoding each file was read in.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "models/app_error.h"

namespace quillory_lib::commands::file {

inline constexpr const char* kLogTarget = "quillory_lib::commands::file";

// The encoding each file was read in, other than UTF-8, by the file's key, so a
// save writes it back the same way. Lives in memory for the process only.
struct EncodingState {
    std::mutex mutex;
    std::map<std::string, std::string> encodings;
    // Set when a holder of the lock failed part-way: the map may be half-changed.
    bool poisoned = false;
};

inline constexpr const char* kPoisonText = "poisoned lock: another task failed inside";

// The key of a path: its canonical form when it can be resolved, else the path as given.
std::string encoding_key(std::string_view path);

struct DecodedFile {
    std::string text;
    std::optional<std::string> encoding;  // none: UTF-8
};

// Byte-order marks first, then valid UTF-8, then the detector.
DecodedFile decode_bytes(std::string bytes);

// The bytes of `text` in the encoding named by the label, unrepresentable
// characters as "&#N;".
AppResult<std::string> encode_text(std::string_view text, std::string_view encoding);

AppResult<std::string> read_file(EncodingState& state, const std::string& path);
AppResult<std::string> get_file_encoding(EncodingState& state, const std::string& path);
AppResult<void> write_file(EncodingState& state, const std::string& path, const std::string& content);

}  // namespace quillory_lib::commands::file
