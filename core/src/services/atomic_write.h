// The atomic save every store of the program uses: the bytes go to a temporary
// file beside the target, are flushed, and the temporary file is renamed over the
// target, so readers and crashes see the old file or the new one, never a mix.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "models/app_error.h"

namespace quillory_lib::services::atomic_write {

// Temporary files end in this; the file watcher ignores such names.
inline constexpr std::string_view kTempSuffix = ".quillory-tmp";

// Replaces `target` with `bytes`.
// - A target reached through symbolic links is written where the links lead, so the
//   links stay; a new file gets the usual mode, an existing one keeps its mode and owner.
// - Saves of one target in this process run one at a time (they share the temporary name).
// - Failures are Other errors "write {tmp}: {os}" or "rename {tmp} -> {target}: {os}";
//   the target is then untouched and the temporary file removed.
AppResult<void> atomic_write(const std::string& target, std::string_view bytes);

// Which step of a save failed, for callers that word the failure themselves.
struct WriteFailure {
    enum class Step { Write, Rename };
    Step step = Step::Write;
    std::string tmp;     // the temporary file
    std::string target;  // the file the links lead to
    int err = 0;         // the system's error number
};

// Takes one piece of the new content; answers false once writing has failed, and the
// producer may stop handing pieces then.
using PieceSink = std::function<bool(std::string_view)>;

// The same save with the content handed to the sink piece by piece, so that a large text
// need not be gathered into one block first.
std::expected<void, WriteFailure> atomic_write_pieces(const std::string& target,
                                                      const std::function<void(const PieceSink&)>& produce);

}  // namespace quillory_lib::services::atomic_write
