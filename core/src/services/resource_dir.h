// The application's resource folder: the folder of the running executable, where the
// resource folders `bundled-templates`, `bundled-plugins` and `bundled-cli` lie. The
// build copies them beside the program in the build folder, and an installation puts
// them beside the installed program, so both find them the same way.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace quillory_lib::services::resource_dir {

// The executable's folder, links resolved, or the system's text of why it cannot be named.
std::expected<std::filesystem::path, std::string> resource_dir();

// Points resource_dir() at `dir` for the rest of the process (tests), or back to the
// executable's folder with an empty path.
void set_for_test(std::filesystem::path dir);

}  // namespace quillory_lib::services::resource_dir
