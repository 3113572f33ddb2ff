/*
 * Keeps the process's active asset scope behind a mutex and decides which local files a scope lets
 * through. resolve percent-decodes the path, rejects NUL characters and relative paths, and
 * canonicalises the path. It accepts only a regular file that lies strictly below some
 * canonicalised root. When the file cannot be canonicalised, a lexical check against the roots
 * chooses between "not allowed" and "not found".
 */
#include "lib/asset_scope.h"

#include <fmt/format.h>

#include <system_error>

#include "lib/app_protocol.h"

namespace quillory_lib {

namespace fs = std::filesystem;

namespace {
std::mutex g_active_mutex;
std::shared_ptr<AssetScope> g_active;
}  // namespace

// The shared_ptr is copied under the lock, so the caller keeps the scope alive even if it is
// replaced later.
std::shared_ptr<AssetScope> active_asset_scope() {
    std::lock_guard lock(g_active_mutex);
    return g_active;
}

void set_active_asset_scope(std::shared_ptr<AssetScope> scope) {
    std::lock_guard lock(g_active_mutex);
    g_active = std::move(scope);
}

// Compares whole components: root "/a/b" accepts "/a/b/c" and "/a/b" but rejects "/a/bc" and "/a".
// A path shorter than the root is rejected too.
bool is_within(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        // A trailing separator gives an empty last component; it adds no constraint.
        if (r->empty() && std::next(r) == root.end()) break;
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

void AssetScope::allow_recursive(const fs::path& root) {
    std::lock_guard lock(mutex_);
    // Roots are stored lexically normalised, so "/h/./x/../p" is stored as "/h/p".
    roots_.push_back(root.lexically_normal());
}

std::vector<fs::path> AssetScope::roots() const {
    std::lock_guard lock(mutex_);
    return roots_;
}

AppResult<fs::path> AssetScope::resolve(std::string_view request_path) const {
    const std::string decoded = app_protocol::percent_decode(request_path);
    // The check runs after decoding, so "%00" is caught as well.
    if (decoded.find('\0') != std::string::npos) {
        return std::unexpected(AppError::path_not_allowed("path contains a NUL character"));
    }
    const fs::path requested(decoded);
    if (!requested.is_absolute()) {
        return std::unexpected(AppError::path_not_allowed(decoded));
    }
    std::error_code ec;
    // canonical fails for a file that does not exist, as well as for other errors.
    const fs::path real = fs::canonical(requested, ec);
    if (ec) {
        // Only say whether a file exists when the path could be in scope at all.
        bool lexically_inside = false;
        // The request has not been canonicalised here, so only the lexical form is compared;
        // roots() copies the list under the lock.
        for (const auto& root : roots()) lexically_inside = lexically_inside || is_within(requested.lexically_normal(), root);
        if (!lexically_inside) return std::unexpected(AppError::path_not_allowed(decoded));
        return std::unexpected(AppError::file_not_found(decoded));
    }
    for (const auto& root : roots()) {
        // The root may itself be a link, and may not exist until a plugin is installed.
        const fs::path real_root = fs::canonical(root, ec);
        // The same error code is reused, and a root that cannot be canonicalised is simply
        // skipped.
        if (ec) continue;
        // The root folder itself is never served; only entries below it are.
        if (is_within(real, real_root) && real != real_root) {
            // Something below a root that is not a regular file, such as a directory, is reported
            // as not found.
            if (!fs::is_regular_file(real, ec)) return std::unexpected(AppError::file_not_found(decoded));
            return real;
        }
    }
    return std::unexpected(AppError::path_not_allowed(decoded));
}

}  // namespace quillory_lib
