// The program's WebDAV client and the file rules of sync. The client keeps no state:
// each request gets the HTTP client, the WebDAV address and the credentials from its
// caller. Every request carries Basic authorisation, also for empty credentials.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "models/app_error.h"
#include "services/http_client/http_client.h"

namespace quillory_lib::services::webdav {

struct Credentials {
    std::string username;
    std::string password;
};

// The WebDAV address without its trailing "/", one "/", and the remote path without its
// leading "/". Characters outside the unreserved set and "/" are percent-encoded, so
// that a name holding "%", "#" or "?" reaches the server as that name.
std::string request_address(std::string_view webdav_url, std::string_view remote_path);

// "Basic " and the base64 of "user:password".
std::string basic_authorization(const Credentials& credentials);

// "404 Not Found"; "<number> <unknown status code>" for a status without a phrase.
std::string status_text(uint16_t status);

// Depth 1 listing of a folder, answered as text decoded by its charset.
AppResult<std::string> webdav_propfind(const http_client::Client& client, std::string_view webdav_url,
                                       std::string_view remote_path, const Credentials& credentials);
// 2xx or 405 (it exists) is success.
AppResult<void> webdav_mkcol(const http_client::Client& client, std::string_view webdav_url,
                             std::string_view remote_path, const Credentials& credentials);
AppResult<void> webdav_put_file(const http_client::Client& client, std::string_view webdav_url,
                                std::string_view remote_path, const std::string& local_path,
                                const Credentials& credentials);
// Replaces the local file atomically only once the whole body has arrived; the file's
// modification time is then the time of this write.
AppResult<void> webdav_get_file(const http_client::Client& client, std::string_view webdav_url,
                                std::string_view remote_path, const std::string& local_path,
                                const Credentials& credentials);

// Depth 0 PROPFIND of the address itself: whether it answers 2xx. A request that gets
// no answer fails with "WebDAV connection test failed: {}".
AppResult<bool> test_connection(std::string_view webdav_url, const Credentials& credentials);

// The trimmed text of the first non-empty <d:tag>, <D:tag> or <tag> element.
std::optional<std::string> xml_tag_value(std::string_view text, std::string_view tag);

bool is_safe_sync_path(std::string_view path);
// md, markdown, txt, json, jsonl, csv, case-sensitive.
bool is_syncable_extension(std::string_view path);

using FileTable = std::unordered_map<std::string, uint64_t>;

// Relative path ("/"-joined) to modification time in seconds, for every syncable file
// below the project folder, leaving out names that begin with ".".
FileTable scan_local_sync_files(const std::string& project_dir);

}  // namespace quillory_lib::services::webdav
