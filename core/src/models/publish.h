// The user's publishing channels (label plus platform connection, the platform a
// tagged enumeration flattened into the channel's object), the input and answers of
// the publishing commands, a clipboard image, and what the Pandoc lookup found.
// Which platform fields are credentials is listed here too, since the stores that
// write these records keep those fields out of their files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "models/image_host.h"
#include "models/wire.h"
#include "models/wire_marks.h"

namespace quillory_lib::models::publish {

struct Ghost {
    std::string admin_url;
    std::string api_key;
    bool operator==(const Ghost&) const = default;
};

struct WordPressSelfHosted {
    std::string site_url;
    std::string username;
    std::string app_password;
    bool operator==(const WordPressSelfHosted&) const = default;
};

struct WordPressCom {
    std::string site_id_or_domain;
    std::string access_token;
    bool operator==(const WordPressCom&) const = default;
};

struct Medium {
    std::string token;
    bool operator==(const Medium&) const = default;
};

struct PlatformConfig : std::variant<Ghost, WordPressSelfHosted, WordPressCom, Medium> {
    using variant::variant;
};

struct ChannelConfig {
    std::string id;
    std::string name;
    PlatformConfig config;
    bool operator==(const ChannelConfig&) const = default;
};

struct PublishSettings {
    std::vector<ChannelConfig> channels;
    bool operator==(const PublishSettings&) const = default;
};

using image_host::CredentialField;

// The credential fields of the platform named by a `platform` tag value; empty for a
// name that is no platform.
std::span<const CredentialField> credential_fields(std::string_view platform);

}  // namespace quillory_lib::models::publish

namespace quillory_lib::services::publish::types {

enum class BodyFormat { Html, Markdown };

struct PublishInput {
    std::string title;
    std::string body;
    BodyFormat body_format = BodyFormat::Html;
    std::vector<std::string> tags;
    std::optional<std::string> slug;
    std::optional<std::string> excerpt;
    std::string status;
    std::optional<std::string> feature_image_url;
    std::optional<uint64_t> featured_media_id;
    std::optional<std::string> publication_id;
    bool operator==(const PublishInput&) const = default;
};

struct PublishResult {
    std::string url;
    std::string remote_id;
    bool operator==(const PublishResult&) const = default;
};

}  // namespace quillory_lib::services::publish::types

namespace quillory_lib::commands::publish {

struct PostImageUploadResult {
    std::string url;
    uint64_t attachment_id = 0;
    bool operator==(const PostImageUploadResult&) const = default;
};

struct ClipboardImage {
    std::vector<uint8_t> bytes;
    std::string mime;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const ClipboardImage&) const = default;
};

}  // namespace quillory_lib::commands::publish

// The module is `commands::export`; `export` is a C++ keyword.
namespace quillory_lib::commands::export_ {

struct PandocStatus {
    bool available = false;
    std::optional<std::string> version;
    std::optional<std::string> resolved_path;
    std::optional<std::string> override_path;
    bool operator==(const PandocStatus&) const = default;
};

}  // namespace quillory_lib::commands::export_

namespace quillory_lib::models::wire {

template <>
struct Record<publish::Ghost> {
    using T = publish::Ghost;
    static auto fields() {
        return std::tuple{required("admin_url", &T::admin_url).with_doc(" the site's admin URL, without a trailing slash"),
                          required("api_key", &T::api_key)
                              .with_doc(" Admin API key in its canonical form: the key's identifier, a colon, and the\n"
                                        " secret in hexadecimal; credential")};
    }
};

template <>
struct Record<publish::WordPressSelfHosted> {
    using T = publish::WordPressSelfHosted;
    static auto fields() {
        return std::tuple{required("site_url", &T::site_url).with_doc(" the site's URL, without a trailing slash"),
                          required("username", &T::username).with_doc(" the WordPress user name"),
                          required("app_password", &T::app_password)
                              .with_doc(" an application password of the user as the site issues it (24 characters;\n"
                                        " spaces in it are optional); credential")};
    }
};

template <>
struct Record<publish::WordPressCom> {
    using T = publish::WordPressCom;
    static auto fields() {
        return std::tuple{required("site_id_or_domain", &T::site_id_or_domain).with_doc(" the site's numeric id or its domain"),
                          required("access_token", &T::access_token)
                              .with_doc(" OAuth2 access token obtained from the WordPress.com developer site; credential")};
    }
};

template <>
struct Record<publish::Medium> {
    static auto fields() {
        return std::tuple{required("token", &publish::Medium::token)
                              .with_doc(" Medium integration token (Medium no longer issues new ones; only tokens issued\n"
                                        " before work); credential")};
    }
};

template <>
struct Tagged<publish::PlatformConfig> {
    static constexpr const char* name = "PlatformConfig";
    static constexpr const char* module = "quillory_lib::models::publish";
    static constexpr const char* tag = "platform";
    static auto variants() {
        using namespace publish;
        return std::tuple{alternative<Ghost>("Ghost", "ghost"),
                          alternative<WordPressSelfHosted>("WordPressSelfHosted", "wordpress_self_hosted"),
                          alternative<WordPressCom>("WordPressCom", "wordpress_com"), alternative<Medium>("Medium", "medium")};
    }
};

template <>
struct Record<publish::ChannelConfig> {
    using T = publish::ChannelConfig;
    // Its fields depend on the flattened tag, so it is read only from an object.
    static constexpr bool object_only = true;
    static constexpr const char* name = "ChannelConfig";
    static constexpr const char* module = "quillory_lib::models::publish";
    static auto fields() {
        return std::tuple{
            required("id", &T::id)
                .with_doc(" stable identifier: a random UUID in its 36-character text form, given when the channel is\n"
                          " created and never changed, also when the user changes the label"),
            required("name", &T::name).with_doc(" the label the user sees and may change"),
            required("config", &T::config).flattened().with_doc(" the platform and its connection fields"),
        };
    }
};

template <>
struct Record<publish::PublishSettings> {
    using T = publish::PublishSettings;
    static constexpr const char* name = "PublishSettings";
    static constexpr const char* module = "quillory_lib::models::publish";
    static auto fields() {
        return std::tuple{defaulted("channels", &T::channels).with_doc(" the configured channels, in list order")};
    }
};

template <>
struct Enum<services::publish::types::BodyFormat> {
    using E = services::publish::types::BodyFormat;
    static constexpr const char* name = "BodyFormat";
    static constexpr const char* module = "quillory_lib::services::publish::types";
    static constexpr auto rename_all = RenameRule::LowerCase;
    static auto variants() { return std::array{unit(E::Html, "Html"), unit(E::Markdown, "Markdown")}; }
};

template <>
struct Record<services::publish::types::PublishInput> {
    using T = services::publish::types::PublishInput;
    static constexpr const char* name = "PublishInput";
    static constexpr const char* module = "quillory_lib::services::publish::types";
    static auto fields() {
        return std::tuple{
            required("title", &T::title).with_doc(" the post's title"),
            required("body", &T::body)
                .with_doc(" the body with image links already rewritten to hosted URLs: HTML for Ghost and WordPress\n"
                          " (converted by Pandoc), Markdown for Medium"),
            required("body_format", &T::body_format).with_doc(" the form of `body`"),
            defaulted("tags", &T::tags).with_doc(" tag names"),
            defaulted_omittable("slug", &T::slug).with_doc(" the post's URL slug"),
            defaulted_omittable("excerpt", &T::excerpt).with_doc(" a short excerpt of the post"),
            required("status", &T::status).with_doc(" the platform's own status word for the new post"),
            defaulted_omittable("feature_image_url", &T::feature_image_url)
                .with_doc(" URL of a feature image already uploaded to the platform"),
            defaulted_omittable("featured_media_id", &T::featured_media_id)
                .with_doc(" WordPress only: the attachment id of an image already uploaded to the site's media library"),
            defaulted_omittable("publication_id", &T::publication_id)
                .with_doc(" Medium only: when present, the post goes to this publication instead of the user's own profile"),
        };
    }
};

template <>
struct Record<services::publish::types::PublishResult> {
    using T = services::publish::types::PublishResult;
    static constexpr const char* name = "PublishResult";
    static constexpr const char* module = "quillory_lib::services::publish::types";
    static auto fields() {
        return std::tuple{required("url", &T::url).with_doc(" the canonical URL of the new post on the platform"),
                          required("remote_id", &T::remote_id).with_doc(" the platform's id of the post, as text on every platform")};
    }
};

template <>
struct Record<commands::publish::PostImageUploadResult> {
    using T = commands::publish::PostImageUploadResult;
    static constexpr const char* name = "PostImageUploadResult";
    static constexpr const char* module = "quillory_lib::commands::publish";
    static auto fields() {
        return std::tuple{required("url", &T::url).with_doc(" the hosted URL of the image"),
                          required("attachment_id", &T::attachment_id)
                              .with_doc(" the media attachment id; non-zero only for the two WordPress platforms, where it\n"
                                        " can be given as `featured_media_id`; 0 for Ghost and Medium")};
    }
};

template <>
struct Record<commands::publish::ClipboardImage> {
    using T = commands::publish::ClipboardImage;
    static constexpr const char* name = "ClipboardImage";
    static constexpr const char* module = "quillory_lib::commands::publish";
    static auto fields() {
        return std::tuple{required("bytes", &T::bytes).with_doc(" the image encoded as PNG"),
                          required("mime", &T::mime).with_doc(" the bytes' media type (\"image/png\")"),
                          required("width", &T::width).with_doc(" width in pixels"),
                          required("height", &T::height).with_doc(" height in pixels")};
    }
};

template <>
struct Record<commands::export_::PandocStatus> {
    using T = commands::export_::PandocStatus;
    static constexpr const char* name = "PandocStatus";
    static constexpr const char* module = "quillory_lib::commands::export";
    static auto fields() {
        return std::tuple{
            required("available", &T::available)
                .with_doc(" true exactly when a Pandoc binary was found; then `resolved_path` is present"),
            nullable("version", &T::version)
                .with_doc(" the version the found binary reports; absent when none was found or it reported none"),
            defaulted_omittable("resolved_path", &T::resolved_path)
                .with_doc(" absolute path of the binary that the program would run"),
            defaulted_omittable("override_path", &T::override_path)
                .with_doc(" the user's saved override, the same value as `GlobalSettings.pandoc_path`"),
        };
    }
};

}  // namespace quillory_lib::models::wire
