// The floor for reading a file into the page: a small program that reads a file whole,
// checks that it is UTF-8 and writes it as one JSON string to standard output, the least
// that read_file must do before the page can parse its answer. No library, no tricks.
// usage: read_floor <file> > out
#include <cstdint>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool valid_utf8(const std::string& s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const uint8_t b = p[i];
        size_t len;
        uint32_t min;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4, min = 0x10000;
        } else {
            return false;
        }
        if (i + len > n) return false;
        uint32_t cp = b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_floor <file>\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    std::string text(static_cast<size_t>(st.st_size), '\0');
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = read(fd, text.data() + done, text.size() - done);
        if (n <= 0) return 1;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (!valid_utf8(text)) return 1;

    // Runs of bytes that need no escape are copied whole.
    std::string json;
    json.reserve(text.size() + text.size() / 16 + 2);
    json += '"';
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        json.append(text, run, i - run);
        run = i + 1;
        switch (c) {
            case '"': json += "\\\""; break;
            case '\\': json += "\\\\"; break;
            case '\n': json += "\\n"; break;
            case '\r': json += "\\r"; break;
            case '\t': json += "\\t"; break;
            case '\b': json += "\\b"; break;
            case '\f': json += "\\f"; break;
            default: {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
                json += esc;
            }
        }
    }
    json.append(text, run, std::string::npos);
    json += '"';
    for (size_t done = 0; done < json.size();) {
        const ssize_t n = write(1, json.data() + done, json.size() - done);
        if (n <= 0) return 1;
        done += static_cast<size_t>(n);
    }
    return 0;
}
