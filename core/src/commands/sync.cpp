// The masked form of a project's sync settings.
#include "commands/sync.h"

namespace quillory_lib::commands::sync {

SyncConfigMasked masked(const services::sync::SyncConfig& config) {
    return SyncConfigMasked{.enabled = config.enabled,
                            .webdav_url = config.webdav_url,
                            .username = config.username,
                            .password = services::sync::kPasswordMask,
                            .interval_minutes = config.interval_minutes};
}

}  // namespace quillory_lib::commands::sync
