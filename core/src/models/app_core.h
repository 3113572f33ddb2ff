// Records of the application core: files handed over on the command line, the
// command-line shim's state and the process-wide data-root decision. All of them are
// built by the core and only sent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models/wire.h"

namespace quillory_lib::models {

// A file to open, with an optional 1-based position from a goto target.
struct PendingFile {
    std::string path;
    std::optional<uint32_t> line;
    std::optional<uint32_t> col;
    bool operator==(const PendingFile&) const = default;
};

// The payload of "cli-open": a second launch's command line, for one window to handle.
struct CliOpenPayload {
    std::vector<PendingFile> files;
    std::vector<std::string> folders;
    bool force_new_window = false;
    std::string target_label;
    bool operator==(const CliOpenPayload&) const = default;
};

struct PortableConfig {
    bool enabled = false;
    std::filesystem::path data_root;
};

// "PortableConfig { enabled: .., data_root: ".." }", the only text form, for log lines.
std::string debug_text(const PortableConfig& config);

struct PortableModeInfo {
    bool enabled = false;
    std::string data_root;
    bool operator==(const PortableModeInfo&) const = default;
};

}  // namespace quillory_lib::models

namespace quillory_lib::commands::cli_shim {

struct CliShimStatus {
    std::string install_path;
    bool installed = false;
    bool up_to_date = false;
    std::string source_path;
    bool operator==(const CliShimStatus&) const = default;
};

}  // namespace quillory_lib::commands::cli_shim

namespace quillory_lib::models::wire {

template <>
struct Record<models::PendingFile> {
    using T = models::PendingFile;
    static constexpr const char* name = "PendingFile";
    static constexpr const char* module = "quillory_lib";
    static auto fields() {
        return std::tuple{required("path", &T::path), nullable("line", &T::line), nullable("col", &T::col)};
    }
};

template <>
struct Record<models::CliOpenPayload> {
    using T = models::CliOpenPayload;
    static constexpr const char* name = "CliOpenPayload";
    static constexpr const char* module = "quillory_lib";
    static auto fields() {
        return std::tuple{required("files", &T::files), required("folders", &T::folders),
                          required("force_new_window", &T::force_new_window), required("target_label", &T::target_label)};
    }
};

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

template <>
struct Record<models::PortableModeInfo> {
    using T = models::PortableModeInfo;
    static constexpr const char* name = "PortableModeInfo";
    static constexpr const char* module = "quillory_lib::commands::portable";
    static auto fields() { return std::tuple{required("enabled", &T::enabled), required("data_root", &T::data_root)}; }
};

}  // namespace quillory_lib::models::wire
