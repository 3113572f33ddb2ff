// The asset protocol's scope: which local files pages may load through "asset:". A
// request path is decoded, canonicalised (resolving "..", symbolic links and duplicate
// separators) and served only when the real file lies below an allowed folder.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "models/app_error.h"

namespace quillory_lib {

class AssetScope {
public:
    // Everything below `root`, at any depth.
    void allow_recursive(const std::filesystem::path& root);
    std::vector<std::filesystem::path> roots() const;

    // `request_path` is the URL path as the web view sent it ("/home/u/x%20y.png"),
    // percent-encoded; query and fragment already removed. Gives the canonical file.
    AppResult<std::filesystem::path> resolve(std::string_view request_path) const;

private:
    mutable std::mutex mutex_;  // portable mode widens the scope once the application runs
    std::vector<std::filesystem::path> roots_;
};

// The running application's scope, for the start-up code that widens it in portable
// mode; null before the application context exists.
std::shared_ptr<AssetScope> active_asset_scope();
void set_active_asset_scope(std::shared_ptr<AssetScope> scope);

// True when `path` equals `root` or lies below it, compared by whole components.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace quillory_lib
