// Project search over real folders: what is searched, how case is folded, where hits
// are reported (UTF-16 offsets of the stored line), the limit, and the walk order.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "commands/file/search.h"
#include "services/search_lower.h"
#include "services/text_search/text_search.h"
#include "test_support.h"

namespace fs = std::filesystem;
using quillory_lib::commands::file::search_in_project;
using quillory_lib::commands::file::SearchMatch;
using quillory_test::TempDir;
namespace ts = quillory_lib::services::text_search;

namespace {

struct Found {
    std::string rel;
    uint64_t line;
    std::string text;
    uint64_t start, end;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << f.rel << ":" << f.line << " [" << f.start << "," << f.end << ") \"" << f.text << "\"";
}

std::vector<Found> search(const TempDir& dir, const std::string& query) {
    auto r = search_in_project(dir.path().string(), query);
    EXPECT_TRUE(r);
    std::vector<Found> out;
    for (const SearchMatch& m : *r) {
        EXPECT_EQ(m.file_name, fs::path(m.file_path).filename().string());
        out.push_back({fs::relative(m.file_path, dir.path()).string(), m.line_number, m.line_text, m.match_start, m.match_end});
    }
    return out;
}

}  // namespace

TEST(SearchInProject, CaseFoldingAndOffsets) {
    struct Case {
        std::string name, content, query;
        std::vector<Found> want;  // in a.md
    };
    const std::vector<Case> cases = {
        {"any case of the query and the line", "world World\nWORLD", "WORLD",
         {{"a.md", 1, "world World", 0, 5}, {"a.md", 1, "world World", 6, 11}, {"a.md", 2, "WORLD", 0, 5}}},
        {"sharp s is not ss", "Straße", "ss", {}},
        {"a capital sigma is always the medial one", "ΟΔΟΣ\nοδοσ\nοδος", "ΟΔΟΣ",
         {{"a.md", 1, "ΟΔΟΣ", 0, 4}, {"a.md", 2, "οδοσ", 0, 4}}},
        {"offsets count UTF-16 units", "😀 abc", "abc", {{"a.md", 1, "😀 abc", 3, 6}}},
        {"CRLF lines lose their CR", "one\r\ntwo abc\r\n", "ABC", {{"a.md", 2, "two abc", 4, 7}}},
        {"a CR without LF stays", "abc\r", "abc", {{"a.md", 1, "abc\r", 0, 3}}},
        {"the BOM is the first character", "\xEF\xBB\xBFhello", "hello", {{"a.md", 1, "\xEF\xBB\xBFhello", 1, 6}}},
        {"hits overlap", "aaaa", "aa", {{"a.md", 1, "aaaa", 0, 2}, {"a.md", 1, "aaaa", 1, 3}, {"a.md", 1, "aaaa", 2, 4}}},
        {"a hit inside a character's expansion is empty", "İ", "i", {{"a.md", 1, "İ", 0, 0}}},
        {"offsets stay on the stored line after an expansion", "İstanbul", "STAN", {{"a.md", 1, "İstanbul", 1, 5}}},
        {"no hit across lines", "end\nstart", "d\ns", {}},
        {"blank queries search for blanks", "a  b", " ", {{"a.md", 1, "a  b", 1, 2}, {"a.md", 1, "a  b", 2, 3}}},
        {"line numbers count empty lines", "x\n\n\nneedle\n", "needle", {{"a.md", 4, "needle", 0, 6}}},
        {"Chinese text", "第一章 风起\n第二章", "风起", {{"a.md", 1, "第一章 风起", 4, 6}}},
        {"an empty query finds nothing", "anything", "", {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        quillory_test::write_file(dir / "a.md", c.content);
        EXPECT_EQ(search(dir, c.query), c.want) << c.name;
    }
}

TEST(SearchInProject, SearchesOnlyTextFilesOutsideHiddenFolders) {
    TempDir dir;
    const std::vector<std::pair<std::string, bool>> files = {
        {"a.md", true},
        {"b.markdown", true},
        {"c.txt", true},
        {"d.json", true},
        {"e.jsonl", true},
        {"f.csv", true},
        {"README.MD", false},
        {"notes.Markdown", false},
        {"image.png", false},
        {"md", false},
        {".draft.md", false},
        {".git/HEAD.md", false},
        {".quillory/drafts/d1.md", true},
        {".quillory/.cache/x.md", false},
        {"sub/.hidden/y.md", false},
        {"sub/deep/z.md", true},
    };
    for (const auto& [rel, searched] : files) quillory_test::write_file(dir / rel, "the needle\n");
    // Legacy encodings are not UTF-8 and stay out, as do links to files and folders.
    quillory_test::write_file(dir / "latin1.md", "needle caf\xE9\n");
    quillory_test::write_file(dir.path().parent_path() / (dir.path().filename().string() + "-outside/o.md"), "needle");
    fs::create_symlink(dir / "a.md", dir / "link.md");
    fs::create_symlink(dir.path().string() + "-outside", dir / "linked-folder");

    std::set<std::string> want, got;
    for (const auto& [rel, searched] : files)
        if (searched) want.insert(rel);
    for (const auto& f : search(dir, "NEEDLE")) got.insert(f.rel);
    EXPECT_EQ(got, want);
    fs::remove_all(dir.path().string() + "-outside");
}

TEST(SearchInProject, RootsThatAreLinksFilesOrMissing) {
    TempDir dir;
    quillory_test::write_file(dir / "proj/ch.md", "needle");
    quillory_test::write_file(dir / ".lone.md", "needle");
    fs::create_symlink(dir / "proj", dir / "proj-link");

    // A linked root is followed; paths are formed from the root as given, even with a
    // trailing separator.
    auto linked = search_in_project((dir / "proj-link").string() + "/", "needle");
    ASSERT_TRUE(linked);
    ASSERT_EQ(linked->size(), 1u);
    EXPECT_EQ((*linked)[0].file_path, (dir / "proj-link").string() + "/ch.md");

    // A file as root is the whole walk, hidden name or not.
    auto single = search_in_project((dir / ".lone.md").string(), "needle");
    ASSERT_TRUE(single);
    ASSERT_EQ(single->size(), 1u);
    EXPECT_EQ((*single)[0].file_name, ".lone.md");

    auto missing = search_in_project((dir / "nothing").string(), "needle");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());
}

TEST(SearchInProject, StopsAtTwoHundredHitsInWalkOrder) {
    TempDir dir;
    std::string many;
    for (int i = 0; i < 250; ++i) many += "hit\n";
    quillory_test::write_file(dir / "many.md", many);
    auto hits = search(dir, "hit");
    ASSERT_EQ(hits.size(), 200u);
    for (uint64_t i = 0; i < 200; ++i) EXPECT_EQ(hits[i].line, i + 1);

    // Across files: the walk order, with a folder's whole subtree together, and the
    // limit counting hits, not files.
    const std::vector<std::string> rels = {"a.md", "sub/b.md", "sub/inner/c.md", "z.md", "other/d.md"};
    TempDir once;
    for (const auto& rel : rels) quillory_test::write_file(once / rel, "hit");
    std::vector<std::string> walk;
    for (const auto& f : search(once, "hit")) walk.push_back(f.rel);
    ASSERT_EQ(walk.size(), rels.size());
    const auto b = std::find(walk.begin(), walk.end(), "sub/b.md") - walk.begin();
    const auto c = std::find(walk.begin(), walk.end(), "sub/inner/c.md") - walk.begin();
    EXPECT_EQ(std::abs(b - c), 1) << "the files below sub/ come together";

    TempDir tree;
    for (const auto& rel : rels) {
        std::string text;
        for (int i = 0; i < 50; ++i) text += "x hit\n";
        quillory_test::write_file(tree / rel, text);
    }
    std::vector<Found> want;
    // Same names, same creation order: the file system lists them alike.
    for (size_t i = 0; i < 4; ++i) {
        for (uint64_t line = 1; line <= 50; ++line) want.push_back({walk[i], line, "x hit", 2, 5});
    }
    EXPECT_EQ(search(tree, "hit"), want);

    // Exactly 200 occurrences give all 200.
    TempDir exact;
    quillory_test::write_file(exact / "e.md", std::string(200, 'q'));
    EXPECT_EQ(search(exact, "q").size(), 200u);
}

TEST(SearchInProject, WireForm) {
    const SearchMatch m{"/p/a.md", "a.md", 3, "line", 1, 2};
    EXPECT_EQ(quillory_lib::models::wire::to_compact(quillory_lib::models::wire::write(m)),
              R"({"file_path":"/p/a.md","file_name":"a.md","line_number":3,"line_text":"line","match_start":1,"match_end":2})");
}

// The faster whole-text searches are shortcuts of the line-by-line definition: they must
// agree with it on every text. The alphabets steer texts into each of them: lowering that
// changes only ASCII, lowering that keeps byte offsets, and lowering that moves them.
TEST(SearchText, WholeTextSearchAgreesWithLineByLine) {
    const std::vector<std::string> ascii_only = {"a", "A", "b", "B", " ", "\r", "\n", "é", "σ", "ς", "😀", "ß", "中", "i", "k"};
    std::vector<std::string> keeps_offsets = ascii_only;
    keeps_offsets.insert(keeps_offsets.end(), {"É", "Σ"});
    std::vector<std::string> moves_offsets = keeps_offsets;
    moves_offsets.insert(moves_offsets.end(), {"İ", "\u212A" /* Kelvin sign */});
    const std::vector<const std::vector<std::string>*> alphabets = {&ascii_only, &keeps_offsets, &moves_offsets};

    std::mt19937 rng(12345);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::string scratch;
    using Hits = std::vector<std::tuple<size_t, std::string, size_t, size_t>>;
    auto collect = [](Hits& into) {
        return [&into](const ts::Hit& h) {
            into.emplace_back(h.line_number, std::string(h.line), h.start_utf16, h.end_utf16);
            return true;
        };
    };
    size_t total_hits = 0;
    for (int round = 0; round < 6000; ++round) {
        const auto& alphabet = *alphabets[round % alphabets.size()];
        std::string text, query;
        for (size_t i = 0, len = pick(40); i < len; ++i) text += alphabet[pick(alphabet.size())];
        for (size_t i = 0, len = 1 + pick(3); i < len; ++i) query += moves_offsets[pick(moves_offsets.size())];
        const std::string q = quillory_lib::services::search_lower::lower(query);

        Hits whole, by_line;
        ASSERT_TRUE(ts::search_text(text, q, scratch, collect(whole)));
        ts::search_lines(text, q, collect(by_line));
        ASSERT_EQ(whole, by_line) << "text \"" << text << "\" query \"" << query << "\"";
        total_hits += whole.size();
    }
    EXPECT_GT(total_hits, 1000u) << "the random texts must actually hit";
    EXPECT_FALSE(ts::search_text("ok\xFFno", "ok", scratch, [](const ts::Hit&) { return true; }));
}

// Files that are not UTF-8 are skipped whole, whichever path would have searched them.
TEST(SearchText, OnlyValidUtf8IsSearched) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"\xE4\xB8\xAD", true},           // 中
        {"\xED\x9F\xBF", true},           // last character before the surrogates
        {"\xEF\xBF\xBF", true},           // a noncharacter is still UTF-8
        {"\xF0\x9F\x98\x80", true},      // emoji
        {"\xC3\x89", true},               // É, which lowers
        {"\xE0\x80\x80", false},          // overlong
        {"\xC0\xAF", false},              // overlong
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"\xE4\xB8", false},              // cut short
        {"\x80", false},                  // stray continuation
        {"\xE4\x41\xAD", false},          // ASCII inside a sequence
        {"caf\xE9", false},               // Latin-1
    };
    std::string scratch;
    for (const auto& c : cases) {
        for (const std::string& text : {c.bytes, "needle " + c.bytes + " needle", std::string(40, 'x') + c.bytes}) {
            size_t hits = 0;
            const bool searched = ts::search_text(text, "needle", scratch, [&](const ts::Hit&) { return ++hits, true; });
            EXPECT_EQ(searched, c.valid) << testing::PrintToString(text);
            if (!c.valid) {
                EXPECT_EQ(hits, 0u);
            }
        }
    }
}

// Lowering one code point at a time must be exactly ICU's full lower-case mapping of
// that code point alone (where no context rule can apply).
TEST(SearchText, LoweringMatchesTheFullMappingOfEveryCodePoint) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        icu::UnicodeString u(static_cast<UChar32>(cp));
        u.toLower(icu::Locale::getRoot());
        std::string want;
        u.toUTF8String(want);
        std::string got;
        quillory_lib::services::search_lower::append_lower(cp, got);
        ASSERT_EQ(got, want) << "U+" << std::hex << static_cast<uint32_t>(cp);
    }
}
