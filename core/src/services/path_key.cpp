/*
 * Builds a comparison key from a path. Either slash splits it, empty and "." parts are dropped,
 * and the rest are joined with "/". A rooted path gets a leading "/", and a leading drive letter
 * is lowercased. ".." parts stay as they are. Example: "C:\\Docs//./a" and "c:/Docs/a" both give
 * "c:/Docs/a".
 */
#include "services/path_key.h"

namespace quillory_lib::services::path_key {
namespace {

// A drive is exactly one ASCII letter followed by a colon. "DD:" and "1:" are ordinary parts.
bool is_drive(std::string_view part) {
    return part.size() == 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

}  // namespace

std::string key_of(std::string_view path) {
    const bool rooted = !path.empty() && (path.front() == '/' || path.front() == '\\');
    std::string key = rooted ? "/" : "";
    bool first = true;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && path[j] != '/' && path[j] != '\\') ++j;
        const std::string_view part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        // No component holds a separator, so joining with one keeps keys unambiguous.
        if (!first) key += '/';
        // Only the first part of an unrooted path can be a drive. OR-ing with 0x20 lowercases the
        // ASCII letter, so "D:" becomes "d:".
        if (first && !rooted && is_drive(part)) {
            key += static_cast<char>(part[0] | 0x20);
            key += ':';
        } else {
            key += part;
        }
        first = false;
    }
    return key;
}

}  // namespace quillory_lib::services::path_key
