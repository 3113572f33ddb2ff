/*
 * Checks a release manifest for a newer build and installs it in place of the running executable.
 * check tries each configured endpoint in turn and hands the first complete 200 answer to
 * read_manifest, which uses compare_versions to return an Update or nullopt. download_and_install
 * takes that Update and refuses it before any transfer if its address, signature or key is
 * unusable. It then downloads into a TempFile beside the executable, verifies the minisign
 * signature and only then renames the file over the executable. check_url guards both the manifest
 * address and the build address.
 */
#include "services/updater/updater.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "services/base64.h"
#include "services/http_client/http_client.h"
#include "services/minisign.h"

namespace quillory_lib::services::updater {
namespace fs = std::filesystem;
namespace http = services::http_client;

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips one pair of brackets so "[::1]" parses as IPv6; "localhost" must already be lower-case,
// which check_url ensures by lowering the host first.
bool loopback_host(std::string host) {
    if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// One part of a version: its number, or nullopt when it is not all digits.
std::optional<long> number_of(std::string_view part) {
    long n = 0;
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // Rejects a trailing non-digit, as in "1a" or "3rc", and an empty part such as the one "1..2"
    // yields; "01" still reads as 1.
    if (ec != std::errc() || p != part.data() + part.size() || part.empty()) return std::nullopt;
    return n;
}

// Keeps empty pieces: "1.2." gives "1", "2" and "", and a string without the separator gives
// itself alone.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (;;) {
        auto at = s.find(sep);
        out.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return out;
        s.remove_prefix(at + 1);
    }
}

// Returns an error for unusable JSON, nullopt when the offered version is not newer, and an Update
// otherwise.
std::expected<std::optional<Update>, std::string> read_manifest(const std::string& text, const Config& config) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::unexpected(std::string("the update manifest is not JSON"));
    if (!json.contains("version") || !json["version"].is_string()) {
        return std::unexpected(std::string("the update manifest names no version"));
    }
    Update u;
    u.version = json["version"].get<std::string>();
    // A leading "v" is dropped, so a manifest saying "v1.4.0" stores "1.4.0".
    if (u.version.starts_with('v')) u.version.erase(0, 1);
    u.current_version = config.current_version;
    // The version test comes before the platform lookup, so a manifest that is not newer yields
    // nullopt even when it lists no build for kTarget.
    if (compare_versions(u.version, config.current_version) <= 0) return std::optional<Update>();
    if (auto n = json.find("notes"); n != json.end() && n->is_string()) u.body = n->get<std::string>();
    if (auto d = json.find("pub_date"); d != json.end() && d->is_string()) u.date = d->get<std::string>();
    const auto platforms = json.find("platforms");
    if (platforms == json.end() || !platforms->is_object() || !platforms->contains(kTarget) ||
        !(*platforms)[kTarget].is_object()) {
        return std::unexpected(std::string("the update manifest has no build for ") + kTarget);
    }
    const auto& build = (*platforms)[kTarget];
    if (!build.contains("url") || !build["url"].is_string()) {
        return std::unexpected(std::string("the update manifest has no download address"));
    }
    u.url = build["url"].get<std::string>();
    // A missing or non-string signature leaves the field empty; the manifest is still accepted,
    // and download_and_install refuses the update later.
    if (build.contains("signature") && build["signature"].is_string()) u.signature = build["signature"].get<std::string>();
    return std::optional<Update>(std::move(u));
}

// A private file beside the executable for the download; removed unless released.
class TempFile {
public:
    // The file is created in the executable's own folder so the later rename stays within one
    // filesystem, where rename can replace the target in one step.
    explicit TempFile(const fs::path& beside) {
        std::string name = (beside.parent_path() / ".quillory-update-XXXXXX").string();
        int fd = mkstemp(name.data());
        if (fd < 0) {
            error_ = std::strerror(errno);
            return;
        }
        // Only the name is kept; the descriptor is closed because the download later writes to the
        // file by path.
        close(fd);
        path_ = name;
    }
    ~TempFile() {
        // An empty path means creation failed or release was called, so nothing is removed.
        if (!path_.empty()) unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const fs::path& path() const { return path_; }
    const std::string& error() const { return error_; }
    // Called once the file has been renamed over the executable, when its path names the new
    // program and must not be unlinked.
    void release() { path_.clear(); }

private:
    fs::path path_;
    std::string error_;
};

}  // namespace

std::expected<void, std::string> check_url(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::unexpected("not an update address: " + std::string(url));
    const std::string scheme = lower(url.substr(0, scheme_end));
    if (scheme == "https") return {};
    if (scheme != "http") return std::unexpected("updates are only fetched over HTTPS: " + std::string(url));
    std::string_view rest = url.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string host;
    // A bracketed IPv6 host is cut after its "]", so a port that follows is not taken as part of
    // the address; other hosts end at the first ":".
    if (rest.starts_with('[')) {
        host = std::string(rest.substr(0, rest.find(']') + 1));
    } else {
        host = std::string(rest.substr(0, rest.find(':')));
    }
    if (loopback_host(lower(host))) return {};
    return std::unexpected("updates are only fetched over HTTPS: " + std::string(url));
}

// Numeric parts are compared one by one, with a missing part counting as 0, so "1.2" equals
// "1.2.0" and "1.10" is above "1.9".
int compare_versions(std::string_view a, std::string_view b) {
    if (a.starts_with('v')) a.remove_prefix(1);
    if (b.starts_with('v')) b.remove_prefix(1);
    auto cut = [](std::string_view v) {
        auto dash = v.find_first_of("-+");
        // Text after "-" up to any "+" is the pre-release, and text after a "+" that comes first
        // is ignored. So "1.2.0-rc.1+b5" gives core "1.2.0" and pre-release "rc.1", and "1.2+b5"
        // gives "1.2" and none.
        std::string_view pre = dash == std::string_view::npos || v[dash] == '+' ? std::string_view() : v.substr(dash + 1);
        if (auto plus = pre.find('+'); plus != std::string_view::npos) pre = pre.substr(0, plus);
        return std::pair{v.substr(0, dash), pre};
    };
    auto [core_a, pre_a] = cut(a);
    auto [core_b, pre_b] = cut(b);
    auto pa = split(core_a, '.'), pb = split(core_b, '.');
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        auto na = i < pa.size() ? number_of(pa[i]) : std::optional<long>(0);
        auto nb = i < pb.size() ? number_of(pb[i]) : std::optional<long>(0);
        // If either side has a non-numeric part, the whole strings after the "v" are compared as
        // text, pre-release included.
        if (!na || !nb) return a < b ? -1 : a > b ? 1 : 0;
        if (*na != *nb) return *na < *nb ? -1 : 1;
    }
    // With equal cores a release outranks its pre-release, so "1.2" is above "1.2-rc1"; two
    // pre-releases are compared as plain text.
    if (pre_a.empty() != pre_b.empty()) return pre_a.empty() ? 1 : -1;
    return pre_a < pre_b ? -1 : pre_a > pre_b ? 1 : 0;
}

// last_error keeps only the most recent failure, which is what the caller sees when no endpoint
// works.
std::expected<std::optional<Update>, std::string> check(const Config& config, std::chrono::milliseconds timeout) {
    if (config.endpoints.empty()) return std::unexpected(std::string("no update address is configured"));
    http::Client client(http::ClientOptions{.total_timeout = timeout});
    std::string last_error;
    for (const auto& endpoint : config.endpoints) {
        if (auto ok = check_url(endpoint); !ok) {
            last_error = ok.error();
            continue;
        }
        auto response = client.send(http::Request{.method = "GET", .url = endpoint, .headers = {{"Accept", "application/json"}}});
        if (!response) {
            last_error = response.error().describe();
            continue;
        }
        if (response->status != 200 || response->body_error) {
            last_error = response->body_error ? response->body_error->describe()
                                              : "the update manifest answered with status " + std::to_string(response->status);
            continue;
        }
        // The first endpoint that answers 200 with a complete body decides; a bad manifest there
        // is returned as an error without trying the remaining endpoints.
        return read_manifest(response->body, config);
    }
    return std::unexpected(last_error);
}

// The address, signature and key are checked before any file is created or any byte is fetched, so
// a refused update leaves nothing behind.
std::expected<void, std::string> download_and_install(const Config& config, const Update& update, const fs::path& executable,
                                                      const std::function<void(const DownloadEvent&)>& on_event) {
    if (auto ok = check_url(update.url); !ok) return std::unexpected(ok.error());
    if (update.signature.empty()) return std::unexpected(std::string("the update has no signature; it was not installed"));
    auto key_text = base64::decode_strict(config.pubkey);
    if (!key_text) return std::unexpected(std::string("the update key is not valid base64"));
    auto key = minisign::parse_public_key(*key_text);
    if (!key) return std::unexpected(key.error());

    struct stat exe_stat{};
    // The executable's mode is read now so the new build can be given the same permission bits
    // before the swap.
    if (stat(executable.c_str(), &exe_stat) != 0) {
        return std::unexpected("cannot find the program at " + executable.string() + ": " + std::strerror(errno));
    }
    TempFile tmp(executable);
    if (tmp.path().empty()) {
        return std::unexpected("cannot write beside " + executable.string() + ": " + tmp.error());
    }

    http::Client client;
    uint64_t reported = 0;
    http::Request request{.method = "GET", .url = update.url};
    request.download_to = tmp.path();
    request.on_head = [&](const http::ResponseHead& head) {
        // A non-2xx head emits no Started event but lets the transfer go on; the status test after
        // send turns it into an error.
        if (head.status < 200 || head.status > 299) return true;  // the status decides below
        DownloadEvent started{.kind = DownloadEvent::Kind::Started};
        if (auto length = head.header("Content-Length")) {
            uint64_t n = 0;
            auto [p, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
            // Content-Length is used only when every character is a digit; otherwise Started
            // carries no length.
            if (ec == std::errc() && p == length->data() + length->size()) started.content_length = n;
        }
        on_event(started);
        return true;
    };
    request.on_progress = [&](uint64_t received, std::optional<uint64_t>) {
        // reported is the running total already announced, so each event carries only the new
        // bytes: totals of 4096 then 10000 yield chunks of 4096 and 5904.
        if (received > reported) {
            on_event(DownloadEvent{.kind = DownloadEvent::Kind::Progress, .chunk_length = received - reported});
            reported = received;
        }
        return true;
    };
    auto response = client.send(std::move(request));
    if (!response) return std::unexpected(response.error().describe());
    if (response->status < 200 || response->status > 299) {
        return std::unexpected("the update download answered with status " + std::to_string(response->status));
    }
    if (response->body_error) return std::unexpected(response->body_error->describe());
    on_event(DownloadEvent{.kind = DownloadEvent::Kind::Finished});

    // The signature is checked on the fully written temporary file; on failure TempFile's
    // destructor removes it.
    if (auto verified = minisign::verify_file(*key, tmp.path(), update.signature); !verified) {
        return std::unexpected(verified.error() + "; the update was not installed");
    }
    int fd = open(tmp.path().c_str(), O_RDONLY | O_CLOEXEC);
    // The 07777 mask keeps the old executable's permission, setuid, setgid and sticky bits; fsync
    // puts the bytes on disk before the rename makes them the program.
    if (fd < 0 || fchmod(fd, exe_stat.st_mode & 07777) != 0 || fsync(fd) != 0) {
        // errno is saved first because close could overwrite it.
        int err = errno;
        if (fd >= 0) close(fd);
        return std::unexpected("cannot prepare the update: " + std::string(std::strerror(err)));
    }
    close(fd);
    // rename replaces the executable in one step; if it fails, the old executable stays and the
    // temporary file is removed.
    if (rename(tmp.path().c_str(), executable.c_str()) != 0) {
        return std::unexpected("cannot replace " + executable.string() + ": " + std::strerror(errno));
    }
    // Must follow a successful rename, or the destructor would unlink the newly installed
    // executable.
    tmp.release();
    return {};
}

}  // namespace quillory_lib::services::updater
