// Writing statistics on real folders with a data root of the test's own: the word count,
// UTC days, the store file's exact text and its damage rules, the 30-day overview and its
// streak, the chapter walk, concurrent records, and both commands called by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "invoke_by_name.h"
#include "services/portable.h"
#include "services/writing_stats/writing_stats.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace ws = quillory_lib::services::writing_stats;
using quillory_test::read_file;
using quillory_test::TempDir;
using quillory_test::write_file;
using Clock = ws::Clock;
using Json = nlohmann::ordered_json;

// Worked from the date table below: 2024-01-01 is day 19723, and adding 31 days of January and 28
// of February gives 19782 for February 29.
constexpr int64_t kLeapDay2024 = 19782;  // 2024-02-29

// Turns a day count since the epoch into a clock reading at the given second of that UTC day, noon
// by default, so a record lands on the middle of the day unless a test asks for an edge. For
// example, at_day(19782, 86399) is 19782 * 86400 + 86399 = 1709251199 seconds, the last second of
// 2024-02-29.
Clock::time_point at_day(int64_t day, int64_t second_of_day = 12 * 3600) {
    return Clock::time_point(std::chrono::seconds(day * 86400 + second_of_day));
}

TEST(WritingStatsWords, CountsRunsAndEveryCjkCharacter) {
    struct Case {
        const char* name;
        std::string text;
        uint64_t words;
    };
    // Each case fixes one separator or script rule: every ideograph, kana, Hangul syllable or
    // full-width form counts as one word in the English and CJK mix cases, while other non-blank
    // characters join into runs, so Markdown marks, dashes and link syntax are counted like any
    // other run.
    const Case cases[] = {
        {"English", "Hello world", 2},
        {"ideographs", "你好世界", 4},
        {"mixed", "Hello你好", 3},
        {"full-width comma and ideographic full stop count", "你好，世界。", 6},
        {"spaces and line breaks only", "  \n\r\n\t ", 0},
        {"empty", "", 0},
        {"form feed joins a word", "a\fb", 1},
        {"full-width letters", "ＡＢＣ", 3},
        {"half-width katakana are full-width forms", "ｱｲｳ", 3},
        {"hiragana is a run", "こんにちは 世界", 3},
        {"Hangul is a run", "안녕하세요 친구", 2},
        {"punctuation stays in its word", "well-known, isn't it?", 3},
        {"a lone dash is a word", "a - b", 3},
        {"heading mark is a word", "# Chapter One", 3},
        {"emphasis marks stay in the word", "**bold** and _it_", 3},
        {"list and quote marks are words", "- item\n> quote", 4},
        {"link syntax is one run", "[text](http://x.y/z)", 1},
        {"no-break space does not separate", "a\u00A0b", 1},
        {"ideographic space is a word of its own", "a\u3000b", 3},
        {"blank by White_Space, NEL and ideographic space included", "\u0085\u3000\u00A0", 0},
        {"byte-order mark is not white space", "\uFEFF", 1},
        {"extension B ideograph", "\U00020000x", 2},
        {"extension G ideograph", "\U00030000", 1},
        {"CRLF line breaks", "one\r\ntwo\r\n", 2},
        {"leading and trailing blanks", "  word  ", 1},
    };
    // The case name is streamed into the failure so a wrong count names the text that broke.
    for (const Case& c : cases) EXPECT_EQ(ws::count_text_words(c.text), c.words) << c.name;
}

TEST(WritingStatsDates, UtcDaysAsProlepticGregorianDates) {
    struct Case {
        int64_t seconds;
        const char* date;
    };
    // Day boundaries, leap days in 2000 and 2024, and the non-leap 2100 are covered; negative
    // seconds, one second or 400 days before the epoch, must read as 1970-01-01 and not as an
    // earlier date.
    const Case cases[] = {
        {0, "1970-01-01"},
        {86399, "1970-01-01"},
        {86400, "1970-01-02"},
        {59LL * 86400, "1970-03-01"},
        {11016LL * 86400, "2000-02-29"},
        {19723LL * 86400, "2024-01-01"},
        {kLeapDay2024 * 86400 + 86399, "2024-02-29"},
        {47541LL * 86400, "2100-03-01"},
        {-1, "1970-01-01"},  // a clock before the epoch reads as the epoch
        {-86400LL * 400, "1970-01-01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ws::today_date_string(Clock::time_point(std::chrono::seconds(c.seconds))), c.date) << c.seconds;
    }
    // date_string takes a day count directly, and these two ends show that its arithmetic holds
    // from year 0 to year 9999.
    EXPECT_EQ(ws::date_string(2932896), "9999-12-31");
    EXPECT_EQ(ws::date_string(-719468), "0000-03-01");
}

TEST(WritingStatsKey, HashesThePathTextExactlyAsGiven) {
    // The digest of "/home/me/novel" as b3sum gives it.
    EXPECT_EQ(ws::project_key("/home/me/novel"), "f8d0334f7e3ad2fc3a1dc385bd99ecc500173843484d16467786742383d176b8");
    // A trailing slash, different case, backslashes and a doubled separator each give a different
    // key, so the same folder typed two ways keeps two separate histories.
    const std::string spellings[] = {"/home/me/novel/", "/home/me/Novel", "\\home\\me\\novel", "/home/me//novel"};
    for (const auto& other : spellings) EXPECT_NE(ws::project_key(other), ws::project_key("/home/me/novel")) << other;
}

// The fixture gives each test a fresh temporary folder holding both the data root and the project
// folder "book", which is not created until a test writes into it.
class WritingStats : public ::testing::Test {
protected:
    TempDir dir;
    fs::path data_root() const { return dir / "data"; }
    std::string project() const { return (dir / "book").string(); }
    // The store sits under stats, in a folder named by the first 16 characters of the project key,
    // as daily.json; tests compare against this path and plant files there.
    fs::path store() const { return data_root() / "stats" / ws::project_key(project()).substr(0, 16) / "daily.json"; }
    void SetUp() override {
        // Points the service's data root at the test's own folder before each test, so records and
        // overviews never reach the user's real data.
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = data_root()});
    }
    // Creates the key folder first, so a test can plant store text, valid or damaged, before any
    // record has made that folder.
    void put_store(const std::string& text) const {
        fs::create_directories(store().parent_path());
        write_file(store(), text);
    }
};

TEST_F(WritingStats, FirstRecordCreatesTheStoreWithTodaysEntry) {
    EXPECT_EQ(ws::stats_file_path(project()), store().string());
    // The data root must not exist yet, so the record below has to create every folder in the
    // chain.
    ASSERT_FALSE(fs::exists(data_root()));
    ASSERT_TRUE(ws::record(project(), 120, 15, at_day(kLeapDay2024)).has_value());
    // The file's exact text is pinned: two-space indent, words before minutes, and no newline
    // after the closing brace.
    EXPECT_EQ(read_file(store()), "{\n  \"2024-02-29\": {\n    \"words_written\": 120,\n    \"time_minutes\": 15\n  }\n}");
    // A leftover .tmp would mean the write went through a temporary file that was never renamed
    // into place.
    EXPECT_FALSE(fs::exists(store().string() + ".tmp"));
}

TEST_F(WritingStats, RecordsAddUpWithinTheUtcDay) {
    // 23:59:59 and 00:00:00 UTC fall on two days whatever the local zone says.
    ASSERT_TRUE(ws::record(project(), 200, 10, at_day(kLeapDay2024, 0)).has_value());
    // 86399 is still 2024-02-29, so the totals become 200 + (-500) = -300 words and 10 + 5 = 15
    // minutes; negative word deltas are kept as they are.
    ASSERT_TRUE(ws::record(project(), -500, 5, at_day(kLeapDay2024, 86399)).has_value());
    ASSERT_TRUE(ws::record(project(), 7, 1, at_day(kLeapDay2024 + 1, 0)).has_value());
    auto entries = ws::load_daily_entries(project());
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(*entries, (ws::DailyDocument{{"2024-02-29", {-300, 15}}, {"2024-03-01", {7, 1}}}));

    // A record of nothing still makes today's entry and rewrites the file.
    ASSERT_TRUE(ws::record(project(), 0, 0, at_day(kLeapDay2024 + 2)).has_value());
    // Two days after the leap day is 2024-03-02, which gets a zero entry of its own.
    EXPECT_EQ(ws::load_daily_entries(project())->at("2024-03-02"), (ws::DailyEntry{0, 0}));
}

TEST_F(WritingStats, AdditionsWrapAroundInTwosComplement) {
    const auto now = at_day(kLeapDay2024);
    // The results are checked through their bool conversion, which is true when the record
    // succeeded.
    ASSERT_TRUE(ws::record(project(), std::numeric_limits<int64_t>::max(), std::numeric_limits<uint64_t>::max(), now));
    ASSERT_TRUE(ws::record(project(), 1, 2, now));
    // int64 max + 1 wraps to int64 min for words, and uint64 max + 2 wraps to 1 for minutes;
    // neither addition is an error.
    EXPECT_EQ(ws::load_daily_entries(project())->at("2024-02-29"),
              (ws::DailyEntry{std::numeric_limits<int64_t>::min(), 1}));
}

TEST_F(WritingStats, RewriteKeepsForeignKeysSortedByBytesAndTheLaterOfTwinDays) {
    // The planted store has a member that is not a date, a date given twice, an entry with extra
    // members and one given as a two-element list.
    put_store(R"({"notes": {"words_written": 1, "time_minutes": 0, "extra": true},
                  "2024-02-28": {"time_minutes": 5, "words_written": 3},
                  "2024-02-28": {"words_written": 10, "time_minutes": 5},
                  "Z": [4, 4]})");
    ASSERT_TRUE(ws::record(project(), 7, 2, at_day(kLeapDay2024)).has_value());
    // Expected: the later 2024-02-28 wins with 10 words; "Z" is kept and rewritten from the list
    // [4, 4] as 4 words and 4 minutes; "notes" keeps its numbers but loses "extra"; keys are in
    // byte order, so digits come before 'Z', which comes before 'n'.
    EXPECT_EQ(read_file(store()),
              "{\n"
              "  \"2024-02-28\": {\n    \"words_written\": 10,\n    \"time_minutes\": 5\n  },\n"
              "  \"2024-02-29\": {\n    \"words_written\": 7,\n    \"time_minutes\": 2\n  },\n"
              "  \"Z\": {\n    \"words_written\": 4,\n    \"time_minutes\": 4\n  },\n"
              "  \"notes\": {\n    \"words_written\": 1,\n    \"time_minutes\": 0\n  }\n"
              "}");
}

TEST_F(WritingStats, DamagedStoreFailsBothCommandsAndStaysAsItIs) {
    struct Case {
        const char* name;
        std::string text;
        std::string error_part;
    };
    // Each case pairs damaged store text with the start of the error text both commands must give;
    // only the prefix is compared, because the rest of the message may carry positions.
    const Case cases[] = {
        {"a list", "[]", "JSON error: invalid type: sequence, expected a map"},
        {"an entry without minutes", R"({"2024-02-29": {"words_written": 3}})", "JSON error: missing field `time_minutes`"},
        {"a fractional number", R"({"2024-02-29": {"words_written": 1.5, "time_minutes": 0}})", "JSON error: invalid type: floating point"},
        {"negative minutes", R"({"2024-02-29": {"words_written": 1, "time_minutes": -1}})", "JSON error: invalid value: integer `-1`"},
        {"a member twice in one entry", R"({"d": {"words_written": 1, "words_written": 2, "time_minutes": 0}})",
         "JSON error: duplicate field `words_written`"},
        {"trailing text", R"({} x)", "JSON error: trailing characters"},
        {"empty file", "", "JSON error: EOF while parsing a value"},
        {"not UTF-8", "{\"caf\xE9\": {}}", "IO error: stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the previous store text in place, so the cases run one after
        // another on the same file.
        put_store(c.text);
        const auto recorded = ws::record(project(), 5, 5, at_day(kLeapDay2024));
        ASSERT_FALSE(recorded.has_value()) << c.name;
        EXPECT_TRUE(recorded.error().to_string().starts_with(c.error_part)) << c.name << ": " << recorded.error().to_string();
        const auto shown = ws::overview(project(), at_day(kLeapDay2024));
        ASSERT_FALSE(shown.has_value()) << c.name;
        // The overview must give the same error as the record, so a damaged store reads the same
        // way through both commands.
        EXPECT_EQ(shown.error(), recorded.error()) << c.name;
        // The damaged text must survive byte for byte: a failed record leaves the store as it was
        // and replaces nothing.
        EXPECT_EQ(read_file(store()), c.text) << c.name;
        EXPECT_FALSE(fs::exists(store().string() + ".tmp")) << c.name;
    }
}

TEST_F(WritingStats, UnreadableStoreAndUnwritableFolderAreIoErrors) {
    // Making the store path itself a folder turns the read into an OS-level failure instead of a
    // missing file, which would read as empty history.
    fs::create_directories(store());  // a folder where the file belongs cannot be read
    const auto read = ws::overview(project(), at_day(kLeapDay2024));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().to_string(), "IO error: Is a directory (os error 21)");
    fs::remove(store());

    // The key folder's place is taken by a file: creating the folder fails, nothing is written.
    fs::remove(store().parent_path());
    // A plain file now stands where the key folder belongs, so creating that folder must fail
    // before anything is written.
    write_file(store().parent_path(), "in the way");
    const auto recorded = ws::record(project(), 1, 1, at_day(kLeapDay2024));
    ASSERT_FALSE(recorded.has_value());
    EXPECT_TRUE(recorded.error().to_string().starts_with("IO error: ")) << recorded.error().to_string();
    // Only the prefix and the closing parenthesis of the OS error are checked, since its wording
    // and number can differ.
    EXPECT_TRUE(recorded.error().to_string().ends_with(")")) << recorded.error().to_string();
    // The file in the way keeps its text, so the failed record replaced nothing.
    EXPECT_EQ(read_file(store().parent_path()), "in the way");
}

TEST_F(WritingStats, OverviewShowsThirtyDaysEndingToday) {
    // 2024-01-30 is 30 days before today, one day outside the window; 2024-03-01 comes after
    // today; "someday" is not a date; the overview must leave out all three.
    put_store(R"({"2024-01-30": {"words_written": 999, "time_minutes": 9},
                  "2024-01-31": {"words_written": 5, "time_minutes": 1},
                  "2024-02-14": {"words_written": -20, "time_minutes": 30},
                  "2024-02-29": {"words_written": 0, "time_minutes": 45},
                  "2024-03-01": {"words_written": 77, "time_minutes": 7},
                  "someday": {"words_written": 1, "time_minutes": 1}})");
    const auto shown = ws::overview(project(), at_day(kLeapDay2024, 86399));
    ASSERT_TRUE(shown.has_value()) << shown.error().to_string();
    ASSERT_EQ(shown->daily.size(), 30u);
    // Slot i holds day kLeapDay2024 - 29 + i, so slot 0 is 2024-01-31 and slot 14 is 2024-02-14.
    for (size_t i = 0; i < 30; ++i) EXPECT_EQ(shown->daily[i].date, ws::date_string(kLeapDay2024 - 29 + int64_t(i)));
    EXPECT_EQ(shown->daily.front(), (ws::DailyStats{"2024-01-31", 5, 1}));
    EXPECT_EQ(shown->daily[14], (ws::DailyStats{"2024-02-14", -20, 30}));
    // A day with no entry in the store shows as zero words and zero minutes, not as a gap.
    EXPECT_EQ(shown->daily[1], (ws::DailyStats{"2024-02-01", 0, 0}));
    EXPECT_EQ(shown->daily.back(), (ws::DailyStats{"2024-02-29", 0, 45}));
    EXPECT_EQ(shown->today_words, 0);
    EXPECT_EQ(shown->today_minutes, 45u);
    // Minutes without positive words make no writing day, and days without writing at
    // the recent end are passed over, back to the window's first day.
    EXPECT_EQ(shown->streak_days, 1u);
    // The chapter walk of a missing project folder yields no chapters and no error.
    EXPECT_TRUE(shown->chapters.empty());  // the project folder does not exist
    EXPECT_EQ(shown->total_words, 0u);

    // The old entry stays in the file when a record rewrites it.
    ASSERT_TRUE(ws::record(project(), 1, 1, at_day(kLeapDay2024)).has_value());
    // The overview's 30-day cut only shapes what is shown; records do not trim older entries from
    // the file.
    EXPECT_EQ(ws::load_daily_entries(project())->count("2024-01-30"), 1u);
}

TEST_F(WritingStats, MissingStoreIsAnEmptyHistory) {
    const auto shown = ws::overview(project(), at_day(kLeapDay2024));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->daily.size(), 30u);
    for (const auto& day : shown->daily) EXPECT_EQ(std::pair(day.words_written, day.time_minutes), std::pair(int64_t{0}, uint64_t{0}));
    EXPECT_EQ(shown->streak_days, 0u);
    // A missing store reads as empty history, and an overview creates no folders or file.
    EXPECT_FALSE(fs::exists(data_root()));  // looking writes nothing
}

TEST(WritingStatsStreak, MostRecentRunInsideTheWindow) {
    struct Case {
        const char* name;
        // Index 0 is today, so the slice is laid into the 30 days from the end backward.
        std::vector<int64_t> recent_first;  // words of today, yesterday, ...; the rest of the 30 days 0
        uint32_t streak;
    };
    // Worked: {0, 0, 1, 2, 3, 4, 5, 0, 9} passes over the two empty recent days, counts the five
    // positive ones, then stops at the 0, so the 9 behind the gap is not reached.
    const Case cases[] = {
        {"nothing", {}, 0},
        {"today only", {3}, 1},
        {"empty today and yesterday, five days before, a gap", {0, 0, 1, 2, 3, 4, 5, 0, 9}, 5},
        {"all thirty days", std::vector<int64_t>(30, 1), 30},
        {"a negative day breaks the run", {5, -1, 5}, 1},
        {"a negative day at the recent end is passed over", {-4, 2, 2}, 2},
        {"the oldest days alone", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 2},
    };
    for (const Case& c : cases) {
        std::vector<ws::DailyStats> days(30);
        // recent_first[i] goes to days[29 - i], because the last slot is today as in the overview.
        for (size_t i = 0; i < c.recent_first.size(); ++i) days[29 - i].words_written = c.recent_first[i];
        EXPECT_EQ(ws::streak_days(days), c.streak) << c.name;
    }
}

TEST_F(WritingStats, StreakFromTheStoreAcrossAGap) {
    // Nothing today or yesterday, words on the five days before, none on the day before those.
    ws::DailyDocument entries;
    // Days two to six back get 20 to 60 words, one minute each, all positive.
    for (int64_t back = 2; back <= 6; ++back) entries[ws::date_string(kLeapDay2024 - back)] = {int64_t(back * 10), 1};
    // Seven days back has minutes but zero words, which ends the run, so the 100 words eight days
    // back are not counted and the streak is 5.
    entries[ws::date_string(kLeapDay2024 - 7)] = {0, 60};
    entries[ws::date_string(kLeapDay2024 - 8)] = {100, 1};
    // The store is built through the service's own serialiser, so this test relies on the round
    // trip and not on hand-written JSON.
    put_store(ws::serialise_daily_entries(entries));
    EXPECT_EQ(ws::overview(project(), at_day(kLeapDay2024))->streak_days, 5u);
}

TEST_F(WritingStats, ChapterFilesAndTheirWords) {
    const fs::path book = dir / "book";
    write_file(book / "a.md", "one two");
    write_file(book / "B.MD", "你好");
    write_file(book / "e.Jsonl", "x");
    write_file(book / "f.csv", "a,b c");
    // Bytes that are not UTF-8 still list the file, with 0 words instead of an error.
    write_file(book / "g.txt", "bad \xFF bytes");  // not UTF-8: listed with 0 words
    write_file(book / "caf\xE9.md", "word");         // a name that is not UTF-8
    // Each of these is skipped: extensions other than md, txt, jsonl and csv, no extension or an
    // empty one, names starting with a dot, and anything inside a dot folder.
    for (const char* skipped : {"c.markdown", "d.text", "noext", "trailing.", ".gitkeep", ".hidden.md", ".quillory/x.md",
                                ".git/y.md", "sub/.dot/z.md"})
        write_file(book / skipped, "skipped words");
    write_file(book / "sub" / "s1.md", "alpha");
    write_file(book / "sub" / "deeper" / "d1.txt", "beta gamma");
    write_file(book / "sub2" / "t.md", "delta");
    // The folder link would duplicate sub's chapters if it were followed; the expected set lists
    // none under "linked".
    fs::create_directory_symlink(book / "sub", book / "linked");  // links to folders are not entered
    fs::create_symlink(book / "gone", book / "dangling.md");       // a chapter that cannot be read

    const auto shown = ws::overview(project(), at_day(kLeapDay2024));
    ASSERT_TRUE(shown.has_value());
    const std::string root = book.string();
    // Extensions match without regard to case; the non-UTF-8 name comes back with U+FFFD in both
    // its name and its path.
    const std::set<std::tuple<std::string, std::string, uint64_t>> expected = {
        {"a.md", root + "/a.md", 2},
        {"B.MD", root + "/B.MD", 2},
        {"e.Jsonl", root + "/e.Jsonl", 1},
        {"f.csv", root + "/f.csv", 2},
        {"g.txt", root + "/g.txt", 0},
        {"caf\uFFFD.md", root + "/caf\uFFFD.md", 1},
        {"dangling.md", root + "/dangling.md", 0},
        {"s1.md", root + "/sub/s1.md", 1},
        {"d1.txt", root + "/sub/deeper/d1.txt", 2},
        {"t.md", root + "/sub2/t.md", 1},
    };
    std::set<std::tuple<std::string, std::string, uint64_t>> got;
    std::vector<std::string> order;
    for (const auto& c : shown->chapters) {
        got.insert({c.file_name, c.file_path, c.word_count});
        order.push_back(c.file_path.substr(root.size() + 1));
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(shown->chapters.size(), expected.size());
    // Sum of the expected counts: 2 + 2 + 1 + 2 + 0 + 1 + 0 + 1 + 2 + 1 = 12.
    EXPECT_EQ(shown->total_words, 12u);

    // The top folder's files come first; then the subfolder listed last, depth first.
    auto pos = [&](const std::string& rel) { return std::find(order.begin(), order.end(), rel) - order.begin(); };
    // Top-level files are checked only against nested ones, since the order among them is not
    // fixed.
    for (const char* top : {"a.md", "B.MD", "e.Jsonl", "f.csv", "g.txt", "dangling.md"})
        for (const char* nested : {"sub/s1.md", "sub/deeper/d1.txt", "sub2/t.md"}) EXPECT_LT(pos(top), pos(nested));
    EXPECT_LT(pos("sub/s1.md"), pos("sub/deeper/d1.txt"));
    std::vector<std::string> listed;
    // The order of subfolders depends on the filesystem's listing, so the test reads that listing
    // itself instead of fixing an order.
    for (const auto& e : fs::directory_iterator(book))
        if (e.path().filename() == "sub" || e.path().filename() == "sub2") listed.push_back(e.path().filename());
    ASSERT_EQ(listed.size(), 2u);
    // The subfolder listed last is walked first, whole: if sub2 comes last its t.md comes just
    // before sub's files, otherwise sub/deeper's file comes just before t.md.
    if (listed.back() == "sub2") {
        EXPECT_EQ(pos("sub2/t.md") + 1, pos("sub/s1.md"));
    } else {
        EXPECT_EQ(pos("sub/deeper/d1.txt") + 1, pos("sub2/t.md"));
    }
}

// A FIFO, a socket or a device named like a chapter is listed with no words; the overview
// never waits on it.
TEST_F(WritingStats, SpecialFilesAmongTheChaptersCountNoWords) {
    const fs::path book = dir / "book";
    write_file(book / "a.md", "one two");
    // The helper makes the special files inside the project folder and returns a name and path for
    // each, which the expected map then gives 0 words.
    const auto specials = quillory_test::make_special_files(book);
    const auto shown = ws::overview(project(), at_day(kLeapDay2024));
    ASSERT_TRUE(shown.has_value());
    std::map<std::string, uint64_t> words;
    for (const auto& c : shown->chapters) words[c.file_path] = c.word_count;
    std::map<std::string, uint64_t> expected{{(book / "a.md").string(), 2}};
    for (const auto& [what, path] : specials) expected[path.string()] = 0;
    EXPECT_EQ(words, expected);
    // Only a.md adds to the total; the special files count for nothing.
    EXPECT_EQ(shown->total_words, 2u);
}

TEST_F(WritingStats, ConcurrentRecordsOfOneProjectKeepEveryAddition) {
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    const auto now = at_day(kLeapDay2024);
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    // The reader polls the overview the whole time the writers run; a torn or half-written store
    // would show up here as a parse error.
    std::thread reader([&] {
        // A reader never sees a partly written store.
        while (!done) {
            if (!ws::overview(project(), now)) ++failures;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                if (!ws::record(project(), 1, 2, now)) ++failures;
        });
    for (auto& w : writers) w.join();
    // Set only after every writer has joined, so the reader overlaps the entire writing phase.
    done = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    // 8 threads times 25 records give 200 words and 2 * 200 = 400 minutes; any lost update between
    // concurrent read-modify-write cycles would fall short.
    EXPECT_EQ(ws::load_daily_entries(project())->at("2024-02-29"), (ws::DailyEntry{kThreads * kEach, 2 * kThreads * kEach}));
    EXPECT_FALSE(fs::exists(store().string() + ".tmp"));
}

TEST_F(WritingStats, CommandsByNameWithCamelCaseArguments) {
    using quillory_test::invoke_by_name;
    write_file(dir / "book" / "ch1.md", "Hello 世界");
    // The date is taken before the records, so a run crossing UTC midnight accepts either day as
    // today.
    const std::string day_before = ws::today_date_string();
    // A successful record answers with JSON null.
    EXPECT_EQ(invoke_by_name("record_writing_stats", {{"projectDir", project()}, {"wordDelta", -3}, {"minutes", 4}}),
              std::pair(true, Json(nullptr)));
    EXPECT_EQ(invoke_by_name("record_writing_stats", {{"projectDir", project()}, {"wordDelta", 10}, {"minutes", 0}}),
              std::pair(true, Json(nullptr)));

    const auto [ok, shown] = invoke_by_name("get_writing_stats", {{"projectDir", project()}});
    ASSERT_TRUE(ok) << shown.dump();
    const std::string today = shown["daily"].back()["date"].get<std::string>();
    EXPECT_TRUE(today == day_before || today == ws::today_date_string());
    std::vector<std::string> keys;
    for (auto it = shown.begin(); it != shown.end(); ++it) keys.push_back(it.key());
    // The ordered JSON keeps the answer's key order, which this pins exactly as the front end
    // receives it.
    EXPECT_EQ(keys, (std::vector<std::string>{"daily", "total_words", "chapters", "streak_days", "today_words", "today_minutes"}));
    EXPECT_EQ(shown["daily"].size(), 30u);
    // Today's entry is -3 + 10 = 7 words and 4 + 0 = 4 minutes.
    EXPECT_EQ(shown["daily"].back().dump(), fmt::format(R"({{"date":"{}","words_written":7,"time_minutes":4}})", today));
    EXPECT_EQ(shown["chapters"].dump(),
              fmt::format(R"([{{"file_name":"ch1.md","file_path":"{}/ch1.md","word_count":3}}])", project()));
    EXPECT_EQ(shown["total_words"], 3);
    // A streak of one, because today's 7 words are positive.
    EXPECT_EQ(shown["streak_days"], 1);
    EXPECT_EQ(shown["today_words"], 7);
    EXPECT_EQ(shown["today_minutes"], 4);

    put_store("[]");
    const auto damaged = invoke_by_name("get_writing_stats", {{"projectDir", project()}});
    EXPECT_FALSE(damaged.first);
    // The error answer is a JSON string carrying the same text that load errors give.
    EXPECT_TRUE(damaged.second.get<std::string>().starts_with("JSON error: invalid type: sequence")) << damaged.second.dump();
}

TEST_F(WritingStats, MalformedArgumentsAreRefusedBeforeAnythingIsWritten) {
    using quillory_test::invoke_by_name;
    struct Case {
        const char* name;
        Json args;
        const char* key;
    };
    // Each case names the argument key the error must mention; the last one shows that snake_case
    // spellings are not read at all.
    const Case cases[] = {
        {"negative minutes", {{"projectDir", project()}, {"wordDelta", 1}, {"minutes", -1}}, "minutes"},
        {"fractional delta", {{"projectDir", project()}, {"wordDelta", 1.5}, {"minutes", 1}}, "wordDelta"},
        {"delta as text", {{"projectDir", project()}, {"wordDelta", "5"}, {"minutes", 1}}, "wordDelta"},
        {"delta beyond 64 bits", {{"projectDir", project()}, {"wordDelta", 9223372036854775808ULL}, {"minutes", 1}}, "wordDelta"},
        {"missing folder", {{"wordDelta", 1}, {"minutes", 1}}, "projectDir"},
        {"snake_case keys are not read", {{"project_dir", project()}, {"word_delta", 1}, {"minutes", 1}}, "projectDir"},
    };
    for (const Case& c : cases) {
        const auto [ok, answer] = invoke_by_name("record_writing_stats", c.args);
        EXPECT_FALSE(ok) << c.name;
        const std::string text = answer.is_string() ? answer.get<std::string>() : answer.dump();
        EXPECT_NE(text.find("record_writing_stats"), std::string::npos) << c.name << ": " << text;
        // The error must name both the command and the offending key, so a caller can tell which
        // argument failed.
        EXPECT_NE(text.find(c.key), std::string::npos) << c.name << ": " << text;
    }
    // Every refusal happens before the service runs, so the data root is never created.
    EXPECT_FALSE(fs::exists(data_root()));
}

}  // namespace
