// The read-only check of a channel: one request with the channel's credentials, and a
// status line naming the site or account it reached.
#pragma once

#include <string>
#include <string_view>

#include "models/publish.h"
#include "services/publish/error.h"

namespace quillory_lib::services::publish::verify {

// Where WordPress.com and Medium are reached; tests point these at loopback servers.
struct Origins {
    std::string wordpress_com;
    std::string medium;
};
Origins default_origins();

// "Connected to {site}" (Ghost) or "Connected as {user}" / "Connected as @{user}".
PublishOutcome<std::string> verify_publish_channel(const models::publish::PlatformConfig& config,
                                                   const Origins& origins = default_origins());

}  // namespace quillory_lib::services::publish::verify
