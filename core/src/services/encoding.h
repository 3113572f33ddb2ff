// Text encodings by their WHATWG names: the label table, detection of a file's legacy
// encoding, and decoding and encoding with the standard's replacement rules.
// uchardet guesses, ICU converts the legacy encodings; UTF-8, UTF-16, windows-1252's
// neighbours and x-user-defined are small enough to do here exactly as the standard says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory_lib::services::encoding {

// The canonical name for a label (ASCII case-insensitive, surrounding ASCII
// whitespace ignored), or nullopt when it is no label.
std::optional<std::string_view> lookup_label(std::string_view label);

bool is_valid_utf8(std::string_view bytes);

struct Decoded {
    std::string text;  // UTF-8
    bool had_errors = false;  // something became U+FFFD
};

// Decodes with a canonical name, without byte-order-mark sniffing; nullopt when no
// converter for that encoding is available.
std::optional<Decoded> decode(std::string_view bytes, std::string_view name);

// Each maximal invalid subpart becomes one U+FFFD.
Decoded decode_utf8(std::string_view bytes);
Decoded decode_utf16(std::string_view bytes, bool big_endian);

struct Encoded {
    std::string bytes;
    bool had_unmappable = false;  // something became "&#N;"
};

// Encodes UTF-8 text in html error mode through the encoding's output encoding
// (UTF-8 for UTF-8, UTF-16BE/LE and replacement). nullopt when no converter exists.
std::optional<Encoded> encode(std::string_view text, std::string_view name);

// The detector's answer for the whole input, as a canonical name whose decoder and
// encoder are available; "UTF-8" when it thinks so.
std::string detect(std::string_view bytes);

}  // namespace quillory_lib::services::encoding
