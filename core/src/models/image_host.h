// The user's image hosts: each host's label and provider connection (a tagged
// enumeration flattened into the host's own object) and which of them is active. Which provider fields are credentials is listed here too,
// since the stores that write these records keep those fields out of their files.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "models/wire/marks.h"
#include "models/wire/wire.h"

namespace quillory_lib::models::image_host {

// Connection fields for a Qiniu bucket; every field is required on the wire.
struct Qiniu {
    std::string access_key;
    std::string secret_key;
    std::string bucket;
    std::string domain;
    bool operator==(const Qiniu&) const = default;
};

struct AliyunOss {
    std::string access_key_id;
    std::string access_key_secret;
    std::string bucket;
    std::string endpoint;
    std::optional<std::string> custom_domain;
    bool operator==(const AliyunOss&) const = default;
};

// Connection fields for S3 and S3-compatible stores. The three optional fields may be left out
// when written.
struct S3 {
    std::string access_key_id;
    std::string secret_access_key;
    std::string bucket;
    std::string region;
    std::optional<std::string> endpoint;
    std::optional<std::string> path_prefix;
    std::optional<std::string> custom_domain;
    bool operator==(const S3&) const = default;
};

struct Imgur {
    std::string client_id;
    bool operator==(const Imgur&) const = default;
};

// An SM.MS host needs no field at all, since the token is optional.
struct Smms {
    std::optional<std::string> api_token;
    bool operator==(const Smms&) const = default;
};

// A host that posts the image to an arbitrary URL, optionally with a bearer token.
struct Custom {
    std::string post_url;
    std::optional<std::string> bearer;
    bool operator==(const Custom&) const = default;
};

// Derives from the variant and inherits its constructors, so any provider struct converts to it
// directly. The alternative it holds decides the tag value that is written.
struct ProviderConfig : std::variant<Qiniu, AliyunOss, S3, Imgur, Smms, Custom> {
    using variant::variant;
};

// One configured host. `id` is the key other records use to point at it, while `name` is only a
// label.
struct HostConfig {
    std::string id;
    std::string name;
    ProviderConfig config;
    bool operator==(const HostConfig&) const = default;
};

// Nothing here checks that `active_host_id` names an entry of `hosts`.
struct ImageHostSettings {
    std::vector<HostConfig> hosts;
    std::optional<std::string> active_host_id;
    bool auto_on_paste = false;
    bool operator==(const ImageHostSettings&) const = default;
};

// A field that holds a secret, by its wire key, in the connections whose tag (the
// provider or platform) has the value `tag`.
struct CredentialField {
    // The value of the connection's tag field, such as "aliyun_oss".
    std::string_view tag;
    // The wire key of the secret field within that connection.
    std::string_view key;
    // Whether the record marks that key as required rather than omittable.
    bool required;
};

// The rows of `table` for `tag`; a table keeps the rows of one tag together.
std::span<const CredentialField> credential_fields_of(std::span<const CredentialField> table, std::string_view tag);

// The credential fields of the provider named by a `provider` tag value; empty for a
// provider without secrets or a name that is no provider.
std::span<const CredentialField> credential_fields(std::string_view provider);

}  // namespace quillory_lib::models::image_host

namespace quillory_lib::models::wire {

// The provider records carry no name or module of their own, unlike the top-level records below;
// they are listed as alternatives of ProviderConfig.
template <>
struct Record<image_host::Qiniu> {
    using T = image_host::Qiniu;
    static auto fields() {
        return std::tuple{required("access_key", &T::access_key).with_doc(" access key"),
                          required("secret_key", &T::secret_key).with_doc(" secret key; credential"),
                          required("bucket", &T::bucket).with_doc(" storage bucket"),
                          required("domain", &T::domain).with_doc(" public (CDN) domain in front of the bucket, with its scheme")};
    }
};

// `custom_domain` is the only field here that may be missing when read.
template <>
struct Record<image_host::AliyunOss> {
    using T = image_host::AliyunOss;
    static auto fields() {
        return std::tuple{required("access_key_id", &T::access_key_id).with_doc(" access key id"),
                          required("access_key_secret", &T::access_key_secret).with_doc(" access key secret; credential"),
                          required("bucket", &T::bucket).with_doc(" bucket"),
                          required("endpoint", &T::endpoint).with_doc(" the region's endpoint host name, without scheme"),
                          defaulted_omittable("custom_domain", &T::custom_domain).with_doc(" custom domain for the public URL")};
    }
};

// Only the first four fields are required; the three optional ones are defaulted_omittable, so an
// absent key reads as empty.
template <>
struct Record<image_host::S3> {
    using T = image_host::S3;
    static auto fields() {
        return std::tuple{
            required("access_key_id", &T::access_key_id).with_doc(" access key id"),
            required("secret_access_key", &T::secret_access_key).with_doc(" secret access key; credential"),
            required("bucket", &T::bucket).with_doc(" bucket"),
            required("region", &T::region).with_doc(" region name"),
            defaulted_omittable("endpoint", &T::endpoint)
                .with_doc(" set for S3-compatible services other than AWS (such as Cloudflare R2 or MinIO)"),
            defaulted_omittable("path_prefix", &T::path_prefix).with_doc(" prefix put before the generated object key"),
            defaulted_omittable("custom_domain", &T::custom_domain)
                .with_doc(" custom CDN domain; when set, the public URL is this domain, \"/\" and the object key")};
    }
};

// Imgur has no credential row in the secrets table, although it has a client id.
template <>
struct Record<image_host::Imgur> {
    static auto fields() {
        return std::tuple{required("client_id", &image_host::Imgur::client_id).with_doc(" the application's client id")};
    }
};

// The single field is optional, so `{"provider":"smms"}` alone is a complete connection.
template <>
struct Record<image_host::Smms> {
    static auto fields() {
        return std::tuple{defaulted_omittable("api_token", &image_host::Smms::api_token).with_doc(" API token; credential")};
    }
};

template <>
struct Record<image_host::Custom> {
    using T = image_host::Custom;
    static auto fields() {
        return std::tuple{required("post_url", &T::post_url).with_doc(" the URL that receives the upload"),
                          defaulted_omittable("bearer", &T::bearer).with_doc(" bearer token sent with the upload; credential")};
    }
};

// Writes the alternative's tag under the key "provider", beside the alternative's own fields.
template <>
struct Tagged<image_host::ProviderConfig> {
    static constexpr const char* name = "ProviderConfig";
    static constexpr const char* module = "quillory_lib::models::image_host";
    static constexpr const char* tag = "provider";
    // Alternative names are turned into snake case for the tag. For example, "AliyunOss" becomes
    // "aliyun_oss" and "Qiniu" becomes "qiniu", the same values the credential table uses.
    static constexpr auto rename_all = RenameRule::SnakeCase;
    static auto variants() {
        using namespace image_host;
        return std::tuple{alternative<Qiniu>("Qiniu"), alternative<AliyunOss>("AliyunOss"), alternative<S3>("S3"),
                          alternative<Imgur>("Imgur"),  alternative<Smms>("Smms"),          alternative<Custom>("Custom")};
    }
};

// Because `config` is flattened, the provider fields sit in the host's own object, as in
// `{"id":…,"name":…,"provider":"s3","bucket":…}`.
template <>
struct Record<image_host::HostConfig> {
    using T = image_host::HostConfig;
    // Its fields depend on the flattened tag, so it is read only from an object.
    static constexpr bool object_only = true;
    static constexpr const char* name = "HostConfig";
    static constexpr const char* module = "quillory_lib::models::image_host";
    static auto fields() {
        return std::tuple{
            required("id", &T::id)
                .with_doc(" stable identifier: a random UUID in its 36-character text form, given when the host is\n"
                          " created and never changed, also when the user changes the label"),
            required("name", &T::name).with_doc(" the label the user sees and may change"),
            required("config", &T::config).flattened().with_doc(" the provider and its connection fields"),
        };
    }
};

// Every field is defaulted, so an empty object reads as no hosts, no active host and auto_on_paste
// off.
template <>
struct Record<image_host::ImageHostSettings> {
    using T = image_host::ImageHostSettings;
    static constexpr const char* name = "ImageHostSettings";
    static constexpr const char* module = "quillory_lib::models::image_host";
    static auto fields() {
        return std::tuple{
            defaulted("hosts", &T::hosts).with_doc(" the configured hosts, in list order"),
            defaulted_omittable("active_host_id", &T::active_host_id)
                .with_doc(" the `id` of the host that uploads go to when no host is named"),
            defaulted("auto_on_paste", &T::auto_on_paste)
                .with_doc(" when true, an image pasted or dropped into the editor is uploaded to the active host at once"),
        };
    }
};

}  // namespace quillory_lib::models::wire
