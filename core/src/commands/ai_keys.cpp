/*
 * Keeps each AI profile's API key in the credential store under section "ai_profiles", the profile
 * id, occurrence 0 and field "apiKey". Reading looks up every non-empty id and stops at the first
 * store failure. Writing stores the key, or removes the entry when the key is empty.
 */
#include "commands/ai_keys.h"

#include "services/credential_store/credential_store.h"

namespace quillory_lib::commands::ai_keys {
namespace {

namespace cs = services::credential_store;

cs::CredentialKey key_of(const std::string& profile_id) {
    return cs::CredentialKey{.section = "ai_profiles", .record_id = profile_id, .occurrence = 0, .field = "apiKey"};
}

}  // namespace

AppResult<std::map<std::string, std::string>> get_ai_profile_keys(const std::vector<std::string>& profile_ids) {
    auto store = cs::credential_store();
    std::map<std::string, std::string> keys;
    for (const auto& id : profile_ids) {
        if (id.empty()) continue;
        auto found = store->lookup(key_of(id));
        // One failed lookup fails the whole call, and the keys already found are dropped with it.
        if (!found) return std::unexpected(found.error());
        // An id with no stored entry is simply left out of the map.
        if (*found) keys.emplace(id, std::move(**found));
    }
    return keys;
}

AppResult<void> set_ai_profile_key(const std::string& profile_id, const std::string& api_key) {
    if (profile_id.empty()) return std::unexpected(AppError::invalid_input("profile_id is required"));
    auto store = cs::credential_store();
    return api_key.empty() ? store->remove(key_of(profile_id)) : store->store(key_of(profile_id), api_key);
}

}  // namespace quillory_lib::commands::ai_keys
