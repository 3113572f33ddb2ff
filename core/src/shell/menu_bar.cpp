// The application menu on screen: one GtkMenuBar per window (a widget cannot stand in
// two windows), rebuilt from the current menu whenever a refresh replaces it.
//
// Keys stay with the page: accelerators are only drawn beside their items and no
// accelerator group is attached, since GTK would take a bound key before the web view
// and Ctrl+B or Ctrl+Z would never reach the editor. F10 is freed for the same reason.
// Texts are set without mnemonic parsing, so "my_book" shows as written.
//
// A click on a command item goes to the page of the window whose menu was clicked only;
// one click must not open a window or close a tab in every window.
#include "shell/menu_bar.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/app_handle.h"
#include "menu/accelerator.h"
#include "menu/app_menu.h"

namespace quillory_lib::shell {
namespace {

using menu::Predefined;

constexpr const char* kBarKey = "quillory-menu-bar";    // on the window: its bar
constexpr const char* kMenuKey = "quillory-menu-shown";  // on the bar: the menu it shows
constexpr const char* kItemKey = "quillory-menu-item";   // on an item: what it does

struct ItemData {
    std::string window;  // label of the window whose bar holds the item
    std::string id;      // the command id, or the predefined kind's name
    std::optional<Predefined> kind;
    std::optional<menu::AboutMetadata> about;
};

struct Shown {
    const char* text;
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
};

// The shell's own texts. Only the editing kinds show a key: the web view acts on those
// keys itself, while a shown Ctrl+Q or F11 would promise what no key does.
std::optional<Shown> predefined_look(Predefined kind) {
    switch (kind) {
        case Predefined::About: return Shown{"About"};
        case Predefined::Quit: return Shown{"Quit"};
        case Predefined::CloseWindow: return Shown{"Close Window"};
        case Predefined::Undo: return Shown{"Undo", GDK_KEY_z, GDK_CONTROL_MASK};
        case Predefined::Redo: return Shown{"Redo", GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)};
        case Predefined::Cut: return Shown{"Cut", GDK_KEY_x, GDK_CONTROL_MASK};
        case Predefined::Copy: return Shown{"Copy", GDK_KEY_c, GDK_CONTROL_MASK};
        case Predefined::Paste: return Shown{"Paste", GDK_KEY_v, GDK_CONTROL_MASK};
        case Predefined::SelectAll: return Shown{"Select All", GDK_KEY_a, GDK_CONTROL_MASK};
        case Predefined::Minimize: return Shown{"Minimize"};
        case Predefined::Maximize: return Shown{"Maximize"};
        case Predefined::Fullscreen: return Shown{"Fullscreen"};
        // The services menu and hiding applications have no counterpart on this desktop.
        case Predefined::Services:
        case Predefined::Hide:
        case Predefined::HideOthers:
        case Predefined::ShowAll: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::pair<guint, GdkModifierType>> gtk_accelerator(const std::string& text) {
    const auto acc = menu::parse_accelerator(text);
    if (!acc) return std::nullopt;
    guint key = 0;
    if (g_utf8_strlen(acc->key.c_str(), -1) == 1) {
        key = gdk_unicode_to_keyval(g_unichar_tolower(g_utf8_get_char(acc->key.c_str())));
    } else {
        key = gdk_keyval_from_name(acc->key.c_str());
    }
    if (key == 0 || key == GDK_KEY_VoidSymbol) return std::nullopt;
    int mods = 0;
    if (acc->primary) mods |= GDK_CONTROL_MASK;
    if (acc->shift) mods |= GDK_SHIFT_MASK;
    if (acc->alt) mods |= GDK_MOD1_MASK;
    return std::pair{key, GdkModifierType(mods)};
}

// Drawn beside the text; no accelerator group learns of it.
void show_accelerator(GtkWidget* item, guint key, GdkModifierType mods) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (GTK_IS_ACCEL_LABEL(child)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, mods);
}

// Closes as the window's close button does: a page that guards unsaved work is asked
// and decides; any other window goes at once.
void request_close(const std::string& label) {
    ShellWindow* w = find_window(label);
    if (!w) return;
    if (w->listened.contains(kCloseRequestedEvent)) {
        emit_to_window(w, kCloseRequestedEvent, nlohmann::json::object({{"label", w->label}}));
    } else {
        destroy_window(w);
    }
}

bool has_state(ShellWindow* w, GdkWindowState state) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w->window));
    return gdk && (gdk_window_get_state(gdk) & state);
}

void perform(const ItemData& d) {
    if (*d.kind == Predefined::Quit) {
        // Every window is asked; the event loop ends with the last one closed, and a
        // window whose user cancels keeps the program running.
        for (const std::string& label : window_labels_snapshot()) request_close(label);
        return;
    }
    ShellWindow* w = find_window(d.window);
    if (!w) return;
    switch (*d.kind) {
        case Predefined::About:
            gtk_show_about_dialog(w->window, "program-name", d.about->name.c_str(), "version", d.about->version.c_str(),
                                  "copyright", d.about->copyright.c_str(), nullptr);
            break;
        case Predefined::CloseWindow: request_close(w->label); break;
        case Predefined::Minimize: gtk_window_iconify(w->window); break;
        case Predefined::Maximize:
            if (gtk_window_is_maximized(w->window)) gtk_window_unmaximize(w->window);
            else gtk_window_maximize(w->window);
            break;
        case Predefined::Fullscreen:
            if (has_state(w, GDK_WINDOW_STATE_FULLSCREEN)) gtk_window_unfullscreen(w->window);
            else gtk_window_fullscreen(w->window);
            break;
        case Predefined::Undo: webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_UNDO); break;
        case Predefined::Redo: webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_REDO); break;
        case Predefined::Cut: webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_CUT); break;
        case Predefined::Copy: webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_COPY); break;
        case Predefined::Paste: webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_PASTE); break;
        case Predefined::SelectAll:
            webkit_web_view_execute_editing_command(w->view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
            break;
        default: break;
    }
}

void on_activate(GtkMenuItem* item, gpointer) {
    const auto* d = static_cast<const ItemData*>(g_object_get_data(G_OBJECT(item), kItemKey));
    if (!d) return;
    if (!d->kind) {
        if (AppHandle* app = app_handle()) menu::emit_menu_command(*app, d->window, d->id);
        return;
    }
    // After the menu has closed and given the focus back, and outside the menu's own
    // signal: the action may take this very window away.
    g_idle_add(
        [](gpointer p) -> gboolean {
            std::unique_ptr<ItemData> job(static_cast<ItemData*>(p));
            perform(*job);
            return G_SOURCE_REMOVE;
        },
        new ItemData(*d));
}

GtkWidget* new_item(const std::string& text, ItemData data) {
    GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
    g_object_set_data_full(G_OBJECT(item), kItemKey, new ItemData(std::move(data)),
                           [](gpointer p) { delete static_cast<ItemData*>(p); });
    g_signal_connect(item, "activate", G_CALLBACK(on_activate), nullptr);
    return item;
}

GtkWidget* realise_submenu(const menu::Submenu& sub, const std::string& window);

// The widget of one entry, or null for a kind this desktop does not offer.
GtkWidget* realise_entry(const menu::Entry& entry, const std::string& window) {
    if (const auto* t = std::get_if<menu::TextItem>(&entry.value)) {
        GtkWidget* item = new_item(t->text, ItemData{.window = window, .id = t->id});
        gtk_widget_set_sensitive(item, t->enabled);
        if (t->accelerator) {
            if (auto acc = gtk_accelerator(*t->accelerator)) show_accelerator(item, acc->first, acc->second);
        }
        return item;
    }
    if (const auto* p = std::get_if<menu::PredefinedItem>(&entry.value)) {
        const auto look = predefined_look(p->kind);
        if (!look) return nullptr;
        GtkWidget* item = new_item(p->text.value_or(look->text), ItemData{.window = window,
                                                                          .id = std::string(menu::predefined_name(p->kind)),
                                                                          .kind = p->kind,
                                                                          .about = p->about});
        if (look->key) show_accelerator(item, look->key, look->mods);
        return item;
    }
    if (std::holds_alternative<menu::Separator>(entry.value)) return gtk_separator_menu_item_new();
    return realise_submenu(std::get<menu::Submenu>(entry.value), window);
}

void append(GtkWidget* shell, GtkWidget* item) {
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
}

GtkWidget* realise_submenu(const menu::Submenu& sub, const std::string& window) {
    GtkWidget* title = gtk_menu_item_new_with_label(sub.title.c_str());
    gtk_widget_set_sensitive(title, sub.enabled);
    GtkWidget* shell = gtk_menu_new();
    // Kinds left out can leave separators side by side or at an end: show none of those.
    bool after_item = false;
    GtkWidget* pending_separator = nullptr;
    for (const menu::Entry& entry : sub.entries) {
        GtkWidget* widget = realise_entry(entry, window);
        if (!widget) continue;
        if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
            if (after_item && !pending_separator) {
                pending_separator = widget;
            } else {
                g_object_ref_sink(widget);
                g_object_unref(widget);
            }
            continue;
        }
        if (pending_separator) append(shell, pending_separator);
        pending_separator = nullptr;
        append(shell, widget);
        after_item = true;
    }
    if (pending_separator) {
        g_object_ref_sink(pending_separator);
        g_object_unref(pending_separator);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), shell);
    return title;
}

GtkWidget* realise(const std::shared_ptr<const menu::Menu>& m, const std::string& window) {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const menu::Submenu& sub : m->submenus) append(bar, realise_submenu(sub, window));
    // Keeps the menu the bar was built from, so an unchanged menu is not rebuilt.
    g_object_set_data_full(G_OBJECT(bar), kMenuKey, new std::shared_ptr<const menu::Menu>(m),
                           [](gpointer p) { delete static_cast<std::shared_ptr<const menu::Menu>*>(p); });
    gtk_widget_show(bar);
    return bar;
}

GtkWidget* bar_of(ShellWindow* w) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w->window), kBarKey)); }

// Puts the current menu on the window, replacing an older one.
void show_current_menu(ShellWindow* w) {
    const auto current = menu::application_menu();
    GtkWidget* old = bar_of(w);
    if (old) {
        const auto* shown = static_cast<std::shared_ptr<const menu::Menu>*>(g_object_get_data(G_OBJECT(old), kMenuKey));
        if (shown && *shown == current) return;
    }
    GtkWidget* bar = realise(current, w->label);
    if (old) gtk_widget_destroy(old);
    gtk_box_pack_start(w->box, bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(w->box, bar, 0);
    g_object_set_data(G_OBJECT(w->window), kBarKey, bar);
}

void present_everywhere() {
    for (const auto& w : shell().windows) show_current_menu(w.get());
}

void install_once() {
    static bool done = false;
    if (done) return;
    done = true;
    // An empty accelerator leaves F10 to the page instead of opening the menu bar.
    g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", "", nullptr);
    menu::set_menu_presenter(present_everywhere);
}

GtkMenuItem* find_in(GtkWidget* shell, std::string_view id) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    GtkMenuItem* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) {
        auto* item = GTK_MENU_ITEM(c->data);
        if (const auto* d = static_cast<const ItemData*>(g_object_get_data(G_OBJECT(item), kItemKey)); d && d->id == id) {
            found = item;
        } else if (GtkWidget* sub = gtk_menu_item_get_submenu(item)) {
            found = find_in(sub, id);
        }
    }
    g_list_free(children);
    return found;
}

std::string shown_text(GtkMenuItem* item) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    return GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
}

nlohmann::json describe_shell(GtkWidget* shell) {
    nlohmann::json entries = nlohmann::json::array();
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* c = children; c; c = c->next) {
        auto* item = GTK_MENU_ITEM(c->data);
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            entries.push_back({{"separator", true}});
            continue;
        }
        nlohmann::json e = {{"text", shown_text(item)}, {"enabled", static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(item)))}};
        if (const auto* d = static_cast<const ItemData*>(g_object_get_data(G_OBJECT(item), kItemKey))) {
            e[d->kind ? "kind" : "id"] = d->id;
        }
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
        guint key = 0;
        GdkModifierType mods{};
        if (GTK_IS_ACCEL_LABEL(child)) gtk_accel_label_get_accel(GTK_ACCEL_LABEL(child), &key, &mods);
        if (key) {
            gchar* label = gtk_accelerator_get_label(key, mods);
            e["accelerator"] = label;
            g_free(label);
        }
        if (GtkWidget* sub = gtk_menu_item_get_submenu(item)) e["entries"] = describe_shell(sub);
        entries.push_back(std::move(e));
    }
    g_list_free(children);
    return entries;
}

}  // namespace

void attach_menu_bar(ShellWindow* window) {
    install_once();
    show_current_menu(window);
}

GtkMenuItem* find_menu_item(ShellWindow* window, std::string_view id) {
    GtkWidget* bar = bar_of(window);
    return bar ? find_in(bar, id) : nullptr;
}

nlohmann::json describe_menu_bar(ShellWindow* window) {
    GtkWidget* bar = bar_of(window);
    return bar ? describe_shell(bar) : nlohmann::json::array();
}

}  // namespace quillory_lib::shell
