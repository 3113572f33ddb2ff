// The application menu without a display: its shape, ids, accelerators and texts, Open
// Recent for short and long lists, the refresh command through the real dispatcher
// (argument errors, the menu it installs, refreshes that overlap while the GTK thread is
// busy), and where a click goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "invoke_by_name.h"
#include "lib/app_handle.h"
#include "menu/accelerator.h"
#include "menu/app_menu.h"
#include "menu/menu.h"
#include "models/wire.h"

namespace {

using namespace quillory_lib::menu;
using quillory_test::invoke_by_name;
using Json = nlohmann::json;

// Every label holds its own field name, so each text on screen names the field it came from.
MenuLabels named_labels() {
    // Writes the English labels once to learn the field names, builds an object mapping each name
    // to itself, and reads that back as MenuLabels.
    Json j = Json::object();
    quillory_lib::models::wire::Json english = quillory_lib::models::wire::write<MenuLabels>(english_labels());
    for (auto it = english.begin(); it != english.end(); ++it) j[it.key()] = it.key();
    auto read = quillory_lib::models::wire::read<MenuLabels>(quillory_lib::models::wire::from_json(j));
    EXPECT_TRUE(read.has_value());
    return *read;
}

// A text round trip from the wire Json to nlohmann::json, so that tests can edit or remove label
// fields by name.
Json labels_json(const MenuLabels& labels) { return Json::parse(quillory_lib::models::wire::write<MenuLabels>(labels).dump()); }

std::vector<RecentEntry> recents(int n) {
    std::vector<RecentEntry> list;
    // Entries are numbered from 1: recents(2) gives "Book 1" at /home/u/book-1 and "Book 2" at
    // /home/u/book-2.
    for (int i = 1; i <= n; ++i) list.push_back({fmt::format("Book {}", i), fmt::format("/home/u/book-{}", i)});
    return list;
}

// One line per entry: "id=text [accelerator]" for text items, "(kind)" for predefined
// ones, "-" for separators, "> title" for a submenu.
std::vector<std::string> lines(const Submenu& sub) {
    // Disabled text items gain a " disabled" suffix. Predefined items show "=text" only when they
    // carry their own text.
    std::vector<std::string> out;
    for (const Entry& e : sub.entries) {
        if (const auto* t = std::get_if<TextItem>(&e.value)) {
            std::string line = fmt::format("{}={}", t->id, t->text);
            if (t->accelerator) line += fmt::format(" [{}]", *t->accelerator);
            if (!t->enabled) line += " disabled";
            out.push_back(line);
        } else if (const auto* p = std::get_if<PredefinedItem>(&e.value)) {
            out.push_back(fmt::format("({}){}", predefined_name(p->kind), p->text ? "=" + *p->text : ""));
        } else if (std::holds_alternative<Separator>(e.value)) {
            out.push_back("-");
        } else {
            out.push_back("> " + std::get<Submenu>(e.value).title);
        }
    }
    return out;
}

const Submenu& open_recent(const Menu& m) {
    // Open Recent is taken to be the first submenu inside File, the second top-level submenu. The
    // function throws if File has none.
    for (const Entry& e : m.submenus.at(1).entries) {
        if (const auto* s = std::get_if<Submenu>(&e.value)) return *s;
    }
    throw std::runtime_error("no Open Recent");
}

// Depth-first: items inside nested submenus are visited at the point where the submenu appears.
void each_text_item(const Submenu& sub, const std::function<void(const TextItem&)>& fn) {
    for (const Entry& e : sub.entries) {
        if (const auto* t = std::get_if<TextItem>(&e.value)) fn(*t);
        if (const auto* s = std::get_if<Submenu>(&e.value)) each_text_item(*s, fn);
    }
}

TEST(Menu, SubmenusTheirEntriesIdsAndLabelsInOrder) {
    // With named labels every text equals its field name. The first submenu's title "Quillory"
    // does not come from the labels.
    const Menu m = build_app_menu(named_labels(), {});
    ASSERT_EQ(m.submenus.size(), 6u);
    struct Expected {
        std::string title;
        std::vector<std::string> entries;
    };
    const std::vector<Expected> expected = {
        {"Quillory",
         {"(about)=about_quillory", "-", "open-settings=settings [CmdOrCtrl+,]", "-", "(services)", "-", "(hide)",
          "(hide-others)", "(show-all)", "-", "(quit)"}},
        {"file_menu",
         {"new-file=new_file [CmdOrCtrl+N]", "new-window=new_window [CmdOrCtrl+Shift+N]", "new-project=new_project", "-",
          "open-directory=open_directory [CmdOrCtrl+O]", "> open_recent", "switch-project=switch_project", "-",
          "rename-file=rename_file [CmdOrCtrl+Shift+R]", "move-file=move_file [CmdOrCtrl+M]",
          "save-current-as-template=save_as_template", "-", "export-project=export_project", "-",
          "close-tab=close_tab [CmdOrCtrl+W]", "(close-window)"}},
        {"edit_menu",
         {"(undo)", "(redo)", "-", "(cut)", "(copy)", "(paste)", "(select-all)", "-",
          "project-search=find_in_project [CmdOrCtrl+Shift+F]", "go-to-line=go_to_line [CmdOrCtrl+G]", "-",
          "editor-bold=bold [CmdOrCtrl+B]", "editor-italic=italic [CmdOrCtrl+I]",
          "editor-strikethrough=strikethrough [CmdOrCtrl+Shift+X]", "editor-link=insert_link [CmdOrCtrl+K]",
          "editor-code-inline=inline_code [CmdOrCtrl+E]", "editor-heading=toggle_heading", "-",
          "copy-rich-text=copy_rich_text", "copy-plain-text=copy_plain_text", "-", "chinese-s2t=simplified_to_traditional",
          "chinese-t2s=traditional_to_simplified", "chinese-pinyin=generate_pinyin"}},
        {"view_menu",
         {"command-palette=command_palette [CmdOrCtrl+Shift+P]", "-", "toggle-sidebar=toggle_sidebar [CmdOrCtrl+Shift+B]",
          "toggle-outline=toggle_outline", "toggle-zen=toggle_zen", "toggle-draft=toggle_draft",
          "toggle-snapshot=toggle_snapshot", "toggle-stats=toggle_stats", "toggle-template=toggle_template",
          "toggle-mindmap=toggle_mindmap", "-", "toggle-split=toggle_split"}},
        {"window_menu", {"(minimize)", "(maximize)", "-", "(fullscreen)"}},
        {"help_menu", {"check-for-updates=check_for_updates"}},
    };
    // The sizes of the six expected lists, checked separately so that a length mismatch is
    // reported on its own.
    const std::vector<std::size_t> counts = {11, 16, 24, 12, 4, 1};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(m.submenus[i].title, expected[i].title);
        EXPECT_TRUE(m.submenus[i].enabled);
        EXPECT_EQ(m.submenus[i].entries.size(), counts[i]);
        EXPECT_EQ(lines(m.submenus[i]), expected[i].entries);
    }
    // An empty recent list yields one disabled placeholder whose id ends in "__none__".
    EXPECT_EQ(lines(open_recent(m)), std::vector<std::string>{"open-recent:__none__=no_recent disabled"});
}

TEST(Menu, EveryLabelShowsOnceAndOnlyTheAboutItemOfThePredefinedKindsHasText) {
    const MenuLabels named = named_labels();
    const Menu m = build_app_menu(named, {});
    // A multiset, so a label shown twice counts twice and breaks the equality at 519.
    std::multiset<std::string> shown;
    std::function<void(const Submenu&)> walk = [&](const Submenu& sub) {
        shown.insert(sub.title);
        for (const Entry& e : sub.entries) {
            if (const auto* t = std::get_if<TextItem>(&e.value)) shown.insert(t->text);
            if (const auto* p = std::get_if<PredefinedItem>(&e.value)) {
                // Of the predefined items, only About carries its own text; the others must have
                // none.
                EXPECT_EQ(p->text.has_value(), p->kind == Predefined::About) << predefined_name(p->kind);
                if (p->text) shown.insert(*p->text);
            }
            if (const auto* s = std::get_if<Submenu>(&e.value)) walk(*s);
        }
    };
    for (const Submenu& sub : m.submenus) walk(sub);
    // Removes the application title, which is not a label. Under named labels the About text is
    // "about_quillory", so erasing every "Quillory" touches nothing else.
    shown.erase("Quillory");
    std::multiset<std::string> fields;
    const Json json = labels_json(named);
    for (auto it = json.begin(); it != json.end(); ++it) fields.insert(it.key());
    // Each of the 43 label fields must appear exactly once on screen.
    EXPECT_EQ(fields.size(), 43u);
    EXPECT_EQ(shown, fields);
}

TEST(Menu, SixteenAcceleratorsAllDifferentAndReadable) {
    std::vector<std::string> accelerators;
    for (const Submenu& sub : build_default_menu().submenus) {
        each_text_item(sub, [&](const TextItem& t) {
            if (t.accelerator) accelerators.push_back(*t.accelerator);
        });
    }
    EXPECT_EQ(accelerators.size(), 16u);
    // Comparing the parsed parts rather than the strings means two spellings of the same shortcut
    // would still count as one key.
    std::set<std::tuple<bool, bool, bool, std::string>> keys;
    for (const std::string& a : accelerators) {
        const auto parsed = parse_accelerator(a);
        ASSERT_TRUE(parsed) << a;
        EXPECT_TRUE(parsed->primary) << a;
        keys.insert({parsed->primary, parsed->shift, parsed->alt, parsed->key});
    }
    EXPECT_EQ(keys.size(), 16u);
}

TEST(Menu, AcceleratorNotation) {
    struct Case {
        std::string text;
        std::optional<Accelerator> expected;
    };
    // Modifier names match without regard to case. A bare key such as F11 needs no modifier. A
    // trailing "+" with no key, empty text and unknown modifiers all give nullopt.
    const std::vector<Case> cases = {
        {"CmdOrCtrl+Shift+N", Accelerator{.primary = true, .shift = true, .key = "N"}},
        {"CmdOrCtrl+,", Accelerator{.primary = true, .key = ","}},
        {"cmdorctrl+alt+K", Accelerator{.primary = true, .alt = true, .key = "K"}},
        {"F11", Accelerator{.key = "F11"}},
        {"CmdOrCtrl+", std::nullopt},
        {"", std::nullopt},
        {"Hyper+N", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_accelerator(c.text), c.expected) << c.text;
}

TEST(Menu, OpenRecentShowsAtMostTenInListOrder) {
    struct Case {
        std::string name;
        std::vector<RecentEntry> recent;
        std::vector<std::string> expected;
    };
    std::vector<std::string> first_ten;
    // Ids are "open-recent:" followed by the path, and texts are the names. The format reuses
    // argument {0} for both.
    for (int i = 1; i <= 10; ++i) first_ten.push_back(fmt::format("open-recent:/home/u/book-{0}=Book {0}", i));
    // Twelve entries are cut to the first ten in list order. Repeated paths and empty names or
    // paths are kept as given, with no checks.
    const std::vector<Case> cases = {
        {"none", {}, {"open-recent:__none__=No Recent Projects disabled"}},
        {"ten", recents(10), first_ten},
        {"twelve", recents(12), first_ten},
        {"paths as given, names as written",
         {{"my_book", "C:\\Books\\Saga"}, {"Twice", "/a b/"}, {"Twice again", "/a b/"}, {"", ""}},
         {"open-recent:C:\\Books\\Saga=my_book", "open-recent:/a b/=Twice", "open-recent:/a b/=Twice again",
          "open-recent:="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(open_recent(build_app_menu(english_labels(), c.recent))), c.expected);
    }
}

TEST(Menu, BuiltInEnglishTexts) {
    const Menu m = build_default_menu();
    const auto app = lines(m.submenus[0]);
    EXPECT_EQ(app[0], "(about)=About Quillory");
    EXPECT_EQ(app[2], "open-settings=Settings\u2026 [CmdOrCtrl+,]");
    EXPECT_EQ(lines(open_recent(m)), std::vector<std::string>{"open-recent:__none__=No Recent Projects disabled"});
    EXPECT_EQ(english_labels().simplified_to_traditional, "Simplified \xE2\x86\x92 Traditional");
    EXPECT_EQ(english_labels().check_for_updates, "Check for Updates\xE2\x80\xA6");
    const std::vector<std::string> titles = {m.submenus[1].title, m.submenus[2].title, m.submenus[3].title,
                                             m.submenus[4].title, m.submenus[5].title};
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
    // The About metadata lives on the first entry of the application submenu.
    const auto about = std::get<PredefinedItem>(m.submenus[0].entries[0].value).about;
    ASSERT_TRUE(about);
    EXPECT_EQ(about->name, "Quillory");
    EXPECT_EQ(about->version, "0.2.10");
    EXPECT_FALSE(about->copyright.empty());
}

// The GTK thread as the command sees it: work handed to it waits in a queue until the
// test lets it run, and where events went is recorded.
class QueuedMain : public quillory_lib::AppHandle {
public:
    struct Sent {
        std::string label;  // empty: to every window
        std::string event;
        Json payload;
        bool operator==(const Sent&) const = default;
    };
    // An empty label records a broadcast to every window.
    void emit(std::string_view event, const Json& payload) override {
        std::lock_guard lock(mutex_);
        sent_.push_back({"", std::string(event), payload});
    }
    bool emit_to(std::string_view label, std::string_view event, const Json& payload) override {
        std::lock_guard lock(mutex_);
        sent_.push_back({std::string(label), std::string(event), payload});
        return true;
    }
    std::vector<std::string> window_labels() override { return {"main", "quillory-2"}; }
    void run_on_main(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    std::size_t queued() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    // Drains the queue in FIFO order and takes the lock only to pop. Each task runs unlocked, so
    // it can emit or queue more work without deadlocking on the non-recursive mutex, and work it
    // queues runs in the same call.
    void run_queued() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
        }
    }
    std::vector<Sent> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::vector<Sent> sent_;
};

class RefreshMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // The presenter records whatever menu is current at the moment it runs, not the menu that
        // existed when the presentation was queued.
        quillory_lib::set_app_handle(&main_);
        set_menu_presenter([this] { presented_.push_back(application_menu()); });
    }
    void TearDown() override {
        // Resets both hooks so later tests never reach this fixture's members after it is
        // destroyed.
        set_menu_presenter(nullptr);
        quillory_lib::set_app_handle(nullptr);
    }
    static Json args(const Json& labels, const Json& recent) { return {{"labels", labels}, {"recent", recent}}; }
    static Json recent_json(const std::vector<RecentEntry>& list) {
        Json out = Json::array();
        for (const auto& r : list) out.push_back({{"name", r.name}, {"path", r.path}});
        return out;
    }

    QueuedMain main_;
    std::vector<std::shared_ptr<const Menu>> presented_;  // GTK thread only
};

TEST_F(RefreshMenu, RebuildsLabelsAndRecentsAndHandsTheMenuToTheGtkThread) {
    Json french = labels_json(english_labels());
    french["file_menu"] = "Fichier";
    french["about_quillory"] = "\u00C0 propos de Quillory";
    french["open_recent"] = "R\u00E9cents";
    french["no_recent"] = "";  // an empty label is shown as an empty entry
    // Twelve recent entries are sent, and ten of them are shown (686).
    auto [ok, reply] = invoke_by_name("refresh_menu", args(french, recent_json(recents(12))));
    ASSERT_TRUE(ok) << reply.dump();
    // A successful refresh answers with JSON null.
    EXPECT_EQ(reply, nullptr);

    // Installed at once; shown when the GTK thread gets to it.
    const auto installed = application_menu();
    // The application title stays "Quillory" whatever labels are sent.
    EXPECT_EQ(installed->submenus[0].title, "Quillory");
    EXPECT_EQ(lines(installed->submenus[0])[0], "(about)=\u00C0 propos de Quillory");
    EXPECT_EQ(installed->submenus[1].title, "Fichier");
    EXPECT_EQ(open_recent(*installed).title, "R\u00E9cents");
    EXPECT_EQ(open_recent(*installed).entries.size(), 10u);
    // The command installs the menu at once but only queues the presentation, so nothing is shown
    // until the queued work runs.
    EXPECT_TRUE(presented_.empty());
    main_.run_queued();
    ASSERT_EQ(presented_.size(), 1u);
    // Compares pointers: the GTK thread shows the very object that was installed.
    EXPECT_EQ(presented_[0], installed);

    // The same content sent again still builds and installs a new menu; an empty list
    // brings the placeholder back, with the label sent for it.
    std::tie(ok, reply) = invoke_by_name("refresh_menu", args(french, Json::array()));
    ASSERT_TRUE(ok) << reply.dump();
    // A fresh object is built even when the content is unchanged.
    EXPECT_NE(application_menu(), installed);
    EXPECT_EQ(lines(open_recent(*application_menu())), std::vector<std::string>{"open-recent:__none__= disabled"});
}

TEST_F(RefreshMenu, MalformedArgumentsLeaveTheMenuAsItWas) {
    // Installs a known menu with two recents, so each failing case below can check that `before`
    // is still installed.
    auto [ok, reply] = invoke_by_name("refresh_menu", args(labels_json(english_labels()), recent_json(recents(2))));
    ASSERT_TRUE(ok);
    const auto before = application_menu();

    Json without_last = labels_json(english_labels());
    without_last.erase("check_for_updates");
    Json without_two = without_last;
    without_two.erase("file_menu");
    Json number = labels_json(english_labels());
    number["bold"] = 7;
    Json extra = labels_json(english_labels());
    extra["not_a_label"] = "x";
    const Json extra_in_entry = Json::array({{{"name", "N"}, {"path", "/p"}, {"pinned", true}}});

    struct Case {
        std::string name;
        Json args;
        std::optional<std::string> error;  // none: accepted
        bool whole = true;                 // false: the error begins with `error`
    };
    const std::string labels_error = "invalid args `labels` for command `refresh_menu`: ";
    const std::string recent_error = "invalid args `recent` for command `refresh_menu`: ";
    // When two labels are missing, the message names file_menu, the earlier of the two fields.
    // Extra keys are ignored both among the labels and inside a recent entry.
    const std::vector<Case> cases = {
        {"a label missing", args(without_last, Json::array()), labels_error + "missing field `check_for_updates`"},
        {"the first missing label is named", args(without_two, Json::array()), labels_error + "missing field `file_menu`"},
        {"no labels", {{"recent", Json::array()}}, labels_error + "command refresh_menu missing required key labels"},
        {"no recent", {{"labels", labels_json(english_labels())}},
         recent_error + "command refresh_menu missing required key recent"},
        {"an entry without name", args(labels_json(english_labels()), Json::array({{{"path", "/p"}}})),
         recent_error + "missing field `name`"},
        {"an entry without either key", args(labels_json(english_labels()), Json::array({Json::object()})),
         recent_error + "missing field `name`"},
        {"an entry without path", args(labels_json(english_labels()), Json::array({{{"name", "N"}}})),
         recent_error + "missing field `path`"},
        {"a label that is no string", args(number, Json::array()), labels_error + "invalid type: integer `7`", false},
        {"extra keys", args(extra, extra_in_entry), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [accepted, answer] = invoke_by_name("refresh_menu", c.args);
        if (!c.error) {
            EXPECT_TRUE(accepted) << answer.dump();
            // The extra-keys case was accepted, so its single entry, "N" at /p, replaced the
            // earlier recents.
            EXPECT_EQ(lines(open_recent(*application_menu())), std::vector<std::string>{"open-recent:/p=N"});
            continue;
        }
        EXPECT_FALSE(accepted);
        if (c.whole) EXPECT_EQ(answer, *c.error);
        else EXPECT_TRUE(answer.get<std::string>().starts_with(*c.error)) << answer.dump();
        EXPECT_EQ(application_menu(), before);
    }
}

TEST(MenuRecords, ARepeatedKeyIsRefused) {
    // A repeated key only survives in raw text, which the strict reader sees.
    std::string labels = labels_json(english_labels()).dump();
    // Puts a second "bold" just before the closing brace of the dumped object. A JSON object value
    // can hold each key only once, so the duplicate exists only in this text.
    labels.insert(labels.size() - 1, R"(,"bold":"Gras")");
    const auto read_labels = quillory_lib::models::wire::from_json_text<MenuLabels>(labels);
    ASSERT_FALSE(read_labels);
    EXPECT_TRUE(read_labels.error().starts_with("duplicate field `bold`")) << read_labels.error();
    const auto read_entry = quillory_lib::models::wire::from_json_text<RecentEntry>(R"({"name":"a","path":"/a","name":"b"})");
    ASSERT_FALSE(read_entry);
    EXPECT_TRUE(read_entry.error().starts_with("duplicate field `name`")) << read_entry.error();
}

TEST_F(RefreshMenu, OverlappingRefreshesAllAnswerWhileTheGtkThreadIsBusyAndTheLastMenuWins) {
    // The GTK thread runs nothing until every refresh has answered: a refresh that waited
    // for it would never answer.
    constexpr int kRefreshes = 24;
    std::vector<std::future<std::pair<bool, nlohmann::ordered_json>>> answers;
    for (int i = 0; i < kRefreshes; ++i) {
        // Each refresh runs on its own thread with its own File title and i % 13 recents, which
        // ranges from 0 to 12.
        answers.push_back(std::async(std::launch::async, [i] {
            Json labels = labels_json(english_labels());
            labels["file_menu"] = fmt::format("File {}", i);
            return invoke_by_name("refresh_menu", args(labels, recent_json(recents(i % 13))));
        }));
    }
    for (auto& a : answers) {
        ASSERT_EQ(a.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const auto [ok, reply] = a.get();
        EXPECT_TRUE(ok) << reply.dump();
    }
    // Every refresh answered and queued exactly one presentation, and none of them has run yet.
    EXPECT_EQ(main_.queued(), static_cast<std::size_t>(kRefreshes));
    const auto last = application_menu();
    EXPECT_TRUE(last->submenus[1].title.starts_with("File ")) << last->submenus[1].title;
    main_.run_queued();
    // Each hand-over shows whatever menu is current when it runs: the last one set.
    ASSERT_EQ(presented_.size(), static_cast<std::size_t>(kRefreshes));
    // The presenter reads the current menu when it runs, so all 24 presentations show the last
    // menu installed.
    for (const auto& shown : presented_) EXPECT_EQ(shown, last);
}

TEST_F(RefreshMenu, AClickGoesToTheWindowWhoseMenuWasClickedOnly) {
    // Each click is sent with emit_to, naming that window only, as a "menu-command" event whose
    // payload is the item id. No broadcast is recorded.
    emit_menu_command(main_, "quillory-2", "new-window");
    emit_menu_command(main_, "main", "open-recent:C:\\Books\\Saga");
    const std::vector<QueuedMain::Sent> expected = {
        {"quillory-2", "menu-command", "new-window"},
        {"main", "menu-command", "open-recent:C:\\Books\\Saga"},
    };
    EXPECT_EQ(main_.sent(), expected);
}

}  // namespace
