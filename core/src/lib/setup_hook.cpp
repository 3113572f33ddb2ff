// The setup hook. The queues it fills are drained by the first window's event hub.
#include "lib/setup_hook.h"

#include <exception>
#include <mutex>
#include <system_error>

#include "framework/logging.h"
#include "framework/managed_state.h"
#include "lib/asset_scope.h"
#include "lib/pending.h"
#include "services/cli.h"
#include "services/portable.h"
#include "services/text.h"

namespace quillory_lib {

namespace {

constexpr const char* kPortableTarget = "quillory::portable";

// The configured scope covers only the per-user plugins folder; a portable copy keeps
// its plugins beside its data, so the front end must be able to read them there.
void prepare_portable_plugins() {
    const std::filesystem::path plugins = services::portable::portable_data_root() / "plugins";
    std::error_code ec;
    std::filesystem::create_directories(plugins, ec);
    if (ec) {
        logging::warn(kPortableTarget, "failed to create portable plugins directory",
                      {logging::Field("plugins_dir", plugins.string()), logging::Field("error", ec.message())});
    }
    std::string error;
    if (auto scope = active_asset_scope()) {
        try {
            scope->allow_recursive(plugins);
        } catch (const std::exception& e) {
            error = e.what();
        }
    } else {
        error = "the asset protocol scope is not available";
    }
    if (!error.empty()) {
        logging::warn(kPortableTarget, "failed to extend asset protocol scope for portable plugins",
                      {logging::Field("plugins_dir", plugins.string()), logging::Field("error", error)});
    }
}

}  // namespace

std::filesystem::path current_folder_or_dot() {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : cwd;
}

void setup_app(std::chrono::steady_clock::time_point start, const std::vector<std::string>& argv,
               const std::filesystem::path& cwd) {
    logging::backend_phase("backend.setup.begin", start);
    if (services::portable::is_portable()) prepare_portable_plugins();

    // The typed event ("cli-open") is known to the bindings through the command registry;
    // the shell needs no registration of its own to send it.
    const auto parsed = services::cli::parse_cli_args(argv, cwd);
    if (auto* files = managed_states().try_get<PendingOpenFiles>()) {
        for (const auto& file : parsed.files) {
            std::lock_guard lock(files->mutex);
            files->files.push_back(file);
        }
    }
    if (auto* projects = managed_states().try_get<PendingOpenProjects>()) {
        for (const auto& folder : parsed.folders) {
            std::lock_guard lock(projects->mutex);
            projects->folders.push_back(services::text::lossy_utf8(folder));
        }
    }
    logging::backend_phase("backend.setup.end", start);
}

}  // namespace quillory_lib
