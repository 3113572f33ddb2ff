/*
 * Converts between UTF-8 text and the WHATWG encodings in `table()`, found by canonical name
 * through `find` or by label through `lookup_label`. `decode` and `encode` dispatch on the name.
 * UTF-8, UTF-16, windows-1252, x-user-defined and the replacement encoding use hand-written loops.
 * Every other encoding goes through ICU converters whose callbacks turn bad input into U+FFFD and
 * unmappable characters into decimal references. Large ICU decodes are split at line feeds and run
 * on up to eight threads, each stretch with its own converters and error context. `detect` asks
 * uchardet for a guess and narrows it to a name this code can both decode and encode.
 */
#include "services/encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <uchardet/uchardet.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace quillory_lib::services::encoding {
namespace {

// One table row: `name` is the canonical name handed back to callers, the two ICU names are passed
// to ucnv_open, and `labels` are the lowercase aliases lookup_label matches.
struct Encoding {
    std::string_view name;
    const char* icu_decoder;  // nullptr: decoded here, or not available
    const char* icu_encoder;
    std::vector<std::string_view> labels;
};

// The Encoding Standard's table. ICU lacks ISO-8859-16; GBK decodes as gb18030
// (the standard shares that decoder) but encodes without the four-byte forms.
const std::vector<Encoding>& table() {
    // Built once on first call; a function-local static is initialised thread-safely, and the rows
    // are only read afterwards.
    static const std::vector<Encoding> t = {
        {"UTF-8", nullptr, nullptr, {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
        {"IBM866", "ibm-866", "ibm-866", {"866", "cp866", "csibm866", "ibm866"}},
        {"ISO-8859-2", "ISO-8859-2", "ISO-8859-2",
         {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2", "latin2"}},
        {"ISO-8859-3", "ISO-8859-3", "ISO-8859-3",
         {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3", "latin3"}},
        {"ISO-8859-4", "ISO-8859-4", "ISO-8859-4",
         {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4", "latin4"}},
        {"ISO-8859-5", "ISO-8859-5", "ISO-8859-5",
         {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5", "iso_8859-5:1988"}},
        {"ISO-8859-6", "ISO-8859-6", "ISO-8859-6",
         {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6", "iso-8859-6-e",
          "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
        {"ISO-8859-7", "ISO-8859-7", "ISO-8859-7",
         {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7", "iso88597",
          "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
        {"ISO-8859-8", "ISO-8859-8", "ISO-8859-8",
         {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8", "iso88598",
          "iso_8859-8", "iso_8859-8:1988", "visual"}},
        {"ISO-8859-8-I", "ISO-8859-8", "ISO-8859-8", {"csiso88598i", "iso-8859-8-i", "logical"}},
        {"ISO-8859-10", "ISO-8859-10", "ISO-8859-10",
         {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
        {"ISO-8859-13", "ISO-8859-13", "ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
        {"ISO-8859-14", "ISO-8859-14", "ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
        {"ISO-8859-15", "ISO-8859-15", "ISO-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
        {"ISO-8859-16", nullptr, nullptr, {"iso-8859-16"}},
        {"KOI8-R", "KOI8-R", "KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
        {"KOI8-U", "KOI8-U", "KOI8-U", {"koi8-ru", "koi8-u"}},
        {"macintosh", "macintosh", "macintosh", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
        {"windows-874", "windows-874-2000", "windows-874-2000",
         {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
        {"windows-1250", "windows-1250", "windows-1250", {"cp1250", "windows-1250", "x-cp1250"}},
        {"windows-1251", "windows-1251", "windows-1251", {"cp1251", "windows-1251", "x-cp1251"}},
        {"windows-1252", nullptr, nullptr,
         {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1",
          "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252"}},
        {"windows-1253", "windows-1253", "windows-1253", {"cp1253", "windows-1253", "x-cp1253"}},
        {"windows-1254", "windows-1254", "windows-1254",
         {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9", "iso_8859-9:1989", "l5",
          "latin5", "windows-1254", "x-cp1254"}},
        {"windows-1255", "windows-1255", "windows-1255", {"cp1255", "windows-1255", "x-cp1255"}},
        {"windows-1256", "windows-1256", "windows-1256", {"cp1256", "windows-1256", "x-cp1256"}},
        {"windows-1257", "windows-1257", "windows-1257", {"cp1257", "windows-1257", "x-cp1257"}},
        {"windows-1258", "windows-1258", "windows-1258", {"cp1258", "windows-1258", "x-cp1258"}},
        {"x-mac-cyrillic", "x-mac-cyrillic", "x-mac-cyrillic", {"x-mac-cyrillic", "x-mac-ukrainian"}},
        {"GBK", "gb18030", "windows-936-2000",
         {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
        {"gb18030", "gb18030", "gb18030", {"gb18030"}},
        {"Big5", "Big5-HKSCS", "Big5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
        {"EUC-JP", "EUC-JP", "EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
        {"ISO-2022-JP", "ISO-2022-JP", "ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
        {"Shift_JIS", "windows-31j", "windows-31j",
         {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
        {"EUC-KR", "windows-949-2000", "windows-949-2000",
         {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601",
          "ksc_5601", "windows-949"}},
        {"replacement", nullptr, nullptr,
         {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
        {"UTF-16BE", nullptr, nullptr, {"unicodefffe", "utf-16be"}},
        {"UTF-16LE", nullptr, nullptr,
         {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
        {"x-user-defined", nullptr, nullptr, {"x-user-defined"}},
    };
    return t;
}

// Linear search by exact, case-sensitive canonical name; labels are not accepted, so "utf8" gives
// nullptr while "UTF-8" succeeds.
const Encoding* find(std::string_view name) {
    for (const auto& e : table())
        if (e.name == name) return &e;
    return nullptr;
}

bool is_ascii_ws(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// U+FFFD as UTF-8 bytes, appended once per decoding error.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

void append_utf8(std::string& out, UChar32 c) {
    char buf[4];
    int32_t n = 0;
    // U8_APPEND_UNSAFE writes one to four bytes with no checks, so `c` must be a valid code point
    // no larger than U+10FFFF and not a surrogate.
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buf), n, c);
    out.append(buf, static_cast<size_t>(n));
}

// The bytes 0x80 to 0x9F of windows-1252; the rest of the range is Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only bytes 0x80 to 0x9F read the table, at index b - 0x80, so byte 0x85 reads index 5.
char16_t windows1252_char(uint8_t b) { return (b >= 0x80 && b < 0xA0) ? kWindows1252High[b - 0x80] : b; }

void append_reference(std::string& out, UChar32 c) {
    // Writes a decimal character reference, so U+4E2D becomes "&#20013;".
    out += "&#";
    out += std::to_string(c);
    out += ';';
}

// Runs `fn(code_point)` for each code point of valid UTF-8 text.
template <class Fn>
void for_each_code_point(std::string_view text, Fn fn) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // U8_NEXT always advances `i` past a malformed subpart, and that subpart reaches `fn` as
        // U+FFFD, an ordinary character the encoders then map or escape.
        fn(c < 0 ? 0xFFFD : c);
    }
}

Decoded decode_windows1252(std::string_view bytes) {
    Decoded d;
    // Every input byte yields one to three output bytes, so the input size is a lower bound; this
    // decoder never sets had_errors.
    d.text.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b < 0x80) d.text += static_cast<char>(b);
        else append_utf8(d.text, windows1252_char(b));
    }
    return d;
}

Encoded encode_windows1252(std::string_view text) {
    Encoded e;
    e.bytes.reserve(text.size());
    for_each_code_point(text, [&](UChar32 c) {
        // Code points U+0080 to U+009F fall through to the table search, since bytes 0x80 to 0x9F
        // decode through the table rather than as Latin-1.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            e.bytes += static_cast<char>(c);
            return;
        }
        // Reverse lookup by linear scan: a code point found at index i is written as byte 0x80 +
        // i.
        for (size_t i = 0; i < kWindows1252High.size(); ++i) {
            if (kWindows1252High[i] == c) {
                e.bytes += static_cast<char>(0x80 + i);
                return;
            }
        }
        // Anything else, including U+FFFD from malformed input, becomes a reference such as
        // "&#65533;" and flags the result.
        append_reference(e.bytes, c);
        e.had_unmappable = true;
    });
    return e;
}

Decoded decode_user_defined(std::string_view bytes) {
    Decoded d;
    for (unsigned char b : bytes) {
        // ASCII passes through; bytes 0x80 to 0xFF map onto U+F780 to U+F7FF, so 0xC1 becomes
        // U+F7C1 and no byte is ever an error.
        if (b < 0x80) d.text += static_cast<char>(b);
        else append_utf8(d.text, 0xF780 + b - 0x80);
    }
    return d;
}

Encoded encode_user_defined(std::string_view text) {
    Encoded e;
    for_each_code_point(text, [&](UChar32 c) {
        // Only ASCII and U+F780 to U+F7FF go back to single bytes, so U+F7C1 gives 0xC1.
        if (c < 0x80) e.bytes += static_cast<char>(c);
        else if (c >= 0xF780 && c <= 0xF7FF) e.bytes += static_cast<char>(c - 0xF780 + 0x80);
        else {
            append_reference(e.bytes, c);
            e.had_unmappable = true;
        }
    });
    return e;
}

struct ConverterCloser {
    // Lets unique_ptr own an ICU converter and close it on every return path.
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(const char* icu_name) {
    UErrorCode err = U_ZERO_ERROR;
    Converter c(ucnv_open(icu_name, &err));
    // ucnv_open may report warnings without failing; only a real failure yields null.
    if (U_FAILURE(err)) return nullptr;
    return c;
}

// State the decode callback writes through ICU's context pointer; decode_icu keeps one per
// stretch, so no two threads share the flags.
struct ToUnicodeContext {
    bool had_errors = false;
    bool lone_0x80_is_euro = false;  // the standard's gb18030 decoder maps 0x80 to U+20AC
};

void U_CALLCONV to_unicode_replace(const void* context, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                                   UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
    // ICU hands back, as const, the pointer given to ucnv_setToUCallBack, which points to a
    // ToUnicodeContext owned by decode_icu. Clearing *err next marks the error as handled, so
    // conversion carries on.
    auto* ctx = static_cast<ToUnicodeContext*>(const_cast<void*>(context));
    *err = U_ZERO_ERROR;
    UChar out = 0xFFFD;
    // Only a lone byte 0x80 counts as the euro sign, and it is not an error; every other reported
    // sequence becomes one U+FFFD and sets had_errors.
    if (ctx->lone_0x80_is_euro && length == 1 && static_cast<uint8_t>(units[0]) == 0x80) out = 0x20AC;
    else ctx->had_errors = true;
    ucnv_cbToUWriteUChars(args, &out, 1, 0, err);
}

struct FromUnicodeContext {
    bool had_unmappable = false;
};

void U_CALLCONV from_unicode_reference(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                                       int32_t length, UChar32 code_point, UConverterCallbackReason reason,
                                       UErrorCode* err) {
    // Reset, close and clone notifications carry no character to escape.
    if (reason > UCNV_IRREGULAR) return;
    // The flag is set before delegating to ICU's escape callback, which writes the code point as a
    // decimal reference.
    static_cast<FromUnicodeContext*>(const_cast<void*>(context))->had_unmappable = true;
    UCNV_FROM_U_CALLBACK_ESCAPE(UCNV_ESCAPE_XML_DEC, args, units, length, code_point, reason, err);
}

// One stretch of `bytes` decoded to UTF-8 by a converter of its own.
std::optional<std::string> decode_icu_piece(std::string_view bytes, const Encoding& enc, ToUnicodeContext& ctx) {
    // Each call opens fresh converters, so pieces decoded on different threads share no ICU state;
    // an unavailable converter makes the whole decode nullopt.
    Converter source = open_converter(enc.icu_decoder);
    Converter target = open_converter("UTF-8");
    if (!source || !target) return std::nullopt;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(source.get(), to_unicode_replace, &ctx, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return std::nullopt;

    std::string text;
    // Starts with 1.5 output bytes per input byte plus slack; the loop doubles the buffer when ICU
    // runs out of room.
    text.resize(bytes.size() + bytes.size() / 2 + 16);
    // UTF-16 pivot between the source and UTF-8 converters; pivot_source and pivot_target keep its
    // position across retries.
    std::array<UChar, 4096> pivot;
    UChar* pivot_source = pivot.data();
    UChar* pivot_target = pivot.data();
    const char* src = bytes.data();
    const char* src_end = bytes.data() + bytes.size();
    size_t written = 0;
    // Only the first ucnv_convertEx call resets the converters; a retry after overflow continues
    // from the saved source, pivot and converter state.
    bool reset = true;
    for (;;) {
        char* out = text.data() + written;
        char* out_begin = out;
        err = U_ZERO_ERROR;
        // flush is true because the piece is all the input this converter sees, so an incomplete
        // sequence at its end goes to the callback.
        ucnv_convertEx(target.get(), source.get(), &out, text.data() + text.size(), &src, src_end, pivot.data(),
                       &pivot_source, &pivot_target, pivot.data() + pivot.size(), reset, true, &err);
        reset = false;
        written += static_cast<size_t>(out - out_begin);
        // `written` already counts what fit; `out` is recomputed from it on the next pass because
        // the resize may move the buffer.
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(text.size() * 2);
            continue;
        }
        if (U_FAILURE(err)) return std::nullopt;
        break;
    }
    // Drops the unused tail of the buffer.
    text.resize(written);
    return text;
}

// Large texts are decoded in stretches on several threads. A stretch ends just after a
// line feed: in every encoding decoded here but ISO-2022-JP (which carries state across
// lines) a line feed is a character of its own and never part of another, so each
// stretch decodes exactly as it would within the whole.
constexpr size_t kParallelDecodeFrom = 4 << 20;
constexpr size_t kDecodeStretch = 1 << 20;

std::vector<std::string_view> decode_stretches(std::string_view bytes, const Encoding& enc) {
    // hardware_concurrency may return 0; the clamp makes that 1 and caps the split at eight
    // threads.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    // Input below 4 MiB, a single thread, or ISO-2022-JP gives one stretch.
    if (bytes.size() < kParallelDecodeFrom || threads == 1 || enc.name == "ISO-2022-JP") return {bytes};
    // Aims for equal shares of at least 1 MiB: 10 MiB on 8 threads gives target 1,310,721 bytes.
    const size_t target = std::max(kDecodeStretch, bytes.size() / threads + 1);
    std::vector<std::string_view> stretches;
    while (!bytes.empty()) {
        size_t cut = bytes.size();
        // A remainder no longer than target plus a quarter MiB stays whole, so the last stretch is
        // never a sliver. Otherwise the cut falls after the first line feed at or beyond `target`,
        // and without one the rest stays one stretch.
        if (bytes.size() > target + kDecodeStretch / 4) {
            const size_t newline = bytes.find('\n', target);
            if (newline != std::string_view::npos) cut = newline + 1;
        }
        stretches.push_back(bytes.substr(0, cut));
        bytes.remove_prefix(cut);
    }
    return stretches;
}

std::optional<Decoded> decode_icu(std::string_view bytes, const Encoding& enc) {
    // Both names get the euro exception because GBK decodes through the gb18030 converter.
    const bool euro = enc.name == "GBK" || enc.name == "gb18030";
    const auto stretches = decode_stretches(bytes, enc);
    std::vector<std::optional<std::string>> texts(stretches.size());
    // Each stretch writes only its own slot in `texts` and `contexts`, both sized before any
    // thread starts.
    std::vector<ToUnicodeContext> contexts(stretches.size(), ToUnicodeContext{.lone_0x80_is_euro = euro});
    {
        // The jthreads join when this block ends, so every slot is filled before results are read;
        // stretch 0 is decoded on the calling thread meanwhile.
        std::vector<std::jthread> helpers;
        for (size_t i = 1; i < stretches.size(); ++i)
            helpers.emplace_back([&, i] { texts[i] = decode_icu_piece(stretches[i], enc, contexts[i]); });
        texts[0] = decode_icu_piece(stretches[0], enc, contexts[0]);
    }
    Decoded d;
    size_t total = 0;
    for (const auto& t : texts) {
        // One failed stretch fails the whole decode.
        if (!t) return std::nullopt;
        total += t->size();
    }
    // A single stretch is moved rather than copied; several are concatenated in order after
    // reserving the exact total.
    if (texts.size() == 1) {
        d.text = std::move(*texts[0]);
    } else {
        d.text.reserve(total);
        for (const auto& t : texts) d.text += *t;
    }
    // had_errors is true if any stretch replaced anything.
    for (const auto& c : contexts) d.had_errors = d.had_errors || c.had_errors;
    return d;
}

std::optional<Encoded> encode_icu(std::string_view text, const Encoding& enc) {
    // Encoding uses one converter on the calling thread.
    Converter conv = open_converter(enc.icu_encoder);
    if (!conv) return std::nullopt;
    FromUnicodeContext ctx;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv.get(), from_unicode_reference, &ctx, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return std::nullopt;

    // ICU's fromUTF8 replaces malformed input with U+FFFD while building the UTF-16 input.
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    Encoded e;
    // A reference takes at most 10 bytes for one or two code units.
    const int32_t capacity = u.length() * 10 + 16;
    e.bytes.resize(static_cast<size_t>(capacity));
    err = U_ZERO_ERROR;
    // One call converts and flushes everything; an output larger than `capacity` returns nullopt.
    const int32_t n = ucnv_fromUChars(conv.get(), e.bytes.data(), capacity, u.getBuffer(), u.length(), &err);
    if (U_FAILURE(err)) return std::nullopt;
    e.bytes.resize(static_cast<size_t>(n));
    e.had_unmappable = ctx.had_unmappable;
    return e;
}

// With iso2022 set, ESC, SO and SI also count as non-plain, so such text goes to the ICU encoder
// rather than being copied.
bool is_plain_ascii(std::string_view text, bool iso2022) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
        if (iso2022 && (c == 0x1B || c == 0x0E || c == 0x0F)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string_view> lookup_label(std::string_view label) {
    while (!label.empty() && is_ascii_ws(label.front())) label.remove_prefix(1);
    while (!label.empty() && is_ascii_ws(label.back())) label.remove_suffix(1);
    // Lowercasing is ASCII-only, matching the table's lowercase labels; with the trim above, "
    // UTF8\n" finds label "utf8" and returns "UTF-8".
    std::string lower(label.size(), '\0');
    for (size_t i = 0; i < label.size(); ++i) lower[i] = ascii_lower(label[i]);
    // The returned view points into the static table, so it stays valid for the program's
    // lifetime.
    for (const auto& e : table())
        for (auto l : e.labels)
            if (l == lower) return e.name;
    return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) {
    // The well-formed sequences of the Unicode Standard (its table 3-7). Long ASCII
    // runs go eight bytes at a time; away from the end no length check is needed.
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    // Unsigned wrap-around makes the range test one comparison: for b = 0x7F and range 0x80 to
    // 0xBF, b - lo wraps to 0xFF, above 0x3F, so false.
    auto in = [](uint8_t b, uint8_t lo, uint8_t hi) { return static_cast<uint8_t>(b - lo) <= static_cast<uint8_t>(hi - lo); };
    while (i + 4 <= n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            if (i + 8 <= n) {
                uint64_t w;
                std::memcpy(&w, p + i, 8);
                // The mask tests the high bit of all eight bytes at once; any set bit falls back
                // to one-byte steps.
                if (!(w & 0x8080808080808080ull)) {
                    i += 8;
                    continue;
                }
            }
            ++i;
        } else if (b >= 0xE1 && b <= 0xEC) {  // most of the BMP, CJK included
            if (!in(p[i + 1], 0x80, 0xBF) || !in(p[i + 2], 0x80, 0xBF)) return false;
            i += 3;
        } else if (b >= 0xC2 && b < 0xE0) {
            if (!in(p[i + 1], 0x80, 0xBF)) return false;
            i += 2;
        } else if (b >= 0xE0 && b < 0xF0) {
            // E0 needs a second byte from A0, excluding overlong forms; ED stops at 9F, excluding
            // the surrogates U+D800 to U+DFFF.
            const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
            if (!in(p[i + 1], lo, hi) || !in(p[i + 2], 0x80, 0xBF)) return false;
            i += 3;
        } else if (b >= 0xF0 && b < 0xF5) {
            // F0 starts at 90, excluding overlong forms; F4 stops at 8F, so nothing passes
            // U+10FFFF.
            const uint8_t lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
            if (!in(p[i + 1], lo, hi) || !in(p[i + 2], 0x80, 0xBF) || !in(p[i + 3], 0x80, 0xBF)) return false;
            i += 4;
        } else {
            // Stray continuation bytes, the overlong leads C0 and C1, and F5 to FF are never
            // valid.
            return false;
        }
    }
    // The last few bytes, with ICU's check, which knows where the input ends.
    const auto rest = static_cast<int32_t>(n - i);
    // Checks the last zero to three bytes; U8_NEXT sets c negative on any malformed or truncated
    // sequence.
    for (int32_t j = 0; j < rest;) {
        UChar32 c;
        U8_NEXT(p + i, j, rest, c);
        if (c < 0) return false;
    }
    return true;
}

Decoded decode_utf8(std::string_view bytes) {
    Decoded d;
    // Valid input is copied unchanged; only invalid input takes the byte-by-byte path.
    if (is_valid_utf8(bytes)) {
        d.text.assign(bytes);
        return d;
    }
    d.text.reserve(bytes.size() + 8);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            d.text += static_cast<char>(p[i++]);
            continue;
        }
        // Offers at most four bytes, the longest sequence, and fewer at the end, so U8_NEXT never
        // reads past the input.
        const int32_t window = static_cast<int32_t>(std::min<size_t>(n - i, 4));
        int32_t j = 0;
        UChar32 c;
        // ICU's U8_NEXT stops at the end of the maximal invalid subpart, as the standard does.
        U8_NEXT(p + i, j, window, c);
        if (c < 0) {
            d.text += kReplacement;
            d.had_errors = true;
        } else {
            // A valid multibyte sequence is copied as its original bytes.
            d.text.append(bytes.data() + i, static_cast<size_t>(j));
        }
        // j is at least 1, so the loop always advances; E2 82 41 gives one U+FFFD for E2 82, then
        // 41 is read as 'A'.
        i += static_cast<size_t>(j);
    }
    return d;
}

Decoded decode_utf16(std::string_view bytes, bool big_endian) {
    Decoded d;
    // Output takes at most 1.5 bytes per input byte: a two-byte unit gives up to three, a
    // four-byte pair gives four.
    d.text.reserve(bytes.size() + bytes.size() / 2);
    std::optional<char16_t> lead_surrogate;
    const size_t pairs = bytes.size() / 2;
    for (size_t k = 0; k < pairs; ++k) {
        const auto b0 = static_cast<uint8_t>(bytes[2 * k]);
        const auto b1 = static_cast<uint8_t>(bytes[2 * k + 1]);
        // Bytes pair into 16-bit units in the requested order; an odd trailing byte is left for
        // the check after the loop.
        const char16_t unit = big_endian ? static_cast<char16_t>((b0 << 8) | b1) : static_cast<char16_t>((b1 << 8) | b0);
        // A held lead joins a following trail into one supplementary code point; otherwise the
        // lead alone becomes U+FFFD.
        if (lead_surrogate) {
            const char16_t lead = *lead_surrogate;
            lead_surrogate.reset();
            if (U16_IS_TRAIL(unit)) {
                append_utf8(d.text, U16_GET_SUPPLEMENTARY(lead, unit));
                continue;
            }
            // The unit after a lone lead is read afresh.
            d.text += kReplacement;
            d.had_errors = true;
        }
        // A lead is held until the next unit decides whether it pairs; an unpaired trail is an
        // error on its own.
        if (U16_IS_LEAD(unit)) {
            lead_surrogate = unit;
        } else if (U16_IS_TRAIL(unit)) {
            d.text += kReplacement;
            d.had_errors = true;
        } else {
            append_utf8(d.text, unit);
        }
    }
    // A dangling byte or lead surrogate at the end is one error together.
    if (lead_surrogate || bytes.size() % 2 != 0) {
        d.text += kReplacement;
        d.had_errors = true;
    }
    return d;
}

std::optional<Decoded> decode(std::string_view bytes, std::string_view name) {
    const Encoding* enc = find(name);
    if (!enc) return std::nullopt;
    // Names are matched exactly after `find` accepts them, so the hand-written decoders take
    // precedence over ICU.
    if (name == "UTF-8") return decode_utf8(bytes);
    if (name == "UTF-16BE") return decode_utf16(bytes, true);
    if (name == "UTF-16LE") return decode_utf16(bytes, false);
    if (name == "windows-1252") return decode_windows1252(bytes);
    if (name == "x-user-defined") return decode_user_defined(bytes);
    // Any non-empty input decodes to a single U+FFFD; empty input gives empty text and no error.
    if (name == "replacement") {
        Decoded d;
        if (!bytes.empty()) {
            d.text = kReplacement;
            d.had_errors = true;
        }
        return d;
    }
    // A row with no ICU decoder and no branch above, such as ISO-8859-16, cannot be decoded.
    if (!enc->icu_decoder) return std::nullopt;
    return decode_icu(bytes, *enc);
}

std::optional<Encoded> encode(std::string_view text, std::string_view name) {
    const Encoding* enc = find(name);
    if (!enc) return std::nullopt;
    // These names' output encoding is UTF-8, so the text is returned as it is, with had_unmappable
    // false.
    if (name == "UTF-8" || name == "UTF-16BE" || name == "UTF-16LE" || name == "replacement") return Encoded{std::string(text)};
    // ASCII comes out the same in every other encoding.
    if (is_plain_ascii(text, name == "ISO-2022-JP")) return Encoded{std::string(text)};
    if (name == "windows-1252") return encode_windows1252(text);
    if (name == "x-user-defined") return encode_user_defined(text);
    // ISO-8859-16 has no ICU encoder, so it yields nullopt.
    if (!enc->icu_encoder) return std::nullopt;
    return encode_icu(text, *enc);
}

std::string detect(std::string_view bytes) {
    // The unique_ptr's deleter frees the detector on every return.
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    uchardet_handle_data(detector.get(), bytes.data(), bytes.size());
    uchardet_data_end(detector.get());
    // Lowercasing the guess lets the comparisons and lookup_label below match whatever case
    // uchardet uses.
    std::string guess = uchardet_get_charset(detector.get());
    for (auto& c : guess) c = ascii_lower(c);

    // uchardet names some families after a superset; these are the standard's
    // encodings that decode the same bytes.
    if (guess == "ascii" || guess == "utf-8") return "UTF-8";
    if (guess == "gb18030") return "GBK";
    if (guess == "uhc") return "EUC-KR";
    if (guess == "mac-cyrillic") return "x-mac-cyrillic";

    // Anything the standard cannot decode faithfully (no label, the replacement
    // encoding, no converter here) falls back to windows-1252, which maps every
    // byte, so an unedited stretch of the file survives a save unchanged.
    const auto name = lookup_label(guess);
    if (!name || *name == "replacement") return "windows-1252";
    // `name` came from the table, so find cannot miss here.
    const Encoding* enc = find(*name);
    // Hand-decoded encodings need no converter; every other name must open both its ICU decoder
    // and encoder, else windows-1252 is chosen. The test converters close at once.
    const bool own = *name == "UTF-16BE" || *name == "UTF-16LE" || *name == "windows-1252" || *name == "UTF-8";
    if (!own && !(enc->icu_decoder && open_converter(enc->icu_decoder) && open_converter(enc->icu_encoder)))
        return "windows-1252";
    return std::string(*name);
}

}  // namespace quillory_lib::services::encoding
