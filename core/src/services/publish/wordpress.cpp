/*
 * Talks to WordPress REST routes: each exchange sends one request, rejects a failing status
 * through check_response and parses the JSON body. publish checks the config and builds the Basic
 * header and the site base. It then resolves every tag name to an id and creates the post with
 * those ids, and an error at any step ends it. upload_media, resolve_tags and create_post take
 * full URLs and a ready header value, so WordPress.com reuses them with its own routes and a
 * Bearer token.
 */
#include "services/publish/wordpress.h"

#include <chrono>

#include "services/base64.h"

namespace quillory_lib::services::publish::wordpress {

namespace {

// The three steps shared by every call here; the first failure is returned as it came.
PublishOutcome<Json> exchange(const Client& client, Request request) {
    auto response = send(client, std::move(request));
    if (!response) return std::unexpected(response.error());
    auto accepted = check_response(std::move(*response));
    if (!accepted) return std::unexpected(accepted.error());
    return read_json_body(*accepted);
}

// Equal when ASCII letters match without regard to case and every other byte matches.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Adding 32 maps 'A'..'Z' onto 'a'..'z'; bytes of 0x80 and above are left alone, so
        // non-ASCII letters must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Search results can hold other names too, so each is compared in full. An answer that is not an
// array gives nullopt, and entries that are not objects or lack a string name are skipped.
std::optional<uint64_t> matching_tag_id(const Json& answer, const std::string& name) {
    if (!answer.is_array()) return std::nullopt;
    for (const auto& tag : answer) {
        if (!tag.is_object() || !tag.contains("name") || !tag["name"].is_string()) continue;
        if (!ascii_iequal(tag["name"].get_ref<const std::string&>(), name)) continue;
        // If the first match has no usable id, nullopt comes back and resolve_tags creates the
        // tag.
        return id_at(tag, "/id");  // only the first match counts
    }
    return std::nullopt;
}

}  // namespace

// The user name is kept as given. For user "ann" and password "ab cd", the encoded text is
// "ann:abcd".
std::string wordpress_basic_auth(std::string_view username, std::string_view app_password) {
    std::string text(username);
    text += ':';
    for (char c : app_password)
        if (c != ' ') text += c;
    return "Basic " + base64::encode(text);
}

// A URL ending in "//" loses both slashes, so appending "/wp-json/..." never yields a doubled
// slash.
std::string site_base(std::string_view site_url) { return std::string(trim_trailing_slashes(site_url)); }

PublishOutcome<UploadedImage> upload_media(const std::string& media_url, const std::string& authorization,
                                           const std::vector<uint8_t>& bytes, const std::string& filename,
                                           const std::string& mime) {
    Request request{.method = "POST", .url = media_url, .body = std::string(bytes.begin(), bytes.end())};
    request_header(request, "Authorization", authorization);
    request_header(request, "Content-Type", mime);
    // The file name is placed between the quotes as given.
    request_header(request, "Content-Disposition", "attachment; filename=\"" + filename + "\"");
    // Uploads get 60 seconds, where tag calls get 15 and post creation 30.
    auto answer = exchange(publish_http_client(std::chrono::seconds(60)), std::move(request));
    if (!answer) return std::unexpected(answer.error());
    auto id = id_at(*answer, "/id");
    // A successful status still fails here unless the answer carries both an id and a source_url.
    if (!id) return std::unexpected(PublishError::unexpected("no id"));
    auto url = string_at(*answer, "/source_url");
    if (!url) return std::unexpected(PublishError::unexpected("no source_url"));
    return UploadedImage{*url, *id};
}

// Names are resolved in order through one 15-second client. A failure returns only the error, but
// tags already created on the site stay there. Duplicate names are each looked up, so their ids
// can repeat.
PublishOutcome<std::vector<uint64_t>> resolve_tags(const std::string& tags_url, const std::string& authorization,
                                                   const std::vector<std::string>& names) {
    std::vector<uint64_t> ids;
    // No names means no request at all.
    if (names.empty()) return ids;
    ids.reserve(names.size());
    const Client client = publish_http_client(std::chrono::seconds(15));
    for (const auto& name : names) {
        // The name is form-encoded so that spaces or '&' cannot break the query.
        Request search{.method = "GET", .url = tags_url + "?search=" + http_client::form_urlencode(name)};
        request_header(search, "Authorization", authorization);
        auto found = exchange(client, std::move(search));
        if (!found) return std::unexpected(found.error());
        if (auto id = matching_tag_id(*found, name)) {
            ids.push_back(*id);
            continue;
        }
        Request create{.method = "POST", .url = tags_url, .body = compact_json(Json{{"name", name}})};
        request_header(create, "Authorization", authorization);
        request_header(create, "Content-Type", "application/json");
        auto created = exchange(client, std::move(create));
        if (!created) return std::unexpected(created.error());
        auto id = id_at(*created, "/id");
        if (!id) return std::unexpected(PublishError::unexpected("no id on tag create"));
        ids.push_back(*id);
    }
    return ids;
}

PublishOutcome<PublishResult> create_post(const std::string& posts_url, const std::string& authorization,
                                          const PublishInput& input, const std::vector<uint64_t>& tag_ids) {
    // tags is always sent, as an empty array when there are none; status goes as the caller gave
    // it.
    Json post = {{"title", input.title}, {"content", input.body}, {"status", input.status}, {"tags", tag_ids}};
    // Slug, excerpt and featured media are sent only when set, leaving the site's defaults
    // otherwise.
    if (input.slug) post["slug"] = *input.slug;
    if (input.excerpt) post["excerpt"] = *input.excerpt;
    if (input.featured_media_id) post["featured_media"] = *input.featured_media_id;
    Request request{.method = "POST", .url = posts_url, .body = compact_json(post)};
    request_header(request, "Authorization", authorization);
    request_header(request, "Content-Type", "application/json");
    auto answer = exchange(publish_http_client(std::chrono::seconds(30)), std::move(request));
    if (!answer) return std::unexpected(answer.error());
    auto id = id_at(*answer, "/id");
    if (!id) return std::unexpected(PublishError::unexpected("no id"));
    auto link = string_at(*answer, "/link");
    if (!link) return std::unexpected(PublishError::unexpected("no link"));
    // The numeric post id is answered as decimal text, alongside the post's link.
    return PublishResult{*link, std::to_string(*id)};
}

PublishOutcome<UploadedImage> upload_post_image(const std::vector<uint8_t>& bytes, const std::string& filename,
                                                const std::string& mime, const WordPressSelfHosted& config) {
    return upload_media(site_base(config.site_url) + "/wp-json/wp/v2/media", wordpress_basic_auth(config.username, config.app_password),
                        bytes, filename, mime);
}

// All three credentials must be non-empty before any request. The same header value then serves
// the tag and post routes.
PublishOutcome<PublishResult> publish(const PublishInput& input, const WordPressSelfHosted& config) {
    if (config.site_url.empty() || config.username.empty() || config.app_password.empty())
        return std::unexpected(PublishError::bad_config("wordpress config missing site_url / username / app_password"));
    const std::string auth = wordpress_basic_auth(config.username, config.app_password);
    const std::string base = site_base(config.site_url);
    auto ids = resolve_tags(base + "/wp-json/wp/v2/tags", auth, input.tags);
    if (!ids) return std::unexpected(ids.error());
    return create_post(base + "/wp-json/wp/v2/posts", auth, input, *ids);
}

}  // namespace quillory_lib::services::publish::wordpress
