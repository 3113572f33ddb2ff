// The per-project store `daily.json`: where it lives, how it is read and written, and
// adding a session to today's tally.
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "models/wire/wire.h"
#include "services/blake3.h"
#include "services/portable.h"
#include "services/store_file.h"
#include "services/writing_stats/writing_stats.h"

namespace quillory_lib::services::writing_stats {
namespace {

namespace wire = models::wire;

constexpr size_t kStoreKeyDigits = 16;
constexpr std::string_view kTempSuffix = ".tmp";

// Every record of one project reads, adds and rewrites the whole file through one
// temporary name, so two at once would lose an addition or tear the file.
std::mutex& record_lock(const std::string& store_key) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard hold(guard);
    auto& slot = locks[store_key];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

AppResult<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(AppError::io_errno(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// Writes `daily.json.tmp` beside the store and renames it over the store, so a reader
// sees the old file or the new one. The flush keeps a crash from leaving an empty store.
AppResult<void> replace_store(const std::string& path, std::string_view text) {
    const std::string tmp = path + std::string(kTempSuffix);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(AppError::io_errno(errno));
    auto written = write_all(fd, text);
    if (written && ::fsync(fd) != 0) written = std::unexpected(AppError::io_errno(errno));
    if (::close(fd) != 0 && written) written = std::unexpected(AppError::io_errno(errno));
    if (!written) return written;
    if (::rename(tmp.c_str(), path.c_str()) != 0) return std::unexpected(AppError::io_errno(errno));
    return {};
}

// Plain 64-bit additions that wrap around in two's complement.
int64_t wrapping_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace

std::string project_key(std::string_view project_dir) { return blake3::hex(project_dir); }

std::string stats_file_path(std::string_view project_dir) {
    const std::string key = project_key(project_dir).substr(0, kStoreKeyDigits);
    return (portable::portable_data_root() / "stats" / key / "daily.json").string();
}

AppResult<DailyDocument> load_daily_entries(std::string_view project_dir) {
    const std::string path = stats_file_path(project_dir);
    if (!store_file::path_exists(path)) return DailyDocument{};
    auto text = store_file::read_text(path);
    if (!text) return std::unexpected(text.error());
    auto parsed = wire::parse_json_map(*text);
    if (!parsed) return std::unexpected(AppError::json(parsed.error().to_string()));
    auto entries = wire::read<DailyDocument>(*parsed);
    if (!entries) return std::unexpected(AppError::json(entries.error().to_string()));
    return std::move(*entries);
}

std::string serialise_daily_entries(const DailyDocument& entries) { return wire::to_pretty(wire::write(entries)); }

AppResult<void> record(std::string_view project_dir, int64_t word_delta, uint64_t minutes, Clock::time_point now) {
    const std::string path = stats_file_path(project_dir);
    std::lock_guard serial(record_lock(path));

    auto entries = load_daily_entries(project_dir);
    // A damaged or foreign store is left exactly as it is.
    if (!entries) return std::unexpected(entries.error());

    DailyEntry& today = (*entries)[today_date_string(now)];
    today.words_written = wrapping_add(today.words_written, word_delta);
    today.time_minutes += minutes;

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) return std::unexpected(AppError::io(ec));
    return replace_store(path, serialise_daily_entries(*entries));
}

}  // namespace quillory_lib::services::writing_stats
