// The IPC channel between a page and the core: a script message handler with a reply.
// Only the application's own top-level page learns the per-launch key; a message without
// it is held unanswered. "plugin:" names go to the shell's commands, all else to the
// command dispatcher, and the answer goes back as the JSON text of an envelope on the GTK thread.
#include <fmt/format.h>

#include <atomic>
#include <memory>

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

// One pending answer. Owns a reference to the reply and to the script context that
// must build the answer's value; both are released on the GTK thread.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::atomic<bool> answered{false};

    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    // The last owner may be a worker thread that dropped its responder.
    ~PendingReply() {
        auto* held = new std::pair<WebKitScriptMessageReply*, JSCContext*>(reply, context);
        g_main_context_invoke(
            nullptr,
            [](gpointer p) -> gboolean {
                std::unique_ptr<std::pair<WebKitScriptMessageReply*, JSCContext*>> h(
                    static_cast<std::pair<WebKitScriptMessageReply*, JSCContext*>*>(p));
                webkit_script_message_reply_unref(h->first);
                g_object_unref(h->second);
                return G_SOURCE_REMOVE;
            },
            held);
    }
};

struct Answer {
    std::shared_ptr<PendingReply> pending;
    std::string envelope;
};

gboolean deliver(gpointer data) {
    std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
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
    auto* a = new Answer{pending, ipc::envelope(ok, value_json)};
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

    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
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

}  // namespace

void attach_ipc(ShellWindow* window, WebKitUserContentManager* manager) {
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
