#include "models/app_core.h"

#include <fmt/format.h>

namespace quillory_lib::models {

std::string debug_text(const PortableConfig& config) {
    // The path is quoted like a JSON string so that odd names stay on one line.
    return fmt::format("PortableConfig {{ enabled: {}, data_root: {} }}", config.enabled,
                       wire::to_compact(wire::Json(config.data_root.string())));
}

}  // namespace quillory_lib::models
