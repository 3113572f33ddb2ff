// The credential store's shared parts: entry names, the error text, the in-memory
// store and the process-wide choice of store.
#include "services/credential_store/credential_store.h"

#include <fmt/format.h>

#include "services/portable.h"

namespace quillory_lib::services::credential_store {

// A key of section "sync", record "notes", occurrence 2, field "token" gives "sync/notes#2/token".
std::string describe(const CredentialKey& key) {
    return fmt::format("{}/{}#{}/{}", key.section, key.record_id, key.occurrence, key.field);
}

AppError store_error(std::string_view reason) { return AppError::other(fmt::format("Credential store error: {}", reason)); }

// Every method locks mutex_ and checks failure_ first, so a set failure turns lookups, stores and
// removals alike into errors and leaves the entries untouched.
AppResult<std::optional<std::string>> MemoryCredentialStore::lookup(const CredentialKey& key) {
    std::lock_guard guard(mutex_);
    if (failure_) return std::unexpected(store_error(*failure_));
    auto it = entries_.find(key);
    // A missing key succeeds with an empty optional; it is not an error.
    if (it == entries_.end()) return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
}

AppResult<void> MemoryCredentialStore::store(const CredentialKey& key, std::string_view secret) {
    std::lock_guard guard(mutex_);
    if (failure_) return std::unexpected(store_error(*failure_));
    entries_[key] = std::string(secret);
    return {};
}

AppResult<void> MemoryCredentialStore::remove(const CredentialKey& key) {
    std::lock_guard guard(mutex_);
    if (failure_) return std::unexpected(store_error(*failure_));
    // Erasing a key that is not there changes nothing and still succeeds.
    entries_.erase(key);
    return {};
}

void MemoryCredentialStore::fail_with(std::optional<std::string> reason) {
    std::lock_guard guard(mutex_);
    failure_ = std::move(reason);
}

// Returns a copy taken under the lock, so callers can inspect it while other threads keep using
// the store.
std::map<CredentialKey, std::string> MemoryCredentialStore::entries() const {
    std::lock_guard guard(mutex_);
    return entries_;
}

namespace {
// Function-local statics are built on first use, so any code may install or fetch a store no
// matter when it runs.
std::mutex& installed_mutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<CredentialStore>& installed() {
    static std::shared_ptr<CredentialStore> store;
    return store;
}
}  // namespace

// An installed store is handed out as is; otherwise each call builds a new Secret Service store
// outside the lock, scoped to the data root current at that moment.
std::shared_ptr<CredentialStore> credential_store() {
    {
        std::lock_guard guard(installed_mutex());
        if (installed()) return installed();
    }
    return secret_service_store(portable::portable_data_root());
}

void install_credential_store(std::shared_ptr<CredentialStore> store) {
    std::lock_guard guard(installed_mutex());
    installed() = std::move(store);
}

}  // namespace quillory_lib::services::credential_store
