/*
 * send hops to the main thread. There, deliver either emits at once after release or queues the
 * payload and starts check. check releases the queue when it reaches max_held, when the deadline
 * passes or when a window listens. Otherwise it schedules itself again after `poll` on a worker
 * timer that posts back to the main thread. polling_ keeps a single timer pending, and released_
 * never returns to false.
 */
#include "services/held_events.h"

#include <asio/steady_timer.hpp>

#include "framework/runtime.h"

namespace quillory_lib::services::held_events {

// The private constructor means instances exist only inside a shared_ptr, which the
// shared_from_this calls require.
std::shared_ptr<HeldChannel> HeldChannel::open(AppHandle* app, std::string channel, HoldLimits limits) {
    return std::shared_ptr<HeldChannel>(new HeldChannel(app, std::move(channel), limits));
}

HeldChannel::HeldChannel(AppHandle* app, std::string channel, HoldLimits limits)
    : app_(app), channel_(std::move(channel)), limits_(limits),
      deadline_(std::chrono::steady_clock::now() + limits.max_wait) {}

void HeldChannel::send(nlohmann::ordered_json payload) {
    if (!app_) return;
    app_->run_on_main([self = shared_from_this(), payload = std::move(payload)]() mutable {
        self->deliver(std::move(payload));
    });
}

void HeldChannel::deliver(nlohmann::ordered_json payload) {
    if (released_) {
        app_->emit(channel_, payload);
        return;
    }
    held_.push_back(std::move(payload));
    if (!polling_) check();
}

bool HeldChannel::anyone_listens() {
    for (const auto& label : app_->window_labels())
        if (app_->listens(label, channel_)) return true;
    return false;
}

void HeldChannel::check() {
    polling_ = false;
    if (released_) return;
    if (held_.size() >= limits_.max_held || std::chrono::steady_clock::now() >= deadline_ || anyone_listens()) {
        release();
        return;
    }
    polling_ = true;
    auto timer = std::make_shared<asio::steady_timer>(runtime::workers().get_executor(), limits_.poll);
    timer->async_wait([timer, self = shared_from_this()](const std::error_code&) {
        self->app_->run_on_main([self] { self->check(); });
    });
}

void HeldChannel::release() {
    released_ = true;
    while (!held_.empty()) {
        app_->emit(channel_, held_.front());
        held_.pop_front();
    }
}

}  // namespace quillory_lib::services::held_events
