// The application builder: the start-up steps after logging is installed, through to
// the event loop that runs until the last window closes.
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>

#include "framework/logging.h"
#include "lib/app_context.h"
#include "lib/ipc_message.h"
#include "lib/registry.h"
#include "lib/run.h"
#include "lib/setup_hook.h"
#include "lib/single_instance_hook.h"
#include "services/portable.h"
#include "shell/shell.h"

namespace quillory_lib {

namespace shell {

Shell& shell() {
    static Shell s;
    return s;
}

}  // namespace shell

namespace {

// The driver of the end-to-end tests starts us with "--automation" and its inspector
// address; a normal launch that happens to carry the flag gets no automation.
bool automation_requested(const std::vector<std::string>& argv) {
    bool flag = false;
    for (std::size_t i = 1; i < argv.size(); ++i) flag = flag || argv[i] == "--automation";
    const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
    return flag && server && *server;
}

[[noreturn]] void build_failed(const char* error) {
    std::fprintf(stderr, "error while building the application: %s\n", error);
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace

void run_application(StartupContext start) {
    build_command_registry();
    // The dialog, shell and process commands are the shell's own (shell/*_commands.cpp);
    // the updater joins them only outside portable mode.
    logging::backend_phase("backend.bindings.ready", start.start);
    register_managed_states();

    shell::Shell& s = shell::shell();
    s.argv = start.argv;
    {
        std::error_code ec;
        s.executable = std::filesystem::canonical("/proc/self/exe", ec).string();
    }
    s.automation = automation_requested(start.argv);
    s.invoke_key = ipc::new_invoke_key();
    s.context = create_app_context(embedded::embedded_asset_set(), services::portable::home_dir());
    set_active_asset_scope(s.context.asset_scope);
    // A second launch hands its command line to the running instance and ends here.
    auto instance = claim_single_instance(start.argv);

    if (!gtk_init_check(nullptr, nullptr)) build_failed("cannot open the display");
    s.web_context = shell::make_web_context(s.automation);
    shell::install_app_handle();
    shell::install_clipboard_source();
    // Before any page exists, so the first window's drain always finds the queues full.
    setup_app(start.start, start.argv, current_folder_or_dot());
    for (const WindowConfig& config : s.context.windows) {
        if (auto created = shell::create_window(config); !created) build_failed(created.error().to_string().c_str());
    }
    if (instance) serve_second_instances(*instance);
    gtk_main();
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace quillory_lib
