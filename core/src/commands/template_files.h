// File templates: their listing summary, a whole file read back, and the front matter
// saved.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "models/wire/wire.h"

namespace quillory_lib::commands::template_files {

// Bundled marks the templates shipped with the app. Project marks a project's own copies, as
// duplicate_bundled_template reports them.
enum class TemplateSource { Bundled, Project };
enum class TemplateMode { Insert, NewFile };

struct TemplateFileSummary {
    std::string id;
    TemplateSource source = TemplateSource::Bundled;
    std::string name;
    TemplateMode mode = TemplateMode::Insert;
    std::optional<std::string> description;
    std::optional<std::string> default_filename;
    // The defaulted equality compares every member in declaration order, so two summaries that
    // differ only in an absent description are unequal.
    bool operator==(const TemplateFileSummary&) const = default;
};

struct TemplateFile {
    TemplateFileSummary summary;  // nested under its own key, not flattened
    std::string body;
    bool operator==(const TemplateFile&) const = default;
};

// Unlike TemplateFileSummary, this has no id or source. summary_from_front_matter receives those
// as separate arguments.
struct TemplateFrontMatterInput {
    std::string name;
    TemplateMode mode = TemplateMode::Insert;
    std::optional<std::string> description;
    std::optional<std::string> default_filename;
    bool operator==(const TemplateFrontMatterInput&) const = default;
};

}  // namespace quillory_lib::commands::template_files

namespace quillory_lib::models::wire {

// Both enum specialisations list their variants under their C++ names and apply the kebab-case
// rule to them. Renaming a variant therefore changes its wire form.
template <>
struct Enum<commands::template_files::TemplateSource> {
    using E = commands::template_files::TemplateSource;
    static constexpr const char* name = "TemplateSource";
    static constexpr const char* module = "quillory_lib::commands::template_files";
    // name and module identify the type in the wire description. Changing them changes what the
    // other side sees, even when the values are the same.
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
    // The keys are written in snake case and pass through the camel-case rule. "default_filename"
    // is the key that this rule converts.
    static constexpr auto rename_all = RenameRule::CamelCase;
    static auto fields() {
        // The two std::optional members are declared nullable, and the rest are required. The
        // tuple order sets the field order on the wire.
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
    // summary is required, so a TemplateFile cannot be decoded without one.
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
