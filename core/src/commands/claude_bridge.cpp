// Finding the agent program: on PATH, in the usual per-user install folders and in a few
// system ones, then asking it for its version.
#include "commands/claude_bridge.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/child_process/child_process.h"
#include "services/text.h"

namespace quillory_lib::commands::claude_bridge {
namespace {

namespace fs = std::filesystem;
namespace cp = services::child_process;

// The order of this list decides which program wins, since detection takes the first executable:
// absolute PATH entries first, then fixed per-user folders, each nvm Node version's bin folder,
// ".npm-global/bin", and the system paths last.
std::vector<std::string> candidates(const DetectionPlaces& places) {
    std::vector<std::string> out;
    // Only absolute entries: "." or an empty entry would run whatever lies in the
    // current folder.
    size_t start = 0;
    // "<=" takes the text after the last ":" as well. For example, "/usr/bin:/bin" gives
    // "/usr/bin" and "/bin", while an empty PATH gives one empty entry, which is then skipped.
    while (start <= places.path_var.size()) {
        size_t end = places.path_var.find(':', start);
        if (end == std::string::npos) end = places.path_var.size();
        const std::string entry = places.path_var.substr(start, end - start);
        if (entry.starts_with('/')) out.push_back((fs::path(entry) / "claude").string());
        start = end + 1;
    }
    if (places.home && !places.home->empty()) {
        const fs::path home(*places.home);
        for (const char* rel : {".claude/local/claude", ".local/bin/claude", ".volta/bin/claude",
                                ".fnm/current/bin/claude", ".asdf/shims/claude", ".bun/bin/claude"})
            out.push_back((home / rel).string());
        std::error_code ec;
        // A missing or unreadable nvm folder sets `ec` and ends the loop quietly. Versions come in
        // directory-listing order, which is not sorted.
        for (fs::directory_iterator it(home / ".nvm/versions/node", ec), end; !ec && it != end; it.increment(ec))
            out.push_back((it->path() / "bin" / "claude").string());
        out.push_back((home / ".npm-global/bin/claude").string());
    }
    out.insert(out.end(), places.system_paths.begin(), places.system_paths.end());
    return out;
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    // stat follows symlinks, so a link to an executable file counts. Directories and other
    // non-regular files are refused.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

DetectionPlaces detection_places() {
    DetectionPlaces places;
    if (const char* path = std::getenv("PATH")) places.path_var = path;
    // An empty HOME is treated as unset, and the home folder comes from the user database instead.
    if (const char* home = std::getenv("HOME"); home && *home) {
        places.home = home;
    } else {
        struct passwd pw {};
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        // If the lookup fails, for example when the buffer is too small (ERANGE), home stays unset
        // and only PATH and the system paths are searched.
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            places.home = found->pw_dir;
    }
    return places;
}

std::optional<DetectedCli> detect_claude_cli(const DetectionPlaces& places, std::chrono::milliseconds time_limit) {
    // The search stops at the first executable candidate even when its version probe fails; later
    // candidates are never tried.
    for (const auto& path : candidates(places)) {
        if (!is_executable_file(path)) continue;
        DetectedCli found{.path = path, .version = std::nullopt};
        // The probe runs on the main thread: a program that hangs must not freeze the window.
        auto outcome = cp::run(cp::Command{.program = path, .args = {"--version"}},
                               cp::RunOptions{.stdout_cap = 64 * 1024,
                                              .stderr_cap = 64 * 1024,
                                              .time_limit = time_limit,
                                              .kill_grace = std::chrono::milliseconds(500)});
        // A failed start, a non-zero exit or a timeout leaves the version empty, but the path is
        // still answered.
        if (outcome && outcome->success()) {
            std::string version = services::text::trim_unicode_whitespace(services::text::lossy_utf8(outcome->stdout_data));
            if (!version.empty()) found.version = std::move(version);
        }
        return found;
    }
    return std::nullopt;
}

std::optional<DetectedCli> claude_cli_detect(ClaudeBridgeState& state) {
    std::lock_guard lock(state.detection_mutex);
    // The mutex makes concurrent first calls detect only once. The result is kept even when
    // nothing was found, so a program installed later is not seen by this state.
    if (!state.detected) state.detected = detect_claude_cli(detection_places());
    return *state.detected;
}

}  // namespace quillory_lib::commands::claude_bridge
