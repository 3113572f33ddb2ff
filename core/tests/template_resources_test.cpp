// The bundled templates beside the program: found from the build folder, and from an
// installed program wherever it lies; and the template commands' wire forms by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "invoke_by_name.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The ids the program should ship: the stem of every entry in the source folder of the templates.
std::set<std::string> shipped_ids() {
    std::set<std::string> ids;
    for (const auto& e : fs::directory_iterator(QUILLORY_BUNDLED_TEMPLATES_SOURCE)) ids.insert(e.path().stem().string());
    return ids;
}

// Collects the "id" of each entry in a list answer. Ids that repeat collapse in the set.
std::set<std::string> listed_ids(const Json& listed) {
    std::set<std::string> ids;
    for (const auto& t : listed) ids.insert(t["id"].get<std::string>());
    return ids;
}

// This test program lies in the build folder beside the program, so it resolves the
// program's resource folder the same way.
TEST(BundledTemplatesBesideTheProgram, AreListedFromTheBuildFolder) {
    // The resources must be copied into bundled-templates beside the built program, byte-identical
    // to their sources.
    const fs::path program_dir = fs::path(QUILLORY_BIN).parent_path();
    for (const auto& id : shipped_ids())
        EXPECT_EQ(quillory_test::read_file(program_dir / "bundled-templates" / (id + ".md")),
                  quillory_test::read_file(fs::path(QUILLORY_BUNDLED_TEMPLATES_SOURCE) / (id + ".md")))
            << id;

    // With projectDir null, the listing must contain exactly the shipped ids.
    const auto [ok, listed] = quillory_test::invoke_by_name("list_template_files", {{"projectDir", nullptr}});
    ASSERT_TRUE(ok) << listed;
    EXPECT_EQ(listed_ids(listed), shipped_ids());
    const auto [read_ok, file] = quillory_test::invoke_by_name("read_template_file", {{"source", "bundled"}, {"id", "daily-journal"}});
    ASSERT_TRUE(read_ok) << file;
    // The placeholder in the shipped daily-journal file comes back as written, not filled in.
    EXPECT_EQ(file["summary"]["defaultFilename"], "{date}.md");
}

// An installation puts the resources beside the installed program; a program started
// there, even through a link from elsewhere, lists them.
TEST(BundledTemplatesBesideTheProgram, AreFoundBesideAnInstalledProgram) {
    quillory_test::TempDir dir;
    const fs::path prefix = dir / "prefix";
    // Installs the build tree into a temporary prefix with CMake and expects the program and its
    // bundled-templates folder under bin.
    const auto installed = quillory_test::run_process(
        {QUILLORY_CMAKE_COMMAND, "--install", fs::path(QUILLORY_BIN).parent_path().string(), "--prefix", prefix.string()});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    const fs::path bin = prefix / "bin";
    ASSERT_TRUE(fs::exists(bin / "quillory"));
    std::set<std::string> installed_ids;
    for (const auto& e : fs::directory_iterator(bin / "bundled-templates")) installed_ids.insert(e.path().stem().string());
    EXPECT_EQ(installed_ids, shipped_ids());

    // The dispatcher over standard input, put where the installed program is.
    fs::copy_file(QUILLORY_INVOKE_STDIO, bin / "quillory_invoke_stdio");
    fs::create_directories(dir / "elsewhere");
    // Starting the dispatcher through a link in another folder checks that the resource folder is
    // found beside the real file, not beside the link.
    fs::create_symlink(bin / "quillory_invoke_stdio", dir / "elsewhere" / "q");
    quillory_test::write_file(dir / "in.jsonl", R"({"id":1,"cmd":"list_template_files","args":{"projectDir":null}})" "\n");
    // The shell gets the link as $0 and the request file as $1. The cd / means the working
    // directory cannot be what locates the templates.
    const auto r = quillory_test::run_process({"/bin/sh", "-c", "cd / && \"$0\" < \"$1\"", (dir / "elsewhere" / "q").string(),
                                               (dir / "in.jsonl").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The dispatcher answers the one request with a JSON object holding ok and value.
    const Json answer = Json::parse(r.out);
    ASSERT_TRUE(answer["ok"].get<bool>()) << r.out;
    EXPECT_EQ(listed_ids(answer["value"]), shipped_ids());
}

// The written summary reports an absent description and defaultFilename as null, and the extra key
// and null description are accepted. On disk the name is quoted because it contains a colon, and
// no description line is written.
TEST(TemplateCommandsByName, AnswerInTheirWireForms) {
    quillory_test::TempDir dir;
    const auto written = quillory_test::invoke_by_name(
        "write_template_file",
        {{"projectDir", dir.path().string()},
         {"id", "scene"},
         {"frontMatter", {{"name", "Scene: one"}, {"mode", "insert"}, {"description", nullptr}, {"extra", 1}}},
         {"body", "Body\n"}});
    ASSERT_TRUE(written.first) << written.second;
    EXPECT_EQ(written.second.dump(),
              R"({"id":"scene","source":"project","name":"Scene: one","mode":"insert","description":null,"defaultFilename":null})");
    EXPECT_EQ(quillory_test::read_file(dir / ".quillory" / "templates" / "scene.md"),
              "---\nname: \"Scene: one\"\nmode: insert\n---\nBody\n");

    // Reading back returns the same summary alongside the stored body.
    const auto read = quillory_test::invoke_by_name("read_template_file",
                                                    {{"source", "project"}, {"id", "scene"}, {"projectDir", dir.path().string()}});
    ASSERT_TRUE(read.first) << read.second;
    EXPECT_EQ(read.second.dump(),
              R"({"summary":{"id":"scene","source":"project","name":"Scene: one","mode":"insert","description":null,"defaultFilename":null},"body":"Body\n"})");

    const auto deleted = quillory_test::invoke_by_name("delete_template_file", {{"projectDir", dir.path().string()}, {"id", "scene"}});
    EXPECT_TRUE(deleted.first);
    // A successful delete answers with JSON null.
    EXPECT_TRUE(deleted.second.is_null());

    // An unknown mode and a capitalised source are refused while the arguments are decoded. The
    // message names the argument and the command.
    const auto bad_mode = quillory_test::invoke_by_name(
        "write_template_file",
        {{"projectDir", dir.path().string()}, {"id", "x"}, {"frontMatter", {{"name", "X"}, {"mode", "append"}}}, {"body", ""}});
    EXPECT_FALSE(bad_mode.first);
    EXPECT_TRUE(bad_mode.second.get<std::string>().starts_with("invalid args `frontMatter` for command `write_template_file`: "))
        << bad_mode.second;
    const auto bad_source = quillory_test::invoke_by_name("read_template_file", {{"source", "Bundled"}, {"id", "x"}});
    EXPECT_FALSE(bad_source.first);
    EXPECT_TRUE(bad_source.second.get<std::string>().starts_with("invalid args `source` for command `read_template_file`: "))
        << bad_source.second;
}

}  // namespace
