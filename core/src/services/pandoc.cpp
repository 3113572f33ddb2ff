/*
 * Finds a working Pandoc by running each candidate with "--version" under a time limit and taking
 * the first output line as its version. discover_pandoc tries the trimmed override first, then the
 * bare name looked up on PATH, then each fixed install path that exists, and returns the first
 * that works. resolve_pandoc supplies the override from the global settings.
 */
#include "services/pandoc.h"

#include <cstdlib>

#include "services/child_process/child_process.h"
#include "services/settings_store.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::services::pandoc {

namespace {

// Only the first line is read; more is never needed.
constexpr std::size_t kVersionOutputCap = 1 << 20;

}  // namespace

// stderr is not kept (cap 0) and stdout is capped, so a noisy candidate cannot fill memory. A
// failed start, a timeout and a nonzero exit all give nullopt.
std::optional<std::string> probe_pandoc(const std::string& candidate, std::chrono::milliseconds time_limit) {
    child_process::RunOptions options;
    options.stdout_cap = kVersionOutputCap;
    options.stderr_cap = 0;
    options.time_limit = time_limit;
    auto outcome = child_process::run({candidate, {"--version"}, {}, {}}, options);
    if (!outcome || !outcome->success()) return std::nullopt;
    // Invalid UTF-8 is replaced rather than rejected. Empty output still counts as found.
    // Otherwise only the first line is kept, without a trailing '\r' from a CRLF ending.
    const std::string out = text::lossy_utf8(outcome->stdout_data);
    if (out.empty()) return "pandoc";
    std::string first = out.substr(0, out.find('\n'));
    if (!first.empty() && first.back() == '\r') first.pop_back();
    return first;
}

std::vector<std::string> install_candidates() {
    std::vector<std::string> list{"/usr/local/bin/pandoc"};
    // A HOME that is not valid UTF-8 is skipped rather than turned into a path.
    if (const char* home = std::getenv("HOME"); home && text::is_valid_utf8(home))
        list.push_back(std::string(home) + "/.local/bin/pandoc");
    return list;
}

std::optional<ResolvedPandoc> discover_pandoc(const std::optional<std::string>& override_path) {
    if (override_path) {
        // A whitespace-only override counts as none. An override that fails its probe falls
        // through to the normal search instead of ending it.
        const std::string trimmed = text::trim_unicode_whitespace(*override_path);
        if (!trimmed.empty()) {
            if (auto version = probe_pandoc(trimmed)) return ResolvedPandoc{trimmed, *version};
        }
    }
    if (auto version = probe_pandoc("pandoc")) return ResolvedPandoc{"pandoc", *version};
    for (const auto& candidate : install_candidates()) {
        // Existence is checked first, so a missing install path costs no process start.
        if (!store_file::path_exists(candidate)) continue;
        if (auto version = probe_pandoc(candidate)) return ResolvedPandoc{candidate, *version};
    }
    return std::nullopt;
}

std::optional<ResolvedPandoc> resolve_pandoc() {
    return discover_pandoc(settings_store::load_global_settings().pandoc_path);
}

}  // namespace quillory_lib::services::pandoc
