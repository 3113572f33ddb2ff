/*
 * Checks AssetScope, which turns a requested path string into a file only when that file lies
 * below a root granted through allow_recursive, and the is_within helper it relies on. The Home
 * fixture builds a plugins tree with links that point inside and outside, plus a sibling folder
 * whose name shares the root's prefix. The table test drives resolve with plain, encoded and
 * linked requests and checks whether each is served and which AppError kind each refusal carries.
 * A second test grants roots before they exist and widens the scope later.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/asset_scope.h"
#include "test_support.h"

using quillory_lib::AppError;
using quillory_lib::AssetScope;
using quillory_test::TempDir;
using quillory_test::write_file;
namespace fs = std::filesystem;

namespace {

// A home with a plugins folder, a private file beside it and a look-alike folder.
struct Home {
    TempDir dir;
    fs::path plugins;
    AssetScope scope;

    Home() {
        // Canonicalised so that the prefix check on served paths compares like with like when the
        // temporary folder's path goes through a link.
        const fs::path root = fs::canonical(dir.path());
        plugins = root / ".quillory" / "plugins";
        fs::create_directories(plugins / "demo" / "deep");
        write_file(plugins / "demo" / "deep" / "icon one.svg", "<svg/>");
        write_file(plugins / "demo" / "main.js", "x");
        write_file(root / ".quillory" / "settings.json", "{}");
        fs::create_directories(root / ".quillory" / "plugins-evil");
        write_file(root / ".quillory" / "plugins-evil" / "x.js", "x");
        // Two links lead out of the root, a file link and a folder link to .quillory, and one
        // points back inside, so resolve must judge where a link leads and not only the spelled
        // path.
        fs::create_symlink(root / ".quillory" / "settings.json", plugins / "demo" / "link.json");
        fs::create_directory_symlink(root / ".quillory", plugins / "demo" / "up");
        fs::create_symlink(plugins / "demo" / "main.js", plugins / "demo" / "alias.js");
        scope.allow_recursive(plugins);
    }
};

TEST(AssetScope, ServesOnlyRealFilesBelowTheRoot) {
    Home home;
    const std::string p = home.plugins.string();
    struct Case {
        std::string request;
        bool served;
        // Ignored for served cases, where {} fills it.
        AppError::Kind error;  // when refused
    };
    // The kinds show the order of checks: a request not under the root is PathNotAllowed even when
    // the file is missing, so an outside request learns nothing about existence; only paths inside
    // get FileNotFound, and that includes a folder.
    const Case cases[] = {
        {p + "/demo/main.js", true, {}},
        {p + "/demo/deep/icon%20one.svg", true, {}},
        {p + "//demo/./deep/../main.js", true, {}},
        {p + "/demo/alias.js", true, {}},  // a link that stays inside
        {p + "/../settings.json", false, AppError::Kind::PathNotAllowed},
        {p + "/demo/..%2F..%2Fsettings.json", false, AppError::Kind::PathNotAllowed},
        {p + "/demo/%2e%2e/%2e%2e/settings.json", false, AppError::Kind::PathNotAllowed},
        {p + "/demo/link.json", false, AppError::Kind::PathNotAllowed},
        {p + "/demo/up/settings.json", false, AppError::Kind::PathNotAllowed},
        {p + "/demo/main.js%00.png", false, AppError::Kind::PathNotAllowed},
        {p + "-evil/x.js", false, AppError::Kind::PathNotAllowed},
        {p, false, AppError::Kind::PathNotAllowed},  // the root itself is no file
        {p + "/demo", false, AppError::Kind::FileNotFound},
        {p + "/demo/missing.js", false, AppError::Kind::FileNotFound},
        {"/etc/hostname", false, AppError::Kind::PathNotAllowed},
        {"/etc/missing-file", false, AppError::Kind::PathNotAllowed},  // no existence probe outside
        {"demo/main.js", false, AppError::Kind::PathNotAllowed},
        {"", false, AppError::Kind::PathNotAllowed},
    };
    for (const Case& c : cases) {
        const auto result = home.scope.resolve(c.request);
        EXPECT_EQ(result.has_value(), c.served) << c.request;
        // Kinds are compared only when no value came back, so a wrong served flag is reported once
        // above and error() is never read from a success.
        if (!c.served && !result) {
            EXPECT_EQ(result.error().kind, c.error) << c.request;
        }
        if (c.served && result) {
            // The prefix includes the separator, so a path under the plugins-evil sibling could
            // not pass this check.
            EXPECT_TRUE(result->string().starts_with(p + "/")) << *result;
        }
    }
}

TEST(AssetScope, WidenedScopeAndRootsThatAppearLater) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    AssetScope scope;
    // A root that does not exist yet is accepted.
    scope.allow_recursive(root / "home" / ".quillory" / "plugins");
    // Nothing exists yet: a request is refused, not an error of the scope.
    EXPECT_FALSE(scope.resolve((root / "home/.quillory/plugins/a.js").string()).has_value());

    write_file(root / "home" / ".quillory" / "plugins" / "a.js", "a");
    write_file(root / "portable" / "data" / "plugins" / "b.js", "b");
    // The same request now succeeds because the file exists, so the root is not fixed once at
    // grant time.
    EXPECT_TRUE(scope.resolve((root / "home/.quillory/plugins/a.js").string()).has_value());
    EXPECT_FALSE(scope.resolve((root / "portable/data/plugins/b.js").string()).has_value());
    // Widens the scope: b.js, refused just above, is served after this grant.
    scope.allow_recursive(root / "portable" / "data" / "plugins");
    EXPECT_TRUE(scope.resolve((root / "portable/data/plugins/b.js").string()).has_value());
}

TEST(AssetScope, WithinComparesWholeComponents) {
    // Containment is by whole components: a trailing slash on the root is ignored, a path is
    // within itself, and /a/bc is not within /a/b despite the shared characters.
    EXPECT_TRUE(quillory_lib::is_within("/a/b/c", "/a/b"));
    EXPECT_TRUE(quillory_lib::is_within("/a/b/c", "/a/b/"));
    EXPECT_TRUE(quillory_lib::is_within("/a/b", "/a/b"));
    EXPECT_FALSE(quillory_lib::is_within("/a/bc", "/a/b"));
    EXPECT_FALSE(quillory_lib::is_within("/a", "/a/b"));
}

}  // namespace
