// What an image-host uploader answers.
#pragma once

#include <optional>
#include <string>

#include "models/wire/wire.h"

namespace quillory_lib::services::image_host::types {

struct UploadResult {
    std::string url;
    std::optional<std::string> remote_key;
    bool operator==(const UploadResult&) const = default;
};

}  // namespace quillory_lib::services::image_host::types

namespace quillory_lib::models::wire {

template <>
struct Record<services::image_host::types::UploadResult> {
    using T = services::image_host::types::UploadResult;
    static constexpr const char* name = "UploadResult";
    static constexpr const char* module = "quillory_lib::services::image_host::types";
    static constexpr const char* doc = " the result of a successful upload";
    static auto fields() {
        return std::tuple{
            required("url", &T::url).with_doc(" public URL that the user's Markdown is to reference"),
            nullable("remote_key", &T::remote_key)
                .with_doc(" the object key on the host where the program chose the key (S3, Aliyun OSS, Qiniu); absent\n"
                          " for hosts that choose their own URL (Imgur, SM.MS, a custom endpoint)"),
        };
    }
};

}  // namespace quillory_lib::models::wire
