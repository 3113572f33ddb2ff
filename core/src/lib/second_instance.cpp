// Turning a second launch into "cli-open". Every window hears events addressed to any
// label, so the payload names the one window meant to act on it.
#include "lib/second_instance.h"

#include <algorithm>
#include <exception>

#include "lib/logging.h"
#include "models/wire.h"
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
    try {
        if (!app.emit_to(*target, "cli-open", nlohmann::json(models::wire::write(payload)))) {
            logging::warn(kTarget, "failed to emit cli-open event to frontend",
                          {logging::Field("window", *target), logging::Field("error", "no window with this label")});
        }
    } catch (const std::exception& e) {
        logging::warn(kTarget, "failed to emit cli-open event to frontend",
                      {logging::Field("window", *target), logging::Field("error", e.what())});
    }
}

}  // namespace quillory_lib
