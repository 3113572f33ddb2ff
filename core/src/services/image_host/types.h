// The contract every image-host uploader shares: what it is given (the image with the
// object key made for it), how it fails (texts the user reads), and what it answers.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "models/app_error.h"
#include "models/wire/wire.h"

namespace quillory_lib::services::image_host::types {

struct UploadInput {
    std::vector<uint8_t> bytes;
    std::string filename;
    std::string mime;
    std::string key;  // where storage hosts keep the image
};

struct UploadError {
    enum class Kind { Network, AuthRejected, QuotaExceeded, BadConfig, HostReturned, UnexpectedResponse, FileTooLarge };
    Kind kind = Kind::UnexpectedResponse;
    std::string detail;  // every kind but FileTooLarge; HostReturned's body
    uint16_t status = 0;  // HostReturned
    uint64_t size = 0;    // FileTooLarge
    uint64_t limit = 0;   // FileTooLarge

    static UploadError network(std::string d) { return {Kind::Network, std::move(d)}; }
    static UploadError auth_rejected(std::string d) { return {Kind::AuthRejected, std::move(d)}; }
    static UploadError quota_exceeded(std::string d) { return {Kind::QuotaExceeded, std::move(d)}; }
    static UploadError bad_config(std::string d) { return {Kind::BadConfig, std::move(d)}; }
    static UploadError host_returned(uint16_t status, std::string body) {
        return {Kind::HostReturned, std::move(body), status};
    }
    static UploadError unexpected(std::string d) { return {Kind::UnexpectedResponse, std::move(d)}; }
    static UploadError too_large(uint64_t size, uint64_t limit) { return {Kind::FileTooLarge, {}, 0, size, limit}; }

    // "Network error: {}", "Authentication rejected: {}", "Quota exceeded: {}",
    // "Bad config: {}", "Host returned {}: {}", "Unexpected response: {}",
    // "File too large: {} bytes (limit: {} bytes)".
    std::string to_string() const;
    bool operator==(const UploadError&) const = default;
};

template <class T>
using UploadOutcome = std::expected<T, UploadError>;

struct UploadResult {
    std::string url;
    std::optional<std::string> remote_key;
    bool operator==(const UploadResult&) const = default;
};

// The command error: a bare message holding the display text.
AppError into_app_error(const UploadError& error);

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
