// The sync commands' record: a project's sync settings as the front end sees them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/app_error.h"

#include "models/wire/wire.h"
#include "services/sync/sync.h"

namespace quillory_lib::commands::sync {

// The password is always services::sync::kPasswordMask.
struct SyncConfigMasked {
    bool enabled = false;
    std::string webdav_url;
    std::string username;
    std::string password = services::sync::kPasswordMask;
    uint32_t interval_minutes = 30;
    bool operator==(const SyncConfigMasked&) const = default;
};

SyncConfigMasked masked(const services::sync::SyncConfig& config);

AppResult<SyncConfigMasked> get_sync_config(const std::string& project_dir);
AppResult<void> save_sync_config(const std::string& project_dir, const services::sync::SyncConfig& config);
AppResult<services::sync::SyncStatus> sync_now(const std::string& project_dir);
// The settings show the stored password as the mask; given the project, a mask sent back
// tests with the stored password instead of those four characters.
AppResult<bool> test_sync_connection(const std::string& webdav_url, const std::string& username,
                                     const std::string& password, const std::optional<std::string>& project_dir);

}  // namespace quillory_lib::commands::sync

namespace quillory_lib::models::wire {

template <>
struct Record<commands::sync::SyncConfigMasked> {
    static constexpr const char* name = "SyncConfigMasked";
    static constexpr const char* module = "quillory_lib::commands::sync";
    static auto fields() { return sync_config_fields<commands::sync::SyncConfigMasked>(); }
};

}  // namespace quillory_lib::models::wire
