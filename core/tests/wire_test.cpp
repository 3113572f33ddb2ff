// Record wire forms: the strict reader's texts, marks, renamings, tags and flattening,
// on small records described the way the program's own records are.
#include <gtest/gtest.h>

#include "models/toml_io.h"
#include "models/wire/wire.h"

namespace wire = quillory_lib::models::wire;
namespace typed = quillory_lib::models::typed;

namespace sample {

// One field of each reading form: required, nullable and omittable.
struct Pending {
    std::string path;
    std::optional<uint32_t> line;
    std::optional<uint32_t> col;
};

struct Meta {
    std::string name;
    std::string project_type = "novel";
    std::string version = "0.1.0";
};

struct Overlay {
    std::optional<std::string> sort_mode;
    std::optional<uint16_t> sidebar_font_size;
    bool operator==(const Overlay&) const = default;
};
// True only when both options are empty, which decides whether "view" is written.
inline bool is_default_overlay(const Overlay& o) { return o == Overlay{}; }

struct Project {
    Meta project;
    Overlay view;
    std::vector<std::string> order;
    std::map<std::string, bool> enabled;
    std::optional<std::string> active_host_id;
};

struct Summary {
    std::string default_filename;
    std::optional<uint64_t> updated_at;
};

enum class Mode { Insert, NewFile };

struct Qiniu {
    std::string access_key;
    std::string bucket;
};
struct AliyunOss {
    std::string bucket;
    std::optional<std::string> custom_domain;
};
// A distinct type deriving from the variant, with its constructors inherited, so it can have its
// own Tagged description separate from the plain std::variant.
struct Provider : std::variant<Qiniu, AliyunOss> {
    using variant::variant;
};

struct Host {
    std::string id;
    std::string name;
    Provider config;
};

}  // namespace sample

// Name and module together form the qualified name under which the type is registered, such as
// quillory_lib::Pending. A missing required key is an error. A nullable field writes null when
// empty, and an omittable field leaves its key out.
template <>
struct wire::Record<sample::Pending> {
    static constexpr const char* name = "Pending";
    static constexpr const char* module = "quillory_lib";
    static auto fields() {
        return std::tuple{wire::required("path", &sample::Pending::path),
                          wire::nullable("line", &sample::Pending::line),
                          wire::omittable("col", &sample::Pending::col)};
    }
};

template <>
struct wire::Record<sample::Meta> {
    static constexpr const char* name = "Meta";
    static constexpr const char* module = "quillory_lib::models::project";
    static auto fields() {
        // On the wire this field is "type"; the description keeps the declared name project_type.
        return std::tuple{wire::required("name", &sample::Meta::name),
                          wire::defaulted("project_type", &sample::Meta::project_type).renamed("type"),
                          wire::defaulted("version", &sample::Meta::version)};
    }
};

template <>
struct wire::Record<sample::Overlay> {
    static constexpr const char* name = "Overlay";
    static constexpr const char* module = "quillory_lib::models::settings";
    static auto fields() {
        return std::tuple{wire::omittable("sort_mode", &sample::Overlay::sort_mode),
                          wire::omittable("sidebar_font_size", &sample::Overlay::sidebar_font_size)};
    }
};

template <>
struct wire::Record<sample::Project> {
    static constexpr const char* name = "Project";
    static constexpr const char* module = "quillory_lib::models::project";
    static constexpr const char* doc = "A project.";
    static auto fields() {
        return std::tuple{
            wire::required("project", &sample::Project::project),
            wire::omit_if_default("view", &sample::Project::view, &sample::is_default_overlay, "is_default_overlay"),
            wire::defaulted("order", &sample::Project::order).with_doc("Chapter order."),
            wire::defaulted("enabled", &sample::Project::enabled),
            wire::omittable("active_host_id", &sample::Project::active_host_id)};
    }
};

template <>
struct wire::Record<sample::Summary> {
    static constexpr const char* name = "Summary";
    static constexpr const char* module = "quillory_lib::commands::template_files";
    // Turns wire keys to camel case, so default_filename is read and written as defaultFilename.
    static constexpr auto rename_all = typed::RenameRule::CamelCase;
    static auto fields() {
        return std::tuple{wire::required("default_filename", &sample::Summary::default_filename),
                          wire::omittable("updated_at", &sample::Summary::updated_at)};
    }
};

template <>
struct wire::Enum<sample::Mode> {
    static constexpr const char* name = "Mode";
    static constexpr const char* module = "quillory_lib::commands::template_files";
    // Variant names are written in kebab case: Insert becomes insert and NewFile becomes new-file.
    static constexpr auto rename_all = typed::RenameRule::KebabCase;
    static auto variants() {
        return std::array{wire::unit(sample::Mode::Insert, "Insert"), wire::unit(sample::Mode::NewFile, "NewFile")};
    }
};

// These two records carry only fields; here they are read and written only as alternatives of
// Provider.
template <>
struct wire::Record<sample::Qiniu> {
    static auto fields() {
        return std::tuple{wire::required("access_key", &sample::Qiniu::access_key),
                          wire::required("bucket", &sample::Qiniu::bucket)};
    }
};
template <>
struct wire::Record<sample::AliyunOss> {
    static auto fields() {
        return std::tuple{wire::required("bucket", &sample::AliyunOss::bucket),
                          wire::omittable("custom_domain", &sample::AliyunOss::custom_domain)};
    }
};
// The tag key "provider" holds the chosen alternative's name in snake case: the second alternative
// is written aliyun_oss.
template <>
struct wire::Tagged<sample::Provider> {
    static constexpr const char* name = "Provider";
    static constexpr const char* module = "quillory_lib::models::image_host";
    static constexpr const char* tag = "provider";
    static constexpr auto rename_all = typed::RenameRule::SnakeCase;
    static auto variants() {
        return std::tuple{wire::alternative<sample::Qiniu>("Qiniu"), wire::alternative<sample::AliyunOss>("AliyunOss")};
    }
};

template <>
struct wire::Record<sample::Host> {
    static constexpr const char* name = "Host";
    static constexpr const char* module = "quillory_lib::models::image_host";
    static auto fields() {
        return std::tuple{wire::required("id", &sample::Host::id), wire::required("name", &sample::Host::name),
                          wire::required("config", &sample::Host::config).flattened()};
    }
};

namespace {

// Returns the error text, or an empty string after a failed expectation if reading succeeded, so
// the caller's comparison fails as well.
template <class T>
std::string read_error(std::string_view text) {
    auto r = wire::from_json_text<T>(text);
    EXPECT_FALSE(r.has_value()) << text;
    return r ? std::string() : r.error();
}

TEST(WireRead, ReaderFailuresCarryTheirTextsAndPlaces) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {R"({})", "missing field `path` at line 1 column 2"},
        {"{\n  \"path\": 5\n}", "invalid type: integer `5`, expected a string at line 2 column 11"},
        {R"({"path":"a","line":70000,"line2":1})", ""},  // u32 holds 70000
        {R"({"path":"a","line":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 21"},
        {R"({"path":"a","line":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 22"},
        {R"({"path":"a","path":"b"})", "duplicate field `path` at line 1 column 18"},
        {R"({"path":null})", "invalid type: null, expected a string at line 1 column 12"},
        {R"(true)", "invalid type: boolean `true`, expected struct Pending at line 1 column 4"},
        {R"({"path":"a"} x)", "trailing characters at line 1 column 14"},
        {"\xEF\xBB\xBF{\"path\":\"a\"}", "expected value at line 1 column 1"},
        {R"({"path":"a")", "EOF while parsing an object at line 1 column 11"},
        // Text must be well-formed UTF-8; the failure is told at the end of the string.
        {"{\"path\":\"\xC3\xA9\xE6\x96\x87\xF0\x9F\x93\x9D\"}", ""},
        {"{\"path\":\"\xFF\"}", "invalid unicode code point at line 1 column 11"},
        {"{\"path\":\"\xE6\x96\"}", "invalid unicode code point at line 1 column 12"},
        {"{\"path\":\"\xED\xA0\x80\"}", "invalid unicode code point at line 1 column 13"},
        {"{\"path\":\"\xFF\n\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    };
    for (const auto& c : cases) {
        auto r = wire::from_json_text<sample::Pending>(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(r.has_value()) << c.text << ": " << (r ? "" : r.error());
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

TEST(WireRead, WidthLimitsOfIntegers) {
    // u16 holds 0 through 65535, so 70000 and -1 are rejected while 65535 reads.
    EXPECT_EQ(read_error<sample::Overlay>(R"({"sidebar_font_size":70000})"),
              "invalid value: integer `70000`, expected u16 at line 1 column 26");
    EXPECT_EQ(read_error<sample::Overlay>(R"({"sidebar_font_size":-1})"),
              "invalid value: integer `-1`, expected u16 at line 1 column 23");
    auto ok = wire::from_json_text<sample::Overlay>(R"({"sidebar_font_size":65535})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->sidebar_font_size, 65535);
}

TEST(WireRead, DefaultsOptionalsAndUnknownKeys) {
    // Unknown keys are skipped at any depth, along with their nested arrays and objects. Missing
    // defaulted fields take their defaults.
    auto p = wire::from_json_text<sample::Project>(R"({"project":{"name":"N","extra":[1,{"a":2}]},"zzz":true})");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->project.name, "N");
    EXPECT_EQ(p->project.project_type, "novel");
    EXPECT_EQ(p->project.version, "0.1.0");
    EXPECT_TRUE(p->order.empty());
    EXPECT_FALSE(p->active_host_id.has_value());

    // Renamed in both directions: the declared name is an unknown key.
    auto m = wire::from_json_text<sample::Meta>(R"({"name":"N","type":"blog","project_type":"x"})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->project_type, "blog");

    // An explicit null is not a missing key for a [default] field.
    EXPECT_EQ(read_error<sample::Meta>(R"({"name":"N","version":null})"),
              "invalid type: null, expected a string at line 1 column 26");
    // Null for an optional field reads as absent.
    auto q = wire::from_json_text<sample::Pending>(R"({"path":"a","line":null})");
    ASSERT_TRUE(q);
    EXPECT_FALSE(q->line.has_value());
}

TEST(WireRead, CamelCaseRecordLosesSnakeCaseKeys) {
    // With camel case the snake_case key is unknown, so the required field counts as missing. For
    // the same reason updated_at is ignored rather than read.
    EXPECT_EQ(read_error<sample::Summary>(R"({"default_filename":"a.md"})"), "missing field `defaultFilename` at line 1 column 27");
    auto s = wire::from_json_text<sample::Summary>(R"({"defaultFilename":"a.md","updated_at":5})");
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->updated_at.has_value());
}

TEST(WireRead, UnitAndTaggedEnumerations) {
    EXPECT_EQ(wire::from_json_text<sample::Mode>(R"("new-file")").value(), sample::Mode::NewFile);
    // The declared name is not accepted, only its renamed form; column 9 is the closing quote of
    // the nine-character string.
    EXPECT_EQ(wire::from_json_text<sample::Mode>(R"("NewFile")").error(),
              "unknown variant `NewFile`, expected `insert` or `new-file` at line 1 column 9");
    EXPECT_EQ(wire::from_json_text<sample::Mode>("3").error(), "invalid type: integer `3`, expected unit variant at line 1 column 1");

    // The tag may stand after the other keys; unknown keys are skipped.
    auto h = wire::from_json_text<sample::Host>(R"({"id":"h","name":"H","bucket":"b","x":1,"provider":"aliyun_oss"})");
    ASSERT_TRUE(h) << h.error();
    ASSERT_TRUE(std::holds_alternative<sample::AliyunOss>(h->config));
    EXPECT_EQ(std::get<sample::AliyunOss>(h->config).bucket, "b");

    // Column 36 is the closing quote of the unknown tag value.
    EXPECT_EQ(read_error<sample::Host>(R"({"id":"h","name":"H","provider":"s4"})"),
              "unknown variant `s4`, expected `qiniu` or `aliyun_oss` at line 1 column 36");
    EXPECT_EQ(read_error<sample::Host>(R"({"id":"h","name":"H"})"), "missing field `provider` at line 1 column 21");
    // Once the tag picks the first alternative, its fields are required at Host's level:
    // access_key is missing.
    EXPECT_EQ(read_error<sample::Host>(R"({"id":"h","name":"H","provider":"qiniu","bucket":"b"})"),
              "missing field `access_key` at line 1 column 53");
    // Unlike a record, which can be read from an array, a tagged enum needs an object.
    EXPECT_EQ(wire::from_json_text<sample::Provider>("[]").error(),
              "invalid type: sequence, expected internally tagged enum Provider at line 1 column 2");
}

TEST(WireWrite, AbsentValuesOrderAndForms) {
    // Null when absent keeps the key, omitted when absent leaves it out.
    EXPECT_EQ(wire::to_compact(wire::write(sample::Pending{.path = "a.md"})), R"({"path":"a.md","line":null})");

    sample::Project p;
    p.project.name = "Ω";
    // view is default and active_host_id empty, so both are left out. Defaulted order and enabled
    // are still written, even when empty. Keys follow the order of fields().
    EXPECT_EQ(wire::to_compact(wire::write(p)),
              R"({"project":{"name":"Ω","type":"novel","version":"0.1.0"},"order":[],"enabled":{}})");
    p.view.sort_mode = "name";
    // enabled is a std::map, so the output lists a before b whatever the insertion order.
    p.enabled = {{"b", true}, {"a", false}};
    p.active_host_id = "h1";
    EXPECT_EQ(wire::to_pretty(wire::write(p)),
              "{\n  \"project\": {\n    \"name\": \"Ω\",\n    \"type\": \"novel\",\n    \"version\": \"0.1.0\"\n  },\n"
              "  \"view\": {\n    \"sort_mode\": \"name\"\n  },\n  \"order\": [],\n"
              "  \"enabled\": {\n    \"a\": false,\n    \"b\": true\n  },\n  \"active_host_id\": \"h1\"\n}");

    // Tag first, then the variant's fields, flattened after the parent's own keys.
    sample::Host h{.id = "h", .name = "H", .config = sample::Qiniu{.access_key = "k", .bucket = "b"}};
    // The tag is written first, then the alternative's fields, all after Host's own keys.
    EXPECT_EQ(wire::to_compact(wire::write(h)), R"({"id":"h","name":"H","provider":"qiniu","access_key":"k","bucket":"b"})");
    // The empty omittable field is left out, and the key takes its camel-case form.
    EXPECT_EQ(wire::to_compact(wire::write(sample::Summary{.default_filename = "x"})), R"({"defaultFilename":"x"})");

    // Quotation marks, backslashes and control characters escaped; bad UTF-8 never throws.
    EXPECT_EQ(wire::to_compact(wire::Json("a\"b\\c\n\x01")), R"("a\"b\\c\n\u0001")");
    // An invalid byte is written as a replacement sequence instead of failing.
    EXPECT_EQ(wire::to_compact(wire::Json(std::string("\xff"))), "\"\xEF\xBF\xBD\"");
    // without_nulls drops null-valued keys, here the empty line.
    EXPECT_EQ(wire::to_compact(wire::without_nulls(wire::write(sample::Pending{.path = "a"}))), R"({"path":"a"})");
}

TEST(WireWrite, RoundTripKeepsEveryField) {
    sample::Host h{.id = "h", .name = "H", .config = sample::AliyunOss{.bucket = "b", .custom_domain = "cdn"}};
    // Reading back the pretty text restores the flattened alternative, including its optional
    // field.
    auto back = wire::from_json_text<sample::Host>(wire::to_pretty(wire::write(h)));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(std::get<sample::AliyunOss>(back->config).custom_domain, "cdn");
}

TEST(TypedDescription, NamedTypesAreDefinedOnceWithTheirMarks) {
    typed::NamedTypeRegistry reg;
    // describe returns a reference by qualified name and registers the definition, along with the
    // named types reached through its fields. Describing Meta again adds nothing, and a vector of
    // Project is an unnamed wrapper, so the count stays 3.
    const auto ref = wire::describe<sample::Project>(reg);
    EXPECT_EQ(ref, typed::TypeDesc::named("quillory_lib::models::project::Project"));
    wire::describe<sample::Meta>(reg);
    wire::describe<std::vector<sample::Project>>(reg);
    ASSERT_EQ(reg.types().size(), 3u);  // Project, then Meta and Overlay through its fields

    const auto* project = reg.find("quillory_lib::models::project::Project");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->doc, "A project.");
    ASSERT_EQ(project->fields.size(), 5u);
    // view was declared omit_if_default, so it records the predicate's name and may be missing on
    // read.
    EXPECT_EQ(project->fields[1].skip_if, "is_default_overlay");
    EXPECT_TRUE(project->fields[1].default_on_missing);
    EXPECT_EQ(project->fields[2].doc, "Chapter order.");
    EXPECT_EQ(project->fields[3].type, typed::TypeDesc::map(typed::TypeDesc::primitive("string"), typed::TypeDesc::primitive("bool")));
    EXPECT_EQ(project->fields[4].type, typed::TypeDesc::optional(typed::TypeDesc::primitive("string")));
    // An omittable field gets the standard "is none" skip condition.
    EXPECT_EQ(project->fields[4].skip_if, "Option::is_none");

    const auto* meta = reg.find("quillory_lib::models::project::Meta");
    // The description keeps the declared name; wire_name applies the field's rename.
    EXPECT_EQ(meta->fields[1].name, "project_type");
    EXPECT_EQ(meta->wire_name(meta->fields[1]), "type");

    wire::describe<sample::Summary>(reg);
    const auto* summary = reg.find("quillory_lib::commands::template_files::Summary");
    EXPECT_EQ(summary->fields[0].name, "default_filename");
    EXPECT_EQ(summary->rename_all, typed::RenameRule::CamelCase);
    // With no per-field rename, wire_name applies the record's rename_all rule.
    EXPECT_EQ(summary->wire_name(summary->fields[0]), "defaultFilename");

    wire::describe<sample::Host>(reg);
    const auto* provider = reg.find("quillory_lib::models::image_host::Provider");
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->tag, "provider");
    EXPECT_EQ(provider->wire_name(provider->variants[1]), "aliyun_oss");
    // Registering Host also registers Provider through its flattened field.
    EXPECT_TRUE(reg.find("quillory_lib::models::image_host::Host")->fields[2].flatten);
}

TEST(TypedDescription, ResultIsOneGenericTypeAndUndescribedNamesAreReplaced) {
    typed::NamedTypeRegistry reg;
    // Each result_of call adds no new definition: the registry ends with the single generic Result
    // type, parameterised by T and E.
    const auto a = typed::result_of(reg, typed::TypeDesc::primitive("bool"));
    const auto b = typed::result_of(reg, typed::TypeDesc::primitive("u64"));
    const auto unit = typed::result_of(reg, wire::describe<wire::Unit>(reg));
    ASSERT_EQ(reg.types().size(), 1u);
    EXPECT_EQ(a.name, "std::result::Result");
    // Both results share the error argument, while their success arguments differ.
    EXPECT_EQ(a.args[1], b.args[1]);
    EXPECT_NE(a.args[0], b.args[0]);
    EXPECT_EQ(unit.args[0], typed::TypeDesc::unit());
    const auto& result = reg.types()[0];
    EXPECT_EQ(result.generics, (std::vector<std::string>{"T", "E"}));
    EXPECT_EQ(result.fields[0].type, typed::TypeDesc::generic("T"));

    using Later = wire::Undescribed<"quillory_lib::models::project", "Meta">;
    wire::describe<Later>(reg);
    EXPECT_EQ(reg.find("quillory_lib::models::project::Meta")->form, typed::NamedTypeDefinition::Form::Undescribed);
    wire::describe<sample::Meta>(reg);
    EXPECT_EQ(reg.find("quillory_lib::models::project::Meta")->form, typed::NamedTypeDefinition::Form::Record);
    // The real Record replaced the placeholder, and describing the placeholder again does not
    // downgrade it: Meta keeps its 3 fields.
    wire::describe<Later>(reg);  // a later placeholder use keeps the real definition
    EXPECT_EQ(reg.find("quillory_lib::models::project::Meta")->fields.size(), 3u);
}

TEST(TypedDescription, NameConversions) {
    // Each underscore is dropped and the next character upper-cased; digits stay as they are, as
    // in base64_data becoming base64Data.
    const std::vector<std::pair<std::string, std::string>> camel = {
        {"read_file", "readFile"}, {"upload_image_s3", "uploadImageS3"}, {"base64_data", "base64Data"},
        {"publish_to_wordpress_com", "publishToWordpressCom"}, {"path", "path"}, {"since_start_ms", "sinceStartMs"}};
    for (const auto& [in, out] : camel) EXPECT_EQ(typed::snake_to_camel(in), out);
    // Words split at capitals; a digit does not start a word, so S3 becomes s3.
    EXPECT_EQ(typed::apply_rename(typed::RenameRule::SnakeCase, "WordpressSelfHosted"), "wordpress_self_hosted");
    EXPECT_EQ(typed::apply_rename(typed::RenameRule::KebabCase, "NewFile"), "new-file");
    EXPECT_EQ(typed::apply_rename(typed::RenameRule::LowerCase, "Html"), "html");
    EXPECT_EQ(typed::apply_rename(typed::RenameRule::SnakeCase, "S3"), "s3");
}

// The value tree of a TOML text, as the TOML readers walk it.
wire::Value toml_tree(std::string_view text) {
    // On a parse failure the expectation fails and an empty Value is returned, so the test can
    // continue.
    auto doc = quillory_lib::models::toml_io::parse(text);
    EXPECT_TRUE(doc) << (doc ? "" : doc.error());
    return doc ? std::move(doc->root) : wire::Value{};
}

TEST(WireToml, TheSameDescriptionReadsTomlAndWritesItsTree) {
    const auto doc = toml_tree(R"(
active_host_id = "h1"

[project]
name = "Book"
type = "blog"
extra = 1

[enabled]
a = true
)");
    // The same Record descriptions read a TOML tree: the renamed key is used, extra is skipped,
    // and version takes its default.
    auto p = wire::read<sample::Project>(doc);
    ASSERT_TRUE(p) << p.error().to_string();
    EXPECT_EQ(p->project.name, "Book");
    EXPECT_EQ(p->project.project_type, "blog");
    EXPECT_EQ(p->project.version, "0.1.0");
    EXPECT_EQ(p->enabled.at("a"), true);
    EXPECT_EQ(p->active_host_id, "h1");

    // Failures name the place in the document; members are walked in document order.
    const auto bad = toml_tree("[project]\nname = \"B\"\nversion = 2\n[view]\nsidebar_font_size = -1\n");
    auto e = wire::read<sample::Project>(bad);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message, "invalid type: integer `2`, expected a string");
    EXPECT_EQ(e.error().pos.line, 3u);
    // A TOML date is its own value kind and is not accepted where a string is expected.
    EXPECT_EQ(wire::read<sample::Pending>(toml_tree("path = 1979-05-27")).error().message,
              "invalid type: datetime \"1979-05-27\", expected a string");

    // TOML has no null: absent values leave no key.
    EXPECT_EQ(wire::to_compact(wire::without_nulls(wire::write(sample::Pending{.path = "a", .col = 3}))),
              R"({"path":"a","col":3})");
}

}  // namespace

namespace {

TEST(WireRead, RecordFromAnArrayOfItsValues) {
    // Array elements fill the fields in declared order; trailing elements may be missing when
    // their fields allow it, as col does here.
    auto p = wire::from_json_text<sample::Pending>(R"(["a.md", 3])");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->path, "a.md");
    EXPECT_EQ(p->line, 3u);
    EXPECT_FALSE(p->col.has_value());
    // An empty array fails because path is required; the message counts all three fields.
    EXPECT_EQ(wire::from_json_text<sample::Pending>("[]").error(),
              "invalid length 0, expected struct Pending with 3 elements at line 1 column 2");
    EXPECT_EQ(wire::from_json_text<sample::Pending>(R"([1])").error(), "invalid type: integer `1`, expected a string at line 1 column 2");
}

TEST(WireRead, JsonDocumentFailuresAreJsonErrors) {
    auto r = wire::read_json_document<sample::Pending>("{\"path\": 1}");
    ASSERT_FALSE(r);
    // read_json_document prefixes the reader's message with "JSON error: "; column 10 is the 1
    // after the colon and space.
    EXPECT_EQ(r.error().to_string(), "JSON error: invalid type: integer `1`, expected a string at line 1 column 10");
    EXPECT_EQ(wire::read_json_document<sample::Pending>("{\"path\":\"x\"}")->path, "x");
}

}  // namespace
