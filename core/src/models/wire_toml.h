// TOML documents as the readers' value tree, so that a record's one description reads
// its TOML form too. Members keep their document order and their places.
#pragma once

#include <toml++/toml.h>

#include "models/wire_value.h"

namespace quillory_lib::models::wire {

Value from_toml(const toml::node& node);

}  // namespace quillory_lib::models::wire
