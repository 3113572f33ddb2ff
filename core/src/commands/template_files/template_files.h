// Commands of the file templates: listing (list.cpp), reading (read.cpp), writing and
// renaming (write_rename.cpp), duplicating a bundled template and deleting one
// (duplicate_delete.cpp), and creating a new file with a given body under a free
// numbered name (create_file_with_body.cpp). The format and the folders they share are
// in template_format.h and template_folders.h.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "models/app_error.h"
#include "models/wire/wire.h"

namespace quillory_lib::commands::template_files {

enum class TemplateSource { Bundled, Project };
enum class TemplateMode { Insert, NewFile };

struct TemplateFileSummary {
    std::string id;
    TemplateSource source = TemplateSource::Bundled;
    std::string name;
    TemplateMode mode = TemplateMode::Insert;
    std::optional<std::string> description;
    std::optional<std::string> default_filename;
    bool operator==(const TemplateFileSummary&) const = default;
};

struct TemplateFile {
    TemplateFileSummary summary;  // nested under its own key, not flattened
    std::string body;
    bool operator==(const TemplateFile&) const = default;
};

struct TemplateFrontMatterInput {
    std::string name;
    TemplateMode mode = TemplateMode::Insert;
    std::optional<std::string> description;
    std::optional<std::string> default_filename;
    bool operator==(const TemplateFrontMatterInput&) const = default;
};

}  // namespace quillory_lib::commands::template_files

namespace quillory_lib::models::wire {

template <>
struct Enum<commands::template_files::TemplateSource> {
    using E = commands::template_files::TemplateSource;
    static constexpr const char* name = "TemplateSource";
    static constexpr const char* module = "quillory_lib::commands::template_files";
    static constexpr auto rename_all = RenameRule::KebabCase;
    static auto variants() { return std::array{unit(E::Bundled, "Bundled"), unit(E::Project, "Project")}; }
};

template <>
struct Enum<commands::template_files::TemplateMode> {
    using E = commands::template_files::TemplateMode;
    static constexpr const char* name = "TemplateMode";
    static constexpr const char* module = "quillory_lib::commands::template_files";
    static constexpr auto rename_all = RenameRule::KebabCase;
    static auto variants() { return std::array{unit(E::Insert, "Insert"), unit(E::NewFile, "NewFile")}; }
};

template <>
struct Record<commands::template_files::TemplateFileSummary> {
    using T = commands::template_files::TemplateFileSummary;
    static constexpr const char* name = "TemplateFileSummary";
    static constexpr const char* module = "quillory_lib::commands::template_files";
    static constexpr auto rename_all = RenameRule::CamelCase;
    static auto fields() {
        return std::tuple{required("id", &T::id),     required("source", &T::source),
                          required("name", &T::name), required("mode", &T::mode),
                          nullable("description", &T::description), nullable("default_filename", &T::default_filename)};
    }
};

template <>
struct Record<commands::template_files::TemplateFile> {
    using T = commands::template_files::TemplateFile;
    static constexpr const char* name = "TemplateFile";
    static constexpr const char* module = "quillory_lib::commands::template_files";
    static constexpr auto rename_all = RenameRule::CamelCase;
    static auto fields() { return std::tuple{required("summary", &T::summary), required("body", &T::body)}; }
};

template <>
struct Record<commands::template_files::TemplateFrontMatterInput> {
    using T = commands::template_files::TemplateFrontMatterInput;
    static constexpr const char* name = "TemplateFrontMatterInput";
    static constexpr const char* module = "quillory_lib::commands::template_files";
    static constexpr auto rename_all = RenameRule::CamelCase;
    static auto fields() {
        return std::tuple{required("name", &T::name), required("mode", &T::mode), nullable("description", &T::description),
                          nullable("default_filename", &T::default_filename)};
    }
};

}  // namespace quillory_lib::models::wire

namespace quillory_lib::commands::template_files {

// Bundled templates, then the project's, each sorted by name byte by byte; a project
// template hides the bundled one of the same id. Files that are not valid templates
// are left out.
AppResult<std::vector<TemplateFileSummary>> list_template_files(const std::optional<std::string>& project_dir);

AppResult<TemplateFile> read_template_file(TemplateSource source, const std::string& id,
                                           const std::optional<std::string>& project_dir);
// Reads, parses and summarises one template file.
AppResult<TemplateFile> load_template_file(const std::string& path, const std::string& id, TemplateSource source);

// Creates or replaces `<id>.md` in the project's templates folder.
AppResult<TemplateFileSummary> write_template_file(const std::string& project_dir, const std::string& id,
                                                   const TemplateFrontMatterInput& front_matter, const std::string& body);
// Gives a project template a new id; a taken id is refused, never replaced.
AppResult<TemplateFileSummary> rename_template_file(const std::string& project_dir, const std::string& old_id,
                                                    const std::string& new_id);

// Copies a bundled template into the project under `new_id`, or the first free of the
// bundled id, "<id>-2", "<id>-3"…
AppResult<TemplateFileSummary> duplicate_bundled_template(const std::string& project_dir, const std::string& bundled_id,
                                                          const std::optional<std::string>& new_id);
AppResult<void> delete_template_file(const std::string& project_dir, const std::string& id);

// Creates `filename` in `dir` holding exactly `body`, as "stem 2.ext", "stem 3.ext"…
// when the name is taken, and returns the path. Never replaces an entry, not even one
// that appears while the file is written.
AppResult<std::string> create_file_with_body(const std::string& dir, const std::string& filename, const std::string& body);

}  // namespace quillory_lib::commands::template_files
