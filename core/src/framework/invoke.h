// The hand-over between the shell's IPC channel and the command dispatcher.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace quillory_lib {

// Answers one request: `ok` with the JSON text of the result, or not `ok` with the
// JSON text of the error value (a JSON string). Called exactly once, from any thread;
// the shell carries the answer to the page on the GTK thread.
using InvokeResponder = std::function<void(bool ok, std::string json)>;

struct InvokeRequest {
    std::string cmd;
    nlohmann::ordered_json args;  // the argument object as the page sent it
    std::string window_label;   // the window the request came from
    InvokeResponder respond;
};

}  // namespace quillory_lib
