/*
 * Handles process start-up before the shell runs: it copies argv and answers version or help by
 * exiting. Then it sets up the data root, the start instant and logging, and hands the context to
 * run_application.
 */
#include "lib/run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "framework/logging.h"
#include "services/cli.h"
#include "services/portable.h"

namespace quillory_lib {

StartupContext startup_prelude(int argc, char** argv) {
    StartupContext ctx;
    // A null argv entry is kept as an empty string, so positions still match.
    for (int i = 0; i < argc; ++i) ctx.argv.emplace_back(argv[i] ? argv[i] : "");

    if (ctx.argv.size() > 1) {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        // If the working folder cannot be read, arguments resolve against ".".
        if (ec) cwd = ".";
        const auto parsed = services::cli::parse_cli_args(ctx.argv, cwd);
        const std::string program = services::cli::program_name(ctx.argv[0]);
        // Version wins over help, and both answer before the data root is touched.
        if (parsed.version) {
            const std::string text = services::cli::version_text(QUILLORY_VERSION);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            std::exit(0);
        }
        if (parsed.help) {
            const std::string text = services::cli::usage_text(QUILLORY_VERSION, program);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            std::exit(0);
        }
    }

    services::portable::init();
    ctx.start = std::chrono::steady_clock::now();
    logging::install();
    logging::backend_phase_at("backend.run.begin", 0.0);
    return ctx;
}

// startup_prelude runs fully, and may exit, before run_application builds anything.
void run(int argc, char** argv) { run_application(startup_prelude(argc, argv)); }

}  // namespace quillory_lib
