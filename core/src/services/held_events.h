// Events of one channel that the page subscribes to only after it learnt the channel's
// name (an AI stream's id): the page would miss what the core sent before. A
// HeldChannel keeps the events, in order, until some window listens to the channel, and
// then sends them and everything after at once. It gives up waiting (and sends) after
// `max_wait` or once `max_held` events are waiting, so a page that never subscribes
// cannot make the core keep a stream's events for ever.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/app_handle.h"

namespace quillory_lib::services::held_events {

struct HoldLimits {
    std::chrono::milliseconds max_wait{30000};
    size_t max_held = 1000;
    std::chrono::milliseconds poll{20};
};

class HeldChannel : public std::enable_shared_from_this<HeldChannel> {
public:
    static std::shared_ptr<HeldChannel> open(AppHandle* app, std::string channel, HoldLimits limits = {});

    // Callable from any thread; events reach the windows in the order sent.
    void send(nlohmann::ordered_json payload);

    const std::string& channel() const { return channel_; }

private:
    HeldChannel(AppHandle* app, std::string channel, HoldLimits limits);
    // The rest runs on the GTK thread only.
    void deliver(nlohmann::ordered_json payload);
    void check();
    bool anyone_listens();
    void release();

    AppHandle* app_;
    std::string channel_;
    HoldLimits limits_;
    std::chrono::steady_clock::time_point deadline_;
    std::deque<nlohmann::ordered_json> held_;
    bool released_ = false;
    bool polling_ = false;
};

}  // namespace quillory_lib::services::held_events
