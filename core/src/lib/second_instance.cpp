// Turning a second launch into "cli-open". Every window hears events addressed to any
// label, so the payload names the one window meant to act on it.
#include "lib/second_instance.h"

#include <algorithm>
#include <exception>
#include <memory>

#include <asio/steady_timer.hpp>

#include "framework/logging.h"
#include "framework/runtime.h"
#include "models/wire/wire.h"
#include "services/cli.h"
#include "services/text.h"

namespace quillory_lib {

namespace {

constexpr const char* kTarget = "quillory::cli";

// ["a", "b"]: the list as one field, each item quoted like a text field.
logging::Field list_field(std::string name, const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) text += ", ";
        text += nlohmann::json(services::text::lossy_utf8(items[i])).dump();
    }
    text += "]";
    logging::Field field(std::move(name), text);
    field.quoted = false;
    return field;
}

void emit_cli_open(AppHandle& app, const std::string& target, const nlohmann::ordered_json& payload) {
    try {
        if (!app.emit_to(target, "cli-open", payload)) {
            logging::warn(kTarget, "failed to emit cli-open event to frontend",
                          {logging::Field("window", target), logging::Field("error", "no window with this label")});
        }
    } catch (const std::exception& e) {
        logging::warn(kTarget, "failed to emit cli-open event to frontend",
                      {logging::Field("window", target), logging::Field("error", e.what())});
    }
}

// A page that is still loading has not subscribed yet and would never see the event, so
// it is held (checked every `step`, on the GTK thread) until the page listens, the window
// is gone, or `tries` run out; then it is sent.
void send_when_listening(AppHandle* app, std::string target, nlohmann::ordered_json payload, int tries,
                         std::chrono::milliseconds step) {
    if (tries <= 0 || app->listens(target, "cli-open")) return emit_cli_open(*app, target, payload);
    const auto labels = app->window_labels();
    if (std::find(labels.begin(), labels.end(), target) == labels.end()) return emit_cli_open(*app, target, payload);
    auto timer = std::make_shared<asio::steady_timer>(runtime::workers().get_executor(), step);
    timer->async_wait([timer, app, target = std::move(target), payload = std::move(payload), tries, step](const std::error_code&) mutable {
        app->run_on_main([app, target = std::move(target), payload = std::move(payload), tries, step]() mutable {
            send_when_listening(app, std::move(target), std::move(payload), tries - 1, step);
        });
    });
}

}  // namespace

std::optional<std::string> choose_cli_target(std::vector<std::string> labels) {
    if (labels.empty()) return std::nullopt;
    if (std::find(labels.begin(), labels.end(), "main") != labels.end()) return std::string("main");
    return *std::min_element(labels.begin(), labels.end());
}

models::CliOpenPayload cli_open_payload(const std::vector<std::string>& argv, const std::string& cwd) {
    const auto parsed = services::cli::parse_cli_args(argv, cwd);
    models::CliOpenPayload payload;
    payload.files = parsed.files;
    for (const auto& folder : parsed.folders) payload.folders.push_back(services::text::lossy_utf8(folder));
    payload.force_new_window = parsed.new_window;
    return payload;
}

void on_second_instance(AppHandle& app, const std::vector<std::string>& argv, const std::string& cwd) {
    on_second_instance(app, argv, cwd, kCliOpenPatience);
}

void on_second_instance(AppHandle& app, const std::vector<std::string>& argv, const std::string& cwd,
                        CliOpenPatience patience) {
    logging::info(kTarget, "single-instance: forwarded args from second invocation",
                  {list_field("argv", argv), logging::Field("cwd", cwd)});
    models::CliOpenPayload payload = cli_open_payload(argv, cwd);
    const auto target = choose_cli_target(app.window_labels());
    if (!target) {
        logging::warn(kTarget, "no webview window available for cli-open event");
        return;
    }
    app.bring_to_front(*target);
    payload.target_label = *target;
    send_when_listening(&app, *target, models::wire::write(payload), patience.tries, patience.step);
}

}  // namespace quillory_lib
