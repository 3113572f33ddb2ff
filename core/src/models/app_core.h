// Records of the application core: files handed over on the command line and the
// process-wide data-root decision.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models/wire/wire.h"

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

}  // namespace quillory_lib::models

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

}  // namespace quillory_lib::models::wire
