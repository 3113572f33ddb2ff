// How the publishing adapters fail and how they treat every HTTP exchange: one error
// type whose texts the user reads, a client per operation with only a total time-out,
// the status check that turns a rejected answer into an error, and the JSON reading.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "models/app_error.h"
#include "services/http_client/http_client.h"

namespace quillory_lib::services::publish {

struct PublishError {
    enum class Kind { Network, Auth, Quota, BadConfig, Platform, Unexpected, Pandoc };
    Kind kind = Kind::Unexpected;
    std::string message;  // every kind but Platform
    uint16_t status = 0;  // Platform
    std::string body;     // Platform

    static PublishError network(std::string m) { return {Kind::Network, std::move(m)}; }
    static PublishError auth(std::string m) { return {Kind::Auth, std::move(m)}; }
    static PublishError quota(std::string m) { return {Kind::Quota, std::move(m)}; }
    static PublishError bad_config(std::string m) { return {Kind::BadConfig, std::move(m)}; }
    static PublishError platform(uint16_t status, std::string body) { return {Kind::Platform, {}, status, std::move(body)}; }
    static PublishError unexpected(std::string m) { return {Kind::Unexpected, std::move(m)}; }
    static PublishError pandoc(std::string m) { return {Kind::Pandoc, std::move(m)}; }

    // "Network error: {}", "Authentication rejected: {}", "Quota exceeded: {}",
    // "Bad config: {}", "Platform returned {status}: {body}", "Unexpected response: {}",
    // "Pandoc conversion failed: {}".
    std::string to_string() const;
    bool operator==(const PublishError&) const = default;
};

template <class T>
using PublishOutcome = std::expected<T, PublishError>;

// The command error: the bare message holding the display text.
AppError into_app_error(const PublishError& error);

using Json = nlohmann::json;
using http_client::Client;
using http_client::Request;
using http_client::Response;

// A fresh client whose only setting is the total time-out.
Client publish_http_client(std::chrono::seconds total_timeout);

// Adds a header. A value that may not be sent is kept all the same: the client refuses
// the request when it is sent ("builder error"), before anything leaves.
void request_header(Request& request, std::string_view name, std::string value);

// Sends the request; a failure before an answer is `Network` with the client's text.
PublishOutcome<Response> send(const Client& client, Request request);

// The response when its status is 2xx; otherwise Auth (401, 403), Quota (429) or
// Platform, with the body decoded by its charset and cut to 800 characters.
PublishOutcome<Response> check_response(Response response);

// The whole body as one JSON value; `Unexpected` "json: {}" when it is not.
PublishOutcome<Json> read_json_body(const Response& response);

// The first n characters (Unicode scalar values) of UTF-8 text.
std::string take_chars(std::string_view text, size_t n);

// A string at a JSON Pointer; nullopt when it is missing or not a string.
std::optional<std::string> string_at(const Json& value, const char* pointer);
// An id: a JSON integer from 0 to 2^64-1 at a JSON Pointer.
std::optional<uint64_t> id_at(const Json& value, const char* pointer);

// A JSON body written compactly with every object's keys in ascending order.
std::string compact_json(const Json& value);

// Removes every trailing "/".
std::string_view trim_trailing_slashes(std::string_view url);

}  // namespace quillory_lib::services::publish
