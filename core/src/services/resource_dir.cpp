/*
 * Answers the resource folder from a test override when one is set, or else from the executable's
 * resolved path. A mutex guards the override, and it is released before the file system is asked.
 */
#include "services/resource_dir.h"

#include <mutex>
#include <system_error>

#include "models/app_error.h"

namespace quillory_lib::services::resource_dir {
namespace {

std::mutex g_mutex;
std::filesystem::path g_override;

}  // namespace

std::expected<std::filesystem::path, std::string> resource_dir() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_override.empty()) return g_override;
    }
    std::error_code ec;
    // canonical resolves the /proc link to the executable's real path, and its parent folder is
    // the answer.
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) return std::unexpected(os_error_text(ec.value()));
    return exe.parent_path();
}

void set_for_test(std::filesystem::path dir) {
    std::lock_guard lock(g_mutex);
    g_override = std::move(dir);
}

}  // namespace quillory_lib::services::resource_dir
