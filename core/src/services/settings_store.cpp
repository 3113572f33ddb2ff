#include "services/settings_store.h"

#include <array>
#include <mutex>

#include "services/portable.h"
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

// Keys whose values are credentials. Their values belong in the credential store,
// which comes with the image-host and publishing records; until then the file keeps
// the key (some are required) but never the value.
constexpr std::array kCredentialKeys = {"secret_key", "access_key_secret", "secret_access_key",
                                        "api_token",  "bearer",            "api_key",
                                        "app_password", "access_token",    "token"};

Json without_credentials(const Json& list) {
    Json out = Json::array();
    if (!list.is_array()) return out;
    for (Json item : list) {
        if (item.is_object())
            for (const char* key : kCredentialKeys)
                if (item.contains(key) && item[key].is_string()) item[key] = "";
        out.push_back(std::move(item));
    }
    return out;
}

Json image_hosts_for_file(const Json& section) {
    Json out = Json::object();
    out["hosts"] = without_credentials(section.contains("hosts") ? section["hosts"] : Json::array());
    if (section.contains("active_host_id") && section["active_host_id"].is_string())
        out["active_host_id"] = section["active_host_id"];
    const bool paste = section.contains("auto_on_paste") && section["auto_on_paste"].is_boolean() &&
                       section["auto_on_paste"].get<bool>();
    out["auto_on_paste"] = paste;
    return out;
}

Json publish_for_file(const Json& section) {
    Json out = Json::object();
    out["channels"] = without_credentials(section.contains("channels") ? section["channels"] : Json::array());
    return out;
}

AppResult<void> save_locked(const GlobalSettings& settings) {
    const auto path = global_settings_path();
    if (store_file::path_exists(path)) {
        auto existing = store_file::read_text(path);
        if (!existing) return std::unexpected(existing.error());
        auto parsed = parse_settings_text(*existing);
        if (!parsed) return std::unexpected(AppError::json(parsed.error()));
    }
    return store_file::write_text(path, settings_text(settings));
}

}  // namespace

std::filesystem::path global_settings_path() { return portable::portable_data_root() / "settings.json"; }

std::expected<GlobalSettings, std::string> parse_settings_text(std::string_view text) {
    return models::wire::from_json_text<GlobalSettings>(text);
}

std::string settings_text(const GlobalSettings& settings) {
    Json doc = models::wire::write(settings);
    doc["image_hosts"] = image_hosts_for_file(settings.image_hosts.value);
    doc["publish"] = publish_for_file(settings.publish.value);
    return models::wire::to_pretty(doc);
}

GlobalSettings load_global_settings() {
    const auto path = global_settings_path();
    if (!store_file::path_exists(path)) return {};
    auto text = store_file::read_text(path);
    if (!text) return {};
    auto parsed = parse_settings_text(*text);
    if (!parsed) return {};
    return std::move(*parsed);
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
