/*
 * Lists the supported formats, reports and stores the Pandoc override, and runs an export. An
 * export checks the format and `extra_args` before reading any file, joins the inputs into a
 * private temporary file, and only then resolves Pandoc. The command's arguments go in this order:
 * the input, `-o` with the output, the format's own arguments, then the caller's. The temporary
 * input lives only as long as `export_project`, because `TempInput`'s destructor closes and
 * unlinks it on every return path.
 */
#include "commands/export.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "services/child_process/child_process.h"
#include "services/pandoc.h"
#include "services/settings_store.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::export_ {

namespace {

namespace child_process = services::child_process;
namespace pandoc = services::pandoc;

// "pdf" carries no arguments, so no `-t` is passed and Pandoc chooses the output format itself.
struct ExportFormat {
    std::string_view name;
    std::vector<std::string> pandoc_args;
};

// A function-local static, built on first use; its order is the order of the "Allowed" list in the
// unsupported-format error.
const std::array<ExportFormat, 4>& export_formats() {
    static const std::array<ExportFormat, 4> formats{{
        {"html", {"-t", "html5", "--standalone"}},
        {"pdf", {}},
        {"docx", {"-t", "docx"}},
        {"epub", {"-t", "epub"}},
    }};
    return formats;
}

// Matched as prefixes of the lowercased argument, so "--Output=x.html" and "--extract-media=dir"
// are both refused.
constexpr std::array<std::string_view, 2> kForbiddenPrefixes{"--output", "--extract-media"};

// The joined input lives in a file of its own per export, readable only by this user,
// so overlapping exports and other users of the shared temporary folder cannot touch it.
class TempInput {
public:
    static AppResult<TempInput> create() {
        std::error_code ec;
        const auto dir = std::filesystem::temp_directory_path(ec);
        if (ec) return std::unexpected(AppError::io(ec));
        std::string name = (dir / "quillory-export-input-XXXXXX.md").string();
        // The suffix length 3 keeps ".md" at the end while the six X's are replaced; the file is
        // created exclusively, readable only by its owner.
        const int fd = mkstemps(name.data(), 3);
        if (fd < 0) return std::unexpected(AppError::io_errno(errno));
        TempInput input;
        input.path_ = name;
        input.fd_ = fd;
        return input;
    }
    // The moved-from object is left with an empty path and descriptor -1, so its destructor
    // neither closes nor unlinks the file now owned here.
    TempInput(TempInput&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
        other.path_.clear();
    }
    ~TempInput() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }

    // Loops because write may accept only part of the text or be interrupted; afterwards `fd_` is
    // -1, so the destructor only unlinks.
    AppResult<void> write_and_close(std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::write(fd_, text.data(), text.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(AppError::io_errno(errno));
            }
            text.remove_prefix(static_cast<size_t>(n));
        }
        const int rc = ::close(std::exchange(fd_, -1));
        // An interrupted close counts as success, since the descriptor is already released.
        if (rc != 0 && errno != EINTR) return std::unexpected(AppError::io_errno(errno));
        return {};
    }

private:
    TempInput() = default;
    std::string path_;
    int fd_ = -1;
};

}  // namespace

AppResult<PandocStatus> check_pandoc() {
    const auto settings = services::settings_store::load_global_settings();
    const auto found = pandoc::discover_pandoc(settings.pandoc_path);
    PandocStatus status;
    status.available = found.has_value();
    if (found) {
        status.version = found->version;
        status.resolved_path = found->path;
    }
    // Reported even when discovery failed, so the user sees the override that did not work.
    status.override_path = settings.pandoc_path;
    return status;
}

AppResult<void> set_pandoc_path(const std::optional<std::string>& path) {
    std::optional<std::string> stored;
    if (path) {
        // Text that is blank after trimming leaves `stored` empty, which removes the override.
        std::string trimmed = services::text::trim_unicode_whitespace(*path);
        if (!trimmed.empty()) stored = std::move(trimmed);
    }
    auto saved = services::settings_store::update_global_settings([&](auto& settings) { settings.pandoc_path = stored; });
    if (!saved) return std::unexpected(saved.error());
    return {};
}

std::string export_not_found_message() {
    return std::string("Pandoc not found. Install Pandoc from ") + pandoc::kInstallPage +
           " or set the binary path in Settings \u2192 Editor \u2192 Pandoc.";
}

AppResult<std::string> export_project(const std::vector<std::string>& input_files, const std::string& output_path,
                                      const std::string& format, const std::vector<std::string>& extra_args) {
    // 1. The format.
    const ExportFormat* chosen = nullptr;
    std::string allowed;
    for (const auto& f : export_formats()) {
        if (f.name == format) chosen = &f;
        // Built from every format, matched or not, giving `"html", "pdf", "docx", "epub"`.
        allowed += fmt::format("{}\"{}\"", allowed.empty() ? "" : ", ", f.name);
    }
    if (!chosen) return std::unexpected(AppError::invalid_input(fmt::format("Unsupported export format: {}. Allowed: [{}]", format, allowed)));

    // 2. Options that would write somewhere other than the chosen file.
    for (const auto& arg : extra_args) {
        const std::string lower = services::text::unicode_lower(arg);
        for (const auto prefix : kForbiddenPrefixes) {
            if (lower.starts_with(prefix))
                return std::unexpected(AppError::invalid_input("Forbidden argument in extra_args: " + arg));
        }
    }

    // 3-4. The files joined, each followed by a blank line.
    std::string joined;
    for (const auto& file : input_files) {
        auto text = services::store_file::read_text(file);
        if (!text) return std::unexpected(text.error());
        joined += *text;
        // Files "a" and "b" give "a\n\nb\n\n", so adjacent files never run together.
        joined += "\n\n";
    }

    // 5. The temporary input; removed when this function returns, whatever the outcome.
    auto input = TempInput::create();
    if (!input) return std::unexpected(input.error());
    // Written and closed before Pandoc starts, so the child reads the complete text.
    if (auto written = input->write_and_close(joined); !written) return std::unexpected(written.error());

    // 6. Pandoc, looked for only now.
    const auto resolved = pandoc::resolve_pandoc();
    // Looked up after the inputs are read, so an unreadable file is reported before a missing
    // Pandoc.
    if (!resolved) return std::unexpected(AppError::other(export_not_found_message()));

    // 7-8. The run.
    child_process::Command command{resolved->path, {input->path(), "-o", output_path}, {}, {}};
    command.args.insert(command.args.end(), chosen->pandoc_args.begin(), chosen->pandoc_args.end());
    command.args.insert(command.args.end(), extra_args.begin(), extra_args.end());
    child_process::RunOptions options;
    options.stdout_cap = 0;
    auto outcome = child_process::run(command, options);
    // A failure to start the child maps to its errno; a run that starts but fails is handled
    // below, with its stderr as the message.
    if (!outcome) return std::unexpected(AppError::io_errno(outcome.error().code));
    if (!outcome->success())
        return std::unexpected(AppError::other("Pandoc error: " + services::text::lossy_utf8(outcome->stderr_data)));
    return "Export complete: " + output_path;
}

}  // namespace quillory_lib::commands::export_
