// The command-line shim: a small shell script shipped in the resource folder `bundled-cli`
// that starts this program with its arguments, installed as `~/.local/bin/quillory` (on
// PATH in Debian's default profile) so `quillory file.md` works from any terminal.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "models/app_error.h"
#include "models/wire/wire.h"

namespace quillory_lib::commands::cli_shim {

struct CliShimStatus {
    std::string install_path;
    bool installed = false;
    bool up_to_date = false;
    std::string source_path;
    bool operator==(const CliShimStatus&) const = default;
};

// The shim's file name in `bundled-cli` and in the install folder.
inline constexpr const char* kShimName = "quillory";

// `home`/.local/bin/quillory; HOME as the data root settles it, else the password database.
std::filesystem::path install_path_under(const std::filesystem::path& home);

// The status of the shim at `install` against the one shipped in `resources`/bundled-cli
// (an error text in `resources` is the reason the resource folder could not be named).
// Errors: "could not locate resource dir: {}"; FileNotFound with the shipped shim's path.
AppResult<CliShimStatus> status_at(const std::expected<std::filesystem::path, std::string>& resources,
                                   const std::filesystem::path& install);

// Installs the shipped shim at `install`: the copy goes to a temporary file beside it
// that is renamed over whatever is there (a link is replaced, never written through),
// so a failed copy leaves the previous shim in place.
// Errors: those of status_at, "could not create install directory {}: {}",
// "could not copy shim to {}: {}".
AppResult<CliShimStatus> install_at(const std::expected<std::filesystem::path, std::string>& resources,
                                    const std::filesystem::path& install);

// The commands: the running program's resource folder and the user's install path.
AppResult<CliShimStatus> cli_shim_status();
AppResult<CliShimStatus> install_cli_shim();

}  // namespace quillory_lib::commands::cli_shim

namespace quillory_lib::models::wire {

template <>
struct Record<commands::cli_shim::CliShimStatus> {
    using T = commands::cli_shim::CliShimStatus;
    static constexpr const char* name = "CliShimStatus";
    static constexpr const char* module = "quillory_lib::commands::cli_shim";
    static auto fields() {
        return std::tuple{required("install_path", &T::install_path), required("installed", &T::installed),
                          required("up_to_date", &T::up_to_date), required("source_path", &T::source_path)};
    }
};

}  // namespace quillory_lib::models::wire
