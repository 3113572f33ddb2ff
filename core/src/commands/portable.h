// Tells the front end whether the program runs in portable mode and where its data lives.
#pragma once

#include "models/app_core.h"

namespace quillory_lib::commands::portable {

models::PortableModeInfo is_portable_mode();

}  // namespace quillory_lib::commands::portable
