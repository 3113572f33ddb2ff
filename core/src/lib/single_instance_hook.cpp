// The hand-over's place in start-up: after logging, before the display is opened, so a
// second launch needs no display and opens no window.
#include "lib/single_instance_hook.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <variant>

#include "framework/app_handle.h"
#include "framework/logging.h"
#include "lib/second_instance.h"
#include "lib/setup_hook.h"
#include "services/portable.h"

namespace quillory_lib {

namespace si = services::single_instance;

std::unique_ptr<si::Primary> claim_single_instance(const std::vector<std::string>& argv) {
    auto folder = si::private_folder();
    if (!folder) {
        logging::warn("quillory::cli", "single-instance: running without hand-over",
                      {logging::Field("error", folder.error().to_string())});
        return nullptr;
    }
    const si::HandOver mine{current_folder_or_dot().string(), argv};
    auto claimed = si::claim(*folder, si::instance_key(services::portable::portable_data_root()), mine);
    if (!claimed) {
        // Starting anyway would run two instances over one data root.
        std::fflush(stdout);
        std::fprintf(stderr, "failed to hand over to the running instance: %s\n", claimed.error().to_string().c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (std::holds_alternative<si::HandedOver>(*claimed)) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return std::move(std::get<std::unique_ptr<si::Primary>>(*claimed));
}

void serve_second_instances(si::Primary& primary) {
    primary.serve([](si::HandOver handover) {
        AppHandle* app = app_handle();
        if (!app) return false;
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        app->run_on_main([handover = std::move(handover), done] {
            if (AppHandle* a = app_handle()) on_second_instance(*a, handover.argv, handover.cwd);
            done->set_value();
        });
        // The sender is told "delivered" only once the windows have had it.
        return finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
}

}  // namespace quillory_lib
