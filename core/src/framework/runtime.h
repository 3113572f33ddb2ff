// The shared asynchronous runtime: a pool of worker threads for the asynchronous
// commands and a separate pool for blocking file-system and process work, so that
// slow disks cannot starve the commands. Both are created once, on first use, and
// live until the process ends.
#pragma once

#include <functional>
#include <future>
#include <type_traits>
#include <utility>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace quillory_lib::runtime {

asio::thread_pool& workers();
asio::thread_pool& blocking_pool();

// Runs `task` detached on a worker thread.
void spawn(std::function<void()> task);

// Runs `fn` on the blocking pool; the future holds its result.
template <class F>
auto spawn_blocking(F fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto future = task->get_future();
    asio::post(blocking_pool(), [task] { (*task)(); });
    return future;
}

}  // namespace quillory_lib::runtime
