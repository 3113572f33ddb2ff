// `import_template_zip`: installs a user template from an untrusted ZIP archive. The
// archive is extracted into a private staging folder under fixed limits (entry count,
// safe relative names, no links, sizes checked both as declared and as actually written),
// the folder holding the template is found in it, and copied into the store.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <zip.h>

#include "commands/template/template.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::template_ {

namespace {

// At most 2048 entries per archive, checked before any entry is read.
constexpr zip_int64_t kMaxEntries = 2048;
// 50 MiB (50 × 1024 × 1024 bytes), applied both to the sum of declared sizes and to the bytes
// actually written across all entries.
constexpr uint64_t kMaxTotal = 52428800;
// Read buffer size for each entry; the buffer lives on the stack in write_entry.
constexpr size_t kChunk = 8192;

// Format problems are reported as other errors with this prefix, while limit and name violations
// are invalid input.
AppError invalid_zip(std::string_view description) {
    return AppError::other(fmt::format("Invalid template zip: {}", description));
}

AppError too_large() { return AppError::invalid_input("Template zip is too large after extraction"); }

// The reader's failure in the words the user sees.
std::string describe(int code) {
    switch (code) {
        case ZIP_ER_NOZIP: return "invalid Zip archive: Could not find EOCD";
        case ZIP_ER_INCONS: return "invalid Zip archive: Invalid central directory size or offset";
        case ZIP_ER_MULTIDISK: return "unsupported Zip archive: Support for multi-disk files is not implemented";
        case ZIP_ER_COMPNOTSUPP: return "unsupported Zip archive: Compression method not supported";
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD: return "unsupported Zip archive: Password required to decrypt file";
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_OPEN:
        // Failures to open, read or seek the archive file, or an early end of it, are all shown as
        // an i/o error.
        case ZIP_ER_EOF: return "i/o error";
        // Codes without a fixed message use libzip's own text for that code.
        default: {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            std::string text = fmt::format("invalid Zip archive: {}", zip_error_strerror(&e));
            zip_error_fini(&e);
            return text;
        }
    }
}

// Absolute, rooted, drive or share prefixed, or climbing above the top: unsafe.
bool unsafe_name(std::string_view name) {
    // An embedded NUL would cut the name short once passed to the file system.
    if (name.find('\0') != std::string_view::npos) return true;
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
    // A letter followed by a colon, e.g. C:foo, is a drive prefix.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return true;
    // depth counts real components so far; ".." takes one back, and dropping below zero means
    // climbing out. E.g. a/../b is at depth 0 after ".." and passes, while a/../../b reaches -1
    // and is refused.
    int depth = 0;
    size_t start = 0;
    // Looping while start is at most the size also examines the component after the last
    // separator, which is empty after a trailing slash.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

// True for entries made on Unix whose mode, in the upper 16 bits of the external attributes,
// carries the symlink type bits. If the attributes cannot be read, the entry counts as not a link.
bool is_link(zip_t* za, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attrs = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attrs) != 0) return false;
    return attrs != 0 && opsys == ZIP_OPSYS_UNIX && ((attrs >> 16) & 0xA000) == 0xA000;
}

// unique_ptr deleters. The archive is closed with zip_discard, so nothing is written back to it,
// and each opened entry is closed with zip_fclose.
struct ArchiveCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct EntryCloser {
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};

// Makes a fresh folder with mode 0700, named from the process id and the current time in
// nanoseconds. On EEXIST the next number is tried, up to 64 times, and after that EEXIST is
// returned.
AppResult<fs::path> make_staging() {
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) return std::unexpected(AppError::io(ec));
    fs::create_directories(tmp, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    // Private and never an existing folder: the system temporary folder is shared.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        // A clock before the epoch gives 0, so the name never carries a minus sign.
        const auto nanos = since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
        const fs::path dir = tmp / fmt::format("quillory-import-{}-{}", ::getpid(), nanos + attempt);
        if (::mkdir(dir.c_str(), 0700) == 0) return dir;
        if (errno != EEXIST) return std::unexpected(AppError::io_errno(errno));
    }
    return std::unexpected(AppError::io_errno(EEXIST));
}

// Streams one entry into out in kChunk pieces. Each piece counts toward the entry's own total and
// toward total_written, which extract shares across entries. Exceeding the declared size or
// kMaxTotal fails before that piece is written.
AppResult<void> write_entry(zip_t* za, zip_uint64_t index, const fs::path& out, uint64_t declared, uint64_t& total_written) {
    std::unique_ptr<zip_file_t, EntryCloser> zf(zip_fopen_index(za, index, 0));
    if (!zf) return std::unexpected(invalid_zip(describe(zip_error_code_zip(zip_get_error(za)))));
    // O_NOFOLLOW refuses to open out when it is a symlink, and O_TRUNC replaces a file that an
    // earlier entry with the same name wrote.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(AppError::io_errno(errno));
    char buf[kChunk];
    uint64_t written = 0;
    AppResult<void> result;
    for (;;) {
        const zip_int64_t n = zip_fread(zf.get(), buf, sizeof buf);
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(zf.get()));
            // Checksum and decompression failures get their own messages; other codes go through
            // describe.
            result = std::unexpected(code == ZIP_ER_CRC    ? AppError::io_text("Invalid checksum")
                                     : code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA
                                         ? AppError::io_text("corrupt deflate stream")
                                         : AppError::io_text(describe(code)));
            break;
        }
        if (n == 0) break;
        // What the entry really holds counts, not only what it declares.
        written += static_cast<uint64_t>(n);
        total_written += static_cast<uint64_t>(n);
        if (written > declared || total_written > kMaxTotal) {
            result = std::unexpected(too_large());
            break;
        }
        for (zip_int64_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buf + done, static_cast<size_t>(n - done));
            // A write interrupted by a signal is retried, and a partial write continues from done.
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                result = std::unexpected(AppError::io_errno(errno));
                break;
            }
            done += w;
        }
        // A write error inside the inner loop leaves result failed and also ends the read loop.
        if (!result) break;
    }
    // The descriptor is closed on every path, but a close failure is reported only when nothing
    // failed earlier.
    if (::close(fd) != 0 && result) result = std::unexpected(AppError::io_errno(errno));
    return result;
}

// Checks the archive as a whole, then each entry in index order. Encryption, compression method
// (store or deflate only), name, link and the running declared total are all checked before any of
// that entry is written. On failure, entries already extracted stay in staging until the caller
// removes it.
AppResult<void> extract(const std::string& zip_path, const fs::path& staging) {
    int err = 0;
    std::unique_ptr<zip_t, ArchiveCloser> za(zip_open(zip_path.c_str(), ZIP_RDONLY, &err));
    if (!za) return std::unexpected(invalid_zip(describe(err)));
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0) return std::unexpected(invalid_zip(describe(zip_error_code_zip(zip_get_error(za.get())))));
    if (count > kMaxEntries)
        return std::unexpected(AppError::invalid_input(fmt::format("Template zip has too many entries: {}", count)));

    uint64_t declared_total = 0;
    uint64_t written_total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), i, 0, &st) != 0)
            return std::unexpected(invalid_zip(describe(zip_error_code_zip(zip_get_error(za.get())))));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return std::unexpected(invalid_zip(describe(ZIP_ER_NOPASSWD)));
        if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
            return std::unexpected(invalid_zip(describe(ZIP_ER_COMPNOTSUPP)));
        const std::string name = st.name ? st.name : "";
        if (unsafe_name(name))
            return std::unexpected(AppError::invalid_input(fmt::format("Template zip contains unsafe path: {}", name)));
        if (is_link(za.get(), i))
            return std::unexpected(AppError::invalid_input(fmt::format("Template zip contains unsupported symlink: {}", name)));
        // An entry without a known size counts as declaring 0, so write_entry refuses it as soon
        // as it yields any byte.
        const uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        // Saturating addition: a sum that would wrap stays at the maximum, which exceeds kMaxTotal
        // and fails the check below.
        declared_total = size > std::numeric_limits<uint64_t>::max() - declared_total ? std::numeric_limits<uint64_t>::max()
                                                                                       : declared_total + size;
        if (declared_total > kMaxTotal) return std::unexpected(too_large());

        // Backslashes separate folders in archives made on Windows.
        std::string relative = name;
        for (auto& c : relative) c = c == '\\' ? '/' : c;
        const fs::path out = staging / fs::path(relative);
        std::error_code ec;
        // A name ending in either separator is a folder entry, so only the folder is made.
        if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
            fs::create_directories(out, ec);
            if (ec) return std::unexpected(AppError::io(ec));
            continue;
        }
        // Parent folders are made even when the archive lists no folder entries for them.
        fs::create_directories(out.parent_path(), ec);
        if (ec) return std::unexpected(AppError::io(ec));
        if (auto w = write_entry(za.get(), i, out, size, written_total); !w) return w;
    }
    return {};
}

// Uses the single top-level folder when staging holds exactly one entry besides __MACOSX and that
// entry is a folder, else staging itself. E.g. an archive holding MyTemplate/ and __MACOSX/ yields
// staging/MyTemplate.
fs::path template_root(const fs::path& staging) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec))
        if (services::text::lossy_utf8(it->path().filename().string()) != "__MACOSX") entries.push_back(it->path());
    if (entries.size() == 1 && fs::is_directory(entries[0], ec)) return entries[0];
    return staging;
}

// Extracts, finds the root, then takes metadata from template.toml with its id checked. Without
// that file but with .quillory, the id is derived from the archive stem and the category is
// custom. The target is claimed before copying and removed again if the copy or the metadata write
// fails.
AppResult<TemplateInfo> install(const std::string& zip_path, const std::string& stem, const fs::path& staging) {
    if (auto extracted = extract(zip_path, staging); !extracted) return std::unexpected(extracted.error());
    std::error_code ec;
    // Opening staging again reports an unreadable staging folder as an i/o error before the root
    // is looked for.
    fs::directory_iterator probe(staging, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    const fs::path root = template_root(staging);

    TemplateMeta meta;
    bool derived = false;
    if (services::store_file::path_exists(root / "template.toml")) {
        auto text = services::store_file::read_text(root / "template.toml");
        if (!text) return std::unexpected(text.error());
        auto read = read_template_meta(*text);
        if (!read) return std::unexpected(read.error());
        if (auto valid = validate_user_template_id(read->id); !valid) return std::unexpected(valid.error());
        meta = *read;
    } else if (services::store_file::path_exists(root / ".quillory")) {
        auto id = slugify_template_name(stem);
        if (!id) return std::unexpected(id.error());
        meta = {.id = *id, .name = stem, .description = "", .category = "custom"};
        derived = true;
    } else {
        return std::unexpected(AppError::invalid_input("Zip must contain a .quillory directory or template.toml"));
    }

    const fs::path target = user_templates_root() / meta.id;
    // Checked first to give a clear message; claim_template_folder then takes the same path.
    if (services::store_file::path_exists(target))
        return std::unexpected(AppError::invalid_input(fmt::format("Template '{}' already exists", meta.id)));
    if (auto claimed = claim_template_folder(target, meta.id); !claimed) return std::unexpected(claimed.error());

    auto fill = [&]() -> AppResult<void> {
        if (auto copied = copy_dir_recursive(root, target); !copied) return copied;
        // A template.toml that came with the archive is kept as copied; a derived one is written
        // fresh.
        if (!derived && services::store_file::path_exists(target / "template.toml")) return {};
        auto text = template_meta_to_toml(meta);
        if (!text) return std::unexpected(text.error());
        const int fd = ::open((target / "template.toml").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return std::unexpected(AppError::io_errno(errno));
        // A single write must cover the whole text; a short write counts as failure.
        const bool ok = ::write(fd, text->data(), text->size()) == static_cast<ssize_t>(text->size());
        // errno is saved before close can change it.
        const int saved = errno;
        ::close(fd);
        if (!ok) return std::unexpected(AppError::io_errno(saved ? saved : EIO));
        return {};
    };
    if (auto filled = fill(); !filled) {
        std::error_code ignored;
        fs::remove_all(target, ignored);
        return std::unexpected(filled.error());
    }
    return TemplateInfo{meta.id, meta.name, meta.description, meta.category, false};
}

}  // namespace

// A missing file fails before any staging folder is made. The archive's file stem names a template
// that has no template.toml, and an empty or non-UTF-8 stem becomes "imported". Staging is removed
// whatever install returns, and errors while removing it are ignored.
AppResult<TemplateInfo> import_template_zip(const std::string& zip_path) {
    if (!services::store_file::path_exists(zip_path)) return std::unexpected(AppError::file_not_found(zip_path));
    const std::string file_stem = fs::path(zip_path).stem().string();
    const std::string stem = file_stem.empty() || !services::text::is_valid_utf8(file_stem) ? "imported" : file_stem;
    auto staging = make_staging();
    if (!staging) return std::unexpected(staging.error());
    auto result = install(zip_path, stem, *staging);
    std::error_code ignored;
    fs::remove_all(*staging, ignored);
    return result;
}

}  // namespace quillory_lib::commands::template_
