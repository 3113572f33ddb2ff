/*
 * Shows a path in the desktop's file manager by calling ShowItems on a private session-bus
 * connection, and when that fails at any step, opens the path's parent folder with xdg-open
 * instead. Both routes take the absolute, lexically normalised path, so file_uri always receives a
 * rooted text.
 */
#include "services/file_manager.h"

#include <cerrno>
#include <filesystem>
#include <memory>

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include "services/entry_names.h"

// Passed to posix_spawnp so xdg-open inherits this process's current environment.
extern char** environ;

namespace quillory_lib::services::file_manager {
namespace {

// Ten seconds for the ShowItems reply before the call fails and the fallback runs.
constexpr int kCallTimeoutMs = 10000;

template <class T>
struct GFree {
    void operator()(T* p) const { g_free(p); }
};

struct ObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

// A connection of our own rather than GIO's shared one, so the bus named by the
// environment at the time of the call is the one asked.
bool show_items_on_bus(const std::string& uri) {
    GError* raw_error = nullptr;
    // Each step's GError is handed to `error`, which frees it on every return path.
    std::unique_ptr<gchar, GFree<gchar>> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    std::unique_ptr<GError, ErrorFree> error(raw_error);
    if (!address) return false;

    raw_error = nullptr;
    std::unique_ptr<GDBusConnection, ObjectUnref> bus(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw_error));
    error.reset(raw_error);
    if (!bus) return false;

    const gchar* uris[] = {uri.c_str(), nullptr};
    raw_error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                  "org.freedesktop.FileManager1", "ShowItems",
                                                  g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  kCallTimeoutMs, nullptr, &raw_error);
    error.reset(raw_error);
    // Closed before returning; the unique_ptr then drops the last reference.
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

AppResult<void> open_folder(const std::string& folder) {
    const std::string uri = file_uri(folder);
    const char* argv[] = {"xdg-open", uri.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns the error number itself instead of setting errno.
    const int err = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ);
    if (err != 0) return std::unexpected(AppError::io_errno(err));
    int status = 0;
    // Retried only on EINTR; the child's exit status is never read, so a failing xdg-open still
    // counts as success.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(AppError::io_errno(errno));
    }
    return {};
}

}  // namespace

std::string file_uri(const std::string& absolute_path) {
    std::unique_ptr<gchar, GFree<gchar>> uri(g_filename_to_uri(absolute_path.c_str(), nullptr, nullptr));
    return uri ? std::string(uri.get()) : "file://" + absolute_path;
}

AppResult<void> show_item(const std::string& path) {
    std::error_code ec;
    // Resolved textually against the working folder: "docs/../a.md" run from "/w" becomes
    // "/w/a.md", and the disk is not consulted.
    const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) return std::unexpected(AppError::io(ec));
    if (show_items_on_bus(file_uri(absolute))) return {};
    // "/w/a.md" opens "/w"; the root has no parent, so "/" itself is opened.
    const auto folder = entry_names::parent(absolute);
    return open_folder(folder.value_or(absolute));
}

}  // namespace quillory_lib::services::file_manager
