// The page-to-core IPC message and its answer, independent of the web view: the page
// posts {cmd, args, key}; the answer is an envelope {"ok": value} or {"err": value} so
// that the page's invoke can resolve or reject with the plain value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillory_lib::ipc {

struct Message {
    std::string cmd;
    nlohmann::ordered_json args;  // always an object
};

// A fresh per-launch key: 32 hex digits from the system's random source.
std::string new_invoke_key();

// The message when it is well formed and carries `key`; nullopt means drop it unanswered.
std::optional<Message> accept(const nlohmann::ordered_json& message, std::string_view key);

// `value_json` is the JSON text of the value (a result, or the error string).
std::string envelope(bool ok, std::string_view value_json);

// The text the page runs to deliver an event to its listeners.
std::string event_script(std::string_view event, const nlohmann::ordered_json& payload);

}  // namespace quillory_lib::ipc
