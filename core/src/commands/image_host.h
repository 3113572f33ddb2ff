// The image-host commands: the hosts in the settings, reading a local image for
// upload, and one upload command per provider. Uploads are stateless: the host's
// settings come with each call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/app_error.h"
#include "models/image_host.h"
#include "services/image_host/types.h"

namespace quillory_lib::commands::image_host {

using models::image_host::ImageHostSettings;
using models::image_host::ProviderConfig;
using services::image_host::types::UploadResult;
using Bytes = std::vector<uint8_t>;

AppResult<ImageHostSettings> get_image_host_settings();
AppResult<void> set_image_host_settings(const ImageHostSettings& settings);

AppResult<Bytes> read_image_bytes(const std::string& path);

AppResult<UploadResult> upload_image_custom(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                            const ProviderConfig& config);
AppResult<UploadResult> upload_image_smms(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                          const ProviderConfig& config);
AppResult<UploadResult> upload_image_imgur(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                           const ProviderConfig& config);
AppResult<UploadResult> upload_image_s3(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                        const ProviderConfig& config);
AppResult<UploadResult> upload_image_aliyun_oss(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                                const ProviderConfig& config);
AppResult<UploadResult> upload_image_qiniu(const Bytes& bytes, const std::string& filename, const std::string& mime,
                                           const ProviderConfig& config);

}  // namespace quillory_lib::commands::image_host
