#include "commands/image_host.h"

#include "services/entry_names.h"
#include "services/image_host/aliyun_oss.h"
#include "services/image_host/custom.h"
#include "services/image_host/imgur.h"
#include "services/image_host/naming.h"
#include "services/image_host/qiniu.h"
#include "services/image_host/s3.h"
#include "services/image_host/smms.h"
#include "services/path_guard.h"
#include "services/settings_store.h"
#include "services/store_file.h"

namespace quillory_lib::commands::image_host {

namespace {

namespace svc = services::image_host;

template <class F>
AppResult<UploadResult> upload_with(const Bytes& bytes, const std::string& filename, const std::string& mime, F upload) {
    const auto input = svc::naming::object_key_for_upload(bytes, filename, mime);
    auto result = upload(input);
    if (!result) return std::unexpected(svc::types::into_app_error(result.error()));
    return std::move(*result);
}

}  // namespace

AppResult<ImageHostSettings> get_image_host_settings() {
    return services::settings_store::load_global_settings().image_hosts;
}

AppResult<void> set_image_host_settings(const ImageHostSettings& settings) {
    auto saved = services::settings_store::update_global_settings([&](auto& doc) { doc.image_hosts = settings; });
    if (!saved) return std::unexpected(saved.error());
    return {};
}

AppResult<Bytes> read_image_bytes(const std::string& path_arg) {
    // The same guard as every other file read of the front end: no system folders.
    auto path = services::path_guard::ensure_path_allowed(path_arg);
    if (!path) return std::unexpected(path.error());
    if (!services::entry_names::exists(*path)) return std::unexpected(AppError::file_not_found(path_arg));
    auto bytes = services::store_file::read_bytes(*path);
    if (!bytes) return std::unexpected(bytes.error());
    return Bytes(bytes->begin(), bytes->end());
}

AppResult<UploadResult> upload_image_custom(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                            const ProviderConfig& config) {
    return upload_with(bytes, filename, mime, [&](const auto& input) { return svc::custom::upload(input, config); });
}

AppResult<UploadResult> upload_image_smms(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                          const ProviderConfig& config) {
    return upload_with(bytes, filename, mime, [&](const auto& input) { return svc::smms::upload(input, config); });
}

AppResult<UploadResult> upload_image_imgur(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                           const ProviderConfig& config) {
    return upload_with(bytes, filename, mime, [&](const auto& input) { return svc::imgur::upload(input, config); });
}

AppResult<UploadResult> upload_image_s3(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                        const ProviderConfig& config) {
    return upload_with(bytes, filename, mime, [&](const auto& input) { return svc::s3::upload(input, config); });
}

AppResult<UploadResult> upload_image_aliyun_oss(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                                const ProviderConfig& config) {
    return upload_with(bytes, filename, mime, [&](const auto& input) { return svc::aliyun_oss::upload(input, config); });
}

AppResult<UploadResult> upload_image_qiniu(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                           const ProviderConfig& config) {
    return upload_with(bytes, filename, mime, [&](const auto& input) { return svc::qiniu::upload(input, config); });
}

}  // namespace quillory_lib::commands::image_host
