// What a publishing adapter takes and answers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/wire/marks.h"
#include "models/wire/wire.h"

namespace quillory_lib::services::publish::types {

// The form of PublishInput::body. The Medium adapter sends "html" or "markdown" from it, and the
// Ghost adapter always sends the body as HTML.
enum class BodyFormat { Html, Markdown };

// One post for any adapter. Each adapter reads only its own fields: Ghost ignores body_format,
// featured_media_id and publication_id, while Medium ignores excerpt, feature_image_url and
// featured_media_id.
struct PublishInput {
    std::string title;
    std::string body;
    BodyFormat body_format = BodyFormat::Html;
    std::vector<std::string> tags;
    std::optional<std::string> slug;
    std::optional<std::string> excerpt;
    // Passed through as given: as "status" by Ghost and as "publishStatus" by Medium.
    std::string status;
    std::optional<std::string> feature_image_url;
    std::optional<uint64_t> featured_media_id;
    std::optional<std::string> publication_id;
    bool operator==(const PublishInput&) const = default;
};

// An image stored by a platform: its address and, on WordPress, its media id (0 elsewhere).
struct UploadedImage {
    std::string url;
    // The Ghost and Medium adapters leave attachment_id at 0.
    uint64_t attachment_id = 0;
};

struct PublishResult {
    std::string url;
    // Both adapters read the id from the reply as a JSON string.
    std::string remote_id;
    bool operator==(const PublishResult&) const = default;
};

}  // namespace quillory_lib::services::publish::types

namespace quillory_lib::models::wire {

// Wire description of BodyFormat, listing both variants under the LowerCase rename rule.
template <>
struct Enum<services::publish::types::BodyFormat> {
    using E = services::publish::types::BodyFormat;
    static constexpr const char* name = "BodyFormat";
    static constexpr const char* module = "quillory_lib::services::publish::types";
    static constexpr auto rename_all = RenameRule::LowerCase;
    static auto variants() { return std::array{unit(E::Html, "Html"), unit(E::Markdown, "Markdown")}; }
};

// Wire description of PublishInput. title, body, body_format and status are required; tags is
// defaulted, and the optional fields are defaulted and omittable.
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

// Wire description of PublishResult, with both fields required.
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

}  // namespace quillory_lib::models::wire
