// Which platform fields hold secrets.
#include "models/publish.h"

namespace quillory_lib::models::publish {

std::span<const CredentialField> credential_fields(std::string_view platform) {
    // Static storage keeps the table alive after return, so the span handed back stays valid. Each
    // tag here matches a `platform` value in the Tagged record.
    static constexpr CredentialField kPlatformSecrets[] = {
        {"ghost", "api_key", true}, {"wordpress_self_hosted", "app_password", true},
        {"wordpress_com", "access_token", true}, {"medium", "token", true},
    };
    return image_host::credential_fields_of(kPlatformSecrets, platform);
}

}  // namespace quillory_lib::models::publish
