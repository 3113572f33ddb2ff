// The menu command: a window's front end replaces the application menu with its own
// translated labels and recent projects.
#pragma once

#include <vector>

#include "lib/app_handle.h"
#include "menu/labels.h"
#include "models/app_error.h"

namespace quillory_lib::commands::menu {

// Rebuilds the whole menu and hands it to the event loop to show; answers without
// waiting for the windows, so it never holds up the GTK thread nor waits on it.
AppResult<void> refresh_menu(AppHandle& app, const quillory_lib::menu::MenuLabels& labels,
                             const std::vector<quillory_lib::menu::RecentEntry>& recent);

}  // namespace quillory_lib::commands::menu
