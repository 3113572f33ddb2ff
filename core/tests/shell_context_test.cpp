/*
 * Checks what create_app_context builds from an asset set and an optional home folder: product
 * metadata, the one main window's settings, the asset scope root, the ACL size and the updater
 * settings. It also checks that the content security policy lists its directives in a fixed order.
 */
#include <gtest/gtest.h>

#include "lib/app_context.h"
#include "lib/app_protocol.h"

using namespace quillory_lib;

namespace {

TEST(AppContext, MainWindowPolicyAndScope) {
    const AppContext ctx = create_app_context(embedded::AssetSet{}, std::filesystem::path("/home/writer"));
    EXPECT_EQ(ctx.product_name, "Quillory");
    EXPECT_EQ(ctx.version, "0.2.10");
    EXPECT_EQ(ctx.identifier, "com.quillory.desktop");
    ASSERT_EQ(ctx.windows.size(), 1u);
    const WindowConfig& main = ctx.windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Quillory");
    EXPECT_EQ(main.width, 1200);
    EXPECT_EQ(main.height, 800);
    EXPECT_TRUE(main.resizable && main.decorations && main.visible && main.focus && main.drag_drop_enabled);
    EXPECT_FALSE(main.maximized || main.fullscreen || main.zoom_hotkeys_enabled);
    // The only asset root is the .quillory/plugins folder joined onto the given home.
    EXPECT_EQ(ctx.asset_scope->roots(), std::vector<std::filesystem::path>{"/home/writer/.quillory/plugins"});
    EXPECT_EQ(ctx.allow_list.size(), 105u);
    ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
    EXPECT_TRUE(ctx.updater.endpoints[0].ends_with("/releases/latest/download/latest.json"));
    EXPECT_EQ(ctx.updater.pubkey.size(), 152u);
}

TEST(AppContext, PolicyDirectivesInOrder) {
    const std::string csp = content_security_policy();
    // Parsing it back through the header builder must not reorder or lose anything.
    EXPECT_EQ(app_protocol::build_csp(csp, {}, {}, {}), csp);
    const char* directives[] = {"default-src 'self'; ", "img-src 'self' asset: asset://localhost https: data:; ",
                                "media-src 'self'; ", "style-src 'self' 'unsafe-inline'; ",
                                "script-src 'self' asset: asset://localhost; ", "font-src 'self' data:; ",
                                "connect-src ipc: ipc://localhost https://", "frame-src 'self' asset: asset://localhost blob:"};
    // Each directive is searched from where the previous one was found, so a directive out of
    // order makes find return npos and fails the assertion.
    std::size_t at = 0;
    for (const char* d : directives) {
        const auto found = csp.find(d, at);
        ASSERT_NE(found, std::string::npos) << d;
        at = found;
    }
    EXPECT_TRUE(csp.ends_with("blob:"));
    // The cut runs from connect-src to the next semicolon; if none followed, npos minus the start
    // would make substr take the rest of the string.
    const std::string connect = csp.substr(csp.find("connect-src"), csp.find(';', csp.find("connect-src")) - csp.find("connect-src"));
    EXPECT_EQ(connect.find("'self'"), std::string::npos);
}

TEST(AppContext, NoHomeLeavesTheScopeEmpty) {
    // Without a home folder no plugins root can be formed, so the scope starts with no roots.
    const AppContext ctx = create_app_context(embedded::AssetSet{}, std::nullopt);
    EXPECT_TRUE(ctx.asset_scope->roots().empty());
}

}  // namespace
