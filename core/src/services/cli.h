// The command-line grammar shared by start-up, the setup hook and the second-launch hand-over.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/app_core.h"

namespace quillory_lib::services::cli {

using models::PendingFile;

struct CliArgs {
    std::vector<PendingFile> files;
    std::vector<std::string> folders;
    bool new_window = false;
    bool help = false;
    bool version = false;
};

CliArgs parse_cli_args(const std::vector<std::string>& argv, const std::filesystem::path& cwd);
PendingFile parse_goto_target(std::string_view target, const std::filesystem::path& cwd);
void classify_cli_path(std::string_view arg, const std::filesystem::path& cwd, CliArgs& out);
std::filesystem::path resolve_cli_path(std::string_view text, const std::filesystem::path& cwd);

// A decimal 0..4294967295 with an optional leading "+"; nullopt for anything else.
std::optional<uint32_t> parse_position_number(std::string_view text);

// The last component of the program path without its extension, "quillory" when unusable.
std::string program_name(std::string_view program_path);

std::string usage_text(std::string_view version, std::string_view program);
std::string version_text(std::string_view version);

}  // namespace quillory_lib::services::cli
