#include "commands/portable.h"

#include "services/portable.h"
#include "services/text.h"

namespace quillory_lib::commands::portable {

PortableModeInfo is_portable_mode() {
    const auto& cfg = services::portable::config();
    // Paths are bytes on Linux; the front end gets text with U+FFFD for what is not UTF-8.
    return {cfg.enabled, services::text::lossy_utf8(cfg.data_root.string())};
}

}  // namespace quillory_lib::commands::portable
