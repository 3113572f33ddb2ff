// The updater's commands: "check" asks the release host and remembers what it offered
// for the calling window; "download_and_install" fetches that build, checks its
// signature and swaps the executable, reporting the download to the window as events.
// Both run on a thread of their own so the window never waits for the network.
#include <map>
#include <mutex>
#include <thread>

#include "framework/app_handle.h"
#include "framework/logging.h"
#include "services/updater/updater.h"
#include "shell/shell.h"

namespace quillory_lib::shell {
namespace {

namespace updater = services::updater;

// The event the calling window hears while its download runs.
constexpr const char* kDownloadEvent = "quillory://updater-download";

std::mutex pending_mutex;
std::map<std::string, updater::Update> pending;  // by window label

updater::Config config() {
    const auto& ctx = shell().context;
    return updater::Config{ctx.updater.endpoints, ctx.updater.pubkey, ctx.version};
}

nlohmann::ordered_json event_json(const updater::DownloadEvent& e) {
    using Kind = updater::DownloadEvent::Kind;
    nlohmann::ordered_json out;
    switch (e.kind) {
        case Kind::Started:
            out["event"] = "Started";
            out["data"] = {{"contentLength", e.content_length ? nlohmann::ordered_json(*e.content_length) : nullptr}};
            break;
        case Kind::Progress:
            out["event"] = "Progress";
            out["data"] = {{"chunkLength", e.chunk_length}};
            break;
        case Kind::Finished:
            out["event"] = "Finished";
            break;
    }
    return out;
}

}  // namespace

bool run_updater_command(ShellWindow* caller, const std::string& command, const nlohmann::ordered_json& args, Reply& reply) {
    const std::string label = caller->label;
    if (command == "check") {
        const auto timeout = std::chrono::milliseconds(args.value("timeout", 10000));
        std::thread([label, timeout, reply, cfg = config()] {
            auto found = updater::check(cfg, timeout);
            if (!found) {
                reply(false, found.error());
                return;
            }
            std::lock_guard lock(pending_mutex);
            if (!*found) {
                pending.erase(label);
                reply(true, nullptr);
                return;
            }
            const updater::Update& u = **found;
            nlohmann::ordered_json answer{{"version", u.version},
                                          {"body", u.body ? nlohmann::ordered_json(*u.body) : nullptr},
                                          {"date", u.date ? nlohmann::ordered_json(*u.date) : nullptr},
                                          {"currentVersion", u.current_version}};
            pending[label] = u;
            reply(true, answer);
        }).detach();
        return true;
    }
    if (command == "download_and_install") {
        std::optional<updater::Update> update;
        {
            std::lock_guard lock(pending_mutex);
            if (auto it = pending.find(label); it != pending.end()) update = it->second;
        }
        if (!update) {
            reply(false, "no update to install: check for updates first");
            return true;
        }
        std::thread([label, reply, update = *update, cfg = config(), exe = shell().executable] {
            auto done = updater::download_and_install(cfg, update, exe, [&](const updater::DownloadEvent& e) {
                if (auto* app = app_handle()) app->emit_to(label, kDownloadEvent, event_json(e));
            });
            if (!done) {
                reply(false, done.error());
                return;
            }
            reply(true, nullptr);
        }).detach();
        return true;
    }
    return false;
}

}  // namespace quillory_lib::shell
