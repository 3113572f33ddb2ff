// Native dialogs: the dialog commands (open, save, message) and the page's alert and
// confirm. Every dialog runs without blocking the event loop and answers on response.
#include <fmt/format.h>

#include <memory>

#include "shell/shell.h"

namespace quillory_lib::shell {
namespace {

// A null caller yields no parent, so the dialog opens without a transient-for window.
GtkWindow* parent_of(ShellWindow* caller) { return caller ? caller->window : nullptr; }

// Reads options.filters as an array of {name, extensions}; a missing or non-array value adds no
// filter. For {"name":"Text","extensions":["md","*"]} one filter named "Text" gets the patterns
// "*.md" and "*", the bare star matching any name. Non-string extensions are skipped.
void add_filters(GtkFileChooser* chooser, const nlohmann::ordered_json& options) {
    const auto filters = options.find("filters");
    if (filters == options.end() || !filters->is_array()) return;
    for (const auto& f : *filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.value("name", std::string()).c_str());
        for (const auto& ext : f.value("extensions", nlohmann::ordered_json::array())) {
            if (!ext.is_string()) continue;
            const std::string e = ext.get<std::string>();
            // The formatted temporary lives until the end of the full expression, so its c_str()
            // stays valid for the duration of the call.
            gtk_file_filter_add_pattern(filter, e == "*" ? "*" : fmt::format("*.{}", e).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// Heap state carried from run_chooser to the response handler, which deletes it; it owns the
// native dialog's reference.
struct ChooserRun {
    GtkFileChooserNative* native;
    bool multiple;
    Reply reply;
};

// Takes ownership of the run, so it is freed once the response arrives. Any response other than
// accept leaves the result null.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<ChooserRun> run(static_cast<ChooserRun*>(data));
    nlohmann::ordered_json result = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        nlohmann::ordered_json paths = nlohmann::ordered_json::array();
        for (GSList* it = files; it; it = it->next) {
            paths.push_back(static_cast<char*>(it->data));
            // GTK hands over ownership of each filename string, so each is freed after being
            // copied into the JSON array.
            g_free(it->data);
        }
        g_slist_free(files);
        // A multiple-selection run answers with an array; otherwise it answers with the first
        // path, or null when none came back.
        if (run->multiple) {
            result = paths;
        } else if (!paths.empty()) {
            result = paths.front();
        }
    }
    // A cancel still replies with success and a null value, so the caller can tell a cancelled
    // dialog from a failed one.
    run->reply(true, result);
    // Drops the reference taken by gtk_file_chooser_native_new, which ends the dialog's life.
    g_object_unref(run->native);
}

void run_chooser(ShellWindow* caller, bool save, const nlohmann::ordered_json& args, Reply& reply) {
    const nlohmann::ordered_json options = args.value("options", nlohmann::ordered_json::object());
    const bool directory = options.value("directory", false);
    // Multiple selection applies only to open; a save run forces it off.
    const bool multiple = !save && options.value("multiple", false);
    // A save run wins over directory, so a save dialog never selects folders.
    const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = options.value("title", std::string());
    // An empty title is passed as null so GTK uses its own default title.
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        title.empty() ? nullptr : title.c_str(), parent_of(caller), action, save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, options);
    const std::string default_path = options.value("defaultPath", std::string());
    // An existing directory becomes the starting folder. For a save run, "/home/a/notes.md" starts
    // in "/home/a" when that folder exists and suggests "notes.md". For an open run, the path is
    // preselected.
    if (!default_path.empty()) {
        if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
        } else if (save) {
            gchar* dir = g_path_get_dirname(default_path.c_str());
            gchar* base = g_path_get_basename(default_path.c_str());
            if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
            gtk_file_chooser_set_current_name(chooser, base);
            g_free(dir);
            g_free(base);
        } else {
            gtk_file_chooser_set_filename(chooser, default_path.c_str());
        }
    }
    // The caller's reply is moved out here. It is called only when the response signal fires.
    auto* run = new ChooserRun{native, multiple, std::move(reply)};
    g_signal_connect(native, "response", G_CALLBACK(on_chooser_response), run);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

GtkMessageType message_type(const std::string& kind) {
    if (kind == "warning") return GTK_MESSAGE_WARNING;
    if (kind == "error") return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

// A message box; `on_answer` gets whether the user accepted (OK or Yes).
void show_message(GtkWindow* parent, const std::string& title, const std::string& text, GtkMessageType type,
                  const std::string& buttons, const std::string& ok_label, const std::string& cancel_label,
                  std::function<void(bool)> on_answer) {
    // GTK_BUTTONS_NONE lets the code below choose the buttons and labels. The "%s" format keeps
    // any percent signs in the text literal.
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                               GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Quillory" : title.c_str());
    // Buttons "OkCancel" and "YesNo" add the negative button first; any other value, "Ok"
    // included, gets a single OK button. An empty label falls back to the mnemonic default.
    if (buttons == "OkCancel") {
        gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.empty() ? "_Cancel" : cancel_label.c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.empty() ? "_OK" : ok_label.c_str(), GTK_RESPONSE_OK);
    } else if (buttons == "YesNo") {
        gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.empty() ? "_No" : cancel_label.c_str(), GTK_RESPONSE_NO);
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.empty() ? "_Yes" : ok_label.c_str(), GTK_RESPONSE_YES);
    } else {
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.empty() ? "_OK" : ok_label.c_str(), GTK_RESPONSE_OK);
    }
    // The answer callback is kept on the heap and freed inside the response handler. The unary
    // plus turns the captureless lambda into the plain function pointer that G_CALLBACK needs.
    auto* callback = new std::function<void(bool)>(std::move(on_answer));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         std::unique_ptr<std::function<void(bool)>> cb(static_cast<std::function<void(bool)>*>(data));
                         // Destroys the dialog before answering. Any response except OK or Yes,
                         // closing the window included, counts as not accepted.
                         gtk_widget_destroy(GTK_WIDGET(d));
                         (*cb)(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
                     }),
                     callback);
    gtk_widget_show_all(dialog);
}

}  // namespace

// Returns false for commands it does not know, so the caller can route them elsewhere. A message
// run answers with the accepted flag as a boolean.
bool run_dialog_command(ShellWindow* caller, const std::string& command, const nlohmann::ordered_json& args, Reply& reply) {
    if (command == "open" || command == "save") {
        run_chooser(caller, command == "save", args, reply);
        return true;
    }
    if (command == "message") {
        show_message(parent_of(caller), args.value("title", std::string()), args.value("message", std::string()),
                     message_type(args.value("kind", std::string("info"))), args.value("buttons", std::string("Ok")),
                     args.value("okLabel", std::string()), args.value("cancelLabel", std::string()),
                     [reply](bool accepted) { reply(true, accepted); });
        return true;
    }
    return false;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    // Prompts and before-unload dialogs are left to WebKit's default handling.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    // Under the test driver the dialogs belong to the automation session, which answers them.
    if (webkit_web_view_is_controlled_by_automation(view)) return FALSE;
    GtkWindow* parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
    // The extra reference keeps the script dialog alive until the asynchronous answer closes and
    // releases it.
    webkit_script_dialog_ref(dialog);
    const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    show_message(parent, "Quillory", webkit_script_dialog_get_message(dialog),
                 confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, confirm ? "OkCancel" : "Ok", "", "",
                 [dialog, confirm](bool accepted) {
                     if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, accepted);
                     webkit_script_dialog_close(dialog);
                     webkit_script_dialog_unref(dialog);
                 });
    // TRUE tells WebKit the dialog is handled, so it waits for the close above.
    return TRUE;
}

}  // namespace quillory_lib::shell
