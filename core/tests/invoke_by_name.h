// Calls a command by name through the real dispatcher, with camelCase arguments, as
// the front end does, and waits for its answer: {ok, the answer as JSON}.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "framework/invoke.h"
#include "lib/commands_table.h"
#include "lib/registry.h"

namespace quillory_test {

inline std::pair<bool, nlohmann::ordered_json> invoke_by_name(std::string cmd, nlohmann::json args = nlohmann::json::object()) {
    quillory_lib::register_managed_states();
    auto promise = std::make_shared<std::promise<std::pair<bool, nlohmann::ordered_json>>>();
    auto answer = promise->get_future();
    quillory_lib::forward_invoke(quillory_lib::InvokeRequest{
        .cmd = std::move(cmd), .args = std::move(args), .window_label = "main",
        .respond = [promise](bool ok, std::string json) { promise->set_value({ok, nlohmann::ordered_json::parse(json)}); }});
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "no answer within 10 s";
        return {false, nullptr};
    }
    return answer.get();
}

}  // namespace quillory_test
