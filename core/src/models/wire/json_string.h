// The JSON text of one string, written as the wire's compact writer writes it but in two
// quick passes over the bytes (count, then fill a reply sized once), for results as
// large as a whole file's text.
#pragma once

#include <string>
#include <string_view>

namespace quillory_lib::models::wire {

// `"..."` with the same escapes as to_compact. Text that is not UTF-8 is handed to the
// general writer, which replaces what cannot be read.
std::string json_string(std::string_view text);

}  // namespace quillory_lib::models::wire
