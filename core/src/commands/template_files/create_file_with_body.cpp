// create_file_with_body: a new file holding exactly the given text, under the wished
// name or its first free numbered form. The body goes to a temporary file first, so the
// file appears whole or not at all, and the temporary file is moved onto the name only
// while nothing is there: a file that appears meanwhile is never replaced, numbering goes on.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "commands/template_files/template_files.h"
#include "commands/template_files/template_folders.h"
#include "commands/template_files/template_format.h"
#include "services/entry_names.h"
#include "services/rename_no_replace.h"

namespace quillory_lib::commands::template_files {
namespace {

namespace names = services::entry_names;

constexpr uint32_t kCounterEnd = 10000;
constexpr std::string_view kTempExtension = ".quillory-tmp";

bool bad_filename(std::string_view name) {
    if (name.find_first_of("/\\") != std::string_view::npos || name.find("..") != std::string_view::npos ||
        name.find('\0') != std::string_view::npos || trim_white_space(name).empty())
        return true;
    // "." names the folder itself; a drive prefix ("C:") another place on Windows, and
    // is refused here alike so a name behaves the same everywhere.
    if (name == ".") return true;
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// The candidates: the wished name, then "stem 2.ext" up to "stem 9998.ext".
struct Candidates {
    std::string dir;
    names::SplitName split;
    std::string name;
    uint32_t counter = 2;

    std::string path() const { return names::join(dir, name); }
    // The temporary file: the name with its extension replaced, or ".quillory-tmp" appended.
    std::string temp_path() const { return names::join(dir, names::split_name(name).stem + std::string(kTempExtension)); }
    AppResult<void> advance() {
        name = names::numbered_file_name(split, counter);
        ++counter;
        if (counter >= kCounterEnd) return std::unexpected(AppError::other("collision counter overflowed"));
        return {};
    }
};

// One creation at a time: the temporary names of two creations can be the same.
std::mutex g_create_mutex;

int write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// A name that is its own temporary name ("x.quillory-tmp") is written in place,
// created only where nothing is.
AppResult<std::string> create_in_place(Candidates& c, const std::string& body) {
    for (;;) {
        const std::string path = c.path();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            const int err = write_all(fd, body);
            ::close(fd);
            if (err != 0) return std::unexpected(AppError::io_errno(err));
            return path;
        }
        if (errno != EEXIST) return std::unexpected(AppError::io_errno(errno));
        if (auto next = c.advance(); !next) return std::unexpected(next.error());
    }
}

}  // namespace

AppResult<std::string> create_file_with_body(const std::string& dir, const std::string& filename, const std::string& body) {
    if (bad_filename(filename)) return std::unexpected(AppError::invalid_input(fmt::format("bad filename: {}", filename)));
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0)
        return std::unexpected(AppError::file_not_found(fmt::format("parent dir does not exist: {}", dir)));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(AppError::not_a_directory(dir));

    Candidates c{.dir = dir, .split = names::split_name(filename), .name = filename};
    while (names::exists(c.path()))
        if (auto next = c.advance(); !next) return std::unexpected(next.error());

    std::lock_guard lock(g_create_mutex);
    const std::string tmp = c.temp_path();
    if (tmp == c.path()) return create_in_place(c, body);
    if (auto written = write_temp_file(tmp, body); !written) return std::unexpected(written.error());
    for (;;) {
        const int err = services::rename_no_replace::rename_no_replace(tmp, c.path());
        if (err == 0) return c.path();
        if (err != EEXIST) return std::unexpected(AppError::io_errno(err));
        if (auto next = c.advance(); !next) {
            ::unlink(tmp.c_str());
            return std::unexpected(next.error());
        }
    }
}

}  // namespace quillory_lib::commands::template_files
