// Pandoc: finding it (fake programs as the override, on PATH and in the per-user
// install place), the override setting, Markdown to HTML, and project export, called
// by name through the dispatcher on real files; the real Pandoc for HTML, DOCX and EPUB.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "commands/export.h"
#include "invoke_by_name.h"
#include "services/pandoc.h"
#include "services/portable.h"
#include "services/text.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
namespace pandoc = quillory_lib::services::pandoc;
using Json = nlohmann::ordered_json;
using quillory_test::invoke_by_name;
using quillory_test::read_file;
using quillory_test::write_file;
using namespace std::chrono_literals;

// Exact text expected from export_project when no Pandoc is found.
const std::string kNotFoundExport =
    "Pandoc not found. Install Pandoc from https://pandoc.org/installing.html or set the binary path in Settings \u2192 "
    "Editor \u2192 Pandoc.";
// convert_markdown_to_html reports a missing Pandoc with a different text, wrapped in its "Pandoc
// conversion failed: " prefix.
const std::string kNotFoundConvert =
    "Pandoc conversion failed: Pandoc not found on PATH. Install from https://pandoc.org/installing.html (e.g. `brew "
    "install pandoc` on macOS) or set the binary path in Settings \u2192 Editor \u2192 Pandoc.";

// Sets or removes an environment variable for its lifetime and restores the earlier state on
// destruction. If the variable was unset, old_ stays empty and the destructor unsets it again.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    // Re-emplacing a std::optional<ScopedEnv> destroys the old guard first. So RealPandoc's second
    // PATH guard restores the original PATH, captures that, and puts it back at teardown.
    ~ScopedEnv() { set(old_); }

private:
    void set(const std::optional<std::string>& v) {
        if (v) ::setenv(name_, v->c_str(), 1);
        else ::unsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

// A data root, an empty PATH folder, a HOME and a TMPDIR of the test's own, so only
// the fakes a test puts there can be found.
class Pandoc : public ::testing::Test {
public:
    quillory_test::TempDir dir;
    fs::path bin() const { return dir / "bin"; }
    fs::path home() const { return dir / "home"; }
    fs::path tmp() const { return dir / "tmp"; }
    fs::path settings_file() const { return dir / "data" / "settings.json"; }
    // Kept in optionals so SetUp can emplace them and a subclass can replace one.
    std::optional<ScopedEnv> path_env, home_env, tmp_env;

    void SetUp() override {
        // Points the data root at dir/data, which is where settings_file() expects settings.json.
        quillory_lib::services::portable::init_for_test({.enabled = false, .data_root = dir / "data"});
        fs::create_directories(bin());
        fs::create_directories(home());
        fs::create_directories(tmp());
        // PATH holds only the empty bin folder, so no system program is found by name. This is why
        // the fakes call /bin/cat, /bin/sleep and /bin/cp by absolute path.
        path_env.emplace("PATH", bin().string());
        home_env.emplace("HOME", home().string());
        // A private TMPDIR lets tmp_is_empty() see whether the export's temporary input was left
        // behind.
        tmp_env.emplace("TMPDIR", tmp().string());
        // That path is searched in every case, as WithoutHomeOnlyThreePlacesAreTried shows, so a
        // real file there would defeat the fakes.
        if (fs::exists("/usr/local/bin/pandoc")) GTEST_SKIP() << "/usr/local/bin/pandoc would answer every search";
    }

    // A shell script as a program; `body` runs after the shebang.
    fs::path fake(const fs::path& at, const std::string& body, mode_t mode = 0755) const {
        fs::create_directories(at.parent_path());
        // The shebang is followed directly by the body. The mode defaults to executable, and 0644
        // makes a file the search must reject.
        write_file(at, "#!/bin/sh\n" + body);
        ::chmod(at.c_str(), mode);
        return at;
    }
    // A Pandoc that passes its probe and then runs `body`; it logs its arguments.
    fs::path fake_pandoc(const fs::path& at, const std::string& body) const {
        // The --version probe exits before the logging loop, so argv.log records only real runs:
        // one argument per line, appended across runs until the file is removed.
        return fake(at, fmt::format("if [ \"$1\" = --version ]; then echo 'pandoc 9.0-fake'; exit 0; fi\n"
                                    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '{}'; done\n{}",
                                    (dir / "argv.log").string(), body));
    }
    // Splits the log on newlines; text after the last newline would be dropped. A missing log
    // means Pandoc never ran past its probe.
    std::vector<std::string> logged_args() const {
        std::vector<std::string> lines;
        if (!fs::exists(dir / "argv.log")) return lines;
        std::string text = read_file(dir / "argv.log"), line;
        for (char c : text) {
            if (c == '\n') lines.push_back(std::exchange(line, {}));
            else line += c;
        }
        return lines;
    }
    void store_override(const std::string& value) const {
        // Replaces the whole settings file with just the override, dropping any other keys.
        write_file(settings_file(), Json{{"pandoc_path", value}}.dump());
    }
    bool tmp_is_empty() const { return fs::is_empty(tmp()); }
};

TEST_F(Pandoc, CheckFollowsTheCandidatesInOrder) {
    struct Case {
        const char* name;
        // Every case here returns a text, so the stored override is rewritten each round.
        std::function<std::optional<std::string>(Pandoc&)> arrange;  // the stored override
        bool available;
        std::function<std::string(Pandoc&)> resolved;
        const char* version;
    };
    // Only used where available is false, where resolved_path is never read.
    const auto none = [](Pandoc&) { return std::string(); };
    // Covers search order and version parsing. The override is trimmed, including U+3000, before
    // it is used. The version is the first output line without its CR. No output at all gives
    // "pandoc", while an empty first line gives "". A fallback found on PATH is reported by the
    // bare name "pandoc".
    const Case cases[] = {
        {"override between blanks",
         [](Pandoc& t) { return " \t" + t.fake(t.dir / "p" / "good", "printf 'pandoc 3.1.9\\nmore\\n'").string() + "  "; },
         true, [](Pandoc& t) { return (t.dir / "p" / "good").string(); }, "pandoc 3.1.9"},
        {"failing override, then PATH",
         [](Pandoc& t) {
             t.fake(t.bin() / "pandoc", "echo 'pandoc on path'");
             return t.fake(t.dir / "p" / "bad", "echo broken >&2; exit 1").string();
         },
         true, [](Pandoc&) { return std::string("pandoc"); }, "pandoc on path"},
        {"blank override means none",
         [](Pandoc& t) {
             t.fake(t.bin() / "pandoc", "echo 'pandoc on path'");
             return std::string(" \u3000\t ");
         },
         true, [](Pandoc&) { return std::string("pandoc"); }, "pandoc on path"},
        {"CRLF version line",
         [](Pandoc& t) { return t.fake(t.dir / "p" / "crlf", "printf 'pandoc 2.19\\r\\nCompiled with\\r\\n'").string(); },
         true, [](Pandoc& t) { return (t.dir / "p" / "crlf").string(); }, "pandoc 2.19"},
        {"no output",
         [](Pandoc& t) { return t.fake(t.dir / "p" / "quiet", "exit 0").string(); },
         true, [](Pandoc& t) { return (t.dir / "p" / "quiet").string(); }, "pandoc"},
        {"leading blank line",
         [](Pandoc& t) { return t.fake(t.dir / "p" / "blank", "printf '\\npandoc 1\\n'").string(); },
         true, [](Pandoc& t) { return (t.dir / "p" / "blank").string(); }, ""},
        {"not executable, nothing else",
         [](Pandoc& t) { return t.fake(t.dir / "p" / "plain", "echo x", 0644).string(); },
         false, none, nullptr},
        {"per-user install place after PATH",
         [](Pandoc& t) {
             t.fake(t.home() / ".local" / "bin" / "pandoc", "echo 'pandoc at home'");
             return std::string("/no/such/pandoc");
         },
         true, [](Pandoc& t) { return (t.home() / ".local" / "bin" / "pandoc").string(); }, "pandoc at home"},
        {"a folder in the install place fails its probe",
         [](Pandoc& t) {
             fs::create_directories(t.home() / ".local" / "bin" / "pandoc");
             return std::string("/no/such/pandoc");
         },
         false, none, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing bin and home each round stops fakes from earlier cases from answering.
        fs::remove_all(bin());
        fs::remove_all(home());
        fs::create_directories(bin());
        fs::create_directories(home());
        const auto stored = c.arrange(*this);
        if (stored) store_override(*stored);
        const auto [ok, status] = invoke_by_name("check_pandoc");
        ASSERT_TRUE(ok) << status;
        // version is null when nothing is found. resolved_path appears only when available.
        // override_path echoes the stored text untrimmed, e.g. " \t…/p/good  ".
        Json expected{{"available", c.available}, {"version", c.version ? Json(c.version) : Json(nullptr)}};
        if (c.available) expected["resolved_path"] = c.resolved(*this);
        if (stored) expected["override_path"] = *stored;
        EXPECT_EQ(status, expected);
    }
}

TEST_F(Pandoc, WithoutHomeOnlyThreePlacesAreTried) {
    ScopedEnv no_home("HOME", std::nullopt);
    // Without HOME the per-user place drops out. With no override and an empty PATH folder,
    // nothing is left to find, since SetUp skipped the test if that file exists.
    EXPECT_EQ(pandoc::install_candidates(), std::vector<std::string>{"/usr/local/bin/pandoc"});
    EXPECT_FALSE(pandoc::discover_pandoc(std::nullopt).has_value());
}

TEST_F(Pandoc, AProbeThatNeverEndsIsEndedAndFails) {
    // Started with an empty input, a program waiting for a line would end at once;
    // one that sleeps, or waits for something else, is ended at the limit.
    const auto hang = fake(dir / "p" / "hang", "/bin/sleep 600");
    // 300ms is the probe's limit; the fake's sleep of 600 seconds must be cut off and counts as no
    // Pandoc.
    EXPECT_EQ(pandoc::probe_pandoc(hang.string(), 300ms), std::nullopt);
    const auto reads = fake(dir / "p" / "reads", "read line; echo \"pandoc read:$line\"");
    // The read gets an empty line at once, which shows the probe's input is empty rather than
    // inherited.
    EXPECT_EQ(pandoc::probe_pandoc(reads.string(), 300ms), "pandoc read:");
}

TEST_F(Pandoc, SetPathStoresTheTrimmedTextOrRemovesIt) {
    struct Case {
        const char* name;
        Json args;
        std::optional<std::string> stored;
    } cases[] = {
        {"path between blanks", {{"path", "  /opt/pandoc/bin/pandoc \t"}}, "/opt/pandoc/bin/pandoc"},
        {"missing file is accepted", {{"path", "/no/such/pandoc"}}, "/no/such/pandoc"},
        {"empty text", {{"path", ""}}, std::nullopt},
        {"blanks only", {{"path", "   "}}, std::nullopt},
        {"null", {{"path", nullptr}}, std::nullopt},
        {"no key", Json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from an override of "/old" plus an unrelated key, so both storing and
        // removing are visible. The unrelated key must survive.
        write_file(settings_file(), R"({"pandoc_path": "/old", "view": {"sort_mode": "name-desc"}})");
        const auto [ok, answer] = invoke_by_name("set_pandoc_path", c.args);
        ASSERT_TRUE(ok) << answer;
        EXPECT_TRUE(answer.is_null());
        const auto doc = Json::parse(read_file(settings_file()));
        if (c.stored) EXPECT_EQ(doc["pandoc_path"], *c.stored);
        else EXPECT_FALSE(doc.contains("pandoc_path"));
        EXPECT_EQ(doc["view"]["sort_mode"], "name-desc");
    }
}

// A settings file that does not parse makes set_pandoc_path fail with a "JSON error: " text and
// leaves the file byte for byte as it was.
TEST_F(Pandoc, AnUnreadableSettingsFileIsNeverReplaced) {
    write_file(settings_file(), "{ not json");
    fake(bin() / "pandoc", "echo 'pandoc 1'");
    const auto [ok, answer] = invoke_by_name("set_pandoc_path", {{"path", "/x"}});
    EXPECT_FALSE(ok);
    EXPECT_TRUE(answer.get<std::string>().starts_with("JSON error: ")) << answer;
    EXPECT_EQ(read_file(settings_file()), "{ not json");
    // The search still runs, as with no override.
    const auto [checked, status] = invoke_by_name("check_pandoc");
    ASSERT_TRUE(checked);
    // check_pandoc treats the broken file as having no override, so override_path is absent.
    EXPECT_EQ(status, (Json{{"available", true}, {"version", "pandoc 1"}, {"resolved_path", "pandoc"}}));
}

TEST_F(Pandoc, ConcurrentSettingsWritersKeepEachOthersChanges) {
    constexpr int kRounds = 40;
    // Forty rounds each, on two threads, through the dispatcher.
    auto pandoc_writer = std::async(std::launch::async, [] {
        for (int i = 0; i < kRounds; ++i) invoke_by_name("set_pandoc_path", {{"path", fmt::format("/p/{}", i)}});
    });
    auto view_writer = std::async(std::launch::async, [] {
        for (int i = 0; i < kRounds; ++i)
            invoke_by_name("write_global_settings", {{"view", {{"sort_mode", i % 2 ? "name-asc" : "name-desc"}}}});
    });
    pandoc_writer.get();
    view_writer.get();
    const auto doc = Json::parse(read_file(settings_file()));
    // The expected values are each writer's last round. i = 39 gives "/p/39" and, being odd,
    // "name-asc". Both surviving means neither writer's read-modify-write overwrote the other's
    // last change.
    EXPECT_EQ(doc["pandoc_path"], fmt::format("/p/{}", kRounds - 1));
    EXPECT_EQ(doc["view"]["sort_mode"], "name-asc");
}

TEST(Utf8Error, DescribesTheFirstBadSequenceAsAStrictDecoderDoes) {
    // Reports the first bad spot only. Overlong and surrogate forms fail at their lead byte with
    // length 1. A truncated sequence followed by another byte reports its valid prefix length,
    // e.g. 3 from index 1. One cut off by the end of input is "incomplete". Indexes count bytes,
    // so "ok" puts the error at 2.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"plain \xe4\xb8\xad\xe6\x96\x87", std::nullopt},
        {"\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"ok\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\xe0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xe4\xb8" "A", "invalid utf-8 sequence of 2 bytes from index 0"},
        {"x\xf0\x9f\x98" "A", "invalid utf-8 sequence of 3 bytes from index 1"},
        {"a\xc3", "incomplete utf-8 byte sequence from index 1"},
        {"ab\xf0\x9f\x98", "incomplete utf-8 byte sequence from index 2"},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(quillory_lib::services::text::utf8_error(bytes), expected) << bytes;
}

TEST_F(Pandoc, ConversionFeedsTheTextAndReportsPandocsOwnFailures) {
    const std::string stdin_copy = (dir / "stdin.bin").string();
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        std::string answer;
    } cases[] = {
        {"fragment kept as printed", "/bin/cat > '" + stdin_copy + "'; printf '<p>x</p>\\n\\n'", true, "<p>x</p>\n\n"},
        {"warnings on success dropped", "/bin/cat >/dev/null; echo 'warning: w' >&2; printf ok", true, "ok"},
        {"stderr of a failure, untrimmed", "echo 'boom' >&2; exit 2", false, "Pandoc conversion failed: boom\n"},
        {"failure without stderr", "exit 1", false, "Pandoc conversion failed: "},
        {"stderr decoded with replacement", "printf 'bad \\377' >&2; exit 3", false, "Pandoc conversion failed: bad \uFFFD"},
        {"output not UTF-8", "printf 'ab\\344\\270'", false,
         "Pandoc conversion failed: non-utf8 output: incomplete utf-8 byte sequence from index 2"},
    };
    // Front-matter-like lines and the missing final newline must reach Pandoc unchanged through
    // its input.
    const std::string markdown = "# 标题\n\n---\ntitle: kept\n---\nno newline at the end";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "argv.log");
        fake_pandoc(bin() / "pandoc", c.body);
        const auto [ok, answer] = invoke_by_name("convert_markdown_to_html", {{"markdown", markdown}});
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(answer, c.answer);
        // Every run gets exactly these arguments, whatever the body does.
        EXPECT_EQ(logged_args(), (std::vector<std::string>{"-f", "markdown", "-t", "html"}));
    }
    // Only the first case's body saves its input, so this compares that run's input.
    EXPECT_EQ(read_file(stdin_copy), markdown);
}

TEST_F(Pandoc, ConversionFailsCleanlyWhenPandocStopsReadingOrIsMissing) {
    // Closes its input and exits.
    fake_pandoc(bin() / "pandoc", "exec 0<&-; exit 0");
    // 4 << 20 is 4 MiB, so feeding the input runs into the closed pipe. The expected text shows
    // this arrives as an error on the write rather than ending the process.
    auto [ok, answer] = invoke_by_name("convert_markdown_to_html", {{"markdown", std::string(4 << 20, 'm')}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, "Pandoc conversion failed: write stdin: Broken pipe (os error 32)");

    fs::remove(bin() / "pandoc");
    std::tie(ok, answer) = invoke_by_name("convert_markdown_to_html", {{"markdown", "x"}});
    EXPECT_FALSE(ok);
    // Once the fake is removed, PATH has nothing and the conversion's own not-found text is given.
    EXPECT_EQ(answer, kNotFoundConvert);
}

TEST_F(Pandoc, ExportRefusesFormatsAndOutputOptionsBeforeReadingAnything) {
    fake_pandoc(bin() / "pandoc", "exit 0");
    const std::string allowed = R"(Allowed: ["html", "pdf", "docx", "epub"])";
    struct Case {
        std::string format;
        std::vector<std::string> extra;
        std::optional<std::string> error;
    } cases[] = {
        {"HTML", {}, "Invalid input: Unsupported export format: HTML. " + allowed},
        {"odt", {"--output=x"}, "Invalid input: Unsupported export format: odt. " + allowed},
        {"html", {"--css", "a.css", "--OutPut=/tmp/x"}, "Invalid input: Forbidden argument in extra_args: --OutPut=/tmp/x"},
        {"epub", {"--extract-media-dir"}, "Invalid input: Forbidden argument in extra_args: --extract-media-dir"},
        {"docx", {"--output", "-o", "x"}, "Invalid input: Forbidden argument in extra_args: --output"},
        {"html", {"-o", (dir / "other.html").string(), "--css", "a.css"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        fs::remove(dir / "argv.log");
        const auto [ok, answer] = invoke_by_name(
            "export_project",
            {{"inputFiles", {(dir / "missing.md").string()}}, {"outputPath", (dir / "out").string()}, {"format", c.format}, {"extraArgs", c.extra}});
        EXPECT_FALSE(ok);
        // A passing check reaches the read of the (missing) input.
        EXPECT_EQ(answer, c.error.value_or("IO error: No such file or directory (os error 2)"));
        // No run of Pandoc and no temporary file may result from a refusal.
        EXPECT_TRUE(logged_args().empty());
        EXPECT_TRUE(tmp_is_empty());
    }
}

TEST_F(Pandoc, ExportJoinsTheFilesAndRunsPandocWithEachFormatsArguments) {
    write_file(dir / "a.md", "X");
    // b.md starts with a byte order mark and ends in CRLF, both of which the join keeps.
    write_file(dir / "b.md", "\xEF\xBB\xBFY\r\n");
    const std::string copy = (dir / "input.copy").string();
    // The fake copies its first argument, the joined input, records its permission bits, writes to
    // stderr, and prints "out"; none of this output affects success.
    fake_pandoc(bin() / "pandoc",
                "/bin/cp \"$1\" '" + copy + "'; /usr/bin/stat -c %a \"$1\" >> '" + copy + ".mode'; echo 'done' >&2; printf out");
    // The extra arguments come last, after the format's own arguments, exactly as given.
    const std::vector<std::string> extra{"--css", "/x/theme.css", "-o", "ignored?"};
    struct Case {
        std::string format;
        std::vector<std::string> format_args;
    } cases[] = {
        {"html", {"-t", "html5", "--standalone"}},
        {"pdf", {}},
        {"docx", {"-t", "docx"}},
        {"epub", {"-t", "epub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        fs::remove(dir / "argv.log");
        const std::string output = (dir / ("book." + c.format)).string();
        const auto [ok, answer] = invoke_by_name("export_project", {{"inputFiles", {(dir / "a.md").string(), (dir / "b.md").string()}},
                                                                    {"outputPath", output},
                                                                    {"format", c.format},
                                                                    {"extraArgs", extra}});
        ASSERT_TRUE(ok) << answer;
        EXPECT_EQ(answer, "Export complete: " + output);
        const auto args = logged_args();
        ASSERT_GE(args.size(), 3u);
        const fs::path input = args[0];
        EXPECT_EQ(input.parent_path(), tmp());
        EXPECT_TRUE(input.filename().string().starts_with("quillory-export-input-")) << input;
        EXPECT_EQ(input.extension(), ".md");
        // Argument order: input, -o, output, the format's arguments (none for pdf), then the
        // extras.
        std::vector<std::string> expected{input.string(), "-o", output};
        expected.insert(expected.end(), c.format_args.begin(), c.format_args.end());
        expected.insert(expected.end(), extra.begin(), extra.end());
        EXPECT_EQ(args, expected);
        // Each file is followed by "\n\n": "X" becomes "X\n\n", and b.md keeps its BOM and CRLF
        // before its own "\n\n".
        EXPECT_EQ(read_file(copy), "X\n\n\xEF\xBB\xBFY\r\n\n\n");
        EXPECT_TRUE(tmp_is_empty()) << "the joined input outlived the export";
    }
    // One "600" per format shows each temporary input was readable and writable by its owner only.
    EXPECT_EQ(read_file(copy + ".mode"), "600\n600\n600\n600\n");
}

TEST_F(Pandoc, ExportCleansUpOnEveryPathAndNamesTheFailure) {
    write_file(dir / "a.md", "# A");
    write_file(dir / "latin1.md", "caf\xE9");
    const auto run = [&](std::vector<std::string> inputs) {
        return invoke_by_name("export_project",
                              {{"inputFiles", inputs}, {"outputPath", (dir / "no-folder" / "out.html").string()}, {"format", "html"}, {"extraArgs", Json::array()}});
    };

    // $3 is the output path, since arguments run input, -o, output. The error is "Pandoc error: "
    // plus stderr verbatim.
    fake_pandoc(bin() / "pandoc", "echo \"pandoc: $3: withBinaryFile: does not exist\" >&2; exit 1");
    auto [ok, answer] = run({(dir / "a.md").string()});
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, "Pandoc error: pandoc: " + (dir / "no-folder" / "out.html").string() + ": withBinaryFile: does not exist\n");
    EXPECT_TRUE(tmp_is_empty());

    // A file that is not UTF-8 stops the export before Pandoc is looked for.
    fs::remove(dir / "argv.log");
    std::tie(ok, answer) = run({(dir / "a.md").string(), (dir / "latin1.md").string()});
    // Only the answer is checked here. Byte 0xE9 alone is not UTF-8, and it stops the export
    // before Pandoc runs.
    EXPECT_EQ(answer, "IO error: stream did not contain valid UTF-8");
    EXPECT_TRUE(logged_args().empty());

    // Without Pandoc the input is still written, then removed.
    fs::remove(bin() / "pandoc");
    // An empty list of files still writes an input file before Pandoc is looked for, and it must
    // be removed afterwards.
    std::tie(ok, answer) = run({});
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, kNotFoundExport);
    EXPECT_TRUE(tmp_is_empty());
}

TEST_F(Pandoc, OverlappingExportsEachConvertTheirOwnInput) {
    // The sleep makes the four runs overlap. Each copies its own input to its output.
    fake_pandoc(bin() / "pandoc", "/bin/sleep 0.3; /bin/cp \"$1\" \"$3\"");
    std::vector<std::future<std::pair<bool, Json>>> runs;
    for (int i = 0; i < 4; ++i) {
        write_file(dir / fmt::format("in{}.md", i), fmt::format("chapter {}", i));
        runs.push_back(std::async(std::launch::async, [&, i] {
            return invoke_by_name("export_project", {{"inputFiles", {(dir / fmt::format("in{}.md", i)).string()}},
                                                     {"outputPath", (dir / fmt::format("out{}.md", i)).string()},
                                                     {"format", "pdf"},
                                                     {"extraArgs", Json::array()}});
        }));
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(runs[i].get().first);
        // Each output must hold its own chapter plus "\n\n", which shows the overlapping temporary
        // inputs stayed separate.
        EXPECT_EQ(read_file(dir / fmt::format("out{}.md", i)), fmt::format("chapter {}\n\n", i));
    }
}

// The real Pandoc, when the machine has it (the set-up installs it).
class RealPandoc : public Pandoc {
protected:
    void SetUp() override {
        Pandoc::SetUp();
        // Stops here if the base set-up already skipped the test.
        if (IsSkipped()) return;
        if (!fs::exists("/usr/bin/pandoc")) GTEST_SKIP() << "no /usr/bin/pandoc";
        // Lets the real Pandoc, and python3 for the checks, be found by name.
        path_env.emplace("PATH", "/usr/bin:/bin");
        // Non-ASCII text and file names. The second chapter has no final newline, so the join must
        // still separate it from the third.
        write_file(dir / "book" / "01-开端.md", "# 第一章 开端\n\n天地玄黄，宇宙洪荒。\n");
        write_file(dir / "book" / "02.md", "# 第二章 行路\n\n日月盈昃，*辰宿列张*。");
        write_file(dir / "book" / "03.md", "# 第三章 归来\n\n寒来暑往，秋收冬藏。\n");
    }
    std::vector<std::string> chapters() const {
        return {(dir / "book" / "01-开端.md").string(), (dir / "book" / "02.md").string(), (dir / "book" / "03.md").string()};
    }
    // Exports the three chapters in order with no extra arguments, checks success, and returns the
    // output path.
    std::string exported(const std::string& format) {
        const std::string out = (dir / ("book." + format)).string();
        const auto [ok, answer] = invoke_by_name("export_project",
                                                 {{"inputFiles", chapters()}, {"outputPath", out}, {"format", format}, {"extraArgs", Json::array()}});
        EXPECT_TRUE(ok) << answer;
        EXPECT_EQ(answer, "Export complete: " + out);
        return out;
    }
    // Runs a few lines of Python (the standard library's HTML parser and zip reader).
    std::string python(const std::string& script, const std::string& arg) {
        // The script's one argument is the file to inspect. The text returned is stdout, ending in
        // print's newline.
        auto result = quillory_test::run_process({"python3", "-c", script, arg});
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }
};

TEST_F(RealPandoc, HtmlExportIsAStandalonePageWithTheChaptersInOrder) {
    const auto out = exported("html");
    const auto headings = python(R"(
import sys, html.parser
class P(html.parser.HTMLParser):
    def __init__(s): super().__init__(); s.tag = None; s.found = []
    def handle_starttag(s, tag, attrs):
        if tag in ('h1', 'html', 'head', 'body', 'em'): s.found.append('<' + tag + '>')
        s.tag = tag
    def handle_data(s, d):
        if s.tag in ('h1', 'p', 'em') and d.strip(): s.found.append(d.strip())
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); print('|'.join(p.found))
)",
                                 out);
    // Seeing html, head and body shows a standalone page. The emphasis splits the second paragraph
    // into three pieces.
    EXPECT_EQ(headings,
              "<html>|<head>|<body>|<h1>|第一章 开端|天地玄黄，宇宙洪荒。|<h1>|第二章 行路|日月盈昃，|<em>|辰宿列张|。|<h1>|第三章 归来|"
              "寒来暑往，秋收冬藏。\n");
}

TEST_F(RealPandoc, DocxAndEpubHoldTheChineseText) {
    const std::string find_in_zip = R"(
import sys, zipfile, re
z = zipfile.ZipFile(sys.argv[1])
text = ''.join(re.sub(r'<[^>]+>', '', z.read(n).decode('utf-8')) for n in z.namelist() if n.endswith(('.xml', '.xhtml')) and 'nav' not in n and 'toc' not in n)
print(z.testzip() is None, all(t in text for t in ['天地玄黄，宇宙洪荒。', '辰宿列张', '寒来暑往，秋收冬藏。']), text.index('天地') < text.index('日月') < text.index('寒来'))
)";
    // The three values mean: the archive's checksums hold, every phrase is present, and the
    // chapters appear in order. Entries named nav or toc are left out so the order is judged on
    // the body.
    EXPECT_EQ(python(find_in_zip, exported("docx")), "True True True\n");
    EXPECT_EQ(python(find_in_zip, exported("epub")), "True True True\n");
}

TEST_F(RealPandoc, ConversionGivesAFragment) {
    const auto [ok, answer] = invoke_by_name("convert_markdown_to_html", {{"markdown", "# 标题\n\n你好 *世界*"}});
    ASSERT_TRUE(ok) << answer;
    const std::string html = answer.get<std::string>();
    // The search starts at '>' because the h1 tag may carry attributes.
    EXPECT_NE(html.find(">标题</h1>"), std::string::npos) << html;
    EXPECT_NE(html.find("<p>你好 <em>世界</em></p>"), std::string::npos) << html;
    // A fragment, not a standalone page: there is no html element, and it ends with a newline.
    EXPECT_EQ(html.find("<html"), std::string::npos);
    EXPECT_EQ(html.back(), '\n');
}

}  // namespace
