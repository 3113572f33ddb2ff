#include "services/settings_store.h"

#include <mutex>
#include <optional>

#include "services/credential_store/credential_store.h"
#include "services/portable.h"
#include "services/settings_secrets.h"
#include "services/store_file.h"

namespace quillory_lib::services::settings_store {

namespace {

using models::wire::Json;

// One lock for every save and every load-change-save cycle: saves share one
// temporary name, and a cycle must not overwrite another cycle's change.
std::mutex& settings_lock() {
    static std::mutex lock;
    return lock;
}

// The file's document as a settings document: its credential keys settled from the
// store, or, without one, only in form (a referenced credential reads as empty).
std::expected<GlobalSettings, std::string> read_document(models::wire::Value doc,
                                                         credential_store::CredentialStore* store) {
    settings_secrets::resolve(doc, store);
    auto value = models::wire::read<GlobalSettings>(doc);
    if (!value) return std::unexpected(value.error().to_string());
    return std::move(*value);
}

AppResult<void> save_locked(const GlobalSettings& settings) {
    const auto path = global_settings_path();
    std::optional<models::wire::Value> previous;
    if (store_file::path_exists(path)) {
        auto existing = store_file::read_text(path);
        if (!existing) return std::unexpected(existing.error());
        auto parsed = models::wire::parse_json(*existing);
        if (!parsed) return std::unexpected(AppError::json(parsed.error().to_string()));
        if (auto checked = read_document(*parsed, nullptr); !checked) return std::unexpected(AppError::json(checked.error()));
        previous = std::move(*parsed);
    }
    // Secrets go to the credential store before the file changes: when the store
    // fails, the old file and its references stay as they were.
    Json doc = models::wire::write(settings);
    auto moved = settings_secrets::move_to_store(doc, previous ? &*previous : nullptr, *credential_store::credential_store());
    if (!moved) return std::unexpected(moved.error());
    return store_file::write_text(path, models::wire::to_pretty(doc));
}

}  // namespace

std::filesystem::path global_settings_path() { return portable::portable_data_root() / "settings.json"; }

std::expected<GlobalSettings, std::string> parse_settings_text(std::string_view text) {
    auto parsed = models::wire::parse_json(text);
    if (!parsed) return std::unexpected(parsed.error().to_string());
    return read_document(std::move(*parsed), nullptr);
}

GlobalSettings load_global_settings() {
    const auto path = global_settings_path();
    if (!store_file::path_exists(path)) return {};
    auto text = store_file::read_text(path);
    if (!text) return {};
    auto parsed = models::wire::parse_json(*text);
    if (!parsed) return {};
    // A document that does not read gives the defaults without asking the store.
    if (!read_document(*parsed, nullptr)) return {};
    auto settings = read_document(std::move(*parsed), credential_store::credential_store().get());
    if (!settings) return {};
    return std::move(*settings);
}

AppResult<void> save_global_settings(const GlobalSettings& settings) {
    std::lock_guard guard(settings_lock());
    return save_locked(settings);
}

AppResult<GlobalSettings> update_global_settings(const std::function<void(GlobalSettings&)>& change) {
    std::lock_guard guard(settings_lock());
    GlobalSettings settings = load_global_settings();
    change(settings);
    auto saved = save_locked(settings);
    if (!saved) return std::unexpected(saved.error());
    return settings;
}

}  // namespace quillory_lib::services::settings_store
