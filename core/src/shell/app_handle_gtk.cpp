// The running application as the core sees it: events to the windows' pages and work
// handed to the GTK thread, from any thread.
#include <memory>

#include "framework/app_handle.h"
#include "shell/shell.h"

namespace quillory_lib::shell {
namespace {

// Every call may come from any thread: anything that touches windows or widgets is posted to the
// GTK main context, and only the label check runs on the calling thread, against a snapshot of the
// labels.
class GtkAppHandle final : public AppHandle {
public:
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
        // The event name is copied into the closure because the caller's string_view need not
        // outlive this call. The window list is read only when the task runs on the GTK thread.
        run_on_main([event = std::string(event), payload] {
            for (const auto& w : shell().windows) emit_to_window(w.get(), event, payload);
        });
    }

    bool emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override {
        const auto labels = window_labels_snapshot();
        // An unknown label gives false at once. A known window can still close before the task
        // runs, so the task looks it up again and does nothing if it is gone.
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) return false;
        run_on_main([label = std::string(label), event = std::string(event), payload] {
            if (ShellWindow* w = find_window(label)) emit_to_window(w, event, payload);
        });
        return true;
    }

    std::vector<std::string> window_labels() override { return window_labels_snapshot(); }

    bool listens(std::string_view label, std::string_view event) override {
        const ShellWindow* w = find_window(label);
        return w && w->listened.contains(std::string(event));
    }

    bool bring_to_front(std::string_view label) override {
        const auto labels = window_labels_snapshot();
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) return false;
        run_on_main([label = std::string(label)] {
            ShellWindow* w = find_window(label);
            if (!w) return;
            // Show the window if hidden, restore it if minimised, then raise and focus it.
            gtk_widget_show(GTK_WIDGET(w->window));
            gtk_window_deiconify(w->window);
            gtk_window_present(w->window);
        });
        return true;
    }

    void run_on_main(std::function<void()> fn) override {
        // The closure goes on the heap because the callback gets a single pointer. The callback
        // takes it back into a unique_ptr, which deletes it after one run. When the calling thread
        // can own the default context, GLib runs the function at once instead of queueing it.
        auto* held = new std::function<void()>(std::move(fn));
        g_main_context_invoke(
            nullptr,
            [](gpointer data) -> gboolean {
                std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
                (*f)();
                return G_SOURCE_REMOVE;
            },
            held);
    }
};

}  // namespace

void install_app_handle() {
    // A function-local static lives until exit, so the pointer given to set_app_handle never
    // dangles.
    static GtkAppHandle handle;
    set_app_handle(&handle);
}

}  // namespace quillory_lib::shell
