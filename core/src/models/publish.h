// The user's publishing channels: label plus platform connection, the platform a
// tagged enumeration flattened into the channel's object.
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
#include "models/wire/marks.h"
#include "models/wire/wire.h"

namespace quillory_lib::models::publish {

// Connection fields for the `ghost` platform; api_key is the field credential_fields names for it.
struct Ghost {
    std::string admin_url;
    std::string api_key;
    bool operator==(const Ghost&) const = default;
};

// Connection for `wordpress_self_hosted`; of its three fields, only app_password is listed as a
// credential.
struct WordPressSelfHosted {
    std::string site_url;
    std::string username;
    std::string app_password;
    bool operator==(const WordPressSelfHosted&) const = default;
};

// Connection for `wordpress_com`; access_token is its credential field.
struct WordPressCom {
    std::string site_id_or_domain;
    std::string access_token;
    bool operator==(const WordPressCom&) const = default;
};

// Connection for `medium`, whose single field is its credential.
struct Medium {
    std::string token;
    bool operator==(const Medium&) const = default;
};

// Deriving from the variant gives a distinct type to specialize Tagged on. The inherited
// constructors let each of the four structs convert to it.
struct PlatformConfig : std::variant<Ghost, WordPressSelfHosted, WordPressCom, Medium> {
    using variant::variant;
};

// One channel. On the wire, config's fields sit in the channel's own object beside the `platform`
// tag, e.g. {"id": ..., "name": "Blog", "platform": "ghost", "admin_url": ..., "api_key": ...}.
struct ChannelConfig {
    std::string id;
    std::string name;
    PlatformConfig config;
    bool operator==(const ChannelConfig&) const = default;
};

// The list keeps the user's order; a document without `channels` reads as an empty list.
struct PublishSettings {
    std::vector<ChannelConfig> channels;
    bool operator==(const PublishSettings&) const = default;
};

using image_host::CredentialField;

// The credential fields of the platform named by a `platform` tag value; empty for a
// name that is no platform.
std::span<const CredentialField> credential_fields(std::string_view platform);

}  // namespace quillory_lib::models::publish

namespace quillory_lib::models::wire {

template <>
struct Record<publish::Ghost> {
    using T = publish::Ghost;
    // Both keys are required, so a Ghost connection missing either one fails to read.
    static auto fields() {
        return std::tuple{required("admin_url", &T::admin_url).with_doc(" the site's admin URL, without a trailing slash"),
                          required("api_key", &T::api_key)
                              .with_doc(" Admin API key in its canonical form: the key's identifier, a colon, and the\n"
                                        " secret in hexadecimal; credential")};
    }
};

// All three keys are required, the secret included.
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

// Maps each alternative to its C++ name and to the value of the `platform` key. A new platform
// needs an entry here, a struct in the variant and, for its secrets, a row in credential_fields.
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

}  // namespace quillory_lib::models::wire
