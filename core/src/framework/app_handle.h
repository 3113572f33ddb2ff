// What the core may ask of the running application: events to windows and work on the
// GTK thread. The shell installs the one implementation at start; tests install fakes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillory_lib {

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Sends the event to every window. Callable from any thread.
    virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
    // Sends the event to the window with this label; false when there is none.
    virtual bool emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) = 0;
    // Labels of the open windows, in creation order.
    virtual std::vector<std::string> window_labels() = 0;
    // Shows, unminimises and focuses the window with this label; false when there is none.
    virtual bool bring_to_front(std::string_view /*label*/) { return false; }
    // Whether the page of the window with this label has subscribed to the event yet.
    // GTK thread only.
    virtual bool listens(std::string_view /*label*/, std::string_view /*event*/) { return true; }
    // Runs `fn` on the GTK main thread (now, when already there).
    virtual void run_on_main(std::function<void()> fn) = 0;
};

// The installed handle; null before the application is built.
AppHandle* app_handle();
void set_app_handle(AppHandle* handle);

}  // namespace quillory_lib
