// The sync run: listing, comparison of local, remote and recorded times, transfers and
// the state left for the next run.
#include "services/sync/run.h"

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "framework/logging.h"
#include "services/encoding.h"
#include "services/sync/config_store.h"
#include "services/webdav.h"

namespace quillory_lib::services::sync {

namespace {

using webdav::FileTable;

// A run that stalls must not hold the project's later runs for ever.
constexpr std::chrono::seconds kConnectTimeout{30};
constexpr std::chrono::seconds kStallPeriod{120};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Matches by namespace URI rather than prefix, so d:, D: or any other prefix bound to DAV: is
// found. An element with no namespace is not matched.
bool is_dav(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           xmlStrEqual(node->ns->href, BAD_CAST "DAV:") && xmlStrEqual(node->name, BAD_CAST name);
}

// The search is depth first in document order: each child element is searched below before its
// next sibling is tried, and the first match wins.
const xmlNode* find_dav(const xmlNode* node, const char* name) {
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (is_dav(child, name)) return child;
        if (child->type == XML_ELEMENT_NODE) {
            if (const xmlNode* found = find_dav(child, name)) return found;
        }
    }
    return nullptr;
}

// xmlNodeGetContent joins all the text beneath the node. Only space, tab, CR and LF are trimmed,
// and an all-blank node gives empty text.
std::string trimmed_content(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// A response element becomes one entry and is not searched further. Any other element is descended
// into, so responses nested at any depth are found. A missing href leaves an empty one, which
// relative_href rejects, and an empty getlastmodified leaves the time unset.
void collect_responses(const xmlNode* node, std::vector<DavEntry>& out) {
    for (const xmlNode* child = node; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (is_dav(child, "response")) {
            DavEntry entry;
            if (const xmlNode* href = find_dav(child, "href")) entry.href = trimmed_content(href);
            if (const xmlNode* modified = find_dav(child, "getlastmodified")) {
                if (auto text = trimmed_content(modified); !text.empty()) entry.last_modified = std::move(text);
            }
            if (const xmlNode* type = find_dav(child, "resourcetype")) entry.is_collection = find_dav(type, "collection");
            out.push_back(std::move(entry));
        } else {
            collect_responses(child->children, out);
        }
    }
}

// The plain text reading, for answers that are not well-formed XML.
std::vector<DavEntry> cut_listing(std::string_view body) {
    // Only the d: and D: prefixes are recognised. Starts are gathered one prefix at a time, so all
    // d: entries come before the D: ones. An entry with no closing tag runs to the end of the
    // body.
    std::vector<size_t> starts;
    for (std::string_view open : {"<d:response>", "<D:response>"}) {
        for (size_t pos = body.find(open); pos != std::string_view::npos; pos = body.find(open, pos + 1)) {
            starts.push_back(pos);
        }
    }
    std::vector<DavEntry> entries;
    for (size_t start : starts) {
        size_t end = body.find("</d:response>", start);
        if (end == std::string_view::npos) end = body.find("</D:response>", start);
        const std::string_view text = body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        DavEntry entry;
        entry.href = webdav::xml_tag_value(text, "href").value_or("");
        entry.last_modified = webdav::xml_tag_value(text, "getlastmodified");
        entry.is_collection = text.find("<d:collection") != std::string_view::npos ||
                              text.find("<D:collection") != std::string_view::npos;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The path part of a URL or of a server path, without query or fragment.
std::string_view url_path(std::string_view url) {
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos && url.find('/') > scheme) {
        url.remove_prefix(scheme + 3);
        const auto slash = url.find('/');
        url = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
    }
    return url.substr(0, url.find_first_of("?#"));
}

std::string_view strip_slashes(std::string_view s) {
    while (!s.empty() && s.front() == '/') s.remove_prefix(1);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

bool is_leap(uint64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr uint64_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::optional<uint64_t> parse_unsigned(std::string_view s) {
    if (s.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// Whether writing `rel` below the project would pass through a symbolic link, which
// could lead out of the project.
bool passes_through_link(const std::string& project_dir, std::string_view rel) {
    // Each prefix of rel below project_dir is checked with lstat, which does not follow links, and
    // empty or "." parts are skipped. For "notes/a.md" it checks "{project}/notes" and then
    // "{project}/notes/a.md". The first part that does not exist ends the walk with false.
    std::string path = project_dir;
    size_t pos = 0;
    while (pos < rel.size()) {
        auto slash = rel.find('/', pos);
        if (slash == std::string_view::npos) slash = rel.size();
        const std::string_view part = rel.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty() || part == ".") continue;
        if (!path.empty() && path.back() != '/') path += '/';
        path += part;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return false;  // nothing further exists yet
        if (S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

std::string local_path(const std::string& project_dir, std::string_view rel) {
    std::string path = project_dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += rel;
    return path;
}

// Keeps one mutex per key, made on first use and kept for the life of the process. registry_mutex
// guards only the map, and the shared pointer keeps the mutex alive for whoever holds it.
std::shared_ptr<std::mutex> project_lock(const std::string& key) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::shared_ptr<std::mutex>> locks;
    std::lock_guard guard(registry_mutex);
    auto& lock = locks[key];
    if (!lock) lock = std::make_shared<std::mutex>();
    return lock;
}

uint64_t now_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

// A run that stops early still succeeds as a result, with the reason as its only error.
SyncStatus stopped(std::string error) {
    SyncStatus status;
    status.errors.push_back(std::move(error));
    return status;
}

}  // namespace

std::vector<DavEntry> parse_listing(std::string_view body) {
    // NONET keeps the parser from fetching anything, and the error and warning flags keep it
    // quiet. NOCDATA turns CDATA into plain text that trimmed_content can read. A body that does
    // not parse is read by cut_listing instead.
    xmlDocPtr doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
    if (!doc) return cut_listing(body);
    std::vector<DavEntry> entries;
    collect_responses(xmlDocGetRootElement(doc), entries);
    xmlFreeDoc(doc);
    return entries;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign needs two hex digits after it: "a%20b" gives "a b", while "%zz" or a sign
        // at the end stays as written. When the decoded bytes are not valid UTF-8, as with "%FF",
        // the whole input comes back undecoded.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return encoding::is_valid_utf8(out) ? out : std::string(text);
}

std::optional<std::string> relative_href(std::string_view href, std::string_view webdav_url, std::string_view remote_root) {
    const std::string path = percent_decode(url_path(href));
    std::string root = "/";
    const std::string base_path = percent_decode(url_path(webdav_url));
    if (const auto base = strip_slashes(base_path); !base.empty()) {
        root += base;
        root += '/';
    }
    root += strip_slashes(remote_root);
    root += '/';
    if (!path.starts_with(root)) return std::nullopt;
    std::string_view rest = std::string_view(path).substr(root.size());
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

// Fields are read by position after splitting on white space: weekday, day, month, year, then
// hours:minutes:seconds. The zone is not read, so the time is taken as UTC. Any missing or
// non-numeric field gives 0.
uint64_t parse_http_date(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        const size_t start = pos;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos > start) pieces.push_back(text.substr(start, pos - start));
    }
    if (pieces.size() < 5) return 0;
    static constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto day = parse_unsigned(pieces[1]);
    const auto year = parse_unsigned(pieces[3]);
    int month = -1;
    // Month names match only the exact three-letter English abbreviations, letter case included.
    for (int m = 0; m < 12; ++m) {
        if (pieces[2] == kMonths[m]) month = m;
    }
    std::vector<std::string_view> clock;
    // Parts are cut at each colon. A time with fewer than three parts fails below, and any parts
    // after the third are ignored.
    for (size_t p = 0, colon; p <= pieces[4].size(); p = colon + 1) {
        colon = pieces[4].find(':', p);
        if (colon == std::string_view::npos) colon = pieces[4].size();
        clock.push_back(pieces[4].substr(p, colon - p));
    }
    if (!day || !year || month < 0 || clock.size() < 3) return 0;
    const auto hour = parse_unsigned(clock[0]);
    const auto minute = parse_unsigned(clock[1]);
    const auto second = parse_unsigned(clock[2]);
    if (!hour || !minute || !second) return 0;
    uint64_t days = 0;
    for (uint64_t y = 1970; y < *year; ++y) days += is_leap(y) ? 366 : 365;
    for (int m = 0; m < month; ++m) days += kMonthDays[m] + (m == 1 && is_leap(*year) ? 1 : 0);
    // The result is the whole days before the date times 86400, plus the clock. Day 3 of the first
    // month of 1970 at 01:00:00 gives 2 × 86400 + 3600 = 176400.
    return (days + *day - 1) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

// Reverses the count above: 176400 is 2 whole days and 3600 seconds, which is written as the third
// day of the first month of 1970 at 01:00:00, with a trailing Z.
std::string format_timestamp(uint64_t seconds) {
    uint64_t days = seconds / 86400;
    const uint64_t rest = seconds % 86400;
    uint64_t year = 1970;
    while (days >= (is_leap(year) ? 366u : 365u)) days -= is_leap(year++) ? 366 : 365;
    int month = 0;
    while (true) {
        const uint64_t length = kMonthDays[month] + (month == 1 && is_leap(year) ? 1 : 0);
        if (days < length) break;
        days -= length;
        ++month;
    }
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month + 1, days + 1, rest / 3600, rest / 60 % 60,
                       rest % 60);
}

// Trailing slashes are removed, except for a lone "/", and the last part becomes the name:
// "/a/Book/" gives "Book". Empty text, ".", "..", the root, or text that is not UTF-8 gives
// "project". Two projects whose paths share the last part therefore share one remote folder.
std::string project_name(std::string_view project_dir) {
    std::string_view path = project_dir;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name == "/" || !encoding::is_valid_utf8(name)) return "project";
    return std::string(name);
}

AppResult<SyncStatus> sync_now(const std::string& project_dir) {
    // The settings are read before the lock is taken, so a run that waits on the lock uses the
    // settings read when it began.
    auto config = load_sync_config(project_dir);
    if (!config) return std::unexpected(config.error());
    if (!config->enabled) return stopped("Sync is not enabled");

    // Runs for the same sync folder, which means the same path text, wait for each other. The lock
    // is held to the end of the run, including the state save.
    const auto lock = project_lock(project_sync_dir(project_dir).string());
    std::lock_guard serialised(*lock);

    http_client::ClientOptions options;
    options.connect_timeout = kConnectTimeout;
    options.low_speed = http_client::LowSpeed{.bytes_per_second = 1, .period = kStallPeriod};
    const http_client::Client client(options);
    const webdav::Credentials credentials{config->username, config->password};
    const std::string& url = config->webdav_url;
    const std::string remote_root = "quillory/" + project_name(project_dir);

    // A failure to create a collection is only logged and does not stop the run. If the remote
    // cannot be used, the listing below reports it.
    if (auto made = webdav::webdav_mkcol(client, url, "quillory", credentials); !made) {
        logging::warn(kLogTarget, "Failed to create quillory collection: " + made.error().to_string());
    }
    if (auto made = webdav::webdav_mkcol(client, url, remote_root, credentials); !made) {
        logging::warn(kLogTarget, "Failed to create project collection: " + made.error().to_string());
    }

    const SyncState previous = load_sync_state(project_dir);
    const FileTable local = webdav::scan_local_sync_files(project_dir);

    FileTable remote;
    // Folders are listed breadth first from the project's remote root. listed keeps each folder to
    // a single listing even when the server reports it again. Any failed listing stops the run
    // before a single transfer.
    std::vector<std::string> folders{""};
    std::unordered_set<std::string> listed{""};
    for (size_t next = 0; next < folders.size(); ++next) {
        const std::string folder = folders[next];
        auto body = webdav::webdav_propfind(client, url, folder.empty() ? remote_root : remote_root + "/" + folder,
                                            credentials);
        if (!body) return stopped("Failed to list remote: " + body.error().to_string());
        for (const DavEntry& entry : parse_listing(*body)) {
            auto rel = relative_href(entry.href, url, remote_root);
            if (!rel) continue;
            // Trailing slashes are removed from a collection's path, so "a/" and "a" count as one
            // folder.
            if (entry.is_collection) {
                while (!rel->empty() && rel->back() == '/') rel->pop_back();
                if (!rel->empty() && webdav::is_safe_sync_path(*rel) && listed.insert(*rel).second) folders.push_back(*rel);
                continue;
            }
            if (!webdav::is_safe_sync_path(*rel) || !webdav::is_syncable_extension(*rel)) continue;
            // A file with no modification time gets 0, so any local copy with a later time is
            // uploaded over it.
            remote[*rel] = entry.last_modified ? parse_http_date(*entry.last_modified) : 0;
        }
    }

    SyncStatus status;
    std::unordered_set<std::string> conflicts;
    const auto remote_path = [&](const std::string& rel) { return remote_root + "/" + rel; };
    // Only the immediate parent collection is made, and only for a file new to the server. A
    // failed MKCOL is ignored and the PUT reports any trouble. Each failure is added to the status
    // and the run goes on.
    const auto upload = [&](const std::string& rel, bool make_parent) {
        if (const auto slash = rel.rfind('/'); make_parent && slash != std::string::npos) {
            (void)webdav::webdav_mkcol(client, url, remote_root + "/" + rel.substr(0, slash), credentials);
        }
        auto put = webdav::webdav_put_file(client, url, remote_path(rel), local_path(project_dir, rel), credentials);
        if (put) {
            ++status.files_uploaded;
        } else {
            status.errors.push_back(fmt::format("Upload {}: {}", rel, put.error().to_string()));
        }
    };
    const auto download = [&](const std::string& rel) {
        AppResult<void> got;
        // A download is refused when any part of its path below the project is a symbolic link.
        if (passes_through_link(project_dir, rel)) {
            got = std::unexpected(AppError::path_not_allowed(rel));
        } else {
            got = webdav::webdav_get_file(client, url, remote_path(rel), local_path(project_dir, rel), credentials);
        }
        if (got) {
            ++status.files_downloaded;
        } else {
            status.errors.push_back(fmt::format("Download {}: {}", rel, got.error().to_string()));
        }
    };

    // If the local copy is newer, it is uploaded. If the remote is newer, it is downloaded only
    // when the recorded time is at least the local one, meaning the local copy is unchanged since
    // the last run; otherwise it is a conflict and nothing moves. Equal times do nothing. With
    // record 100, local 100 and remote 150 the file downloads; with local 120 it conflicts.
    for (const auto& [rel, local_time] : local) {
        const auto found = remote.find(rel);
        if (found == remote.end()) {
            // The recorded state is not consulted here, so a local file missing from the server is
            // uploaded whatever the last run recorded.
            upload(rel, true);
            continue;
        }
        const uint64_t remote_time = found->second;
        const auto recorded_at = previous.file_mod_times.find(rel);
        const uint64_t recorded = recorded_at == previous.file_mod_times.end() ? 0 : recorded_at->second;
        if (local_time > remote_time) {
            upload(rel, false);
        } else if (local_time < remote_time) {
            if (recorded >= local_time) {
                download(rel);
            } else {
                conflicts.insert(rel);
                logging::info(kLogTarget,
                              fmt::format("Conflict for {}: both local and remote modified. Keeping local.", rel));
            }
        }
    }
    // A remote file missing locally is downloaded, also without consulting the record.
    for (const auto& [rel, remote_time] : remote) {
        if (!local.contains(rel)) download(rel);
    }

    const std::string stamp = format_timestamp(now_seconds());
    SyncState next;
    next.last_sync_iso = stamp;
    // The files are scanned again after the transfers, so each file is recorded with its current
    // local time. Downloaded files then read as unchanged on the next run, and files gone locally
    // drop out of the record.
    for (auto& [rel, time] : webdav::scan_local_sync_files(project_dir)) {
        // A conflict keeps its earlier record, so the next run sees it as a conflict again
        // instead of taking the local copy as unchanged and downloading over it.
        if (conflicts.contains(rel)) {
            if (const auto old = previous.file_mod_times.find(rel); old != previous.file_mod_times.end()) {
                next.file_mod_times[rel] = old->second;
            }
            continue;
        }
        next.file_mod_times[rel] = time;
    }
    (void)save_sync_state(project_dir, next);

    // The run succeeds even when some files failed: those failures are listed in status.errors. A
    // state file that could not be saved is not reported.
    status.last_sync = stamp;
    return status;
}

}  // namespace quillory_lib::services::sync
