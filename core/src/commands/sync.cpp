// The masked form of a project's sync settings.
#include "commands/sync.h"

#include "services/sync/config_store.h"
#include "services/sync/run.h"
#include "services/webdav.h"

namespace quillory_lib::commands::sync {

// Copies every field except the password, which becomes the mask, so the returned record never
// holds the stored password.
SyncConfigMasked masked(const services::sync::SyncConfig& config) {
    return SyncConfigMasked{.enabled = config.enabled,
                            .webdav_url = config.webdav_url,
                            .username = config.username,
                            .password = services::sync::kPasswordMask,
                            .interval_minutes = config.interval_minutes};
}

AppResult<SyncConfigMasked> get_sync_config(const std::string& project_dir) {
    auto config = services::sync::load_sync_config(project_dir);
    // A failed load is passed on as its own error rather than shown as default settings.
    if (!config) return std::unexpected(config.error());
    return masked(*config);
}

AppResult<void> save_sync_config(const std::string& project_dir, const services::sync::SyncConfig& config) {
    return services::sync::save_sync_config(project_dir, config);
}

AppResult<services::sync::SyncStatus> sync_now(const std::string& project_dir) {
    return services::sync::sync_now(project_dir);
}

AppResult<bool> test_sync_connection(const std::string& webdav_url, const std::string& username,
                                     const std::string& password, const std::optional<std::string>& project_dir) {
    services::webdav::Credentials credentials{username, password};
    // The stored password is used only when a project folder is given and the password sent is
    // exactly the mask; any other password is tested as typed.
    if (project_dir && password == services::sync::kPasswordMask) {
        auto stored = services::sync::load_sync_config(*project_dir);
        // If the stored settings cannot be read, the test fails with that error instead of sending
        // the mask itself as a password.
        if (!stored) return std::unexpected(stored.error());
        credentials.password = stored->password;
    }
    return services::webdav::test_connection(webdav_url, credentials);
}

}  // namespace quillory_lib::commands::sync
