// Process start-up: the library's entry point and the steps before the shell takes over.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace quillory_lib {

struct StartupContext {
    std::vector<std::string> argv;
    std::chrono::steady_clock::time_point start;
};

// Never returns: exits 0 after the version or help text, 101 on a fatal start-up
// error, otherwise when the shell's event loop ends the process.
[[noreturn]] void run(int argc, char** argv);

// Version and help, data root, start instant, logging and the first phase event.
// Returns only when the application is to be built.
StartupContext startup_prelude(int argc, char** argv);

// Registry, shell plugins, managed states, context, application and event loop.
// Defined by the shell layer.
[[noreturn]] void run_application(StartupContext ctx);

}  // namespace quillory_lib
