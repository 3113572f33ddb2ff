// The application context: what the application declares to the shell before any
// window exists (identity, the main window, the content security policy, the asset
// scope, the updater's configuration, the window capability and the embedded front end).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/asset_scope.h"
#include "lib/capability.h"
#include "lib/embedded_assets.h"

namespace quillory_lib {

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 0;
    int height = 0;
    bool resizable = true;
    bool maximized = false;
    bool fullscreen = false;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;  // Base64 of a minisign public-key file
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string short_name;
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::string csp;
    std::shared_ptr<AssetScope> asset_scope;
    UpdaterConfig updater;
    PackageInfo package;
    capability::AllowList allow_list;
    embedded::AssetSet assets;
};

inline constexpr const char* kIdentifier = "com.quillory.desktop";
// Where the shell reaches its own protocols; the policy names these origins.
inline constexpr const char* kAppOrigin = "quillory://localhost";
inline constexpr const char* kAssetOrigin = "asset://localhost";
inline constexpr const char* kIpcOrigin = "ipc://localhost";

// The policy text with the release host's origins.
std::string content_security_policy();

// `home` is the user's home folder for the asset scope; nullopt leaves the scope empty.
AppContext build_app_context(embedded::AssetSet assets, const std::optional<std::filesystem::path>& home);

// Runs `build_app_context` on a thread of its own with an 8 MiB stack and waits for it.
// A thread that cannot start and a failure inside it end the process with status 101
// after their message on standard error.
AppContext create_app_context(embedded::AssetSet assets, const std::optional<std::filesystem::path>& home);

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

}  // namespace quillory_lib
