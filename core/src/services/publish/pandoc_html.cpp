/*
 * Runs Pandoc as a child process to turn Markdown into HTML. The binary is resolved first, and the
 * Markdown is written to Pandoc's standard input. Standard output is returned only when the
 * process succeeds and prints valid UTF-8, and each failure stage has its own message.
 */
#include "services/publish/pandoc_html.h"

#include "models/app_error.h"
#include "services/child_process/child_process.h"
#include "services/pandoc.h"
#include "services/text.h"

namespace quillory_lib::services::publish::pandoc_html {

std::string not_found_message() {
    return std::string("Pandoc not found on PATH. Install from ") + pandoc::kInstallPage +
           " (e.g. `brew install pandoc` on macOS) or set the binary path in Settings \u2192 Editor \u2192 Pandoc.";
}

std::expected<std::string, std::string> convert_markdown_to_html(const std::string& markdown) {
    const auto resolved = pandoc::resolve_pandoc();
    if (!resolved) return std::unexpected(not_found_message());

    child_process::RunOptions options;
    options.stdin_data = markdown;
    // Runs Pandoc with the arguments -f markdown -t html.
    auto outcome = child_process::run({resolved->path, {"-f", "markdown", "-t", "html"}, {}, {}}, options);
    if (!outcome) {
        const auto& error = outcome.error();
        // A binary that was resolved but cannot be found at spawn time gives the same not-found
        // text.
        if (error.not_found()) return std::unexpected(not_found_message());
        if (error.stage == child_process::RunError::Stage::Spawn) return std::unexpected("spawn pandoc: " + error.text());
        return std::unexpected("wait pandoc: " + error.text());
    }
    // A failed write to standard input is reported before the exit status is looked at.
    if (outcome->stdin_error != 0) return std::unexpected("write stdin: " + os_error_text(outcome->stdin_error));
    // On failure, Pandoc's standard error is returned without a prefix, decoded lossily so that
    // bad bytes do not cause an error of their own.
    if (!outcome->success()) return std::unexpected(text::lossy_utf8(outcome->stderr_data));
    if (auto bad = text::utf8_error(outcome->stdout_data)) return std::unexpected("non-utf8 output: " + *bad);
    return std::move(outcome->stdout_data);
}

}  // namespace quillory_lib::services::publish::pandoc_html
