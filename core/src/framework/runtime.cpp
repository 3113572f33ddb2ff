// The runtime's two thread pools.
#include "framework/runtime.h"

#include <algorithm>
#include <thread>

#include "framework/logging.h"

namespace quillory_lib::runtime {

namespace {

unsigned worker_count() { return std::max(2u, std::thread::hardware_concurrency()); }

}  // namespace

// The pools are never destroyed: a command still running at exit must not meet a
// destroyed pool, and the process ending stops their threads.
asio::thread_pool& workers() {
    static auto* pool = new asio::thread_pool(worker_count());
    return *pool;
}

asio::thread_pool& blocking_pool() {
    static auto* pool = new asio::thread_pool(16);
    return *pool;
}

void spawn(std::function<void()> task) {
    asio::post(workers(), [task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            logging::warn("quillory_lib::runtime", "task failed", {logging::Field("error", e.what())});
        } catch (...) {
            logging::warn("quillory_lib::runtime", "task failed");
        }
    });
}

}  // namespace quillory_lib::runtime
