// Placeholder until the command registry exists.
#include "lib/registry.h"

namespace quillory_lib {

void build_command_registry() {}
void register_managed_states() {}

}  // namespace quillory_lib
