/*
 * Installs the command-line shim shipped in the resource folder's "bundled-cli" into the user's
 * ~/.local/bin and reports whether it is current. A symlink counts as current when it resolves to
 * the shipped file, and any other entry when its bytes equal the shipped bytes. Installing creates
 * the folder, writes a temporary file beside the target and renames it into place, then reports
 * the status again. The public entry points fill in the resource folder and home folder; with no
 * home folder the path falls back under "/".
 */
#include "commands/cli_shim.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/portable.h"
#include "services/resource_dir.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::cli_shim {
namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& p) { return services::text::lossy_utf8(p.string()); }

AppResult<fs::path> shipped_shim(const std::expected<fs::path, std::string>& resources) {
    // A failed resource-folder lookup becomes an Other error, and a missing shipped shim becomes
    // FileNotFound.
    if (!resources) return std::unexpected(AppError::other(fmt::format("could not locate resource dir: {}", resources.error())));
    fs::path source = *resources / "bundled-cli" / kShimName;
    std::error_code ec;
    if (!fs::exists(source, ec)) return std::unexpected(AppError::file_not_found(text_of(source)));
    return source;
}

bool up_to_date(const fs::path& install, const fs::path& source) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(install, ec))) {
        fs::path target = fs::read_symlink(install, ec);
        if (ec) return false;
        // A relative link target is resolved against the link's own folder. canonical falls back
        // to the raw path when it fails, so a dangling link can still be compared.
        if (target.is_relative()) target = install.parent_path() / target;
        auto canonical_or_same = [](const fs::path& p) {
            std::error_code e;
            fs::path c = fs::canonical(p, e);
            return e ? p : c;
        };
        return canonical_or_same(target) == canonical_or_same(source);
    }
    // A regular file must match byte for byte; if either read fails, it is not current.
    auto a = services::store_file::read_bytes(install.string());
    auto b = services::store_file::read_bytes(source.string());
    return a && b && *a == *b;
}

CliShimStatus status_of(const fs::path& install, const fs::path& source) {
    std::error_code ec;
    // A dangling link is installed (something is there) but cannot be current.
    const bool installed = fs::exists(install, ec) || fs::symlink_status(install, ec).type() != fs::file_type::not_found;
    return CliShimStatus{text_of(install), installed, installed && up_to_date(install, source), text_of(source)};
}

// Writes `bytes` to a fresh file beside `install` and renames it over `install`.
std::optional<std::string> replace_with(const fs::path& install, const std::string& bytes) {
    // mkstemp replaces "XXXXXX" with a unique name. Keeping the temporary file in the target's
    // folder keeps the rename on one file system.
    std::string tmp = (install.parent_path() / (std::string(".") + kShimName + ".XXXXXX")).string();
    int fd = mkstemp(tmp.data());
    if (fd < 0) return os_error_text(errno);
    auto fail = [&](int err) {
        close(fd);
        unlink(tmp.c_str());
        return std::optional<std::string>(os_error_text(err));
    };
    // The loop continues after a partial write and retries when interrupted by a signal (EINTR).
    for (std::size_t off = 0; off < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        off += static_cast<std::size_t>(n);
    }
    // Mode 0755 makes the shim executable, and fsync runs before the rename so the file in place
    // already has its contents.
    if (fchmod(fd, 0755) != 0 || fsync(fd) != 0) return fail(errno);
    if (close(fd) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        return os_error_text(err);
    }
    // The rename replaces whatever stands at the install path, including a symlink, which is
    // replaced rather than followed.
    if (rename(tmp.c_str(), install.c_str()) != 0) {
        int err = errno;
        unlink(tmp.c_str());
        return os_error_text(err);
    }
    return std::nullopt;
}

}  // namespace

fs::path install_path_under(const fs::path& home) { return home / ".local" / "bin" / kShimName; }

AppResult<CliShimStatus> status_at(const std::expected<fs::path, std::string>& resources, const fs::path& install) {
    auto source = shipped_shim(resources);
    if (!source) return std::unexpected(source.error());
    return status_of(install, *source);
}

AppResult<CliShimStatus> install_at(const std::expected<fs::path, std::string>& resources, const fs::path& install) {
    auto source = shipped_shim(resources);
    if (!source) return std::unexpected(source.error());
    std::error_code ec;
    fs::create_directories(install.parent_path(), ec);
    if (ec) {
        return std::unexpected(AppError::other(
            fmt::format("could not create install directory {}: {}", text_of(install.parent_path()), os_error_text(ec.value()))));
    }
    auto bytes = services::store_file::read_bytes(source->string());
    std::optional<std::string> failure;
    if (!bytes) {
        // A failure to read the shipped shim is reported with the same "could not copy" message as
        // a write failure.
        failure = bytes.error().detail;
    } else {
        failure = replace_with(install, *bytes);
    }
    if (failure) {
        return std::unexpected(AppError::other(fmt::format("could not copy shim to {}: {}", text_of(install), *failure)));
    }
    return status_of(install, *source);
}

namespace {
fs::path user_install_path() {
    auto home = services::portable::home_dir();
    // Without a home folder the shim goes to "/.local/bin/" rather than failing.
    return install_path_under(home.value_or(fs::path("/")));
}
}  // namespace

AppResult<CliShimStatus> cli_shim_status() { return status_at(services::resource_dir::resource_dir(), user_install_path()); }

AppResult<CliShimStatus> install_cli_shim() { return install_at(services::resource_dir::resource_dir(), user_install_path()); }

}  // namespace quillory_lib::commands::cli_shim
