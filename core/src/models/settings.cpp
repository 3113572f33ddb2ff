// Default tests of the preference sections.
#include "models/settings.h"

namespace quillory_lib::models::settings {

bool is_default_view(const ViewConfig& view) { return view == ViewConfig{}; }

bool is_default_new_file(const NewFileConfig& new_file) { return new_file == NewFileConfig{}; }

bool is_default_plugins(const PluginsConfig& plugins) { return plugins.enabled.empty(); }

}  // namespace quillory_lib::models::settings
