// The sync commands' record: a project's sync settings as the front end sees them.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace quillory_lib::commands::sync

namespace quillory_lib::models::wire {

template <>
struct Record<commands::sync::SyncConfigMasked> {
    static constexpr const char* name = "SyncConfigMasked";
    static constexpr const char* module = "quillory_lib::commands::sync";
    static auto fields() { return sync_config_fields<commands::sync::SyncConfigMasked>(); }
};

}  // namespace quillory_lib::models::wire
