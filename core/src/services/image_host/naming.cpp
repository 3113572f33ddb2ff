/*
 * Builds the storage key for an upload from three things: the UTC day of `now`, the first eight
 * hex digits of the BLAKE3 hash of the bytes, and a cleaned, length-limited copy of the file name.
 * object_key_for_upload pairs that key with the image.
 */
#include "services/image_host/naming.h"

#include <fmt/format.h>

#include "services/blake3.h"

namespace quillory_lib::services::image_host::naming {

namespace {

bool kept(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// Keeps ASCII letters, digits, '-', '.' and '_', and turns other ASCII bytes into '_'. For
// example, "Photo Été" becomes "Photo_t"; a stem left empty becomes "image".
std::string clean_stem(std::string_view stem) {
    std::string out;
    for (unsigned char c : stem) {
        if (c >= 0x80) continue;  // non-ASCII bytes are dropped whole
        out += kept(c) ? static_cast<char>(c) : '_';
    }
    return out.empty() ? "image" : out;
}

}  // namespace

std::string object_key(std::string_view bytes, std::string_view filename, std::chrono::system_clock::time_point now) {
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(now)};
    const std::string digest = blake3::to_hex(blake3::hash(bytes));
    const std::string prefix = fmt::format("{:04}/{:02}/{:02}/{}-", static_cast<int>(day.year()),
                                           static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                                           digest.substr(0, 8));

    std::string_view stem = filename;
    std::string ext_part;
    const auto dot = filename.rfind('.');
    // A dot at position 0 or at the end gives no extension, so ".env" is all stem. Only the
    // extension's capitals are lowered, and it is not cleaned, so "a.JPG" ends in ".jpg".
    if (dot != std::string_view::npos && dot != 0 && dot + 1 != filename.size()) {
        stem = filename.substr(0, dot);
        ext_part = ".";
        for (char c : filename.substr(dot + 1)) ext_part += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string cleaned = clean_stem(stem);
    // With a four-digit year the prefix is 20 bytes, so ".png" leaves 176 bytes for the stem. The
    // stem is ASCII by now, so the cut never splits a character.
    const long budget = std::max(0L, 200L - static_cast<long>(prefix.size()) - static_cast<long>(ext_part.size()));
    if (cleaned.size() > static_cast<size_t>(budget)) cleaned.resize(static_cast<size_t>(budget));
    return prefix + cleaned + ext_part;
}

types::UploadInput object_key_for_upload(std::vector<uint8_t> bytes, std::string filename, std::string mime,
                                         std::chrono::system_clock::time_point now) {
    // The key is made before the moves below because the view points into `bytes` and `filename`
    // is still read.
    std::string key = object_key({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, filename, now);
    return {std::move(bytes), std::move(filename), std::move(mime), std::move(key)};
}

}  // namespace quillory_lib::services::image_host::naming
