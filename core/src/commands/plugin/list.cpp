// list_plugins: first installs new or changed built-in plugins from the resource folder
// `bundled-plugins`, then lists every plugin folder with a readable manifest.
#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <sys/stat.h>

#include "commands/plugin/plugin.h"
#include "framework/runtime.h"
#include "services/resource_dir.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::plugin {
namespace {

namespace fs = std::filesystem;
namespace store_file = services::store_file;

// A fingerprint in this file that matches the bundled set lets refresh_bundled_plugins skip every
// per-plugin check.
constexpr const char* kFingerprintFile = ".bundled-version";

// Errors read as "not a folder". Links are followed, so a link to a folder counts as a folder.
bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);  // links followed
}

// Read and parse failures both become nullopt, so callers can't tell them apart.
std::optional<PluginManifest> read_manifest(const fs::path& folder) {
    auto text = store_file::read_text(folder / "manifest.toml");
    if (!text) return std::nullopt;
    auto manifest = parse_plugin_manifest(*text);
    if (!manifest) return std::nullopt;
    return std::move(*manifest);
}

// Whether the bundled plugin should be copied over the installed one.
bool needs_copy(const fs::path& source, const fs::path& target) {
    // Cases: no installed folder means copy. A manifest missing on either side means leave it
    // alone. A manifest that can't be read or parsed on either side means copy. Otherwise copy
    // only when the version strings differ, so bundled 1.2.0 over installed 1.3.0 is still copied.
    if (!store_file::path_exists(target)) return true;
    if (!store_file::path_exists(source / "manifest.toml") || !store_file::path_exists(target / "manifest.toml"))
        return false;
    const auto bundled = read_manifest(source);
    const auto installed = read_manifest(target);
    if (!bundled || !installed) return true;
    return bundled->plugin.version != installed->plugin.version;
}

using FolderIds = std::set<std::pair<dev_t, ino_t>>;

// Copies one folder; `ancestors` are the folders being copied above it, so that a link
// back to one of them ends the copy instead of recursing for ever.
AppResult<void> copy_folder(const fs::path& source, const fs::path& target, FolderIds& ancestors) {
    // stat follows links, so a linked folder is keyed by the folder it points to. That lets a link
    // back to an ancestor match a key already in the set.
    struct stat st;
    if (::stat(source.c_str(), &st) != 0) return std::unexpected(AppError::io_errno(errno));
    const auto key = std::pair{st.st_dev, st.st_ino};
    if (ancestors.contains(key))
        return std::unexpected(AppError::io_text(fmt::format("symbolic link cycle: {}", source.string())));
    // The key is removed again after a successful copy, so the set holds only the current chain of
    // folders. The same folder reached twice through sibling links is copied twice, not treated as
    // a cycle.
    ancestors.insert(key);
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    fs::directory_iterator it(source, ec), end;
    if (ec) return std::unexpected(AppError::io(ec));
    for (; it != end; it.increment(ec)) {
        if (ec) return std::unexpected(AppError::io(ec));
        const std::string name = it->path().filename().string();
        // These names are skipped at every depth, whether they are files or folders.
        if (name == "node_modules" || name == ".DS_Store" || name == "target") continue;
        if (is_folder(it->path())) {
            if (auto copied = copy_folder(it->path(), target / name, ancestors); !copied) return copied;
        } else {
            // Files are overwritten one by one; files in the target that the source lacks are left
            // in place.
            fs::copy_file(it->path(), target / name, fs::copy_options::overwrite_existing, ec);
            if (ec) return std::unexpected(AppError::io(ec));
        }
    }
    // Catches an error from the last increment, which also ends the loop.
    if (ec) return std::unexpected(AppError::io(ec));
    ancestors.erase(key);
    return {};
}

std::string trimmed(std::string_view s) {
    // ASCII whitespace only, so a newline at the end of the fingerprint file still matches.
    const auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

bool is_builtin(std::string_view id) {
    return std::any_of(std::begin(kBuiltinIds), std::end(kBuiltinIds), [&](const char* b) { return id == b; });
}

// The id comes from the manifest, not the folder name, so two folders that declare the same id are
// both listed. Folders whose manifest is missing or doesn't parse are skipped without error. A
// plugin with no flag in the settings is listed as disabled.
AppResult<std::vector<PluginInfo>> scan(const std::set<std::string>& loaded, const PluginSettings& flags) {
    std::vector<PluginInfo> found;
    std::error_code ec;
    fs::directory_iterator it(plugins_dir(), ec), end;
    if (ec) return std::unexpected(AppError::io(ec));
    for (; it != end; it.increment(ec)) {
        if (ec) return std::unexpected(AppError::io(ec));
        const fs::path folder = it->path();
        if (!is_folder(folder) || !store_file::path_exists(folder / "manifest.toml")) continue;
        auto manifest = read_manifest(folder);
        if (!manifest) continue;
        auto& meta = manifest->plugin;
        const auto flag = flags.enabled.find(meta.id);
        found.push_back(PluginInfo{
            .id = meta.id,
            .name = meta.name,
            .version = meta.version,
            .permissions = meta.permissions,
            .active = loaded.contains(meta.id),
            .ui = manifest->ui,
            .description = meta.description,
            .author = meta.author,
            .icon = meta.icon,
            .builtin = is_builtin(meta.id),
            .enabled = flag != flags.enabled.end() && flag->second,
        });
    }
    if (ec) return std::unexpected(AppError::io(ec));
    return found;
}

}  // namespace

// Builds "id=version" for each built-in plugin whose manifest reads, sorts them and joins them
// with "|". For example, canvas 1.0 and kanban 2.0 give "canvas=1.0|kanban=2.0". If no manifest
// reads, the result is nullopt, so refresh then runs every per-plugin check and writes no
// fingerprint.
std::optional<std::string> bundled_fingerprint(const fs::path& bundled) {
    std::vector<std::string> entries;
    for (const char* id : kBuiltinIds)
        if (auto manifest = read_manifest(bundled / id)) entries.push_back(fmt::format("{}={}", id, manifest->plugin.version));
    if (entries.empty()) return std::nullopt;
    std::sort(entries.begin(), entries.end());
    return fmt::format("{}", fmt::join(entries, "|"));
}

AppResult<void> copy_plugin_dir(const fs::path& source, const fs::path& target) {
    FolderIds ancestors;
    return copy_folder(source, target, ancestors);
}

// The plugins folder is created even when there is no bundled folder. A matching fingerprint ends
// the work early.
AppResult<void> refresh_bundled_plugins(const fs::path& bundled) {
    const fs::path installed = plugins_dir();
    std::error_code ec;
    fs::create_directories(installed, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    if (!store_file::path_exists(bundled)) return {};
    const auto fingerprint = bundled_fingerprint(bundled);
    if (fingerprint) {
        auto current = store_file::read_text(installed / kFingerprintFile);
        if (current && trimmed(*current) == *fingerprint) return {};
    }
    for (const char* id : kBuiltinIds) {
        const fs::path source = bundled / id;
        const fs::path target = installed / id;
        if (!store_file::path_exists(source)) continue;
        if (!needs_copy(source, target)) continue;
        // The first failed copy stops the refresh before the fingerprint is written, so the next
        // listing tries again.
        if (auto copied = copy_plugin_dir(source, target); !copied) return copied;
    }
    // The fingerprint is written only after every copy succeeded; a failure to write it is ignored
    // and only costs a full check next time.
    if (fingerprint) (void)store_file::write_text(installed / kFingerprintFile, *fingerprint);
    return {};
}

// Each step runs on the blocking pool, and .get() waits for it, so the steps run in order. Refresh
// errors are dropped.
AppResult<std::vector<PluginInfo>> list_plugins(PluginHostState& state) {
    // A failed refresh is no failure of the listing.
    runtime::spawn_blocking([] {
        // The plugins folder comes first, even when the resource folder cannot be named.
        std::error_code ec;
        fs::create_directories(plugins_dir(), ec);
        if (ec) return;
        if (auto resources = services::resource_dir::resource_dir())
            (void)refresh_bundled_plugins(*resources / "bundled-plugins");
    }).get();
    // A plugins folder that is still missing after the refresh gives an empty list, not an error.
    if (!runtime::spawn_blocking([] { return store_file::path_exists(plugins_dir()); }).get()) return std::vector<PluginInfo>{};
    const PluginSettings flags = runtime::spawn_blocking([] { return read_plugin_settings(); }).get();

    std::set<std::string> loaded;
    {
        // Loaded ids are copied under the host lock and the lock is released before the folder
        // scan, so the scan runs without holding it.
        auto lock = services::plugin_host::sandbox::lock_host(state);
        if (!lock) return std::unexpected(AppError::other(lock.error()));
        for (const auto& [id, plugin] : state.plugins) loaded.insert(id);
    }

    // Capturing by reference works because .get() waits before loaded and flags go out of scope.
    auto found = runtime::spawn_blocking([&] { return scan(loaded, flags); }).get();
    if (!found) return std::unexpected(found.error());
    std::stable_sort(found->begin(), found->end(), [](const PluginInfo& a, const PluginInfo& b) {
        // Built-ins come first, then names in byte order. The sort is stable, so equal names keep
        // their scan order.
        if (a.builtin != b.builtin) return a.builtin;
        return a.name < b.name;
    });
    return found;
}

}  // namespace quillory_lib::commands::plugin
