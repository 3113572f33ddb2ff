// Reading a file into a rope: each read fills a block of 2 MiB in one call, and the
// block's leaves are cut from it where they lie, checked and counted in one pass, so the
// text is copied once, from the file into its blocks.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>

#include "services/rope_document.h"

namespace quillory_lib::services::rope_document {
namespace {

// Undecodable bytes are only told apart from a character cut short by the end of the
// file once this many of them have come in: then the text "did not contain" valid UTF-8.
constexpr size_t kDecodeWindow = 1968;

// Large enough that reading takes few calls, and the size of a huge page, which the
// system may back the block with.
constexpr size_t kBlockSize = 2 << 20;

struct FileHandle {
    int fd;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

// A block the system may back with one huge page instead of 512 small ones: far fewer
// page faults while a large file comes in. Falls back to the heap.
std::shared_ptr<char[]> allocate_block(size_t size) {
    void* raw = ::mmap(nullptr, size + kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return std::make_shared_for_overwrite<char[]>(size);
    // Keep the aligned part only.
    const auto base = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (base + kBlockSize - 1) & ~(uintptr_t{kBlockSize} - 1);
    if (aligned > base) ::munmap(raw, aligned - base);
    if (const uintptr_t tail = base + size + kBlockSize - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    char* block = reinterpret_cast<char*>(aligned);
    ::madvise(block, size, MADV_HUGEPAGE);
    return std::shared_ptr<char[]>(block, [size](char* p) { ::munmap(p, size); });
}

AppError load_error(std::string_view reason) { return AppError::other(fmt::format("Failed to load rope: {}", reason)); }

// Reads until `want` bytes are in or the file ends; the system's error number, or 0.
int read_up_to(int fd, char* buf, size_t want, size_t& have, bool& eof) {
    while (have < want) {
        const ssize_t n = ::read(fd, buf + have, want - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) {
            eof = true;
            break;
        }
        have += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

AppResult<Rope> load_rope(const std::string& path) {
    const FileHandle file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(AppError::io_errno(errno));

    const Rope::Limits limits;
    Rope::Builder builder(limits);
    std::string carry;  // the start of a character cut off by the previous block's end
    bool eof = false;
    while (!eof) {
        auto block = allocate_block(kBlockSize);
        std::memcpy(block.get(), carry.data(), carry.size());
        size_t have = carry.size();
        if (const int err = read_up_to(file.fd, block.get(), kBlockSize, have, eof); err != 0)
            return std::unexpected(load_error(os_error_text(err)));
        carry.clear();

        const std::string_view data(block.get(), have);
        size_t pos = 0;
        while (pos < data.size()) {
            const size_t end = std::min(pos + limits.max_leaf, data.size());
            TextCounts counts;
            const size_t valid = scan_utf8(data.substr(pos, end - pos), counts);
            if (valid > 0) builder.append_leaf(block, data.substr(pos, valid), counts);
            pos += valid;
            if (pos == end) continue;
            // The leaf stops short of a character: one the next leaf or block completes,
            // or bytes that no continuation makes valid.
            const bool cut = is_incomplete_char(data.substr(pos, end - pos));
            if (cut && end < data.size()) continue;
            if (cut && !eof) {
                carry.assign(data.substr(pos));
                break;
            }
            // Whether the bad bytes fill a whole decode window decides the reason given.
            size_t seen = data.size() - pos;
            if (!eof && seen < kDecodeWindow) {
                char sink[kDecodeWindow];
                size_t more = 0;
                bool end_of_file = false;
                if (const int err = read_up_to(file.fd, sink, kDecodeWindow - seen, more, end_of_file); err != 0)
                    return std::unexpected(load_error(os_error_text(err)));
                seen += more;
            }
            return std::unexpected(load_error(seen >= kDecodeWindow ? "stream did not contain valid UTF-8"
                                                                    : "stream contained invalid UTF-8"));
        }
    }
    return builder.finish();
}

}  // namespace quillory_lib::services::rope_document
