// The file-template format: the id rule, the reader, the summary and the writer, and
// the templates this program ships.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/template_files/template_format.h"
#include "test_support.h"

namespace {

using namespace quillory_lib;
using namespace quillory_lib::commands::template_files;

// One table row for the reader test: what labels the failure output, text is the whole file as
// read from disk, and front_matter and body are the values the reader must return for it.
struct ReadCase {
    std::string what;
    std::string text;
    std::map<std::string, std::string> front_matter;
    std::string body;
};

// The cases trace the reader's rules: a leading byte-order mark is skipped, each fence must be
// exactly three dashes once trailing CRs are dropped, front-matter lines split at their first
// colon with keys and values trimmed of Unicode white space, and the body after the closing fence
// is returned byte for byte, CRLFs included. For example, "time: 10:30" splits into key "time" and
// value "10:30".
TEST(TemplateReader, ReadsFrontMatterAndKeepsTheBodyAsWritten) {
    const ReadCase cases[] = {
        {"four lines", "---\nname: A\nmode: insert\n---", {{"name", "A"}, {"mode", "insert"}}, ""},
        {"byte-order mark and CRLF",
         "\xEF\xBB\xBF---\r\nname: A\r\nmode: insert\r\n---\r\nline 1\r\nline 2\r\n",
         {{"name", "A"}, {"mode", "insert"}},
         "line 1\r\nline 2\r\n"},
        {"blank lines: skipped in the front matter, kept at the body's start",
         "---\nname: A\n\n  \nmode: insert\n---\n\nText\n",
         {{"name", "A"}, {"mode", "insert"}},
         "\nText\n"},
        {"a second fence inside the body is body", "---\nmode: insert\n---\n---\ntitle: x\n---\n",
         {{"mode", "insert"}}, "---\ntitle: x\n---\n"},
        {"two colons split at the first", "---\ntime: 10:30\n---\n", {{"time", "10:30"}}, ""},
        {"escapes in a quoted value", "---\nname: \"say \\\"hi\\\" \\\\ a\\nb\\tc \\q end\\\"\n---\n",
         {{"name", "say \"hi\" \\ a\nb\tc \\q end\\"}}, ""},
        {"the empty quoted value", "---\ndescription: \"\"\n---\n", {{"description", ""}}, ""},
        {"apostrophes do not quote", "---\nname: 'x'\n---\n", {{"name", "'x'"}}, ""},
        {"bare values are not unescaped", "---\npath: C\\new\\tab\n---\n", {{"path", "C\\new\\tab"}}, ""},
        {"lines without a colon and empty keys are ignored; keys are case-sensitive; the later wins",
         "---\n- item\n# comment\n: orphan\nName: B\nname: first\nname: second\n---\n",
         {{"Name", "B"}, {"name", "second"}},
         ""},
        {"Unicode white space around keys and values", "---\n\u3000name\t:\u3000A b\u3000\n---\n", {{"name", "A b"}}, ""},
        {"a lone CR does not end a line; CRs before the LF are dropped", "---\r\r\nname: a\rb\r\r\n---\r\n",
         {{"name", "a\rb"}}, ""},
        {"the body keeps its own trailing text without a final line break", "---\nmode: insert\n---\nlast", {{"mode", "insert"}},
         "last"},
    };
    for (const auto& c : cases) {
        // ASSERT rather than EXPECT, because the lines below dereference the result and would be
        // invalid after a failed read.
        const auto parsed = parse_template_file(c.text);
        ASSERT_TRUE(parsed) << c.what << ": " << parsed.error().to_string();
        // Copying into a std::map makes the check depend only on the key/value pairs read, not on
        // how FrontMatter stores or orders them.
        const std::map<std::string, std::string> read(parsed->front_matter.begin(), parsed->front_matter.end());
        EXPECT_EQ(read, c.front_matter) << c.what;
        EXPECT_EQ(parsed->body, c.body) << c.what;
    }
}

// Every refusal goes through the error's to_string, so the expected text includes the "Invalid
// input: " prefix. A fence with a trailing or leading space, or a blank line before it, counts as
// no fence. An unterminated quote reports its value with trailing white space trimmed, so "abc  "
// is shown as "abc.
TEST(TemplateReader, RefusesMalformedFilesWithTheirMessages) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "Invalid input: template is empty (no front-matter)"},
        {"\xEF\xBB\xBF", "Invalid input: template is empty (no front-matter)"},
        {"--- \nname: A\n---\n", "Invalid input: template must start with --- (YAML front-matter fence)"},
        {" ---\n---\n", "Invalid input: template must start with --- (YAML front-matter fence)"},
        {"\n---\nname: A\n---\n", "Invalid input: template must start with --- (YAML front-matter fence)"},
        {"# Title\n", "Invalid input: template must start with --- (YAML front-matter fence)"},
        {"---\nname: A\nmode: insert\n", "Invalid input: template is missing the closing --- fence"},
        {"---\nname: A\n--- \n", "Invalid input: template is missing the closing --- fence"},
        {"---\nname: \"\n---\n", "Invalid input: front-matter string not terminated: \""},
        {"---\nname: \"abc  \n---\n", "Invalid input: front-matter string not terminated: \"abc"},
    };
    for (const auto& [text, message] : cases) {
        const auto parsed = parse_template_file(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().to_string(), message) << text;
    }
}

TEST(TemplateIds, FollowTheRuleAndNameTheFirstBadCharacter) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"a", std::nullopt},
        {std::string(64, 'a'), std::nullopt},
        {"9-lives-", std::nullopt},
        {"a--b", std::nullopt},
        {std::string(65, 'a'), "template id must be 1..=64 chars: " + std::string(65, 'a')},
        {"", "template id must be 1..=64 chars: "},
        {"Daily", "template id must start with lowercase letter or digit: Daily"},
        {"-a", "template id must start with lowercase letter or digit: -a"},
        {"\xC3\xA9t\xC3\xA9", "template id must start with lowercase letter or digit: \xC3\xA9t\xC3\xA9"},
        {"my_notes", "template id: illegal character '_' in my_notes"},
        {"a.b", "template id: illegal character '.' in a.b"},
        {"aB", "template id: illegal character 'B' in aB"},
        {"a'", "template id: illegal character '\\'' in a'"},
        {"a\\", "template id: illegal character '\\\\' in a\\"},
        {"a\n", "template id: illegal character '\\n' in a\n"},
        {"a\t", "template id: illegal character '\\t' in a\t"},
        {std::string("a\0", 2), "template id: illegal character '\\0' in " + std::string("a\0", 2)},
        {"a\x01", "template id: illegal character '\\u{1}' in a\x01"},
        {"a\xC3\xA9", "template id: illegal character '\xC3\xA9' in a\xC3\xA9"},
        {"e\xCC\x81", "template id: illegal character '\\u{301}' in e\xCC\x81"},
        {"a\xE2\x80\x8B", "template id: illegal character '\\u{200b}' in a\xE2\x80\x8B"},
        {"a b", "template id: illegal character ' ' in a b"},
        {"a\"", "template id: illegal character '\"' in a\""},
    };
    for (const auto& [id, message] : cases) {
        const auto valid = validate_template_id(id);
        if (!message) {
            EXPECT_TRUE(valid) << id << ": " << valid.error().to_string();
            continue;
        }
        // Here detail is compared without the to_string prefix, and kind is checked on its own.
        ASSERT_FALSE(valid) << id;
        EXPECT_EQ(valid.error().kind, AppError::Kind::InvalidInput) << id;
        EXPECT_EQ(valid.error().detail, *message) << id;
    }
}

// Builds a FrontMatter from a braced list of pairs so that the summary cases can be written
// inline.
FrontMatter fm(std::initializer_list<std::pair<const std::string, std::string>> entries) {
    return FrontMatter(entries.begin(), entries.end());
}

// A missing name falls back to the id, but a name given as empty stays empty. An empty description
// becomes absent, unknown keys such as extra are ignored, and a non-empty defaultFilename is kept.
TEST(TemplateSummary, NameFallsBackModeIsCheckedAndEmptyOptionalsAreAbsent) {
    const auto insert = summary_from_front_matter("notes", TemplateSource::Project, fm({{"mode", "insert"}}));
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->name, "notes");
    EXPECT_EQ(insert->source, TemplateSource::Project);

    const auto named = summary_from_front_matter(
        "x", TemplateSource::Bundled,
        fm({{"name", ""}, {"mode", "new-file"}, {"description", ""}, {"defaultFilename", "x.md"}, {"extra", "kept"}}));
    ASSERT_TRUE(named);
    EXPECT_EQ(*named, (TemplateFileSummary{.id = "x",
                                           .source = TemplateSource::Bundled,
                                           .name = "",
                                           .mode = TemplateMode::NewFile,
                                           .description = std::nullopt,
                                           .default_filename = "x.md"}));

    // The mode is matched case-sensitively and a missing mode is reported as the empty string. In
    // the message the mode is quoted with its quote, backslash and tab escaped, while an
    // apostrophe stays bare. new-file needs a defaultFilename that is present and non-empty.
    const std::pair<FrontMatter, std::string> failures[] = {
        {fm({{"name", "A"}}), "template t: unknown mode \"\" (expected 'insert' or 'new-file')"},
        {fm({{"mode", "Insert"}}), "template t: unknown mode \"Insert\" (expected 'insert' or 'new-file')"},
        {fm({{"mode", "a\"b\\c\td"}}), "template t: unknown mode \"a\\\"b\\\\c\\td\" (expected 'insert' or 'new-file')"},
        {fm({{"mode", "it's"}}), "template t: unknown mode \"it's\" (expected 'insert' or 'new-file')"},
        {fm({{"mode", "new-file"}}), "template t: mode new-file requires a defaultFilename"},
        {fm({{"mode", "new-file"}, {"defaultFilename", ""}}), "template t: mode new-file requires a defaultFilename"},
    };
    for (const auto& [front, message] : failures) {
        const auto s = summary_from_front_matter("t", TemplateSource::Bundled, front);
        ASSERT_FALSE(s) << message;
        // to_string adds "Invalid input: " before the detail, and the detail names the id passed
        // in, t.
        EXPECT_EQ(s.error().to_string(), "Invalid input: " + message);
    }
}

// The reader removes the quotes before the summary sees the value, so "new-file" matches the mode
// exactly as the bare word would.
TEST(TemplateSummary, AQuotedModeReadsLikeABareOne) {
    const auto parsed = parse_template_file("---\nmode: \"new-file\"\ndefaultFilename: a.md\n---\n");
    ASSERT_TRUE(parsed);
    const auto s = summary_from_front_matter("a", TemplateSource::Bundled, parsed->front_matter);
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ(s->mode, TemplateMode::NewFile);
}

// The writer emits name, mode, description and defaultFilename in that order, each line ending in
// a single LF. An absent description is left out entirely. The body is appended verbatim, so its
// CRLF survives, and an empty body leaves the text ending right after the closing fence's line
// feed.
TEST(TemplateWriter, WritesTheFourKeysInOrderWithSingleLineFeeds) {
    const TemplateFrontMatterInput notes{.name = "Notes", .mode = TemplateMode::NewFile, .default_filename = "notes.md"};
    EXPECT_EQ(render_template_file(notes, "Body\r\n"), "---\nname: Notes\nmode: new-file\ndefaultFilename: notes.md\n---\nBody\r\n");
    const TemplateFrontMatterInput all{
        .name = "A", .mode = TemplateMode::Insert, .description = "d", .default_filename = "f.md"};
    EXPECT_EQ(render_template_file(all, ""), "---\nname: A\nmode: insert\ndescription: d\ndefaultFilename: f.md\n---\n");
}

// A value is quoted when the reader would otherwise change it: a colon anywhere, a leading -, #, &
// or * or apostrophe, a double quote, leading or trailing white space, a line break, or emptiness.
// Inside quotes only backslash, double quote and newline are escaped, so a tab, ideographic space
// or CR stays raw. A backslash or inner tab alone leaves the value bare, since bare values are not
// unescaped.
TEST(TemplateWriter, QuotesWhatTheReaderWouldChangeAndReadsBackTheSameValues) {
    const std::pair<std::string, std::string> cases[] = {
        {"Chapter 1.2 new-file", "Chapter 1.2 new-file"},
        {"Title: Subtitle", "\"Title: Subtitle\""},
        {"C:\\Users\\me", "\"C:\\\\Users\\\\me\""},
        {"-dash", "\"-dash\""},
        {"#tag", "\"#tag\""},
        {"&a", "\"&a\""},
        {"*a", "\"*a\""},
        {"'q'", "\"'q'\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"trailing ", "\"trailing \""},
        {"   ", "\"   \""},
        {"two\nlines", "\"two\\nlines\""},
        {"", "\"\""},
        {"a\\b", "a\\b"},
        {"tab\tinside", "tab\tinside"},
        // White space the reader trims: a tab, an ideographic space, a carriage return.
        {"ends with tab\t", "\"ends with tab\t\""},
        {"\u3000indented", "\"\u3000indented\""},
        {"cr\r", "\"cr\r\""},
    };
    for (const auto& [value, written] : cases) {
        EXPECT_EQ(quote_front_matter_value(value), written) << value;
        // The same value fills three fields at once, to show that quoting behaves the same for
        // each key and disturbs neither mode nor body on the way back.
        const TemplateFrontMatterInput input{
            .name = value, .mode = TemplateMode::Insert, .description = value, .default_filename = value};
        const auto parsed = parse_template_file(render_template_file(input, "body\n"));
        ASSERT_TRUE(parsed) << value << ": " << parsed.error().to_string();
        EXPECT_EQ(parsed->front_matter.at("name"), value);
        EXPECT_EQ(parsed->front_matter.at("description"), value);
        EXPECT_EQ(parsed->front_matter.at("defaultFilename"), value);
        EXPECT_EQ(parsed->front_matter.at("mode"), "insert");
        EXPECT_EQ(parsed->body, "body\n");
    }
}

// Each template shipped beside the program is a valid template whose text is exactly
// what the writer makes of its own front matter and body.
TEST(BundledTemplates, AreValidAndInTheWritersOwnForm) {
    // The source folder of the shipped templates, supplied to the test at build time.
    const std::filesystem::path folder = QUILLORY_BUNDLED_TEMPLATES_SOURCE;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
        const std::string id = entry.path().stem().string();
        // Every entry must be a .md file, because its stem is taken as the template id.
        ASSERT_EQ(entry.path().extension(), ".md") << entry.path();
        EXPECT_TRUE(validate_template_id(id)) << id;
        const std::string text = quillory_test::read_file(entry.path());
        const auto parsed = parse_template_file(text);
        ASSERT_TRUE(parsed) << id << ": " << parsed.error().to_string();
        const auto summary = summary_from_front_matter(id, TemplateSource::Bundled, parsed->front_matter);
        ASSERT_TRUE(summary) << id << ": " << summary.error().to_string();
        // Each shipped file must set its own name instead of relying on the fallback to its id.
        EXPECT_NE(summary->name, id) << "a shipped template names itself";
        const TemplateFrontMatterInput input{.name = summary->name,
                                             .mode = summary->mode,
                                             .description = summary->description,
                                             .default_filename = summary->default_filename};
        // Re-rendering the summary with the parsed body must reproduce the file byte for byte, so
        // each shipped file already uses the writer's key order, quoting and LF fences.
        EXPECT_EQ(render_template_file(input, parsed->body), text) << id;
    }
    // Makes sure an empty folder cannot pass the loop vacuously.
    EXPECT_GE(count, 1);
}

}  // namespace
