// The menu command: a window's front end replaces the application menu with its own
// translated labels and recent projects.
#pragma once

#include <vector>

#include "framework/app_handle.h"
#include "framework/command.h"
#include "menu/labels.h"
#include "models/app_error.h"

namespace quillory_lib::commands::menu {

// Rebuilds the whole menu and hands it to the event loop to show; answers without
// waiting for the windows, so it never holds up the GTK thread nor waits on it.
AppResult<void> refresh_menu(AppHandle& app, const quillory_lib::menu::MenuLabels& labels,
                             const std::vector<quillory_lib::menu::RecentEntry>& recent);

// Only a desktop that draws the title bar itself from a window appearance needs this;
// GTK decorations follow the system theme, so here it answers and changes nothing.
void set_window_appearance(bool dark, dispatch::CallingWindow window);

}  // namespace quillory_lib::commands::menu
