// The running instance's side of a second launch: what it handed over becomes a
// "cli-open" event for one window, which is brought to the front first.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "framework/app_handle.h"
#include "models/app_core.h"

namespace quillory_lib {

// "main" when it exists, else the byte-wise smallest label; none without windows.
std::optional<std::string> choose_cli_target(std::vector<std::string> labels);

// The payload of a second launch's command line, parsed against its working folder;
// `target_label` is left empty.
models::CliOpenPayload cli_open_payload(const std::vector<std::string>& argv, const std::string& cwd);

// How long "cli-open" is held for a target page that has not subscribed yet.
struct CliOpenPatience {
    int tries;
    std::chrono::milliseconds step;
};
inline constexpr CliOpenPatience kCliOpenPatience{100, std::chrono::milliseconds(100)};

// Runs on the GTK thread, once per second launch.
void on_second_instance(AppHandle& app, const std::vector<std::string>& argv, const std::string& cwd);
void on_second_instance(AppHandle& app, const std::vector<std::string>& argv, const std::string& cwd,
                        CliOpenPatience patience);

}  // namespace quillory_lib
