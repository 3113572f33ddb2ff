/*
 * Builds the application context and runs that build on a separate pthread with a fixed stack
 * size, waiting for it to finish before returning. The worker thread and its caller share one
 * ThreadSlot on the caller's stack: the inputs go in, and the built context or a failure flag
 * comes out. The join makes the sharing sound, because the slot outlives the thread. An exception
 * inside the build is caught on the worker and becomes the flag, which the caller turns into an
 * immediate exit.
 */
#include "lib/app_context.h"

#include <fmt/format.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace quillory_lib {
namespace {

// The context stays empty and failed stays false until the worker's build returns or throws.
struct ThreadSlot {
    embedded::AssetSet assets;
    std::optional<std::filesystem::path> home;
    std::optional<AppContext> context;
    bool failed = false;
};

void* context_thread_main(void* arg) {
    auto* slot = static_cast<ThreadSlot*>(arg);
    try {
        slot->context = build_app_context(slot->assets, slot->home);
    } catch (...) {
        slot->failed = true;
    }
    return nullptr;
}

// std::_Exit skips atexit handlers, static destructors and stream flushing, so stderr is flushed
// by hand first or the message could be lost.
[[noreturn]] void fatal(const char* message) {
    std::fputs(message, stderr);
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace

// {0} stands for the asset origin and {1} for the IPC origin; fmt repeats {0} in each of the three
// directives that name it.
std::string content_security_policy() {
    return fmt::format(
        "default-src 'self'; img-src 'self' asset: {0} https: data:; media-src 'self'; "
        "style-src 'self' 'unsafe-inline'; script-src 'self' asset: {0}; font-src 'self' data:; "
        "connect-src ipc: {1} https://github.com https://api.github.com "
        "https://objects.githubusercontent.com https://release-assets.githubusercontent.com; "
        "frame-src 'self' asset: {0} blob:",
        kAssetOrigin, kIpcOrigin);
}

AppContext build_app_context(embedded::AssetSet assets, const std::optional<std::filesystem::path>& home) {
    AppContext ctx;
    ctx.product_name = "Quillory";
    ctx.version = "0.2.10";
    ctx.identifier = kIdentifier;
    ctx.windows.push_back(WindowConfig{
        .label = "main", .url = "index.html", .title = "Quillory", .width = 1200, .height = 800});
    ctx.csp = content_security_policy();
    ctx.asset_scope = std::make_shared<AssetScope>();
    if (home) ctx.asset_scope->allow_recursive(*home / ".quillory" / "plugins");
    ctx.assets = assets;
    ctx.updater = UpdaterConfig{
        .endpoints = {"https://github.com/quillory/quillory/releases/latest/download/latest.json"},
        .pubkey = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOTkyQjdFQTJGNjNCMUQ4ClJXVFlzV012NnJlU0NXb0RiUEZpSGk5UzdJaDZZd2M0dTB5N0N6a291Nkk2clZLelUreVk5RFZlCg==",
    };
    ctx.package = PackageInfo{
        .name = "Quillory",
        .version = "0.2.10",
        .authors = "The Quillory authors",
        .description = "A desktop writing application for people who write novels",
        .short_name = "quillory",
    };
    ctx.allow_list = capability::resolved_allow_list();
    return ctx;
}

AppContext create_app_context(embedded::AssetSet assets, const std::optional<std::filesystem::path>& home) {
    // The thread gets this frame's address, which stays valid only because pthread_join below
    // waits before the function returns.
    ThreadSlot slot{assets, home, std::nullopt, false};
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kContextThreadStack) != 0 ||
        pthread_create(&thread, &attr, context_thread_main, &slot) != 0) {
        fatal("unable to create thread with 8MiB stack\n");
    }
    pthread_attr_destroy(&attr);
    pthread_setname_np(thread, "app-context");
    // The caller blocks here, so the build is synchronous even though it runs on another thread.
    pthread_join(thread, nullptr);
    // A build that neither threw nor stored a context is treated as a failure too.
    if (slot.failed || !slot.context) {
        fatal("the generated application context panicked during creation\n");
    }
    return std::move(*slot.context);
}

}  // namespace quillory_lib
