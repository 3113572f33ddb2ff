// The per-user credential store: secrets of outside services kept outside the
// program's files. One interface with two implementations: the desktop's Secret
// Service (the program's store) and an in-memory one (tests). Entries are keyed so
// that two data roots, two sections, two records (an id repeated in one list
// counts by its occurrence) and two fields never share one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "models/app_error.h"

namespace quillory_lib::services::credential_store {

struct CredentialKey {
    std::string section;    // "image_hosts", "publish", "sync"
    std::string record_id;  // a host's or channel's id, a sync folder's key
    uint32_t occurrence = 0;  // among records of one list that share the id
    std::string field;      // the field's wire name
    auto operator<=>(const CredentialKey&) const = default;
};

// A readable name for an entry, without the secret: "publish/ch-1#0/api_key".
std::string describe(const CredentialKey& key);

// Every failure is "Credential store error: {}" with the store's own reason, which
// never holds a secret.
AppError store_error(std::string_view reason);

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored secret, or nullopt when there is none.
    virtual AppResult<std::optional<std::string>> lookup(const CredentialKey& key) = 0;
    // Creates the entry or replaces its secret.
    virtual AppResult<void> store(const CredentialKey& key, std::string_view secret) = 0;
    // Removing an entry that does not exist succeeds.
    virtual AppResult<void> remove(const CredentialKey& key) = 0;
};

// Entries in process memory; `fail_with` makes every call fail as an unreachable
// store does, until cleared.
class MemoryCredentialStore : public CredentialStore {
public:
    AppResult<std::optional<std::string>> lookup(const CredentialKey& key) override;
    AppResult<void> store(const CredentialKey& key, std::string_view secret) override;
    AppResult<void> remove(const CredentialKey& key) override;

    void fail_with(std::optional<std::string> reason);
    std::map<CredentialKey, std::string> entries() const;

private:
    mutable std::mutex mutex_;
    std::map<CredentialKey, std::string> entries_;
    std::optional<std::string> failure_;
};

// The desktop's Secret Service, with entries scoped to one data root.
std::shared_ptr<CredentialStore> secret_service_store(const std::filesystem::path& data_root);

// The store the program's files use: the one installed, else the Secret Service
// scoped to the current data root.
std::shared_ptr<CredentialStore> credential_store();
// Installs a store in place of the Secret Service; null restores it.
void install_credential_store(std::shared_ptr<CredentialStore> store);

}  // namespace quillory_lib::services::credential_store
