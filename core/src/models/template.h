// Project templates: a user template's `template.toml` and the listing entry.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "models/wire/wire.h"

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

}  // namespace quillory_lib::models::wire
