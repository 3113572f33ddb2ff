// The request rules all uploaders share: a fresh client per call with only a total
// time-out, no retry, and one judgement of every answer (2xx success, 401/403
// rejected authentication, 429 quota, anything else the host's refusal with its
// whole body). Also the small signing and text helpers the storage hosts need.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/http_client/http_client.h"
#include "services/image_host/types.h"

namespace quillory_lib::services::image_host::exchange {

using http_client::Request;
using http_client::Response;
using types::UploadError;
using types::UploadOutcome;
using Json = nlohmann::json;

// Sends with a client whose total time-out is `timeout`; a failure before the answer's
// head is `Network`, a status outside 2xx the error the shared rules name.
UploadOutcome<Response> send(std::chrono::seconds timeout, Request request);

// The whole 2xx body as one JSON value; `UnexpectedResponse` "json: {}" otherwise.
UploadOutcome<Json> read_json(const Response& response);

// A string at a JSON Pointer; nullopt when it is missing or not a string.
std::optional<std::string> string_at(const Json& value, const char* pointer);

// The file part of a multipart upload; `BadConfig` "bad mime: {}" when `mime` is no
// media type.
UploadOutcome<http_client::FormPart> file_part(std::string name, const types::UploadInput& input);

std::string_view trim_trailing_slashes(std::string_view text);

std::string as_text(const std::vector<uint8_t>& bytes);

// Hashes and MACs over bytes, raw (20 or 32 bytes) or as lower-case hex.
std::string sha256(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
std::string hmac_sha1(std::string_view key, std::string_view data);
std::string hex(std::string_view bytes);
// Base64 with the URL-safe alphabet and no padding.
std::string base64_url_nopad(std::string_view bytes);

// UTC calendar fields of a time, whole seconds.
struct UtcTime {
    int year, month, day, hour, minute, second, weekday;  // weekday 0 = Sunday
};
UtcTime utc(std::chrono::system_clock::time_point t);

}  // namespace quillory_lib::services::image_host::exchange
