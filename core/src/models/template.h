// Project templates (a user template's `template.toml`, the listing entry) and file
// templates (their listing summary, a whole file read back, the front matter saved).
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "models/wire.h"

namespace quillory_lib::models::template_ {

// `template.toml` at the top of a user template's folder.
struct TemplateMeta {
    std::string id;
    std::string name;
    std::string description;
    std::string category = "custom";  // only a missing key takes it; "" stays ""
    bool operator==(const TemplateMeta&) const = default;
};

struct TemplateInfo {
    std::string id;
    std::string name;
    std::string description;
    std::string category;
    bool builtin = false;
    bool operator==(const TemplateInfo&) const = default;
};

// The record held by a `template.toml` text, or the reader's full error text.
std::expected<TemplateMeta, std::string> parse_template_meta_toml(std::string_view text);
// The four keys as TOML strings, one per line, no table header.
std::string serialize_template_meta_toml(const TemplateMeta& meta);

}  // namespace quillory_lib::models::template_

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
struct Record<template_::TemplateMeta> {
    using T = template_::TemplateMeta;
    static constexpr const char* name = "TemplateMeta";
    static constexpr const char* module = "quillory_lib::models::template";
    static auto fields() {
        return std::tuple{required("id", &T::id), required("name", &T::name), defaulted("description", &T::description),
                          defaulted("category", &T::category)};
    }
};

template <>
struct Record<template_::TemplateInfo> {
    using T = template_::TemplateInfo;
    static constexpr const char* name = "TemplateInfo";
    static constexpr const char* module = "quillory_lib::models::template";
    static constexpr const char* doc = " Info returned to the frontend for listing templates.";
    static auto fields() {
        return std::tuple{required("id", &T::id), required("name", &T::name), required("description", &T::description),
                          required("category", &T::category),
                          required("builtin", &T::builtin).with_doc(" Whether this is a built-in template (cannot be deleted).")};
    }
};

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
