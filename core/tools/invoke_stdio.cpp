// quillory_invoke_stdio: the command dispatcher over standard input and output, for
// tests that drive it from outside a window (the front end's bindings under Node).
// Each input line is {"id", "cmd", "args"}; each answer is a line {"id", "ok", "value"},
// written when the command answers, so answers come in completion order. Ends when
// the input ends and every call has been answered.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/invoke.h"
#include "lib/commands_table.h"
#include "lib/registry.h"
#include "services/portable.h"

int main() {
    // Ordered throughout, so arguments and answers keep their keys in the order written.
    using json = nlohmann::ordered_json;
    // The data root as the program settles it: $HOME, or the portable marker beside this
    // executable; its failures end the process with 101 as they do there.
    quillory_lib::services::portable::init();
    quillory_lib::build_command_registry();
    quillory_lib::register_managed_states();

    std::mutex mutex;
    std::condition_variable all_answered;
    int pending = 0;

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        json request = json::parse(line, nullptr, false);
        if (!request.is_object()) continue;
        const json id = request.value("id", json());
        {
            std::lock_guard lock(mutex);
            ++pending;
        }
        quillory_lib::forward_invoke(quillory_lib::InvokeRequest{
            .cmd = request.value("cmd", std::string()),
            .args = request.contains("args") ? request["args"] : json::object(),
            .window_label = request.value("window", std::string("main")),
            .respond =
                [&, id](bool ok, std::string value) {
                    const json answer = {{"id", id}, {"ok", ok}, {"value", json::parse(value)}};
                    std::lock_guard lock(mutex);
                    std::cout << answer.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
                    if (--pending == 0) all_answered.notify_all();
                },
        });
    }
    std::unique_lock lock(mutex);
    all_answered.wait(lock, [&] { return pending == 0; });
    return 0;
}
