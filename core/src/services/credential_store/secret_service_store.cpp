// The credential store on the desktop's Secret Service (libsecret). Each entry carries
// the data root among its attributes, so a portable copy and the per-user install never
// read or replace each other's secrets.
#include <libsecret/secret.h>

#include <fmt/format.h>

#include "services/credential_store/credential_store.h"

namespace quillory_lib::services::credential_store {

namespace {

// Built once; the data root is one of the attributes, so entries of different roots never match.
// With no schema flags, lookups and removals also match on the schema's name. The last entry with
// a null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "com.quillory.desktop.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"data_root", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"section", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"record_id", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"occurrence", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
            {"field", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &s;
}

// The reason of a failed call, and the error freed.
std::string take_reason(GError* error) {
    // Takes ownership of the GError and frees it; a null error, as when a store call returns FALSE
    // with no error, gives "unknown failure".
    std::string reason = error && error->message ? error->message : "unknown failure";
    if (error) g_error_free(error);
    return reason;
}

// The data root is compared as text, so two spellings of the same folder name different entries.
class SecretServiceStore : public CredentialStore {
public:
    explicit SecretServiceStore(std::string data_root) : root_(std::move(data_root)) {}

    AppResult<std::optional<std::string>> lookup(const CredentialKey& key) override {
        GError* error = nullptr;
        // Attributes go as name/value pairs ended by nullptr; occurrence is cast to gint because
        // the schema declares it an integer.
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "data_root", root_.c_str(), "section",
                                                    key.section.c_str(), "record_id", key.record_id.c_str(), "occurrence",
                                                    static_cast<gint>(key.occurrence), "field", key.field.c_str(), nullptr);
        // The error is checked first: a null secret without an error only means no entry matched.
        if (error) return std::unexpected(store_error(take_reason(error)));
        if (!secret) return std::optional<std::string>{};
        std::optional<std::string> out(secret);
        // The text is copied into the optional before libsecret's own buffer is freed with the
        // matching free call.
        secret_password_free(secret);
        return out;
    }

    AppResult<void> store(const CredentialKey& key, std::string_view secret) override {
        // The label is built from describe, so it names the entry without holding the secret.
        const std::string label = fmt::format("Quillory credential {}", describe(key));
        // Copied into a std::string because libsecret needs a NUL-terminated string, which a
        // string_view may not be.
        const std::string text(secret);
        GError* error = nullptr;
        // Stored in the default collection; an item whose attributes all match is updated with the
        // new secret instead of being duplicated.
        const gboolean ok = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr, &error, "data_root", root_.c_str(),
            "section", key.section.c_str(), "record_id", key.record_id.c_str(), "occurrence",
            static_cast<gint>(key.occurrence), "field", key.field.c_str(), nullptr);
        if (error || !ok) return std::unexpected(store_error(take_reason(error)));
        return {};
    }

    AppResult<void> remove(const CredentialKey& key) override {
        GError* error = nullptr;
        // FALSE without an error only means there was nothing to remove.
        secret_password_clear_sync(schema(), nullptr, &error, "data_root", root_.c_str(), "section", key.section.c_str(),
                                   "record_id", key.record_id.c_str(), "occurrence", static_cast<gint>(key.occurrence),
                                   "field", key.field.c_str(), nullptr);
        if (error) return std::unexpected(store_error(take_reason(error)));
        return {};
    }

private:
    std::string root_;
};

}  // namespace

// The path is turned into text once here and used as the data_root attribute for every call on
// this store.
std::shared_ptr<CredentialStore> secret_service_store(const std::filesystem::path& data_root) {
    return std::make_shared<SecretServiceStore>(data_root.string());
}

}  // namespace quillory_lib::services::credential_store
