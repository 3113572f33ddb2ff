// One entry of a folder listing, as the file tree receives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "models/wire/wire.h"

namespace quillory_lib::models::file_state {

// A listing row: a name and a path as text, a flag for folders, a size, and two times that stay
// empty when the file system gives none.
struct FileEntry {
    std::string name;
    std::string path;
    bool is_dir = false;
    uint64_t size = 0;
    std::optional<int64_t> mtime;  // Unix milliseconds
    std::optional<int64_t> ctime;  // birth time, Unix milliseconds
};

}  // namespace quillory_lib::models::file_state

// Wire description of FileEntry. The four plain fields are required, while both times are
// nullable, so an entry without them is still a complete record.
template <>
struct quillory_lib::models::wire::Record<quillory_lib::models::file_state::FileEntry> {
    using FileEntry = quillory_lib::models::file_state::FileEntry;
    static constexpr const char* name = "FileEntry";
    static constexpr const char* module = "quillory_lib::models::file_state";
    static auto fields() {
        // Lists every FileEntry field once, with the key each uses on the wire; the keys match the
        // member names.
        return std::tuple{
            wire::required("name", &FileEntry::name),
            wire::required("path", &FileEntry::path),
            wire::required("is_dir", &FileEntry::is_dir),
            wire::required("size", &FileEntry::size),
            wire::nullable("mtime", &FileEntry::mtime)
                .with_doc("Last modification, Unix epoch milliseconds; absent when the file system does not expose it."),
            wire::nullable("ctime", &FileEntry::ctime)
                .with_doc("Creation (birth) time, Unix epoch milliseconds; absent when the file system does not expose it."),
        };
    }
};
