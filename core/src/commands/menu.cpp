// The menu command.
#include "commands/menu.h"

#include "menu/app_menu.h"
#include "menu/menu.h"

namespace quillory_lib::commands::menu {

// Builds the menu from the given labels and recent entries and installs it, and always succeeds.
AppResult<void> refresh_menu(AppHandle& app, const quillory_lib::menu::MenuLabels& labels,
                             const std::vector<quillory_lib::menu::RecentEntry>& recent) {
    quillory_lib::menu::set_application_menu(app, quillory_lib::menu::build_app_menu(labels, recent));
    return {};
}

// Both arguments are ignored and nothing is changed.
void set_window_appearance(bool /*dark*/, dispatch::CallingWindow /*window*/) {}

}  // namespace quillory_lib::commands::menu
