// The IPC channel between a page and the core: a script message handler with a reply.
// Only the application's own top-level page learns the per-launch key; a message without
// it is held unanswered. "plugin:" names go to the shell's commands, all else to the
// command dispatcher, and the answer goes back as the JSON text of an envelope on the GTK thread.
// A large answer (a whole file's text) would freeze the window while the GTK thread turned
// it into a script value, so it goes to the page extension as bytes in a memory file
// instead, and the envelope only names it; the web process hands it to the page.
#include <fmt/format.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <tuple>

#include "framework/invoke.h"
#include "framework/logging.h"
#include "lib/commands_table.h"
#include "lib/ipc_message.h"
#include "shell/shell.h"

namespace quillory_lib::shell {
namespace {

constexpr const char* kChannel = "quillory";
// Beyond this many held requests a window lets the oldest go; a page that forges keys
// in a loop must not grow the process without bound.
constexpr std::size_t kMaxDropped = 1024;
// From this size on an answer's JSON text travels apart from its envelope: turning a
// megabyte into a script value on the GTK thread takes about a frame.
constexpr std::size_t kLargeReply = 1 << 20;
constexpr const char* kLargeReplyMessage = "quillory-large-reply";
constexpr const char* kPageExtensionMessage = "quillory-page-extension";

std::atomic<uint64_t> g_next_large_reply{1};

// One pending answer. Owns a reference to the reply, to the script context that must
// build the answer's value and to the view a large answer is sent to; all are released
// on the GTK thread.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    WebKitWebView* view;
    // Whether the view's web process runs the page extension, as it said when the page was made.
    bool extension;
    std::atomic<bool> answered{false};

    PendingReply(WebKitScriptMessageReply* r, JSCContext* c, WebKitWebView* v, bool has_extension)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))),
          view(WEBKIT_WEB_VIEW(g_object_ref(v))), extension(has_extension) {}
    // The last owner may be a worker thread that dropped its responder.
    ~PendingReply() {
        using Held = std::tuple<WebKitScriptMessageReply*, JSCContext*, WebKitWebView*>;
        g_main_context_invoke(
            nullptr,
            [](gpointer p) -> gboolean {
                std::unique_ptr<Held> h(static_cast<Held*>(p));
                webkit_script_message_reply_unref(std::get<0>(*h));
                g_object_unref(std::get<1>(*h));
                g_object_unref(std::get<2>(*h));
                return G_SOURCE_REMOVE;
            },
            new Held(reply, context, view));
    }
};

struct Answer {
    std::shared_ptr<PendingReply> pending;
    std::string envelope;
    // A large answer: its JSON text in a memory file, to go to the page extension.
    int fd = -1;
    uint64_t size = 0;
    bool ok = true;

    ~Answer() {
        if (fd >= 0) close(fd);
    }
};

// The text in a fresh memory file, or -1 when there is none to be had.
int to_memory_file(const std::string& text) {
    const int fd = memfd_create("quillory-reply", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return fd;
}

gboolean deliver(gpointer data) {
    std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
    if (answer->fd >= 0) {
        // The page's message goes first, on the same channel as the reply, so the page
        // holds the text by the time it reads the envelope or soon after.
        const uint64_t id = g_next_large_reply++;
        GUnixFDList* fds = g_unix_fd_list_new_from_array(&answer->fd, 1);  // takes the descriptor
        answer->fd = -1;
        WebKitUserMessage* message =
            webkit_user_message_new_with_fd_list(kLargeReplyMessage, g_variant_new("(tt)", id, answer->size), fds);
        webkit_web_view_send_message_to_page(answer->pending->view, message, nullptr, nullptr, nullptr);
        g_object_unref(fds);
        answer->envelope = fmt::format(R"({{"large":{},"failed":{}}})", id, !answer->ok);
    }
    // The envelope goes as its JSON text, which the page parses: an object handed over as
    // a value reaches the page with its keys in no fixed order.
    JSCValue* value = jsc_value_new_string(answer->pending->context, answer->envelope.c_str());
    webkit_script_message_reply_return_value(answer->pending->reply, value);
    g_object_unref(value);
    return G_SOURCE_REMOVE;
}

// Answers exactly once, from any thread.
void answer(const std::shared_ptr<PendingReply>& pending, bool ok, std::string value_json) {
    if (pending->answered.exchange(true)) return;
    auto* a = new Answer{pending};
    if (value_json.size() >= kLargeReply && pending->extension) a->fd = to_memory_file(value_json);
    if (a->fd >= 0) {
        a->size = value_json.size();
        a->ok = ok;
    } else {
        a->envelope = ipc::envelope(ok, value_json);
    }
    g_main_context_invoke(nullptr, deliver, a);
}

std::string key_script(const std::string& key, const std::string& label) {
    // Only the app's own page gets the key; plugin frames and foreign pages never see it.
    // confirm() answers with a promise of the native dialog's answer.
    return fmt::format(R"JS((function () {{
  if (window.top !== window || location.protocol !== 'quillory:') return;
  var key = {0};
  var define = function (name, value) {{
    Object.defineProperty(window, name, {{ value: value, enumerable: false, writable: false, configurable: false }});
  }};
  define('__QUILLORY_INVOKE_KEY__', key);
  define('__QUILLORY_WINDOW_LABEL__', {1});
  window.confirm = function (message) {{
    return window.webkit.messageHandlers.quillory
      .postMessage({{ cmd: 'plugin:dialog|message', args: {{ message: String(message === undefined ? '' : message), kind: 'warning', buttons: 'OkCancel' }}, key: key }})
      .then(function (r) {{ return !!JSON.parse(r).ok; }});
  }};
}})();)JS",
                       nlohmann::json(key).dump(), nlohmann::json(label).dump());
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    nlohmann::ordered_json message;
    // The page's bindings send the message as JSON text, which keeps its keys in the order
    // written; a message posted as a value reaches this process with them reordered.
    if (char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0)) {
        message = nlohmann::ordered_json::parse(text, nullptr, false);
        g_free(text);
    }
    auto accepted = ipc::accept(message, shell().invoke_key);
    // Only the application's own page speaks for the window.
    const char* page = webkit_web_view_get_uri(window->view);
    if (!page || !std::string_view(page).starts_with(fmt::format("{}/", kAppOrigin))) accepted.reset();
    if (!accepted) {
        if (window->dropped.size() >= kMaxDropped) {
            webkit_script_message_reply_unref(window->dropped.front());
            window->dropped.erase(window->dropped.begin());
        }
        window->dropped.push_back(webkit_script_message_reply_ref(reply));
        return TRUE;
    }

    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), window->view, window->page_extension);
    if (accepted->cmd.starts_with("plugin:")) {
        run_plugin_command(window, accepted->cmd, accepted->args, [pending](bool ok, nlohmann::ordered_json v) {
            answer(pending, ok, v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        });
        return TRUE;
    }
    forward_invoke(InvokeRequest{
        .cmd = std::move(accepted->cmd),
        .args = std::move(accepted->args),
        .window_label = window->label,
        .respond = [pending](bool ok, std::string json) { answer(pending, ok, std::move(json)); },
    });
    return TRUE;
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    if (g_strcmp0(webkit_user_message_get_name(message), kPageExtensionMessage) != 0) return FALSE;
    static_cast<ShellWindow*>(data)->page_extension = true;
    return TRUE;
}

}  // namespace

void attach_ipc(ShellWindow* window, WebKitUserContentManager* manager) {
    g_signal_connect(window->view, "user-message-received", G_CALLBACK(on_user_message), window);
    WebKitUserScript* script =
        webkit_user_script_new(key_script(shell().invoke_key, window->label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannel, nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::quillory", G_CALLBACK(on_message), window);
}

void emit_to_window(ShellWindow* window, std::string_view event, const nlohmann::ordered_json& payload) {
    const std::string script = ipc::event_script(event, payload);
    webkit_web_view_evaluate_javascript(window->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

}  // namespace quillory_lib::shell
