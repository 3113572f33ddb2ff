// Which provider fields hold secrets.
#include "models/image_host.h"

#include <algorithm>

namespace quillory_lib::models::image_host {

// Finds the first row with the tag, then extends while rows keep that tag. This yields the whole
// group only because a table keeps one tag's rows together. No match gives an empty span at the
// table's end.
std::span<const CredentialField> credential_fields_of(std::span<const CredentialField> table, std::string_view tag) {
    const auto first = std::ranges::find(table, tag, &CredentialField::tag);
    const auto last = std::find_if(first, table.end(), [&](const CredentialField& f) { return f.tag != tag; });
    return {first, last};
}

std::span<const CredentialField> credential_fields(std::string_view provider) {
    // One row per secret. Here `required` matches how the record marks that field: required for
    // the three cloud stores, omittable for the rest.
    static constexpr CredentialField kProviderSecrets[] = {
        {"qiniu", "secret_key", true}, {"aliyun_oss", "access_key_secret", true}, {"s3", "secret_access_key", true},
        {"smms", "api_token", false}, {"custom", "bearer", false},
    };
    // For example, "s3" yields one row, and "imgur" yields none.
    return credential_fields_of(kProviderSecrets, provider);
}

}  // namespace quillory_lib::models::image_host
