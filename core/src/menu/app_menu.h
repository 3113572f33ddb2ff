// The application menu every window shows, and where its clicks go. A refresh replaces
// the whole menu from any thread and hands showing it to the event loop without waiting
// for it; the shell's presenter then rebuilds each window's menu bar from the current one.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "lib/app_handle.h"
#include "menu/menu.h"

namespace quillory_lib::menu {

inline constexpr const char* kMenuCommandEvent = "menu-command";

// The current menu: the start-up menu until the first replacement. Any thread.
std::shared_ptr<const Menu> application_menu();

// Makes `menu` the application menu and asks the event loop to show it in every
// window. Returns at once; the last menu set is the one every window ends up showing.
void set_application_menu(AppHandle& app, Menu menu);

// Called on the GTK thread after each replacement; the shell installs it once.
void set_menu_presenter(std::function<void()> present);

// A click on a menu item: sends "menu-command" with the item's id to the window whose
// menu was clicked. A window that has gone drops it silently.
void emit_menu_command(AppHandle& app, std::string_view window_label, std::string_view id);

}  // namespace quillory_lib::menu
