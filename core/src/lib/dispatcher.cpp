// Placeholder dispatcher: knows no command yet.
#include <fmt/format.h>

#include "lib/invoke.h"

namespace quillory_lib {

void forward_invoke(InvokeRequest request) {
    request.respond(false, nlohmann::json(fmt::format("Command {} not found", request.cmd)).dump());
}

}  // namespace quillory_lib
