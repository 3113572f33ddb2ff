// The seven built-in project templates: the catalogue, the seed files each writes in
// English or Chinese, and the `project.toml` text each generates. The texts are constants
// that new projects start from; the name and journal-date headings are made per call.
#include <array>
#include <cstdio>

#include <fmt/format.h>

#include "commands/template/template.h"

namespace quillory_lib::commands::template_ {

namespace {

// Seven entries, each an id, display name, category and description. is_builtin_id matches these
// ids, and builtin_seed_files and builtin_project_toml branch on the same strings. An id added
// here without branches there gets no seed files and a novel-type project.toml with no outline.
constexpr std::array<BuiltinTemplate, 7> kCatalogue{{
    {"blank", "Blank", "general", "Empty project with default settings"},
    {"novel", "Novel", "fiction", "Novel project with chapter structure"},
    {"long-novel", "Long Novel", "fiction",
     "Multi-volume novel with character profiles, world-building notes, and chapter folders"},
    {"short-story", "Short Story", "fiction", "Short story with a single manuscript file and planning notes"},
    {"screenplay", "Screenplay", "fiction", "Three-act screenplay with character list and scene structure"},
    {"blog", "Blog", "non-fiction", "Blog with posts and drafts folders"},
    {"journal", "Journal", "personal", "Daily journal with date-based files"},
}};

// One language's file names and seed texts. Both functions below pick kEnglish or kChinese by the
// chinese flag, and a field left out of an initializer is an empty view.
struct Texts {
    std::array<std::string_view, 5> chapter_file;     // novel: 1-3; long-novel: 1-5 under volumes
    std::array<std::string_view, 5> chapter_heading;
    // Folder names that long-novel seed paths are joined under with a slash.
    std::string_view volume1, volume2;
    std::string_view outline, outline_text, characters, characters_text, world, world_text;
    std::string_view manuscript, notes, notes_text;
    std::string_view cast, cast_text;
    std::array<std::string_view, 3> act_file, act_text;
    std::string_view post, post_text;
};

constexpr Texts kEnglish{
    .chapter_file = {"Chapter 1.md", "Chapter 2.md", "Chapter 3.md", "Chapter 4.md", "Chapter 5.md"},
    .chapter_heading = {"# Chapter 1\n\n", "# Chapter 2\n\n", "# Chapter 3\n\n", "# Chapter 4\n\n", "# Chapter 5\n\n"},
    .volume1 = "Volume 1",
    .volume2 = "Volume 2",
    .outline = "Outline.md",
    .outline_text = "# Outline\n\n## Synopsis\n\n\n\n## Themes\n\n\n\n## Plotlines\n\n### Main Plot\n\n\n\n### Subplot\n\n\n",
    .characters = "Characters.md",
    .characters_text = "# Characters\n\n## Protagonist\n\n**Name**:\n\n**Age**:\n\n**Personality**:\n\n**Background**:\n\n---\n\n"
                       "## Supporting Cast\n\n\n\n---\n\n## Antagonist\n\n\n",
    .world = "Worldbuilding.md",
    .world_text = "# Worldbuilding\n\n## Era\n\n\n\n## Geography\n\n\n\n## Society\n\n\n\n## Key Concepts\n\n\n",
    .manuscript = "Manuscript.md",
    .notes = "Notes.md",
    .notes_text = "# Notes\n\n## Inspiration\n\n\n\n## Core Conflict\n\n\n\n## Character Sketches\n\n\n\n## Ending Ideas\n\n\n",
    .cast = "Cast.md",
    .cast_text = "# Cast\n\n## Main Characters\n\n**Name**:\n**Role**:\n**Bio**:\n\n---\n\n## Supporting Characters\n\n\n",
    .act_file = {"Act 1.md", "Act 2.md", "Act 3.md"},
    .act_text = {"# Act 1\n\n## Scene 1\n\n**Location**:\n**Time**:\n\n---\n\n",
                 "# Act 2\n\n## Scene 1\n\n**Location**:\n**Time**:\n\n---\n\n",
                 "# Act 3\n\n## Scene 1\n\n**Location**:\n**Time**:\n\n---\n\n"},
    .post = "posts/first-post.md",
    .post_text = "# My First Post\n\n",
};

// Same layout as kEnglish. These names are UTF-8 and reach the file system through fs::u8path in
// fill_builtin.
constexpr Texts kChinese{
    .chapter_file = {"第一章.md", "第二章.md", "第三章.md", "第四章.md", "第五章.md"},
    .chapter_heading = {"# 第一章\n\n", "# 第二章\n\n", "# 第三章\n\n", "# 第四章\n\n", "# 第五章\n\n"},
    .volume1 = "第一卷",
    .volume2 = "第二卷",
    .outline = "大纲.md",
    .outline_text = "# 大纲\n\n## 故事梗概\n\n\n\n## 主题\n\n\n\n## 故事线\n\n### 主线\n\n\n\n### 副线\n\n\n",
    .characters = "人物设定.md",
    .characters_text = "# 人物设定\n\n## 主角\n\n**姓名**：\n\n**年龄**：\n\n**性格**：\n\n**背景**：\n\n---\n\n"
                       "## 配角\n\n\n\n---\n\n## 反派\n\n\n",
    .world = "世界观.md",
    .world_text = "# 世界观\n\n## 时代背景\n\n\n\n## 地理环境\n\n\n\n## 社会结构\n\n\n\n## 重要设定\n\n\n",
    .manuscript = "正文.md",
    .notes = "创作笔记.md",
    .notes_text = "# 创作笔记\n\n## 灵感来源\n\n\n\n## 核心冲突\n\n\n\n## 人物速写\n\n\n\n## 结局构想\n\n\n",
    .cast = "人物表.md",
    .cast_text = "# 人物表\n\n## 主要人物\n\n**角色名**：\n**身份**：\n**简介**：\n\n---\n\n## 次要人物\n\n\n",
    .act_file = {"第一幕.md", "第二幕.md", "第三幕.md"},
    .act_text = {"# 第一幕\n\n## 场景一\n\n**场景**：\n**时间**：\n\n---\n\n",
                 "# 第二幕\n\n## 场景一\n\n**场景**：\n**时间**：\n\n---\n\n",
                 "# 第三幕\n\n## 场景一\n\n**场景**：\n**时间**：\n\n---\n\n"},
    .post = "posts/第一篇.md",
    .post_text = "# 第一篇\n\n",
};

// A level-one Markdown heading followed by a blank line, for the headings made per call from the
// project name or the journal date; the text is inserted unescaped.
std::string heading(std::string_view text) { return fmt::format("# {}\n\n", text); }

// A TOML basic string's content: quote and backslash escaped, control characters as escapes.
std::string toml_basic(std::string_view s) {
    std::string out;
    // Iterating as unsigned char keeps the bytes of multibyte UTF-8 sequences above 0x7f, so the
    // control-character test below leaves them alone.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{:04X}", c);
                else out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace

// A span over the static array, valid for the program's whole run.
std::span<const BuiltinTemplate> builtin_templates() { return kCatalogue; }

bool is_builtin_id(std::string_view id) {
    for (const auto& t : kCatalogue)
        if (t.id == id) return true;
    return false;
}

// Returns each seed file's relative path and text. The novel's first chapter and the short story's
// manuscript are headed with the project name instead of a fixed heading. Any id without a branch,
// blank included, yields no files.
std::vector<SeedFile> builtin_seed_files(std::string_view id, bool chinese, std::string_view project_name,
                                         std::string_view journal_date) {
    const Texts& x = chinese ? kChinese : kEnglish;
    auto s = [](std::string_view p, std::string t) { return SeedFile{std::string(p), std::move(t)}; };
    auto in = [](std::string_view folder, std::string_view file) { return fmt::format("{}/{}", folder, file); };
    if (id == "novel")
        return {s(x.chapter_file[0], heading(project_name)), s(x.chapter_file[1], std::string(x.chapter_heading[1])),
                s(x.chapter_file[2], std::string(x.chapter_heading[2]))};
    if (id == "long-novel")
        return {s(x.outline, std::string(x.outline_text)),
                s(x.characters, std::string(x.characters_text)),
                s(x.world, std::string(x.world_text)),
                s(in(x.volume1, x.chapter_file[0]), std::string(x.chapter_heading[0])),
                s(in(x.volume1, x.chapter_file[1]), std::string(x.chapter_heading[1])),
                s(in(x.volume1, x.chapter_file[2]), std::string(x.chapter_heading[2])),
                s(in(x.volume2, x.chapter_file[3]), std::string(x.chapter_heading[3])),
                s(in(x.volume2, x.chapter_file[4]), std::string(x.chapter_heading[4]))};
    if (id == "short-story") return {s(x.manuscript, heading(project_name)), s(x.notes, std::string(x.notes_text))};
    if (id == "screenplay")
        return {s(x.cast, std::string(x.cast_text)), s(x.act_file[0], std::string(x.act_text[0])),
                s(x.act_file[1], std::string(x.act_text[1])), s(x.act_file[2], std::string(x.act_text[2]))};
    // The empty drafts/.gitkeep makes fill_builtin create the drafts folder in the new project.
    if (id == "blog") return {s(x.post, std::string(x.post_text)), s("drafts/.gitkeep", "")};
    // The journal's single file is named after journal_date plus .md and headed with that same
    // date.
    if (id == "journal") return {s(fmt::format("{}.md", journal_date), heading(journal_date))};
    return {};
}

// The project table holds the escaped name and the type: blog, journal or else novel. An outline
// table lists top-level seed files for the four templates that have them. The writing table sets a
// daily goal of 1000 for short-story, 1500 for screenplay and 2000 otherwise.
std::string builtin_project_toml(std::string_view id, bool chinese, std::string_view project_name) {
    const Texts& x = chinese ? kChinese : kEnglish;
    std::string_view type = id == "blog" ? "blog" : id == "journal" ? "journal" : "novel";
    int goal = id == "short-story" ? 1000 : id == "screenplay" ? 1500 : 2000;
    std::vector<std::string_view> outline;
    if (id == "novel") outline = {x.chapter_file[0], x.chapter_file[1], x.chapter_file[2]};
    else if (id == "long-novel") outline = {x.outline, x.characters, x.world};
    else if (id == "short-story") outline = {x.manuscript, x.notes};
    else if (id == "screenplay") outline = {x.cast, x.act_file[0], x.act_file[1], x.act_file[2]};

    // The project name is the only caller-supplied text here and goes through toml_basic, so a
    // quote in it stays inside the string.
    std::string out = fmt::format("[project]\nname = \"{}\"\ntype = \"{}\"\nversion = \"0.1.0\"\n\n", toml_basic(project_name), type);
    if (!outline.empty()) {
        std::string items;
        // Entries are quoted as they stand and joined with ", ", e.g. the English novel gives
        // order = ["Chapter 1.md", "Chapter 2.md", "Chapter 3.md"]; they come from the constant
        // tables.
        for (auto entry : outline) items += fmt::format("{}\"{}\"", items.empty() ? "" : ", ", entry);
        out += fmt::format("[outline]\norder = [{}]\n\n", items);
    }
    out += fmt::format("[writing]\ndaily_goal = {}\nauto_save_minutes = 5\n", goal);
    return out;
}

// Formats the UTC calendar day of now as four-digit year, two-digit month and day separated by
// hyphens.
std::string utc_date(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto secs = duration_cast<seconds>(now.time_since_epoch()).count();
    // Whole days since the epoch by integer division, e.g. 172805 seconds is day 2; a time before
    // the epoch is clamped to day 0.
    const sys_days day{days{secs < 0 ? 0 : secs / 86400}};
    const year_month_day ymd{day};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
}

}  // namespace quillory_lib::commands::template_
