// One two-way synchronisation of a project folder with its folder on a WebDAV server
// ("quillory/<project name>" below the configured address). A run never deletes: a file
// missing on one side is copied from the other. A file changed on both sides since the
// last run is a conflict: nothing is transferred and it stays a conflict until one side
// is made newer again, so neither copy is ever overwritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/app_error.h"
#include "services/sync/sync.h"

namespace quillory_lib::services::sync {

// Log target of the run's events.
inline constexpr std::string_view kLogTarget = "quillory_lib::services::sync";

// One response of a listing.
struct DavEntry {
    std::string href;
    std::optional<std::string> last_modified;
    bool is_collection = false;
};

// Reads the responses of a multistatus answer whatever prefixes the server gives the DAV
// namespace; a body that is not well-formed XML is cut at <d:response>/<D:response>.
std::vector<DavEntry> parse_listing(std::string_view body);

// The path of an href below the remote root, decoded: an href may be a full URL or a
// server path, and the configured address may have a path of its own. nullopt for the
// remote root itself and for anything outside it.
std::optional<std::string> relative_href(std::string_view href, std::string_view webdav_url, std::string_view remote_root);

// "%XX" decoded; the text as given when the decoded bytes are not UTF-8.
std::string percent_decode(std::string_view text);

// An RFC 1123 date ("Sun, 06 Nov 1994 08:49:37 GMT") in seconds since 1970; 0 when unreadable.
uint64_t parse_http_date(std::string_view text);

// "2024-03-05T07:08:09Z".
std::string format_timestamp(uint64_t seconds);

// The last name of the project path, or "project" when it has none.
std::string project_name(std::string_view project_dir);

// The run. Fails only when the settings cannot be loaded. Runs of one project wait for
// each other.
AppResult<SyncStatus> sync_now(const std::string& project_dir);

}  // namespace quillory_lib::services::sync
