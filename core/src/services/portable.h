// The process-wide data root: `data` beside the executable when `portable.dat` lies
// there, else `.quillory` in the home folder. Settled once, before logging.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "models/app_core.h"

namespace quillory_lib::services::portable {

using models::PortableConfig;

// The decision itself, without touching the process-wide cell: a failure is the
// complete message for standard error.
std::expected<PortableConfig, std::string> settle(const std::filesystem::path& exe_dir,
                                                  const std::optional<std::filesystem::path>& home);

// Canonical folder of the running executable, "." when it cannot be found.
std::filesystem::path executable_dir();
// Non-empty $HOME, else the password database; nullopt when neither answers.
std::optional<std::filesystem::path> home_dir();

// Creates a new file named ".tmp" + six random alphanumerics in `dir` and deletes it again.
// Returns the system's error text on failure.
std::optional<std::string> write_probe(const std::filesystem::path& dir);

// Settles the data root for the process; every failure writes its message to
// standard error and exits with status 101.
void init();
const PortableConfig& config();
// The settled data root's configuration, or null before it is settled.
const PortableConfig* settled_config();
bool is_portable();
const std::filesystem::path& portable_data_root();

// For tests that need a data root without a process start.
void init_for_test(PortableConfig cfg);

}  // namespace quillory_lib::services::portable
