// Moving settings.json's credentials between the file and the credential store.
#include "services/settings_secrets.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "framework/logging.h"
#include "models/image_host.h"
#include "models/publish.h"
#include "services/portable.h"

namespace quillory_lib::services::settings_secrets {

namespace {

using credential_store::CredentialKey;
using models::image_host::CredentialField;

constexpr const char* kLogTarget = "quillory_lib::services::settings_store";

// The two lists of records that hold credentials, and how each names its kind.
struct Section {
    const char* section;
    const char* list;
    const char* tag;
    std::span<const CredentialField> (*fields)(std::string_view);
};
constexpr Section kSections[] = {
    {"image_hosts", "hosts", "provider", &models::image_host::credential_fields},
    {"publish", "channels", "platform", &models::publish::credential_fields},
};

// Credentials whose lookup failed at the last load, by data root and entry. An empty
// value that comes back for one of them is what the failed load gave, not the user's
// choice, so the save keeps the stored secret.
class Unresolved {
public:
    void add(const CredentialKey& key) {
        std::lock_guard guard(mutex_);
        keys_.insert(name(key));
    }
    void erase(const CredentialKey& key) {
        std::lock_guard guard(mutex_);
        keys_.erase(name(key));
    }
    bool contains(const CredentialKey& key) const {
        std::lock_guard guard(mutex_);
        return keys_.contains(name(key));
    }

private:
    static std::string name(const CredentialKey& key) {
        return portable::portable_data_root().string() + "\n" + credential_store::describe(key);
    }
    mutable std::mutex mutex_;
    std::set<std::string> keys_;
};

Unresolved& unresolved() {
    static Unresolved u;
    return u;
}

const Value* member(const Value& obj, std::string_view key) {
    return obj.kind == Value::Kind::Object ? obj.find(key) : nullptr;
}

// Walks every record of both lists, with the key of its entries: the record's id and
// its occurrence among records of the list that share it. Records without a text id
// hold no reachable entry and fail the record reader anyway.
template <class Visit>
void for_each_value_record(Value& doc, Visit&& visit) {
    for (const Section& s : kSections) {
        Value* section = doc.is_object() ? doc.find(s.section) : nullptr;
        Value* list = section && section->is_object() ? section->find(s.list) : nullptr;
        if (!list || list->kind != Value::Kind::Array) continue;
        std::map<std::string, uint32_t> seen;
        for (Value& item : list->items) {
            const Value* id = member(item, "id");
            const Value* tag = member(item, s.tag);
            if (!id || id->kind != Value::Kind::String) continue;
            const uint32_t occurrence = seen[id->text]++;
            if (!tag || tag->kind != Value::Kind::String) continue;
            visit(s, item, id->text, occurrence, s.fields(tag->text));
        }
    }
}

template <class Visit>
void for_each_json_record(Json& doc, Visit&& visit) {
    for (const Section& s : kSections) {
        if (!doc.is_object() || !doc.contains(s.section)) continue;
        Json& section = doc[s.section];
        if (!section.is_object() || !section.contains(s.list) || !section[s.list].is_array()) continue;
        std::map<std::string, uint32_t> seen;
        for (Json& item : section[s.list]) {
            if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) continue;
            const std::string id = item["id"].get<std::string>();
            const uint32_t occurrence = seen[id]++;
            if (!item.contains(s.tag) || !item[s.tag].is_string()) continue;
            visit(s, item, id, occurrence, s.fields(item[s.tag].get<std::string>()));
        }
    }
}

void set_member(Value& obj, std::string_view key, std::string text) {
    Value v;
    v.kind = Value::Kind::String;
    v.text = std::move(text);
    if (Value* m = obj.find(key)) {
        v.pos = m->pos;
        *m = std::move(v);
    } else {
        v.pos = obj.pos;
        obj.members.emplace_back(std::string(key), std::move(v));
    }
}

void erase_member(Value& obj, std::string_view key) {
    std::erase_if(obj.members, [&](const auto& m) { return m.first == key; });
}

bool holds_reference(const Value* v) { return v && v->kind == Value::Kind::String && v->text == kReference; }

}  // namespace

void resolve(Value& doc, CredentialStore* store) {
    for_each_value_record(doc, [&](const Section& s, Value& item, const std::string& id, uint32_t occurrence,
                                   std::span<const CredentialField> fields) {
        for (const CredentialField& f : fields) {
            const Value* current = item.find(f.key);
            // Plain text is a secret from before the store, and a value of the wrong
            // kind is the record reader's to refuse.
            if (current && !holds_reference(current)) continue;
            std::optional<std::string> found;
            if (store) {
                const CredentialKey key{s.section, id, occurrence, std::string(f.key)};
                auto looked_up = store->lookup(key);
                if (looked_up) {
                    found = std::move(*looked_up);
                    unresolved().erase(key);
                } else {
                    // Only an entry the file refers to is one the next save must keep.
                    if (current) unresolved().add(key);
                    logging::warn(kLogTarget, looked_up.error().to_string(),
                                  {logging::Field("entry", credential_store::describe(key))});
                }
            }
            if (found) set_member(item, f.key, std::move(*found));
            else if (f.required) set_member(item, f.key, "");
            else erase_member(item, f.key);
        }
    });
}

AppResult<void> move_to_store(Json& doc, const Value* previous, CredentialStore& store) {
    // The entries the replaced file refers to; those not written again are removed.
    std::set<CredentialKey> referenced;
    if (previous) {
        Value copy = *previous;
        for_each_value_record(copy, [&](const Section& s, Value& item, const std::string& id, uint32_t occurrence,
                                        std::span<const CredentialField> fields) {
            for (const CredentialField& f : fields)
                if (holds_reference(item.find(f.key))) referenced.insert(CredentialKey{s.section, id, occurrence, std::string(f.key)});
        });
    }

    std::optional<AppError> failure;
    std::set<CredentialKey> written;
    for_each_json_record(doc, [&](const Section& s, Json& item, const std::string& id, uint32_t occurrence,
                                  std::span<const CredentialField> fields) {
        for (const CredentialField& f : fields) {
            if (failure) return;
            const CredentialKey key{s.section, id, occurrence, std::string(f.key)};
            const std::string secret =
                item.contains(f.key) && item[f.key].is_string() ? item[f.key].get<std::string>() : std::string();
            if (!secret.empty()) {
                auto stored = store.lookup(key);
                if (!stored) return void(failure = stored.error());
                if (*stored != secret) {
                    auto put = store.store(key, secret);
                    if (!put) return void(failure = put.error());
                }
                unresolved().erase(key);
                item[f.key] = kReference;
                written.insert(key);
            } else if (unresolved().contains(key)) {
                item[f.key] = kReference;
                written.insert(key);
            } else {
                if (f.required) item[f.key] = "";
                else item.erase(f.key);
            }
        }
    });
    if (failure) return std::unexpected(*failure);

    for (const CredentialKey& key : referenced) {
        if (written.contains(key)) continue;
        auto removed = store.remove(key);
        if (!removed) return std::unexpected(removed.error());
    }
    return {};
}

}  // namespace quillory_lib::services::settings_secrets
