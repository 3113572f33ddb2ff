// The application-menu slot and the click handler.
#include "menu/app_menu.h"

#include <mutex>
#include <string>
#include <utility>

namespace quillory_lib::menu {
namespace {

struct Slot {
    std::mutex mutex;
    std::shared_ptr<const Menu> menu;
    std::function<void()> present;
};

Slot& slot() {
    static Slot s;
    return s;
}

}  // namespace

std::shared_ptr<const Menu> application_menu() {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    if (!s.menu) s.menu = std::make_shared<const Menu>(build_default_menu());
    return s.menu;
}

void set_application_menu(AppHandle& app, Menu menu) {
    auto next = std::make_shared<const Menu>(std::move(menu));
    {
        Slot& s = slot();
        std::lock_guard lock(s.mutex);
        s.menu = std::move(next);
    }
    // The presenter reads the slot when it runs, so refreshes that overtake each other
    // on the way to the event loop still leave every window on the last menu set.
    app.run_on_main([] {
        std::function<void()> present;
        {
            Slot& s = slot();
            std::lock_guard lock(s.mutex);
            present = s.present;
        }
        if (present) present();
    });
}

void set_menu_presenter(std::function<void()> present) {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    s.present = std::move(present);
}

void emit_menu_command(AppHandle& app, std::string_view window_label, std::string_view id) {
    app.emit_to(window_label, kMenuCommandEvent, std::string(id));
}

}  // namespace quillory_lib::menu
