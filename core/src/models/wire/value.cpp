// Strict JSON text reader and conversions of the readers' value tree.
#include "models/wire/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>
#include <unicode/utf8.h>

namespace quillory_lib::models::wire {

std::string ReadError::to_string() const {
    if (!pos.known()) return message;
    return fmt::format("{} at line {} column {}", message, pos.line, pos.column);
}

// A linear scan in text order that returns the first member with the key. With parse_json_map a
// repeated root key is held twice, and this finds the earlier copy, while MapWire's walk over all
// members lets the later one win.
const Value* Value::find(std::string_view key) const {
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

// The same scan, for callers that change the member in place.
Value* Value::find(std::string_view key) {
    for (auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

namespace {

// Deep nesting would otherwise exhaust the stack on hostile input.
constexpr int kMaxDepth = 128;

// A recursive-descent reader over one string_view. Each production starts at its first character
// and consumes through its last. It then stamps the value's pos with the place of that last
// character, so a value's place is where it ended.
class Parser {
public:
    // root_is_map lets repeated keys through in the depth-0 object only. The text is viewed, not
    // copied, so it must outlive run().
    explicit Parser(std::string_view text, bool root_is_map = false) : s_(text), root_is_map_(root_is_map) {}

    std::expected<Value, ReadError> run() {
        skip_ws();
        auto v = value(0);
        if (!v) return v;
        skip_ws();
        if (i_ < s_.size()) return fail_here("trailing characters");
        return v;
    }

private:
    std::string_view s_;
    bool root_is_map_ = false;
    // i_ is the byte offset of the next unread character. line_ and col_ change only in bump(), so
    // every advance must go through bump() to keep places right.
    size_t i_ = 0;
    uint32_t line_ = 1;
    uint32_t col_ = 0;  // column of the last consumed character

    bool eof() const { return i_ >= s_.size(); }
    char peek() const { return s_[i_]; }
    // A newline starts the next line at column 0, so its first character is column 1. Every other
    // byte adds one column, so a two-byte character advances the column by 2.
    void bump() {
        if (s_[i_] == '\n') {
            ++line_;
            col_ = 0;
        } else {
            ++col_;
        }
        ++i_;
    }
    Pos here() const { return {line_, col_}; }
    // Errors point at the offending character, which is consumed first.
    std::unexpected<ReadError> fail_here(std::string msg) {
        // At the end of input nothing is left to consume, so the place stays at the last character
        // read.
        if (!eof()) bump();
        return std::unexpected(ReadError{std::move(msg), here()});
    }
    // Used where the end of input, or the last character already read, is the culprit, so nothing
    // more is consumed.
    std::unexpected<ReadError> fail_at_end(std::string msg) { return std::unexpected(ReadError{std::move(msg), here()}); }

    // Only these four bytes count as whitespace. A byte-order mark or a form feed before a value
    // fails as "expected value".
    void skip_ws() {
        while (!eof() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) bump();
    }

    // depth counts the enclosing arrays and objects. The choice rests on the first character
    // alone, so "+1" or ".5" fails as "expected value".
    std::expected<Value, ReadError> value(int depth) {
        if (eof()) return fail_at_end("EOF while parsing a value");
        const char c = peek();
        switch (c) {
            case '{': return object(depth);
            case '[': return array(depth);
            case '"': {
                auto str = string();
                if (!str) return std::unexpected(str.error());
                Value v;
                v.kind = Value::Kind::String;
                v.text = std::move(*str);
                // A string's place is its closing quote, which string() has just consumed.
                v.pos = here();
                return v;
            }
            case 't': return literal("true", Value::Kind::Bool, true);
            case 'f': return literal("false", Value::Kind::Bool, false);
            case 'n': return literal("null", Value::Kind::Null, false);
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return number();
                return fail_here("expected value");
        }
    }

    // Matches the word byte by byte: "tru" at the end gives the EOF text, and "trux" gives
    // "expected ident" at the x. Only the word is consumed, so the x in "nullx" is left for the
    // caller's own check.
    std::expected<Value, ReadError> literal(std::string_view word, Value::Kind kind, bool b) {
        for (char w : word) {
            if (eof()) return fail_at_end("EOF while parsing a value");
            if (peek() != w) return fail_here("expected ident");
            bump();
        }
        Value v;
        v.kind = kind;
        v.boolean = b;
        v.pos = here();
        return v;
    }

    // The grammar is checked while consuming: an optional minus, then either a lone 0 or a run of
    // digits starting 1-9, an optional fraction and an optional exponent. Forms like "01", "1." or
    // "1e" fail.
    std::expected<Value, ReadError> number() {
        const size_t start = i_;
        bool negative = false;
        bool is_float = false;
        if (peek() == '-') {
            negative = true;
            bump();
        }
        if (eof()) return fail_at_end("EOF while parsing a value");
        if (peek() == '0') {
            bump();
            if (!eof() && peek() >= '0' && peek() <= '9') return fail_here("invalid number");
        } else if (peek() >= '1' && peek() <= '9') {
            while (!eof() && peek() >= '0' && peek() <= '9') bump();
        } else {
            return fail_here("invalid number");
        }
        if (!eof() && peek() == '.') {
            is_float = true;
            bump();
            if (eof()) return fail_at_end("EOF while parsing a value");
            if (!(peek() >= '0' && peek() <= '9')) return fail_here("invalid number");
            while (!eof() && peek() >= '0' && peek() <= '9') bump();
        }
        if (!eof() && (peek() == 'e' || peek() == 'E')) {
            is_float = true;
            bump();
            if (!eof() && (peek() == '+' || peek() == '-')) bump();
            if (eof()) return fail_at_end("EOF while parsing a value");
            if (!(peek() >= '0' && peek() <= '9')) return fail_here("invalid number");
            while (!eof() && peek() >= '0' && peek() <= '9') bump();
        }
        // The consumed span, including any minus sign. std::from_chars accepts a leading '-' for
        // signed and floating types, so the span is parsed as it stands.
        const std::string_view digits = s_.substr(start, i_ - start);
        Value v;
        v.pos = here();
        // Integers stay exact: negatives go to Int and everything from 0 up goes to UInt, matching
        // the split of Value's fields.
        if (!is_float) {
            // For example, "-5" gives Int -5. "-9223372036854775809" does not fit int64, so
            // from_chars reports an error and the text falls through to the double parse.
            if (negative) {
                int64_t n = 0;
                auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
                if (ec == std::errc() && p == digits.data() + digits.size()) {
                    // uint_value keeps its initial 0, so "-0" reads exactly like "0".
                    if (n == 0) {
                        v.kind = Value::Kind::UInt;  // -0 is the integer 0
                    } else {
                        v.kind = Value::Kind::Int;
                        v.int_value = n;
                    }
                    return v;
                }
            } else {
                // "18446744073709551615" fits here. One more, "18446744073709551616", is out of
                // range and becomes the Float 1.8446744073709552e19.
                uint64_t n = 0;
                auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
                if (ec == std::errc() && p == digits.data() + digits.size()) {
                    v.kind = Value::Kind::UInt;
                    v.uint_value = n;
                    return v;
                }
            }
            // Integers beyond 64 bits are read as floating point, as other JSON readers do.
        }
        double d = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
        // Text such as "1e400" fails here. The place is the number's last character, because pos
        // was set after the whole number was consumed.
        if (ec != std::errc() || !std::isfinite(d)) return std::unexpected(ReadError{"number out of range", v.pos});
        (void)p;
        v.kind = Value::Kind::Float;
        v.float_value = d;
        return v;
    }

    // Writes one code point as 1 to 4 bytes; for example, 0xE9 gives 0xC3 0xA9. Callers never pass
    // a surrogate, because lone ones are rejected and pairs are combined first.
    static void append_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Reads exactly four hex digits of either case, most significant first; for example, "00e9"
    // gives 0xE9. A non-hex character fails at that character.
    std::expected<uint32_t, ReadError> hex4() {
        uint32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
            if (eof()) return fail_at_end("EOF while parsing a string");
            const char h = peek();
            uint32_t d;
            if (h >= '0' && h <= '9') d = h - '0';
            else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
            else return fail_here("invalid escape");
            bump();
            cp = cp * 16 + d;
        }
        return cp;
    }

    // At the opening quote; returns the decoded text.
    std::expected<std::string, ReadError> string() {
        // Consumes the opening quote. Plain bytes are then appended as read and escapes are
        // decoded.
        bump();
        std::string out;
        // Bad UTF-8 only sets this flag and the scan goes on. An unclosed string therefore reports
        // the EOF, and a closed one fails at its closing quote.
        bool ill_formed = false;
        while (true) {
            if (eof()) return fail_at_end("EOF while parsing a string");
            const char c = peek();
            if (c == '"') {
                bump();
                break;
            }
            // Raw bytes below 0x20, including newline and tab, are allowed only in escaped form.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            if (static_cast<unsigned char>(c) >= 0x80) {
                // A character of several bytes is taken whole; an ill-formed one fails the
                // string once it has been read to its end.
                const auto* p = reinterpret_cast<const uint8_t*>(s_.data() + i_);
                // At most four bytes are offered to the decoder, and fewer near the end of the
                // text, so it never reads past the text.
                const auto avail = static_cast<int32_t>(std::min<size_t>(s_.size() - i_, 4));
                int32_t len = 0;
                UChar32 code;
                // ICU's U8_NEXT moves len past the bytes it examined, at least one, and sets code
                // negative when they do not form a valid character. Those bytes are copied
                // unchanged either way.
                U8_NEXT(p, len, avail, code);
                if (code < 0) ill_formed = true;
                for (int32_t k = 0; k < len; ++k) {
                    out += peek();
                    bump();
                }
                continue;
            }
            if (c != '\\') {
                out += c;
                bump();
                continue;
            }
            // Consumes the backslash. The escape letter is consumed before the switch, so an
            // unknown one is reported at its own place.
            bump();
            if (eof()) return fail_at_end("EOF while parsing a string");
            const char e = peek();
            bump();
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto cp = hex4();
                    if (!cp) return std::unexpected(cp.error());
                    uint32_t code = *cp;
                    // A value in 0xDC00-0xDFFF may only follow a high surrogate, so one standing
                    // alone fails here, placed at its last hex digit.
                    if (code >= 0xDC00 && code <= 0xDFFF)
                        return fail_at_end("lone leading surrogate in hex escape");
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (eof() || peek() != '\\') return fail_at_end("unexpected end of hex escape");
                        bump();
                        if (eof() || peek() != 'u') return fail_at_end("unexpected end of hex escape");
                        bump();
                        auto low = hex4();
                        if (!low) return std::unexpected(low.error());
                        if (*low < 0xDC00 || *low > 0xDFFF) return fail_at_end("lone leading surrogate in hex escape");
                        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    append_utf8(out, code);
                    break;
                }
                default: return std::unexpected(ReadError{"invalid escape", here()});
            }
        }
        // Reported at the closing quote, after the whole string has been read.
        if (ill_formed) return std::unexpected(ReadError{"invalid unicode code point", here()});
        return out;
    }

    std::expected<Value, ReadError> array(int depth) {
        // The limit is checked before the bracket is consumed. The root is depth 0 and depth 128
        // is refused, so the 129th nested opener fails at its own place.
        if (depth >= kMaxDepth) return fail_here("recursion limit exceeded");
        bump();
        Value v;
        v.kind = Value::Kind::Array;
        skip_ws();
        if (eof()) return fail_at_end("EOF while parsing a list");
        // An empty list "[]" returns at once, with its place at the ']'.
        if (peek() == ']') {
            bump();
            v.pos = here();
            return v;
        }
        while (true) {
            skip_ws();
            auto item = value(depth + 1);
            // The error passes up as it is, and the items read so far are dropped with v.
            if (!item) return item;
            v.items.push_back(std::move(*item));
            skip_ws();
            if (eof()) return fail_at_end("EOF while parsing a list");
            if (peek() == ',') {
                bump();
                skip_ws();
                // "[1,]" fails here at the ']' (column 4). "[,1]" fails earlier, as "expected
                // value".
                if (!eof() && peek() == ']') return fail_here("trailing comma");
                continue;
            }
            if (peek() == ']') {
                bump();
                v.pos = here();
                return v;
            }
            return fail_here("expected `,` or `]`");
        }
    }

    std::expected<Value, ReadError> object(int depth) {
        // Same depth rule as array(). seen holds this object's keys only, so the same key in a
        // sibling or nested object is fine.
        if (depth >= kMaxDepth) return fail_here("recursion limit exceeded");
        bump();
        Value v;
        v.kind = Value::Kind::Object;
        std::unordered_set<std::string> seen;
        skip_ws();
        if (eof()) return fail_at_end("EOF while parsing an object");
        if (peek() == '}') {
            bump();
            v.pos = here();
            return v;
        }
        while (true) {
            skip_ws();
            if (eof()) return fail_at_end("EOF while parsing an object");
            // Keys must be quoted strings, so "{,}" or an unquoted key fails here.
            if (peek() != '"') return fail_here("key must be a string");
            auto key = string();
            if (!key) return std::unexpected(key.error());
            const bool repeats_allowed = root_is_map_ && depth == 0;
            if (!seen.insert(*key).second && !repeats_allowed) return fail_at_end(fmt::format("duplicate field `{}`", *key));
            skip_ws();
            if (eof()) return fail_at_end("EOF while parsing an object");
            if (peek() != ':') return fail_here("expected `:`");
            bump();
            skip_ws();
            auto item = value(depth + 1);
            if (!item) return item;
            // Members keep text order, which Value::find and MapWire's later-wins reading both
            // depend on.
            v.members.emplace_back(std::move(*key), std::move(*item));
            skip_ws();
            if (eof()) return fail_at_end("EOF while parsing an object");
            if (peek() == ',') {
                bump();
                skip_ws();
                if (!eof() && peek() == '}') return fail_here("trailing comma");
                continue;
            }
            if (peek() == '}') {
                bump();
                v.pos = here();
                return v;
            }
            return fail_here("expected `,` or `}`");
        }
    }
};

// J is a const or mutable reference to nlohmann::json or ordered_json. With a mutable J, strings
// are moved out of the source tree. Every converted value keeps pos unknown.
template <class J>
Value convert(J&& json) {
    Value v;
    switch (json.type()) {
        case nlohmann::json::value_t::null:
        // discarded, the mark nlohmann's filtered parse leaves, reads as null.
        case nlohmann::json::value_t::discarded: v.kind = Value::Kind::Null; break;
        case nlohmann::json::value_t::boolean:
            v.kind = Value::Kind::Bool;
            v.boolean = json.template get<bool>();
            break;
        case nlohmann::json::value_t::number_unsigned:
            v.kind = Value::Kind::UInt;
            v.uint_value = json.template get<uint64_t>();
            break;
        // Non-negative signed numbers become UInt, so that Int always means a negative integer, as
        // it does from the parser.
        case nlohmann::json::value_t::number_integer: {
            const int64_t n = json.template get<int64_t>();
            if (n >= 0) {
                v.kind = Value::Kind::UInt;
                v.uint_value = static_cast<uint64_t>(n);
            } else {
                v.kind = Value::Kind::Int;
                v.int_value = n;
            }
            break;
        }
        case nlohmann::json::value_t::number_float:
            v.kind = Value::Kind::Float;
            v.float_value = json.template get<double>();
            break;
        case nlohmann::json::value_t::string:
            v.kind = Value::Kind::String;
            // if constexpr picks a copy for a const tree and a move for a mutable one.
            if constexpr (std::is_const_v<std::remove_reference_t<J>>)
                v.text = json.template get_ref<const std::string&>();
            else
                v.text = std::move(json.template get_ref<std::string&>());
            break;
        case nlohmann::json::value_t::array:
            v.kind = Value::Kind::Array;
            v.items.reserve(json.size());
            // forward keeps each element's constness, so for a mutable tree nested strings are
            // moved as well.
            for (auto& item : json) v.items.push_back(convert(std::forward<decltype(item)>(item)));
            break;
        case nlohmann::json::value_t::object:
            v.kind = Value::Kind::Object;
            v.members.reserve(json.size());
            // Members come in the tree's own iteration order: sorted by key for nlohmann::json,
            // insertion order for ordered_json.
            for (auto it = json.begin(); it != json.end(); ++it) v.members.emplace_back(it.key(), convert(*it));
            break;
        case nlohmann::json::value_t::binary:
            // A byte body reads as a list of numbers, as the front end would send bytes.
            v.kind = Value::Kind::Array;
            // Each byte becomes a UInt item; for example, bytes 0x01 0xFF give [1, 255].
            for (uint8_t b : json.get_binary()) {
                Value item;
                item.kind = Value::Kind::UInt;
                item.uint_value = b;
                v.items.push_back(std::move(item));
            }
            break;
    }
    return v;
}

}  // namespace

std::expected<Value, ReadError> parse_json(std::string_view text) { return Parser(text).run(); }

std::expected<Value, ReadError> parse_json_map(std::string_view text) { return Parser(text, true).run(); }

// The named rvalue is an lvalue inside the body, so convert gets a mutable reference and moves
// strings out. The const overloads copy instead.
Value from_json(nlohmann::json&& json) { return convert(json); }
Value from_json(const nlohmann::json& json) { return convert(json); }
Value from_json(nlohmann::ordered_json&& json) { return convert(json); }
Value from_json(const nlohmann::ordered_json& json) { return convert(json); }

// Maps the parsed kinds back and drops places. A DateTime becomes a plain string of its TOML text.
nlohmann::ordered_json to_json(const Value& value) {
    switch (value.kind) {
        case Value::Kind::Null: return nullptr;
        case Value::Kind::Bool: return value.boolean;
        case Value::Kind::Int: return value.int_value;
        case Value::Kind::UInt: return value.uint_value;
        case Value::Kind::Float: return value.float_value;
        case Value::Kind::String:
        case Value::Kind::DateTime: return value.text;
        case Value::Kind::Array: {
            auto out = nlohmann::ordered_json::array();
            for (const auto& item : value.items) out.push_back(to_json(item));
            return out;
        }
        case Value::Kind::Object: {
            auto out = nlohmann::ordered_json::object();
            // For a repeated key, ordered_json's operator[] keeps the first key's slot and the
            // last value.
            for (const auto& [k, v] : value.members) out[k] = to_json(v);
            return out;
        }
    }
    // Reached only if kind holds a value outside the enumeration.
    return nullptr;
}

}  // namespace quillory_lib::models::wire
