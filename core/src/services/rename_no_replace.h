// Renaming an entry onto a name only while nothing is there. A plain rename(2) silently
// replaces a file that appeared at the target since the caller looked, so commands
// that promise never to overwrite use this instead.
#pragma once

#include <string>

namespace quillory_lib::services::rename_no_replace {

// Moves `from` to `to` unless something (even a dangling link) is at `to`: 0 on
// success, EEXIST when the name is taken, else the system's errno.
// File systems without the atomic no-replace rename get a hard link and an unlink of
// the old name, which fails the same way on a taken name.
int rename_no_replace(const std::string& from, const std::string& to);

}  // namespace quillory_lib::services::rename_no_replace
