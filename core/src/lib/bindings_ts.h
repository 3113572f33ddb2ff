// Writes the front end's command bindings (TypeScript) from the command metadata:
// the named types, then one binding per command in registration order.
#pragma once

#include <string>

#include "lib/registry.h"

namespace quillory_lib::bindings {

std::string generate_typescript(const CommandRegistry& registry);

// The TypeScript form of a type at a place of use.
std::string ts_type(const models::typed::TypeDesc& type);

}  // namespace quillory_lib::bindings
