// Parses the program's command line: flags, goto targets FILE:LINE[:COL], and which
// paths become projects (folders) or documents (files with a known extension).
#include "services/cli.h"

#include <array>
#include <system_error>

#include <fmt/format.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "services/text.h"

namespace quillory_lib::services::cli {
namespace fs = std::filesystem;

namespace {

// Extensions are compared against the lowercased argument by suffix, so "Notes.MD" counts while
// "notes.md.bak" does not; ".jsonl" needs its own entry because "x.jsonl" does not end with
// ".json".
constexpr std::array<std::string_view, 6> kExtensions = {".md", ".markdown", ".txt", ".json", ".jsonl", ".csv"};

// Looks only at the argument as typed, never at the resolved or canonical path, so a symlink's
// target extension does not matter.
bool has_known_extension(std::string_view arg) {
    const std::string lower = text::unicode_lower(arg);
    for (auto ext : kExtensions)
        if (lower.ends_with(ext)) return true;
    return false;
}

// Falls back to the uncanonicalised text when canonical fails (the path vanished, a component is
// unreadable), so the caller always gets a path string.
std::string canonical_or(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    return ec ? p.string() : c.string();
}

}  // namespace

// Stripping "+" first and then rejecting an empty rest makes "+" alone and "" both nullopt; "-3"
// fails on the "-". The 64-bit accumulator is checked after each digit, so "4294967295" passes and
// "4294967296" stops at its last digit before any overflow.
std::optional<uint32_t> parse_position_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// Relative paths are joined to cwd without normalising, so "../a.md" stays as cwd/../a.md until
// canonical_or runs.
fs::path resolve_cli_path(std::string_view text, const fs::path& cwd) {
    fs::path p{std::string(text)};
    if (p.is_absolute()) return p;
    return cwd / p;
}

PendingFile parse_goto_target(std::string_view target, const fs::path& cwd) {
    std::string_view path = target;
    std::optional<uint32_t> line, col;
    if (const size_t c1 = target.rfind(':'); c1 != std::string_view::npos) {
        if (auto n1 = parse_position_number(target.substr(c1 + 1))) {
            const std::string_view head = target.substr(0, c1);
            const size_t c2 = head.rfind(':');
            std::optional<uint32_t> n2;
            if (c2 != std::string_view::npos) n2 = parse_position_number(head.substr(c2 + 1));
            if (n2) {
                path = head.substr(0, c2);
                line = n2;
                col = n1;
            } else {
                path = head;
                line = n1;
            }
        }
    }
    return PendingFile{resolve_cli_path(path, cwd).string(), line, col};
}

// An existing folder goes to folders and an existing file with a known extension to files, both
// canonical; any other existing file is dropped. A status error or a missing path falls through,
// and then only a known extension keeps it, as the joined path.
void classify_cli_path(std::string_view arg, const fs::path& cwd, CliArgs& out) {
    const fs::path p = resolve_cli_path(arg, cwd);
    std::error_code ec;
    // fs::status follows symlinks, so a link to a folder is classified as a folder.
    const auto st = fs::status(p, ec);
    if (!ec && fs::exists(st)) {
        if (fs::is_directory(st)) {
            out.folders.push_back(canonical_or(p));
        } else if (has_known_extension(arg)) {
            out.files.push_back(PendingFile{canonical_or(p), std::nullopt, std::nullopt});
        }
        return;
    }
    if (has_known_extension(arg)) out.files.push_back(PendingFile{p.string(), std::nullopt, std::nullopt});
}

// argv[0] is skipped; options and paths may be mixed, and after "--" every argument, even "-n", is
// a path. A lone "-" is shorter than two characters, so it is treated as a path.
CliArgs parse_cli_args(const std::vector<std::string>& argv, const fs::path& cwd) {
    CliArgs out;
    bool options_done = false;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (options_done) {
            classify_cli_path(a, cwd, out);
        } else if (a == "-h" || a == "--help") {
            out.help = true;
        } else if (a == "-v" || a == "--version") {
            out.version = true;
        } else if (a == "-n" || a == "--new-window") {
            out.new_window = true;
        } else if (a == "-g" || a == "--goto") {
            // The ++i consumes the target so it is not classified again as a path; a trailing "-g"
            // with nothing after it is ignored.
            if (i + 1 < argv.size()) out.files.push_back(parse_goto_target(argv[++i], cwd));
        } else if (a == "--") {
            options_done = true;
        } else if (a.starts_with("--goto=")) {
            out.files.push_back(parse_goto_target(std::string_view(a).substr(7), cwd));
        } else if (a.size() >= 2 && a.front() == '-') {
            // Unknown options are ignored so that launchers may pass their own.
        } else {
            classify_cli_path(a, cwd, out);
        }
    }
    return out;
}

// For "/opt/bin/quillory.AppImage" the stem is "quillory"; an empty stem or one that is not valid
// UTF-8 falls back to "quillory".
std::string program_name(std::string_view program_path) {
    const std::string stem = fs::path(std::string(program_path)).stem().string();
    if (stem.empty() || !text::is_valid_utf8(stem)) return "quillory";
    return stem;
}

std::string version_text(std::string_view version) { return fmt::format("quillory {}\n", version); }

// {0} is the version and {1} the program name, repeated in each example line.
std::string usage_text(std::string_view version, std::string_view program) {
    return fmt::format(
        "Quillory v{0}\n"
        "\n"
        "Usage: {1} [options] [path ...]\n"
        "\n"
        "Open files or folders in Quillory. Folders always open in a new window.\n"
        "Files open in the current single-file window if one exists, otherwise in\n"
        "a new window.\n"
        "\n"
        "Options:\n"
        "-h, --help              Show this help and exit\n"
        "-v, --version           Show version and exit\n"
        "-n, --new-window        Force a new window even for files\n"
        "-g, --goto FILE:LINE[:COL]\n"
        "Open FILE and jump to LINE (and optionally COL)\n"
        "\n"
        "Examples:\n"
        "{1} chapter1.md\n"
        "{1} ~/novels/my-book\n"
        "{1} -g chapter1.md:42:5\n"
        "{1} -n draft.md\n",
        version, program);
}

}  // namespace quillory_lib::services::cli
