// Records of the application core: files handed over on the command line and the
// process-wide data-root decision.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quillory_lib::models {

// A file to open, with an optional 1-based position from a goto target.
struct PendingFile {
    std::string path;
    std::optional<uint32_t> line;
    std::optional<uint32_t> col;
    bool operator==(const PendingFile&) const = default;
};

struct PortableConfig {
    bool enabled = false;
    std::filesystem::path data_root;
};

struct PortableModeInfo {
    bool enabled = false;
    std::string data_root;
};

}  // namespace quillory_lib::models
