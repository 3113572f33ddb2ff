// WebDAV requests over the one HTTP client, the answer's text by its charset, and the
// local side of sync: which paths take part and the scan of the project folder.
#include "services/webdav.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "services/atomic_write.h"
#include "services/base64.h"
#include "services/dir_walk.h"
#include "services/encoding.h"
#include "services/store_file.h"

namespace quillory_lib::services::webdav {

namespace {

using http_client::Client;
using http_client::Request;
using http_client::Response;

// Asks for the modification time, size and resource type of each entry; webdav_propfind sends it
// with Depth 1, so the folder and its direct children are described.
constexpr std::string_view kListBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\">\n"
    "  <d:prop>\n"
    "    <d:getlastmodified/>\n"
    "    <d:getcontentlength/>\n"
    "    <d:resourcetype/>\n"
    "  </d:prop>\n"
    "</d:propfind>";

// Asks only for the resource type, the smallest PROPFIND body, for the Depth 0 probe in
// test_connection.
constexpr std::string_view kTestBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/></d:prop></d:propfind>";

std::string_view trim_slashes_end(std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

// The RFC 3986 unreserved characters; request_address copies these as they are and percent-encodes
// every other byte except "/".
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Every request starts here, so each one carries Basic authorisation, even when the credentials
// are empty.
Request dav_request(std::string method, std::string url, const Credentials& credentials) {
    Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers.push_back({"Authorization", basic_authorization(credentials)});
    return request;
}

Request propfind_request(std::string url, const Credentials& credentials, std::string_view depth, std::string_view body) {
    Request request = dav_request("PROPFIND", std::move(url), credentials);
    request.headers.push_back({"Depth", std::string(depth)});
    request.headers.push_back({"Content-Type", "application/xml"});
    request.body = std::string(body);
    return request;
}

bool is_2xx(uint16_t status) { return status >= 200 && status <= 299; }

// For requests that got no HTTP answer at all; rejected covers answers with a non-2xx status.
AppError failed(std::string_view method, const http_client::Error& error) {
    return AppError::other(fmt::format("WebDAV {} failed: {}", method, error.describe()));
}

AppError rejected(std::string_view method, const std::string& url, uint16_t status) {
    return AppError::other(fmt::format("WebDAV {} {} returned {}", method, url, status_text(status)));
}

// A modification time before 1970 has a negative second count and is clamped to 0 so it fits the
// unsigned table value.
uint64_t mtime_seconds(const struct stat& st) {
    return st.st_mtim.tv_sec < 0 ? 0 : static_cast<uint64_t>(st.st_mtim.tv_sec);
}

}  // namespace

std::string request_address(std::string_view webdav_url, std::string_view remote_path) {
    while (!remote_path.empty() && remote_path.front() == '/') remote_path.remove_prefix(1);
    std::string out(trim_slashes_end(webdav_url));
    out += '/';
    for (unsigned char c : remote_path) {
        if (is_unreserved(c) || c == '/') {
            out += static_cast<char>(c);
        } else {
            // Upper-case hex with two digits, so byte 0x0A becomes "%0A".
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

std::string basic_authorization(const Credentials& credentials) {
    return "Basic " + base64::encode(credentials.username + ":" + credentials.password);
}

// The table is built once, on the first call; a code not in it, such as 299, gives "299 <unknown
// status code>".
std::string status_text(uint16_t status) {
    static const std::unordered_map<uint16_t, const char*> phrases = {
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {200, "OK"}, {201, "Created"},
        {202, "Accepted"}, {203, "Non Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
        {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"}, {226, "IM Used"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
        {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
        {418, "I'm a teapot"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
        {424, "Failed Dependency"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
        {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
        {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"}};
    const auto it = phrases.find(status);
    return fmt::format("{} {}", status, it == phrases.end() ? "<unknown status code>" : it->second);
}

// A failure without an answer, a non-2xx status and an interrupted body are told apart, so the
// error text names which one happened.
AppResult<std::string> webdav_propfind(const Client& client, std::string_view webdav_url, std::string_view remote_path,
                                       const Credentials& credentials) {
    const std::string url = request_address(webdav_url, remote_path);
    auto response = client.send(propfind_request(url, credentials, "1", kListBody));
    if (!response) return std::unexpected(failed("PROPFIND", response.error()));
    if (!is_2xx(response->status)) return std::unexpected(rejected("PROPFIND", url, response->status));
    if (response->body_error) {
        return std::unexpected(
            AppError::other(fmt::format("WebDAV PROPFIND body read failed: {}", response->body_error->describe())));
    }
    // response_text decodes the body by the charset the answer declares rather than passing the
    // raw bytes on.
    return http_client::response_text(*response);
}

AppResult<void> webdav_mkcol(const Client& client, std::string_view webdav_url, std::string_view remote_path,
                             const Credentials& credentials) {
    const std::string url = request_address(webdav_url, remote_path);
    auto response = client.send(dav_request("MKCOL", url, credentials));
    if (!response) return std::unexpected(failed("MKCOL", response.error()));
    // 405 is taken to mean the folder already exists, so creating a folder twice is not an error.
    if (!is_2xx(response->status) && response->status != 405) {
        return std::unexpected(rejected("MKCOL", url, response->status));
    }
    return {};
}

AppResult<void> webdav_put_file(const Client& client, std::string_view webdav_url, std::string_view remote_path,
                                const std::string& local_path, const Credentials& credentials) {
    // The whole local file is read into memory as the request body; if it cannot be read, no
    // request is sent.
    auto bytes = store_file::read_bytes(local_path);
    if (!bytes) return std::unexpected(bytes.error());
    const std::string url = request_address(webdav_url, remote_path);
    Request request = dav_request("PUT", url, credentials);
    request.body = std::move(*bytes);
    auto response = client.send(std::move(request));
    if (!response) return std::unexpected(failed("PUT", response.error()));
    if (!is_2xx(response->status)) return std::unexpected(rejected("PUT", url, response->status));
    return {};
}

// Order matters: the status and body are checked before any local change, so a failed download
// leaves the local file and its folders as they were.
AppResult<void> webdav_get_file(const Client& client, std::string_view webdav_url, std::string_view remote_path,
                                const std::string& local_path, const Credentials& credentials) {
    const std::string url = request_address(webdav_url, remote_path);
    auto response = client.send(dav_request("GET", url, credentials));
    if (!response) return std::unexpected(failed("GET", response.error()));
    if (!is_2xx(response->status)) return std::unexpected(rejected("GET", url, response->status));
    if (response->body_error) {
        return std::unexpected(
            AppError::other(fmt::format("WebDAV GET body read failed: {}", response->body_error->describe())));
    }
    const std::filesystem::path target(local_path);
    // A bare file name has no parent path, so no folder is created and the write goes to the
    // current directory.
    if (target.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(AppError::io(ec));
    }
    // atomic_write replaces the file as a whole, so a reader sees either the old contents or the
    // new.
    auto written = atomic_write::atomic_write(local_path, response->body);
    if (!written) return std::unexpected(AppError::io_text(written.error().detail));
    return {};
}

// Uses its own Client with default options and the address itself with trailing slashes removed,
// not request_address; any non-2xx answer, such as 401, yields false rather than an error.
AppResult<bool> test_connection(std::string_view webdav_url, const Credentials& credentials) {
    const Client client;
    auto response = client.send(propfind_request(std::string(trim_slashes_end(webdav_url)), credentials, "0", kTestBody));
    if (!response) {
        return std::unexpected(AppError::other("WebDAV connection test failed: " + response.error().describe()));
    }
    return is_2xx(response->status);
}

// Only the first element for each prefix is examined, and an opening tag with attributes does not
// match. If that element is blank, the next prefix is tried: for "<D:getcontentlength> 42
// </D:getcontentlength>", the "d:" search finds nothing and "D:" yields "42".
std::optional<std::string> xml_tag_value(std::string_view text, std::string_view tag) {
    for (std::string_view prefix : {"d:", "D:", ""}) {
        const std::string open = fmt::format("<{}{}>", prefix, tag);
        const std::string close = fmt::format("</{}{}>", prefix, tag);
        const auto start = text.find(open);
        if (start == std::string_view::npos) continue;
        const auto from = start + open.size();
        const auto end = text.find(close, from);
        if (end == std::string_view::npos) continue;
        std::string_view value = text.substr(from, end - from);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

// Refuses blank paths, NUL bytes, a leading "/" and any part that is ".." or starts with ".". A
// lone "." part and empty parts pass, so "a/./b.md" and "a//b.md" are accepted while
// "notes/.git/x" is not.
bool is_safe_sync_path(std::string_view path) {
    std::string_view trimmed = path;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
    if (trimmed.empty()) return false;
    if (path.find('\0') != std::string_view::npos) return false;
    if (path.front() == '/') return false;
    size_t pos = 0;
    // The test uses pos <= size so that a trailing part is still examined; the loop ends by break
    // once no further "/" is found.
    while (pos <= path.size()) {
        const auto slash = path.find('/', pos);
        const std::string_view part = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        if (!part.empty() && part != ".") {
            if (part == ".." || part.front() == '.') return false;
        }
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    return true;
}

bool is_syncable_extension(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // dot == 0 refuses names such as ".md" that are only an extension; only the text after the
    // last "." counts, so "a.tar.md" is syncable.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    return ext == "md" || ext == "markdown" || ext == "txt" || ext == "json" || ext == "jsonl" || ext == "csv";
}

// Builds the table in one walk: hidden folders below the root are not entered, and hidden or
// non-syncable files are skipped before any stat call.
FileTable scan_local_sync_files(const std::string& project_dir) {
    FileTable table;
    const std::string root = project_dir;
    // Relies on each path the walk reports beginning with root; the rest, with leading slashes
    // removed, goes through encoding::decode_utf8 to form the table key.
    const auto relative = [&](const std::string& path) {
        std::string rel = path.substr(root.size());
        while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
        return encoding::decode_utf8(rel).text;
    };
    dir_walk::Visitor visitor;
    visitor.files_through_links = true;
    visitor.enter = [&](const std::string& path, std::string_view name) {
        // The root is always entered, even when its own name begins with ".".
        return path == root || !name.starts_with('.');
    };
    visitor.file = [&](const std::string& path, std::string_view name, bool is_root) {
        // Every branch of this visitor returns true, skipped entries included.
        if (is_root || name.starts_with('.') || !is_syncable_extension(name)) return true;
        struct stat st {};
        // stat follows symbolic links, and an entry that cannot be stat'ed or is not a regular
        // file is left out of the table.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
        table[relative(path)] = mtime_seconds(st);
        return true;
    };
    dir_walk::walk(root, visitor);
    return table;
}

}  // namespace quillory_lib::services::webdav
