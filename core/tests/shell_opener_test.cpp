/*
 * Tests the URL predicates used by the opener. command_allows filters targets for the open
 * command, and is_external_link picks links that leave the app. is_app_page and is_plugin_page
 * recognise the app's own origin and the asset origin.
 */
#include <gtest/gtest.h>

#include "lib/opener.h"

using namespace quillory_lib::opener;

namespace {

TEST(Opener, CommandPattern) {
    const std::pair<const char*, bool> cases[] = {
        {"https://ab", true},
        {"https://example.com/post?id=1", true},
        {"http://localhost:8080/", true},
        {"mailto:writer@example.com", true},
        {"tel:12345", true},
        {"https://a", false},  // the word run must be followed by something
        {"mailto:a", false},
        {"HTTPS://example.com", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"/home/writer/book.md", false},
        {"javascript:alert(1)", false},
        {" https://example.com", false},
        {"", false},
    };
    for (const auto& [target, allowed] : cases) EXPECT_EQ(command_allows(target), allowed) << target;
}

TEST(Opener, ExternalLinkSchemes) {
    // Only lowercase http, https, mailto and tel count as external; the app's own scheme, file,
    // ftp and blob URLs do not.
    const std::pair<const char*, bool> cases[] = {
        {"http://example.com", true}, {"https://example.com", true}, {"mailto:a@b.c", true},
        {"tel:+331234", true},       {"quillory://localhost/index.html", false}, {"file:///etc/passwd", false},
        {"ftp://example.com", false}, {"blob:quillory://localhost/1", false},      {"HTTP://example.com", false},
    };
    for (const auto& [url, external] : cases) EXPECT_EQ(is_external_link(url), external) << url;
}

TEST(Opener, AppPagesAreTheAppOriginOnly) {
    // The host must be exactly localhost and end at the string's end, a slash, a query or a
    // fragment; a longer host, userinfo, a port or another host is refused.
    const std::pair<const char*, bool> cases[] = {
        {"quillory://localhost/", true},
        {"quillory://localhost/index.html?label=main#top", true},
        {"quillory://localhost", true},
        {"quillory://localhost?x=1", true},
        {"quillory://localhost.example.com/", false},
        {"quillory://localhost@example.com/", false},
        {"quillory://localhost:8080/", false},
        {"quillory://other/", false},
        {"asset://localhost/home/writer/a.png", false},
        {"http://127.0.0.1:8080/", false},
        {"about:blank", false},
        {"blob:quillory://localhost/1", false},
        {"", false},
    };
    for (const auto& [url, app] : cases) EXPECT_EQ(is_app_page(url), app) << url;
}

TEST(Opener, PluginPagesAreTheAssetOriginOnly) {
    // The path after the origin may itself be percent-encoded; a URL that only contains the asset
    // origin further along is refused.
    const std::pair<const char*, bool> cases[] = {
        {"asset://localhost/%2Fhome%2Fwriter%2F.quillory%2Fplugins%2Fp%2Findex.html", true},
        {"asset://localhost/home/writer/a.png?x#y", true},
        {"asset://localhost.example.com/x", false},
        {"asset://localhost@example.com/x", false},
        {"asset://other/x", false},
        {"quillory://localhost/", false},
        {"http://localhost/asset://localhost/", false},
        {"", false},
    };
    for (const auto& [url, plugin] : cases) EXPECT_EQ(is_plugin_page(url), plugin) << url;
}

}  // namespace
