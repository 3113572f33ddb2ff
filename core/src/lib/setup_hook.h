// The setup hook: what start-up finishes once the application runs and before any page
// can call a command. It widens the asset scope for portable plugins and queues the
// files and folders of the first launch's command line for the first window.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quillory_lib {

// `argv` is the process's argument list (program path first), parsed against `cwd`.
// Never fails: the portable steps only warn.
void setup_app(std::chrono::steady_clock::time_point start, const std::vector<std::string>& argv,
               const std::filesystem::path& cwd);

// The process's current folder, "." when it cannot be read.
std::filesystem::path current_folder_or_dot();

}  // namespace quillory_lib
