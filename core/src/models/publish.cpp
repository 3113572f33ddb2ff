// Which platform fields hold secrets.
#include "models/publish.h"

#include <array>

namespace quillory_lib::models::publish {

namespace {
constexpr std::array kGhost = {CredentialField{"api_key", true}};
constexpr std::array kWordPressSelfHosted = {CredentialField{"app_password", true}};
constexpr std::array kWordPressCom = {CredentialField{"access_token", true}};
constexpr std::array kMedium = {CredentialField{"token", true}};
}  // namespace

std::span<const CredentialField> credential_fields(std::string_view platform) {
    if (platform == "ghost") return kGhost;
    if (platform == "wordpress_self_hosted") return kWordPressSelfHosted;
    if (platform == "wordpress_com") return kWordPressCom;
    if (platform == "medium") return kMedium;
    return {};
}

}  // namespace quillory_lib::models::publish
