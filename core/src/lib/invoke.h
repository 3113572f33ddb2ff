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

// The dispatcher's entry point: every request that passed the shell's key check and is
// not one of the shell's own "plugin:" commands. Runs on the GTK main thread.
void forward_invoke(InvokeRequest request);

}  // namespace quillory_lib
