// Which Pandoc to run: the user's override, then "pandoc" on PATH, then the two usual
// per-machine and per-user install places, each proven by running it with
// "--version". Nothing is cached: every search reads the settings and probes again.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillory_lib::services::pandoc {

// Where Pandoc's installation is explained; messages and the settings card link here.
inline constexpr const char* kInstallPage = "https://pandoc.org/installing.html";

struct ResolvedPandoc {
    std::string path;     // the program exactly as it is started
    std::string version;  // first line of "--version", or "pandoc" when it printed nothing
    bool operator==(const ResolvedPandoc&) const = default;
};

// A candidate that never exits (waits for input, opens a window) would otherwise hold
// every export and conversion; past this it is ended and counts as failed.
inline constexpr std::chrono::milliseconds kProbeTimeLimit{10000};

// The version when the program runs within the time limit and exits with 0.
std::optional<std::string> probe_pandoc(const std::string& candidate,
                                        std::chrono::milliseconds time_limit = kProbeTimeLimit);

// The fixed install places tried after PATH, in order: "/usr/local/bin/pandoc", then
// "$HOME/.local/bin/pandoc" when HOME is set and valid UTF-8.
std::vector<std::string> install_candidates();

// Override (trimmed; blank means none), then "pandoc", then the install places that exist.
std::optional<ResolvedPandoc> discover_pandoc(const std::optional<std::string>& override_path);

// The search with the override stored in settings.json (none when the file does not read).
std::optional<ResolvedPandoc> resolve_pandoc();

}  // namespace quillory_lib::services::pandoc
