// The program's own updater: asks the release host's manifest whether a newer build
// exists, downloads it, checks its minisign signature against the configured key and
// only then puts it in place of the running executable.
//
// Contract:
// - Manifests and builds are fetched over HTTPS only; plain HTTP is allowed to a loopback
//   host alone (tests, local mirrors). Any other address is refused before a request.
// - The manifest is JSON: {"version", "notes"?, "pub_date"?, "platforms": {"linux-x86_64":
//   {"url", "signature"}}}, the signature being the text of the build's ".minisig" file.
//   An update is offered when its version is higher than the running one.
// - The download goes to a private temporary file beside the executable; a missing or
//   bad signature, a failed or cancelled download, or a failed swap removes it and
//   leaves the executable untouched. The swap is one rename, so the executable is the
//   old build or the new one, never a part.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillory_lib::services::updater {

// The platform key the manifest lists builds under.
inline constexpr const char* kTarget = "linux-x86_64";

struct Config {
    std::vector<std::string> endpoints;  // manifest URLs, tried in turn
    std::string pubkey;                  // base64 of a minisign public-key file
    std::string current_version;
};

struct Update {
    std::string version;
    std::optional<std::string> body;  // release notes
    std::optional<std::string> date;
    std::string current_version;
    std::string url;
    std::string signature;  // empty when the manifest gave none (refused at install)
};

// "https://…", or "http://" to 127.0.0.0/8, ::1 or localhost; the reason otherwise.
std::expected<void, std::string> check_url(std::string_view url);

// -1, 0 or 1: dotted numeric versions with an optional "-pre-release" (lower than the
// release itself), a leading "v" ignored. Unparsable versions compare as text.
int compare_versions(std::string_view a, std::string_view b);

// The update the manifest offers over `config.current_version`, nullopt when the build is
// current, or why no endpoint answered with a usable manifest.
std::expected<std::optional<Update>, std::string> check(const Config& config, std::chrono::milliseconds timeout);

struct DownloadEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<uint64_t> content_length;  // Started
    uint64_t chunk_length = 0;               // Progress
};

// Downloads `update`, verifies it with `config.pubkey` and replaces `executable` with it
// (keeping its permission bits). Events: Started, Progress…, Finished once the bytes are
// in; verification and the swap follow. Errors are texts for the user.
std::expected<void, std::string> download_and_install(const Config& config, const Update& update,
                                                      const std::filesystem::path& executable,
                                                      const std::function<void(const DownloadEvent&)>& on_event);

}  // namespace quillory_lib::services::updater
