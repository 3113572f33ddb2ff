// Commands of the workspace files: reading and writing text files in their own
// encodings (text.cpp), listing folders (listing.cpp), creating entries (create.cpp),
// renaming, moving and deleting them (move.cpp), and whole-file copies, binary
// writes, image data URIs and reveal (whole.cpp). Project search is in search.h.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "framework/app_handle.h"
#include "models/app_error.h"
#include "models/file_state.h"
#include "models/wire/wire.h"

namespace quillory_lib::commands::file {

inline constexpr const char* kLogTarget = "quillory_lib::commands::file";

// The encoding each file was read in, other than UTF-8, by the file's key, so a
// save writes it back the same way. Lives in memory for the process only.
struct EncodingState {
    // The commands' name for it, as the "state not managed" text gives it.
    static constexpr const char* kParamName = "encoding_state";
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

using models::file_state::FileEntry;
AppResult<std::vector<FileEntry>> list_directory(const std::string& path, std::optional<bool> show_hidden);

AppResult<std::string> create_file(const std::string& parent_dir, const std::string& filename);
AppResult<std::string> create_directory(const std::string& parent_dir, const std::string& name);
AppResult<std::string> create_scratch_file();
// The scratch folder's parent: $XDG_CACHE_HOME, else ~/.cache.
std::optional<std::string> user_cache_dir();

AppResult<std::string> rename_item(EncodingState& state, const std::string& old_path, const std::string& new_name,
                                   std::optional<bool> allow_collision_bump);
AppResult<std::string> move_item(const std::string& source_path, const std::string& target_dir);
AppResult<void> delete_item(const std::string& path);

inline constexpr const char* kFileRenamedEvent = "file-renamed";
// Told to every window, the one that renamed or moved the entry included.
struct FileRenamedPayload {
    std::string old_path;
    std::string new_path;
    bool operator==(const FileRenamedPayload&) const = default;
};
AppResult<void> broadcast_file_renamed(AppHandle& app, const std::string& old_path, const std::string& new_path);

AppResult<std::string> duplicate_file(const std::string& path);
AppResult<void> write_binary_file(const std::string& path, const std::string& base64_data);
AppResult<std::string> read_image_data_uri(const std::string& path);
AppResult<void> reveal_in_file_manager(const std::string& path);

}  // namespace quillory_lib::commands::file

template <>
struct quillory_lib::models::wire::Record<quillory_lib::commands::file::FileRenamedPayload> {
    using Payload = quillory_lib::commands::file::FileRenamedPayload;
    static constexpr const char* name = "FileRenamedPayload";
    static constexpr const char* module = "quillory_lib::commands::file";
    static auto fields() {
        return std::tuple{wire::required("old_path", &Payload::old_path), wire::required("new_path", &Payload::new_path)};
    }
};
