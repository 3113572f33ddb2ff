// The web context every window shares: a persistent per-user data folder (local storage
// survives restarts), the application protocol serving the embedded front end, the
// asset protocol serving files of its scope, and automation for the end-to-end driver.
#include <libsoup/soup.h>
#include <sys/random.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/logging.h"
#include "lib/app_protocol.h"
#include "lib/locale.h"
#include "services/resource_dir.h"
#include "shell/shell.h"

namespace quillory_lib::shell {
namespace {

constexpr std::string_view kTarget = "quillory_lib::shell";

// The part of "scheme://host/rest" from the first "/" after the host.
std::string path_of(const char* uri) {
    std::string_view u(uri ? uri : "");
    const auto scheme_end = u.find("://");
    if (scheme_end == std::string_view::npos) return "/";
    const auto path_start = u.find('/', scheme_end + 3);
    if (path_start == std::string_view::npos) return "/";
    return std::string(u.substr(path_start));
}

// Fills all eight bytes from getrandom; if it fails or returns fewer bytes, two 32-bit
// g_random_int values are joined instead, the first as the high half (times 2^32) and the second
// as the low half.
uint64_t random_u64() {
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, 0) != sizeof value) value = g_random_int() * 4294967296ull + g_random_int();
    return value;
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
            const std::optional<std::string>& csp) {
    // The body moves into a heap string owned by the GBytes, whose free function deletes it when
    // the last reference drops. The stream can therefore outlive this call without the data being
    // copied.
    auto* held = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    const gsize size = g_bytes_get_size(bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // The Content-Security-Policy can only travel as a header, so a header set is built; the
    // content type is repeated there beside the one set on the response.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    if (csp) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Only this function's own references are dropped here; the finished request keeps the
    // response, stream and bytes alive through the references it took.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
    const Shell& s = shell();
    auto response = app_protocol::serve(s.context.assets, s.context.csp, path_of(webkit_uri_scheme_request_get_uri(request)),
                                        random_u64);
    finish(request, response.status, response.content_type, std::move(response.body), response.csp);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer) {
    std::string path = path_of(webkit_uri_scheme_request_get_uri(request));
    // Query and fragment are cut before resolving: "/img/a.png?v=2#top" becomes "/img/a.png". With
    // neither present, find_first_of gives npos and the whole path stays.
    path = path.substr(0, path.find_first_of("?#"));
    auto resolved = shell().context.asset_scope->resolve(path);
    if (!resolved) {
        // Only a FileNotFound refusal is reported as not found; every other refusal from the scope
        // is reported as permission denied.
        const bool missing = resolved.error().kind == AppError::Kind::FileNotFound;
        logging::debug(kTarget, "asset request refused", {logging::Field("path", path),
                                                          logging::Field("error", resolved.error().to_string())});
        GError* error = g_error_new_literal(G_IO_ERROR, missing ? G_IO_ERROR_NOT_FOUND : G_IO_ERROR_PERMISSION_DENIED,
                                            resolved.error().to_string().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::ifstream in(*resolved, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    // The input stream is in a failed state when the file could not be opened, and that case
    // answers a generic error. An empty file that opens is served with an empty body.
    if (!in) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "cannot read the file");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    finish(request, 200, app_protocol::content_type_for(resolved->string()), std::move(body).str(), std::nullopt);
}

// Hands the session the view of the first window labelled "main", or null when there is no such
// window.
GtkWidget* on_automation_create_view(WebKitAutomationSession*, gpointer) {
    // The driver drives the main window: the one the user would see.
    for (auto& w : shell().windows) {
        if (w->label == "main") return GTK_WIDGET(w->view);
    }
    return nullptr;
}

// Gives each automation session the application's name and version, and answers its
// create-web-view requests with the existing main view instead of a new one.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Quillory");
    webkit_application_info_set_version(info, 0, 2, 10);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

// The page extension's folder beside the executable, when the module is there (the build
// puts it there, as an installation does).
std::optional<std::string> page_extension_dir() {
    const auto dir = services::resource_dir::resource_dir();
    if (!dir) return std::nullopt;
    const auto folder = *dir / "web-extensions";
    // The error_code form makes a filesystem error count as an absent module rather than throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(folder / "libquillory_page_extension.so", ec)) return std::nullopt;
    return folder.string();
}

}  // namespace

WebKitWebContext* make_web_context(bool automation) {
    // Per user, never inside a project: the themes and layout live in local storage.
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), kIdentifier, nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), kIdentifier, nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    // The context holds its own reference to the data manager, so the local one is released.
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    // Without it large answers take the ordinary way.
    if (const auto dir = page_extension_dir()) webkit_web_context_set_web_extensions_directory(context, dir->c_str());
    else logging::warn(kTarget, "no page extension beside the program: large answers go through the window's thread");

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Both schemes count as secure origins and may take part in cross-origin requests, which lets
    // the app page on quillory fetch files served by asset.
    for (const char* scheme : {"quillory", "asset"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(context, "quillory", on_app_request, nullptr, nullptr);
    webkit_web_context_register_uri_scheme(context, "asset", on_asset_request, nullptr, nullptr);

    // navigator.language picks the page's translation table.
    std::vector<std::string> names;
    // g_get_language_names returns a null-terminated list. When web_languages maps it to nothing,
    // WebKit's default languages stay in effect.
    for (const gchar* const* n = g_get_language_names(); n && *n; ++n) names.emplace_back(*n);
    const std::vector<std::string> langs = web_languages(names);
    if (!langs.empty()) {
        // The API takes a null-terminated array of C strings, hence the trailing nullptr. The
        // pointers borrow from langs, which lives until the function returns.
        std::vector<const gchar*> ptrs;
        for (const auto& l : langs) ptrs.push_back(l.c_str());
        ptrs.push_back(nullptr);
        webkit_web_context_set_preferred_languages(context, ptrs.data());
    }

    // Automation is off unless asked for; when enabled, on_automation_started runs for each new
    // session.
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    }
    return context;
}

}  // namespace quillory_lib::shell
