/*
 * Reads and writes the text of a template file: a "---" line, "key: value" lines, a closing "---"
 * line, then the body. parse_template_file turns text into a FrontMatter map and a body, and
 * summary_from_front_matter checks that map into a TemplateFileSummary. render_template_file, with
 * quote_front_matter_value, writes text that the reader parses back to the same values. ICU macros
 * decode UTF-8 one code point at a time for trimming, the id check and the escaped literals in
 * error messages. A byte that starts no valid sequence is taken as U+FFFD rather than failing.
 */
#include "commands/template_files/template_format.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

namespace quillory_lib::commands::template_files {
namespace {

constexpr std::string_view kFence = "---";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Decoded {
    char32_t c;
    size_t length;  // bytes
};

// One code point at `i`; a byte that starts no valid sequence reads as U+FFFD.
Decoded decode_at(std::string_view s, size_t i) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    // ICU's macros index with int32_t, so the text must be shorter than 2^31 bytes.
    auto at = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(p, at, static_cast<int32_t>(s.size()), c);
    // U8_NEXT moves `at` past the sequence, at least one byte even when the sequence is
    // ill-formed, so every caller's loop advances. It yields a negative value for an ill-formed
    // sequence.
    return {c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c), static_cast<size_t>(at) - i};
}

// The last code point before `end` and its start.
Decoded decode_before(std::string_view s, size_t end, size_t& start) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    auto at = static_cast<int32_t>(end);
    UChar32 c;
    // U8_PREV walks back from `end` to the lead byte, never below 0. The caller must pass end > 0.
    U8_PREV(p, 0, at, c);
    start = static_cast<size_t>(at);
    return {c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c), end - start};
}

// Encodes one code point as 1 to 4 bytes. For example, U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|(0xE9&0x3F) = 0xA9.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// This is the Unicode White_Space property, so a no-break space or an ideographic space trims like
// a plain one.
bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// What a literal shows as itself: not a control, format, private-use, unassigned or
// separator character (a plain space excepted).
bool is_printable(char32_t c) {
    // A plain space is a space separator and would otherwise be escaped.
    if (c == U' ') return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR: return false;
        default: return true;
    }
}

// One character inside a literal quoted by `quote`.
std::string escape_in_literal(char32_t c, char32_t quote) {
    switch (c) {
        case U'\t': return "\\t";
        case U'\r': return "\\r";
        case U'\n': return "\\n";
        case U'\\': return "\\\\";
        case U'\0': return "\\0";
        default: break;
    }
    // Only the literal's own quotation mark is escaped, so a ' inside a string literal stays bare.
    if (c == quote) return "\\" + utf8(c);
    // A combining mark would attach to the quotation mark before it.
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) || !is_printable(c))
        return fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
    return utf8(c);
}

// ASCII only, so an upper-case letter or any non-ASCII code point fails the id rule.
bool id_char(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'); }

// The line without every CR and LF at its end.
std::string_view recognised(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// The line that starts at `from`, up to and including its LF (or to the end).
std::string_view line_at(std::string_view text, size_t from) {
    const size_t nl = text.find('\n', from);
    // A last line without an LF runs to the end of the text, so the caller's running sum of line
    // sizes ends exactly at text.size().
    return text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from + 1);
}

std::string unescape_quoted(std::string_view inner) {
    std::string out;
    out.reserve(inner.size());
    for (size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        // A backslash that is the final byte has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == inner.size()) {
            out += c;
            continue;
        }
        // The index skips the escape's second byte, so `a\"b` gives a"b and `\\` gives one
        // backslash. These are exactly the escapes quote_front_matter_value writes, along with \n.
        const char next = inner[++i];
        switch (next) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            default:
                // Unknown escapes stay as written, backslash included.
                out += '\\';
                out += next;
        }
    }
    return out;
}

// Spelled as summary_from_front_matter accepts them, so a written mode reads back to the same
// value.
std::string_view mode_wire(TemplateMode mode) { return mode == TemplateMode::NewFile ? "new-file" : "insert"; }

const std::string* find(const FrontMatter& fm, std::string_view key) {
    const auto it = fm.find(key);
    // The pointer points into the map and is valid only while the map is unchanged.
    return it == fm.end() ? nullptr : &it->second;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    // Trims by code points, not bytes. The back loop stops at `begin`, so text of white space only
    // gives an empty view, never a reversed range.
    size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decode_at(text, begin);
        if (!is_white_space(d.c)) break;
        begin += d.length;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end;
        const Decoded d = decode_before(text, end, start);
        if (!is_white_space(d.c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string char_literal(char32_t c) { return "'" + escape_in_literal(c, U'\'') + "'"; }

// Each ill-formed byte decodes to U+FFFD. That character is printable, so it appears as itself in
// the message.
std::string string_literal(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const Decoded d = decode_at(text, i);
        out += escape_in_literal(d.c, U'"');
        i += d.length;
    }
    return out + "\"";
}

AppResult<void> validate_template_id(std::string_view id) {
    // The limit counts bytes and is tested before decoding. Since only ASCII passes later, bytes
    // equal characters for any valid id.
    if (id.empty() || id.size() > kMaxTemplateIdBytes)
        return std::unexpected(
            AppError::invalid_input(fmt::format("template id must be 1..={} chars: {}", kMaxTemplateIdBytes, id)));
    // The id is non-empty here, so there is a byte to decode. This test differs from the loop's
    // only in refusing a leading "-".
    const Decoded first = decode_at(id, 0);
    if (!id_char(first.c))
        return std::unexpected(
            AppError::invalid_input(fmt::format("template id must start with lowercase letter or digit: {}", id)));
    for (size_t i = first.length; i < id.size();) {
        const Decoded d = decode_at(id, i);
        // For example, "ab_c" is refused with the message illegal character '_' in ab_c.
        if (!id_char(d.c) && d.c != U'-')
            return std::unexpected(
                AppError::invalid_input(fmt::format("template id: illegal character {} in {}", char_literal(d.c), id)));
        i += d.length;
    }
    return {};
}

AppResult<ParsedTemplateFile> parse_template_file(std::string_view text) {
    // A UTF-8 byte order mark is dropped so that it cannot hide the opening fence.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    if (text.empty()) return std::unexpected(AppError::invalid_input("template is empty (no front-matter)"));

    const std::string_view first = line_at(text, 0);
    // recognised strips trailing CR and LF, so "---\r\n" counts as the fence, but "--- " with a
    // trailing space does not.
    if (recognised(first) != kFence)
        return std::unexpected(AppError::invalid_input("template must start with --- (YAML front-matter fence)"));

    ParsedTemplateFile parsed;
    for (size_t consumed = first.size(); consumed < text.size();) {
        const std::string_view full = line_at(text, consumed);
        consumed += full.size();
        const std::string_view line = recognised(full);
        // The first line that is exactly --- closes the front matter. The body starts right after
        // that line's break, so a closing fence at the very end with no break gives an empty body.
        if (line == kFence) {
            parsed.body = std::string(text.substr(consumed));
            return parsed;
        }
        if (line.empty()) continue;
        // Lines without a colon (list items, comments) are no front matter.
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // The split is at the first colon, so a value may contain colons: "title: a: b" gives key
        // title and value "a: b".
        const std::string_view key = trim_white_space(line.substr(0, colon));
        const std::string_view raw = trim_white_space(line.substr(colon + 1));
        std::string value;
        if (raw.starts_with('"')) {
            // A quoted value must end with a quotation mark of its own, so a lone " or "abc is
            // refused as unterminated.
            if (raw.size() < 2 || !raw.ends_with('"'))
                return std::unexpected(AppError::invalid_input(fmt::format("front-matter string not terminated: {}", raw)));
            value = unescape_quoted(raw.substr(1, raw.size() - 2));
        } else {
            value = std::string(raw);
        }
        // The value is parsed before this test, so an unterminated quote after an empty key still
        // fails. Otherwise a line with nothing before its colon is skipped.
        if (key.empty()) continue;
        parsed.front_matter.insert_or_assign(std::string(key), std::move(value));
    }
    // Running out of lines without a second fence is an error even when key lines were read.
    return std::unexpected(AppError::invalid_input("template is missing the closing --- fence"));
}

AppResult<TemplateFileSummary> summary_from_front_matter(std::string_view id, TemplateSource source,
                                                         const FrontMatter& front_matter) {
    TemplateFileSummary summary;
    summary.id = std::string(id);
    summary.source = source;
    const std::string* name = find(front_matter, "name");
    // A name that is present but empty stays empty; only an absent key falls back to the id.
    summary.name = name ? *name : std::string(id);

    const std::string* mode = find(front_matter, "mode");
    // An absent mode compares as empty and is refused like an unknown word; no default mode
    // applies.
    const std::string_view mode_text = mode ? std::string_view(*mode) : std::string_view();
    if (mode_text == "insert") {
        summary.mode = TemplateMode::Insert;
    } else if (mode_text == "new-file") {
        summary.mode = TemplateMode::NewFile;
    } else {
        return std::unexpected(AppError::invalid_input(fmt::format(
            "template {}: unknown mode {} (expected 'insert' or 'new-file')", id, string_literal(mode_text))));
    }

    // An empty description or defaultFilename counts as absent, just as write_template_file drops
    // such values before rendering.
    if (const std::string* d = find(front_matter, "description"); d && !d->empty()) summary.description = *d;
    if (const std::string* f = find(front_matter, "defaultFilename"); f && !f->empty()) summary.default_filename = *f;
    if (summary.mode == TemplateMode::NewFile && !summary.default_filename)
        return std::unexpected(
            AppError::invalid_input(fmt::format("template {}: mode new-file requires a defaultFilename", id)));
    return summary;
}

std::string quote_front_matter_value(std::string_view value) {
    // For example, "notes" stays bare, "a: b" becomes "\"a: b\"" and "-x" becomes "\"-x\"". An
    // empty value is always quoted, so the line keeps a visible value.
    bool bare = !value.empty() && value.find_first_of("\n:\"") == std::string_view::npos && !value.ends_with(' ') &&
                std::string_view(" \"'#-&*").find(value.front()) == std::string_view::npos;
    // White space of any kind at either end would be trimmed away by the reader.
    if (bare && trim_white_space(value).size() != value.size()) bare = false;
    if (bare) return std::string(value);

    std::string out = "\"";
    for (const char c : value) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

std::string render_template_file(const TemplateFrontMatterInput& front_matter, std::string_view body) {
    std::string out;
    out.reserve(body.size() + 128);
    out += "---\n";
    out += fmt::format("name: {}\n", quote_front_matter_value(front_matter.name));
    // Both mode words are bare under the quoting rule, so this line always reads "mode: insert" or
    // "mode: new-file".
    out += fmt::format("mode: {}\n", quote_front_matter_value(mode_wire(front_matter.mode)));
    if (front_matter.description)
        out += fmt::format("description: {}\n", quote_front_matter_value(*front_matter.description));
    if (front_matter.default_filename)
        out += fmt::format("defaultFilename: {}\n", quote_front_matter_value(*front_matter.default_filename));
    out += "---\n";
    // The body is appended as it is. A body containing a --- line still reads back as body,
    // because the reader stops at the first closing fence.
    out += body;
    return out;
}

}  // namespace quillory_lib::commands::template_files
