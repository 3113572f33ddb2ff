/*
 * Reads the text of a plugin manifest as a PluginManifest, using the shared TOML reader.
 */
#include "models/plugin.h"

#include "models/toml_io.h"

namespace quillory_lib::models::plugin {

std::expected<PluginManifest, std::string> parse_plugin_manifest_toml(std::string_view text) {
    return toml_io::read<PluginManifest>(text);
}

}  // namespace quillory_lib::models::plugin
