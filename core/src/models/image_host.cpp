// Which provider fields hold secrets.
#include "models/image_host.h"

#include <array>

namespace quillory_lib::models::image_host {

namespace {
constexpr std::array kQiniu = {CredentialField{"secret_key", true}};
constexpr std::array kAliyunOss = {CredentialField{"access_key_secret", true}};
constexpr std::array kS3 = {CredentialField{"secret_access_key", true}};
constexpr std::array kSmms = {CredentialField{"api_token", false}};
constexpr std::array kCustom = {CredentialField{"bearer", false}};
}  // namespace

std::span<const CredentialField> credential_fields(std::string_view provider) {
    if (provider == "qiniu") return kQiniu;
    if (provider == "aliyun_oss") return kAliyunOss;
    if (provider == "s3") return kS3;
    if (provider == "smms") return kSmms;
    if (provider == "custom") return kCustom;
    return {};
}

}  // namespace quillory_lib::models::image_host
