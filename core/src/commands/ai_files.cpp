// The AI folder of a project (.quillory/ai): saved sessions of both panels, prompt assets
// and the project memory. Every call goes to the file system; nothing is cached.
#include "commands/ai_files.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <sys/stat.h>

#include "models/wire/value.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::ai_files {
namespace {

namespace fs = std::filesystem;
namespace store_file = services::store_file;

// Only ASCII characters pass id_char, so this byte limit is also the 96-character limit that the
// error message names.
constexpr size_t kMaxIdBytes = 96;

// Letters, digits, '-' and '_' only, so an id can hold no '/' or '.' and a session path stays a
// single file name inside sessions.
bool id_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Path bytes as text, with invalid UTF-8 replaced.
std::string path_text(const fs::path& p) { return services::text::lossy_utf8(p.native()); }

// Milliseconds since 1970 of the last write, or nothing before 1970.
std::optional<uint64_t> updated_at(const struct stat& st) {
    if (st.st_mtim.tv_sec < 0) return std::nullopt;
    // tv_sec 12 and tv_nsec 345,678,901 give 12,345 ms; the part below a millisecond is dropped.
    return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

// Answers nothing for any file it cannot use: one that is not a regular file once links are
// followed, a hidden or non-UTF-8 name, an extension other than lowercase md, unreadable text, or
// a path outside ai. The name keeps any earlier dots, so a.b.md is named a.b.
std::optional<AiPromptAsset> read_prompt_asset(const fs::path& file, const fs::path& ai, std::string_view kind) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const std::string name = file.filename().native();
    if (!services::text::is_valid_utf8(name) || name.starts_with('.')) return std::nullopt;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.substr(dot + 1) != "md") return std::nullopt;
    auto content = store_file::read_text(file);
    if (!content) return std::nullopt;
    const std::string& full = file.native();
    // Ends the prefix with '/' so that a sibling such as ai2 is not taken for ai.
    const std::string prefix = ai.native().ends_with('/') ? ai.native() : ai.native() + "/";
    if (!full.starts_with(prefix)) return std::nullopt;
    // The id is the path under ai, so <ai>/commands/fix/tone.md gets the id commands/fix/tone.md.
    std::string id = full.substr(prefix.size());
    // Backslashes become '/', so ids use a single separator.
    std::replace(id.begin(), id.end(), '\\', '/');
    return AiPromptAsset{.id = std::move(id),
                         .kind = std::string(kind),
                         .path = path_text(file),
                         .name = name.substr(0, dot),
                         .content = std::move(*content)};
}

// Depth first over the folder, links followed. A folder already entered (by device and
// inode) is not entered again, so a link back up the tree cannot loop the walk on the
// main thread.
std::vector<AiPromptAsset> list_prompt_assets_in(const fs::path& folder, const fs::path& ai, std::string_view kind) {
    std::vector<AiPromptAsset> assets;
    struct stat root {};
    // A missing or unreadable folder gives an empty list.
    if (::stat(folder.c_str(), &root) != 0) return assets;
    // The start folder is marked first, so a link back to it is not entered.
    std::set<std::pair<dev_t, ino_t>> entered{{root.st_dev, root.st_ino}};
    std::vector<fs::path> stack{folder};
    while (!stack.empty()) {
        const fs::path dir = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        // A folder that cannot be opened is skipped, and the walk goes on with the rest.
        if (ec) continue;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            // An error partway through a listing stops only this folder; assets already found are
            // kept.
            if (ec) break;
            const fs::path entry = it->path();
            // Hidden entries are skipped, folders as well as files.
            if (services::text::lossy_utf8(entry.filename().native()).starts_with('.')) continue;
            struct stat st {};
            // stat follows links, so a linked folder is entered; a broken link fails here and is
            // then refused by read_prompt_asset.
            if (::stat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                if (entered.insert({st.st_dev, st.st_ino}).second) stack.push_back(entry);
                continue;
            }
            if (auto asset = read_prompt_asset(entry, ai, kind)) assets.push_back(std::move(*asset));
        }
    }
    // Sorting by id makes the order independent of the walk and of the directory listing.
    std::stable_sort(assets.begin(), assets.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return assets;
}

}  // namespace

std::string_view kind_text(AiSessionKind kind) { return kind == AiSessionKind::Talk ? "talk" : "agent"; }

// Only a blank project_dir is refused; whether the folder exists is left to the callers.
AppResult<fs::path> ai_dir(const std::string& project_dir) {
    if (services::text::trim_unicode_whitespace(project_dir).empty())
        return std::unexpected(AppError::invalid_input("project_dir is required"));
    return fs::path(project_dir) / ".quillory" / "ai";
}

AppResult<void> validate_ai_session_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdBytes)
        return std::unexpected(AppError::invalid_input(fmt::format("AI session id must be 1..=96 chars: {}", id)));
    if (!std::all_of(id.begin(), id.end(), [](char c) { return id_char(static_cast<unsigned char>(c)); }))
        return std::unexpected(AppError::invalid_input(fmt::format("AI session id contains illegal characters: {}", id)));
    return {};
}

// The id is checked before the project; Talk with id abc gives
// <project>/.quillory/ai/sessions/talk-abc.json.
AppResult<fs::path> ai_session_path(const std::string& project_dir, AiSessionKind kind, const std::string& id) {
    if (auto ok = validate_ai_session_id(id); !ok) return std::unexpected(ok.error());
    auto ai = ai_dir(project_dir);
    if (!ai) return std::unexpected(ai.error());
    return *ai / "sessions" / fmt::format("{}-{}.json", kind_text(kind), id);
}

// A missing sessions folder is an empty list, while a listing error fails the whole call.
AppResult<std::vector<AiSessionFile>> list_ai_sessions(const std::string& project_dir, AiSessionKind kind) {
    auto ai = ai_dir(project_dir);
    if (!ai) return std::unexpected(ai.error());
    const fs::path dir = *ai / "sessions";
    if (!store_file::path_exists(dir)) return std::vector<AiSessionFile>{};
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    const std::string prefix = fmt::format("{}-", kind_text(kind));
    std::vector<AiSessionFile> sessions;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(AppError::io(ec));
        const fs::path entry = it->path();
        struct stat st {};
        if (::stat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::string name = entry.filename().native();
        if (!services::text::is_valid_utf8(name)) continue;
        // The prefixes talk- and agent- keep the two kinds apart; the length check guards the
        // substring arithmetic below.
        if (!name.starts_with(prefix) || !name.ends_with(".json") || name.size() < prefix.size() + 5) continue;
        // agent-draft_2.json gives the id draft_2.
        std::string id = name.substr(prefix.size(), name.size() - prefix.size() - 5);
        // Files whose id the other calls would refuse, such as talk-.json with its empty id, are
        // left out.
        if (!validate_ai_session_id(id)) continue;
        sessions.push_back({.id = std::move(id), .kind = kind, .path = path_text(entry), .updated_at = updated_at(st)});
    }
    if (ec) return std::unexpected(AppError::io(ec));
    // Files with a time come first, newest first; equal or missing times fall back to id order.
    std::stable_sort(sessions.begin(), sessions.end(), [](const AiSessionFile& a, const AiSessionFile& b) {
        if (a.updated_at.has_value() != b.updated_at.has_value()) return a.updated_at.has_value();
        if (a.updated_at && *a.updated_at != *b.updated_at) return *a.updated_at > *b.updated_at;
        return a.id < b.id;
    });
    return sessions;
}

AppResult<std::optional<std::string>> read_ai_session(const std::string& project_dir, AiSessionKind kind,
                                                      const std::string& id) {
    auto path = ai_session_path(project_dir, kind, id);
    if (!path) return std::unexpected(path.error());
    // A missing session answers an empty value, not an error; a bad id or a blank project still
    // fails first.
    if (!store_file::path_exists(*path)) return std::optional<std::string>{};
    auto text = store_file::read_text(*path);
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

AppResult<void> write_ai_session(const std::string& project_dir, AiSessionKind kind, const std::string& id,
                                 const std::string& body_json) {
    // The body must parse as JSON but is written as the given text, not re-serialised; a JSON
    // error is reported before any id error.
    if (auto parsed = models::wire::parse_json(body_json); !parsed)
        return std::unexpected(AppError::invalid_input(fmt::format("Invalid AI session JSON: {}", parsed.error().to_string())));
    auto path = ai_session_path(project_dir, kind, id);
    if (!path) return std::unexpected(path.error());
    return store_file::write_text(*path, body_json);
}

AppResult<void> delete_ai_session(const std::string& project_dir, AiSessionKind kind, const std::string& id) {
    auto path = ai_session_path(project_dir, kind, id);
    if (!path) return std::unexpected(path.error());
    // Deleting a missing session succeeds, so repeated deletes do not fail.
    if (!store_file::path_exists(*path)) return {};
    struct stat st {};
    // lstat does not follow links, so a link with the session's name is removed as a link, while a
    // real directory is refused with EISDIR.
    if (::lstat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::unexpected(AppError::io_errno(EISDIR));
    std::error_code ec;
    fs::remove(*path, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    return {};
}

AppResult<AiPromptAssets> list_ai_prompt_assets(const std::string& project_dir) {
    auto ai = ai_dir(project_dir);
    if (!ai) return std::unexpected(ai.error());
    AiPromptAssets assets;
    // Commands and skills are walked separately, each tagged with its kind; their ids still start
    // with commands/ or skills/.
    assets.commands = list_prompt_assets_in(*ai / "commands", *ai, "command");
    assets.skills = list_prompt_assets_in(*ai / "skills", *ai, "skill");
    const fs::path memory = *ai / "memory.md";
    // memory.md is optional; when it is present but unusable, the memory is left empty.
    if (store_file::path_exists(memory)) assets.memory = read_prompt_asset(memory, *ai, "memory");
    return assets;
}

AppResult<void> write_ai_memory(const std::string& project_dir, const std::string& body) {
    auto ai = ai_dir(project_dir);
    if (!ai) return std::unexpected(ai.error());
    // Writes memory.md with no check of its content.
    return store_file::write_text(*ai / "memory.md", body);
}

}  // namespace quillory_lib::commands::ai_files
