// A project's WebDAV sync records: its settings (whose password is a credential), the
// outcome of one run, and what the last run left for the next.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/wire/marks.h"
#include "models/wire/wire.h"

namespace quillory_lib::services::sync {

// What the front end is shown in place of any password, an empty one included; sent
// back unchanged, it keeps the stored password.
inline constexpr const char* kPasswordMask = "****";

struct SyncConfig {
    bool enabled = false;
    std::string webdav_url;
    std::string username;
    std::string password;
    uint32_t interval_minutes = 30;  // also the value of a project without settings
    bool operator==(const SyncConfig&) const = default;
};

struct SyncStatus {
    std::optional<std::string> last_sync;
    uint32_t files_uploaded = 0;
    uint32_t files_downloaded = 0;
    std::vector<std::string> errors;
    bool in_progress = false;
    bool operator==(const SyncStatus&) const = default;
};

struct SyncState {
    std::optional<std::string> last_sync_iso;
    std::map<std::string, uint64_t> file_mod_times;
    bool operator==(const SyncState&) const = default;
};

}  // namespace quillory_lib::services::sync

namespace quillory_lib::models::wire {

// The five fields of SyncConfig, which SyncConfigMasked shares.
template <class T>
auto sync_config_fields() {
    return std::tuple{required("enabled", &T::enabled), required("webdav_url", &T::webdav_url),
                      required("username", &T::username), required("password", &T::password),
                      required("interval_minutes", &T::interval_minutes)};
}

template <>
struct Record<services::sync::SyncConfig> {
    static constexpr const char* name = "SyncConfig";
    static constexpr const char* module = "quillory_lib::services::sync";
    static auto fields() { return sync_config_fields<services::sync::SyncConfig>(); }
};

template <>
struct Record<services::sync::SyncStatus> {
    using T = services::sync::SyncStatus;
    static constexpr const char* name = "SyncStatus";
    static constexpr const char* module = "quillory_lib::services::sync";
    static auto fields() {
        return std::tuple{nullable("last_sync", &T::last_sync), required("files_uploaded", &T::files_uploaded),
                          required("files_downloaded", &T::files_downloaded), required("errors", &T::errors),
                          required("in_progress", &T::in_progress)};
    }
};

// Never crosses the command boundary; the name only labels reader errors.
template <>
struct Record<services::sync::SyncState> {
    using T = services::sync::SyncState;
    static constexpr const char* name = "SyncState";
    static constexpr const char* module = "quillory_lib::services::sync";
    static auto fields() {
        return std::tuple{defaulted_nullable("last_sync_iso", &T::last_sync_iso),
                          required("file_mod_times", &T::file_mod_times)};
    }
};

}  // namespace quillory_lib::models::wire
