// The managed states: long-lived service states registered once at start-up and looked
// up by type by the commands that need them. Each state guards its own data; this
// registry only hands out stable references.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace quillory_lib {

class ManagedStates {
public:
    // Registers `T`, constructed empty; false (and nothing changes) when it is already there.
    template <class T, class... Args>
    bool manage(Args&&... args) {
        std::lock_guard lock(mutex_);
        const std::type_index type(typeid(T));
        if (states_.contains(type)) return false;
        states_.emplace(type, Holder{std::make_shared<T>(std::forward<Args>(args)...)});
        return true;
    }

    // The registered state, or null when `T` was never registered.
    template <class T>
    T* try_get() const {
        std::lock_guard lock(mutex_);
        const auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : static_cast<T*>(it->second.state.get());
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return states_.size();
    }

private:
    struct Holder {
        std::shared_ptr<void> state;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, Holder> states_;
};

// The process's registry.
ManagedStates& managed_states();

}  // namespace quillory_lib
