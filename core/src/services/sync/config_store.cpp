// Loading and saving a project's sync settings with the password kept in the
// credential store.
#include "services/sync/config_store.h"

#include <system_error>

#include "services/blake3.h"
#include "services/credential_store/credential_store.h"
#include "services/portable.h"
#include "services/store_file.h"

namespace quillory_lib::services::sync {

namespace {

using credential_store::CredentialKey;

constexpr size_t kKeyDigits = 16;

// The same digits name the sync folder and the credential record, so both follow the path text
// exactly: two spellings of one folder get separate settings and separate passwords.
std::string folder_key(std::string_view project_dir) { return blake3::hex(project_dir).substr(0, kKeyDigits); }

// One entry per sync folder: the folder's key names it, as it names the folder.
CredentialKey password_key(std::string_view project_dir) {
    // With occurrence 0 and the field "password", there is one entry per sync folder.
    return CredentialKey{.section = "sync", .record_id = folder_key(project_dir), .occurrence = 0, .field = "password"};
}

std::filesystem::path config_path(std::string_view project_dir) { return project_sync_dir(project_dir) / "config.json"; }

}  // namespace

std::filesystem::path project_sync_dir(std::string_view project_dir) {
    return portable::portable_data_root() / "sync" / folder_key(project_dir);
}

AppResult<SyncConfig> load_sync_config(std::string_view project_dir) {
    SyncConfig config;
    const auto path = config_path(project_dir);
    if (store_file::path_exists(path)) {
        auto text = store_file::read_text(path);
        if (!text) return std::unexpected(text.error());
        auto read = models::wire::read_json_document<SyncConfig>(*text);
        if (!read) return std::unexpected(read.error());
        config = std::move(*read);
    }
    auto stored = credential_store::credential_store()->lookup(password_key(project_dir));
    if (!stored) return std::unexpected(stored.error());
    // The lookup yields an optional. A failed lookup fails the whole load, while an absent entry
    // keeps whatever password the file held.
    if (*stored) config.password = std::move(**stored);
    return config;
}

AppResult<void> save_sync_config(std::string_view project_dir, SyncConfig config) {
    auto store = credential_store::credential_store();
    const CredentialKey key = password_key(project_dir);
    // The mask means "unchanged", so the current password is taken back. It comes from
    // load_sync_config when that succeeds, and otherwise straight from the store. With nothing
    // stored it becomes empty, and the store step below then removes the entry.
    if (config.password == kPasswordMask) {
        auto loaded = load_sync_config(project_dir);
        if (loaded) {
            config.password = std::move(loaded->password);
        } else {
            // An unreadable file is overwritten below; the stored password survives it.
            auto stored = store->lookup(key);
            if (!stored) return std::unexpected(stored.error());
            config.password = stored->value_or("");
        }
    }

    std::error_code ec;
    // The folder is made first, so a folder that cannot be created fails the save before the
    // credential store is touched.
    std::filesystem::create_directories(project_sync_dir(project_dir), ec);
    if (ec) return std::unexpected(AppError::io(ec));

    auto moved = config.password.empty() ? store->remove(key) : store->store(key, config.password);
    if (!moved) return std::unexpected(moved.error());
    // The password is cleared only after the store step, so config.json is written with an empty
    // password on every path that reaches the write.
    config.password.clear();
    return store_file::write_text(config_path(project_dir), models::wire::to_pretty(models::wire::write(config)));
}

SyncState load_sync_state(std::string_view project_dir) {
    const auto path = project_sync_dir(project_dir) / "sync-state.json";
    // Every failure gives the empty state, so a damaged or missing file makes the next run compare
    // files with no records instead of failing.
    if (!store_file::path_exists(path)) return {};
    auto text = store_file::read_text(path);
    if (!text) return {};
    auto read = models::wire::read_json_document<SyncState>(*text);
    if (!read) return {};
    return std::move(*read);
}

AppResult<void> save_sync_state(std::string_view project_dir, const SyncState& state) {
    return store_file::write_text(project_sync_dir(project_dir) / "sync-state.json",
                                  models::wire::to_pretty(models::wire::write(state)));
}

}  // namespace quillory_lib::services::sync
