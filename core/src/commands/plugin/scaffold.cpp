// scaffold_plugin: a new plugin's folder with a manifest and an empty script, written
// into a staging folder that a rename turns into the plugin's folder.
#include <cerrno>

#include <fmt/format.h>
#include <sys/stat.h>

#include "commands/plugin/plugin.h"
#include "framework/runtime.h"
#include "services/rename_no_replace.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::plugin {
namespace {

namespace fs = std::filesystem;

// The first character must be a-z or 0-9, and the rest may also be '-'. "my-plugin" and "a-" pass;
// "-x", "My" and "a.b" fail. With no quotes or backslashes possible, the manifest can write the id
// between plain quotes without basic_string.
bool valid_scaffold_id(std::string_view id) {
    if (id.empty()) return false;
    const auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!lower_or_digit(id.front())) return false;
    return std::all_of(id.begin() + 1, id.end(), [&](char c) { return lower_or_digit(c) || c == '-'; });
}

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string basic_string(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{:04X}", c);
                else out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Space and \t through \r count as blank, and an empty string is blank too, because all_of over
// nothing is true.
bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// A leftover staging folder holds at most the two files a scaffold writes. Anything
// else there is not ours to delete.
bool is_own_leftover(const fs::path& staging) {
    // lstat means a symbolic link named like the staging folder is never treated as one.
    struct stat st;
    if (::lstat(staging.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::error_code ec;
    for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        // Only manifest.toml and index.js that are regular files and not links are allowed; an
        // empty folder also counts as a leftover. An iteration error makes the result false.
        if ((name != "manifest.toml" && name != "index.js") || !it->is_regular_file(ec) || it->is_symlink(ec)) return false;
    }
    return !ec;
}

// "wb" truncates any existing file.
AppResult<void> write_new_file(const fs::path& path, std::string_view text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return std::unexpected(AppError::io_errno(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // errno is saved before fclose, which may change it. A write that fails reports this saved
    // value; a close that fails after a good write reports errno from fclose.
    const int err = errno;
    if (std::fclose(f) != 0 || !written) return std::unexpected(AppError::io_errno(written ? errno : err));
    return {};
}

AppResult<std::string> scaffold(const std::string& id, const std::optional<std::string>& display_name) {
    if (!valid_scaffold_id(id))
        return std::unexpected(AppError::invalid_input(fmt::format("Plugin ID must match [a-z0-9][a-z0-9-]*, got '{}'", id)));
    const fs::path dir = plugins_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    const fs::path target = dir / id;
    const auto already = [&] {
        return std::unexpected(AppError::invalid_input(fmt::format("Plugin directory already exists: {}", target.string())));
    };
    struct stat st;
    // lstat means anything at the target, even a dangling link, counts as already there.
    if (::lstat(target.c_str(), &st) == 0) return already();

    // A missing or blank display name falls back to the id.
    const std::string name = display_name && !blank(*display_name) ? *display_name : id;
    const std::string manifest = fmt::format(
        "[plugin]\n"
        "id = \"{}\"\n"
        "name = {}\n"
        "version = \"0.1.0\"\n"
        "author = \"\"\n"
        "description = \"\"\n"
        "permissions = []\n"
        "entry = \"index.js\"\n",
        id, basic_string(name));
    const std::string script =
        "// Minimal Quillory plugin - runs in QuickJS sandbox.\n"
        "// quillory.registerCommand(\"example\", \"Example\", () => {});\n";

    // The staging name contains '.', which valid ids can't, so it can't be any scaffolded plugin's
    // own folder.
    const fs::path staging = dir / (id + ".tmp");
    if (::lstat(staging.c_str(), &st) == 0) {
        if (!is_own_leftover(staging))
            return std::unexpected(
                AppError::invalid_input(fmt::format("Plugin directory already exists: {}", staging.string())));
        // A leftover is removed only after is_own_leftover has confirmed it holds nothing but
        // scaffold files.
        fs::remove_all(staging, ec);
        if (ec) return std::unexpected(AppError::io(ec));
    }
    fs::create_directories(staging, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    if (auto w = write_new_file(staging / "manifest.toml", manifest); !w) return std::unexpected(w.error());
    if (auto w = write_new_file(staging / "index.js", script); !w) return std::unexpected(w.error());
    // Never onto a folder that appeared meanwhile.
    const int err = services::rename_no_replace::rename_no_replace(staging.string(), target.string());
    if (err == EEXIST) return already();
    if (err != 0) return std::unexpected(AppError::io_errno(err));
    return services::text::lossy_utf8(fs::absolute(target).string());
}

}  // namespace

AppResult<std::string> scaffold_plugin(const std::string& id, const std::optional<std::string>& display_name) {
    // Runs the whole scaffold on the blocking pool and waits for it, so the captured references
    // stay valid.
    return runtime::spawn_blocking([&] { return scaffold(id, display_name); }).get();
}

}  // namespace quillory_lib::commands::plugin
