/*
 * Holds the one installed AppHandle in an atomic pointer, stored with release and loaded with
 * acquire ordering.
 */
#include "framework/app_handle.h"

#include <atomic>

namespace quillory_lib {
namespace {
std::atomic<AppHandle*> g_handle{nullptr};
}
AppHandle* app_handle() { return g_handle.load(std::memory_order_acquire); }
void set_app_handle(AppHandle* handle) { g_handle.store(handle, std::memory_order_release); }
}  // namespace quillory_lib
