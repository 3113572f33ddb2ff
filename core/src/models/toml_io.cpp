/*
 * Parses TOML text with toml++ into the Document tree of Values, formats read errors as a line
 * snippet with carets, and writes a JSON tree back as TOML. parse turns toml++'s key-sorted tables
 * into members in text order. It also records each value's end in doc.ends under its start, which
 * error_text uses to size the caret span. A redefined-key error is reworded as a duplicate key and
 * pointed at the key. write emits a table's plain keys, then each sub-table under its dotted
 * header, skipping nulls.
 */
#include "models/toml_io.h"

#include <algorithm>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

namespace quillory_lib::models::toml_io {

namespace {

Pos pos_of(const toml::source_position& p) { return {p.line, p.column}; }

std::string_view line_of(std::string_view text, uint32_t line) {
    // A byte-order mark is not part of the first line as the reader counts columns.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    for (uint32_t n = 1; n < line; ++n) {
        const auto nl = text.find('\n');
        if (nl == std::string_view::npos) return {};
        text.remove_prefix(nl + 1);
    }
    auto line_text = text.substr(0, text.find('\n'));
    if (line_text.ends_with('\r')) line_text.remove_suffix(1);
    return line_text;
}

// Byte offset of a 1-based character column in a line (the reader counts characters).
size_t byte_offset(std::string_view line, uint32_t column) {
    // Each step moves past one lead byte and its UTF-8 continuation bytes (top bits 10), stopping
    // at the line's end. In "é=1", column 2 is byte 2, as é takes two bytes.
    size_t i = 0;
    for (uint32_t c = 1; c < column && i < line.size(); ++c) {
        ++i;
        while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

// Declared ahead because tables and arrays recurse back into it.
void add_node(const toml::node& node, Value& out, Document& doc, bool is_root);

void add_table(const toml::table& table, Value& out, Document& doc) {
    out.kind = Value::Kind::Object;
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
    // toml++ keeps keys sorted; the readers and their errors follow the text.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.first->source().begin;
        const auto& pb = b.first->source().begin;
        return std::pair(pa.line, pa.column) < std::pair(pb.line, pb.column);
    });
    for (const auto& [key, node] : entries) {
        Value v;
        add_node(*node, v, doc, false);
        out.members.emplace_back(std::string(key->str()), std::move(v));
    }
}

// Fills out from one toml++ node. The root gets no position and no doc.ends entry. Every other
// node records its start in pos and its end under that start.
void add_node(const toml::node& node, Value& out, Document& doc, bool is_root) {
    if (!is_root) {
        out.pos = pos_of(node.source().begin);
        doc.ends[{out.pos.line, out.pos.column}] = pos_of(node.source().end);
    }
    switch (node.type()) {
        case toml::node_type::table: add_table(*node.as_table(), out, doc); break;
        case toml::node_type::array:
            out.kind = Value::Kind::Array;
            for (const auto& item : *node.as_array()) {
                Value v;
                add_node(item, v, doc, false);
                out.items.push_back(std::move(v));
            }
            break;
        case toml::node_type::string:
            out.kind = Value::Kind::String;
            out.text = node.as_string()->get();
            break;
        case toml::node_type::integer: {
            const int64_t n = node.as_integer()->get();
            // Non-negative integers become UInt and negative ones become Int, so 5 and -5 land in
            // different kinds.
            if (n < 0) {
                out.kind = Value::Kind::Int;
                out.int_value = n;
            } else {
                out.kind = Value::Kind::UInt;
                out.uint_value = static_cast<uint64_t>(n);
            }
            break;
        }
        case toml::node_type::floating_point:
            out.kind = Value::Kind::Float;
            out.float_value = node.as_floating_point()->get();
            break;
        case toml::node_type::boolean:
            out.kind = Value::Kind::Bool;
            out.boolean = node.as_boolean()->get();
            break;
        case toml::node_type::date:
        case toml::node_type::time:
        // Dates and times are kept as toml++'s stream text under the DateTime kind, not split into
        // parts.
        case toml::node_type::date_time: {
            std::ostringstream s;
            if (auto d = node.as_date()) s << *d;
            else if (auto t = node.as_time()) s << *t;
            else s << *node.as_date_time();
            out.kind = Value::Kind::DateTime;
            out.text = s.str();
            break;
        }
        case toml::node_type::none: break;
    }
}

// The header path of the standard table a line belongs to, for the duplicate-key text.
std::string table_at(std::string_view text, uint32_t line) {
    // Walks upward to the nearest line whose first non-blank character is '[' and returns its
    // header with blanks removed: "[[ a . b ]]" gives "a.b". No header above gives empty, the
    // document root.
    for (uint32_t n = line; n >= 1; --n) {
        auto l = line_of(text, n);
        const auto first = l.find_first_not_of(" \t");
        if (first == std::string_view::npos || l[first] != '[') continue;
        l.remove_prefix(first);
        const bool array = l.starts_with("[[");
        const auto close = l.find(']');
        if (close == std::string_view::npos) return {};
        auto inner = l.substr(array ? 2 : 1, close - (array ? 2 : 1));
        std::string path;
        for (char c : inner)
            if (c != ' ' && c != '\t') path += c;
        return path;
    }
    return {};
}

// toml++ says "cannot redefine existing {kind} '{key}'"; the files speak of duplicate keys.
std::optional<ReadError> duplicate_key(std::string_view text, const toml::parse_error& e) {
    const std::string_view desc = e.description();
    // Any other error returns nullopt, and parse reports toml++'s own description.
    if (desc.find("cannot redefine existing") == std::string_view::npos) return std::nullopt;
    const auto open = desc.find('\'');
    const auto close = desc.rfind('\'');
    if (open == std::string_view::npos || close <= open) return std::nullopt;
    const std::string dotted(desc.substr(open + 1, close - open - 1));
    // For a repeated header, the quoted path is already the full table, so the enclosing header is
    // not looked up.
    const bool header = desc.find("table header") != std::string_view::npos;
    const uint32_t line = e.source().begin.line;

    std::string table = header ? std::string() : table_at(text, line);
    std::string key = dotted;
    // The part before the last dot joins the table: in `[a]`, a repeated `b.c` gives "duplicate
    // key `c` in table `a.b`".
    if (const auto dot = dotted.rfind('.'); dot != std::string::npos) {
        table += (table.empty() ? "" : ".") + dotted.substr(0, dot);
        key = dotted.substr(dot + 1);
    }
    const std::string reason = table.empty() ? fmt::format("duplicate key `{}` in document root", key)
                                             : fmt::format("duplicate key `{}` in table `{}`", key, table);
    // Point at the repeated key (or header) rather than at the value after it.
    const auto l = line_of(text, line);
    const auto first = l.find_first_not_of(" \t");
    Pos pos = pos_of(e.source().begin);
    if (first != std::string_view::npos) pos = {line, static_cast<uint32_t>(first + 1)};
    return ReadError{reason, pos};
}

}  // namespace

// A syntax error comes back as finished error text. No Document exists yet, so the span falls back
// to one character or to the duplicate-key rule.
std::expected<Document, std::string> parse(std::string_view text) {
    toml::table table;
    try {
        table = toml::parse(text);
    } catch (const toml::parse_error& e) {
        if (auto dup = duplicate_key(text, e)) return std::unexpected(error_text(text, nullptr, *dup, {}));
        return std::unexpected(error_text(text, nullptr, ReadError{std::string(e.description()), pos_of(e.source().begin)}, {}));
    }
    Document doc;
    add_node(table, doc.root, doc, true);
    return doc;
}

// Without a known position, the result is only the message plus, when a path is given, an `in`
// line naming it.
std::string error_text(std::string_view text, const Document* doc, const ReadError& error, std::string_view path) {
    if (!error.pos.known()) {
        if (path.empty()) return error.message + "\n";
        return fmt::format("{}\nin `{}`\n", error.message, path);
    }
    const uint32_t line = error.pos.line;
    const uint32_t column = error.pos.column;
    const std::string_view line_text = line_of(text, line);
    const size_t start = byte_offset(line_text, column);

    // The span runs to the value's end when it ends on the same line, else to the line's end.
    size_t end = start;
    std::optional<Pos> value_end;
    if (doc)
        if (auto it = doc->ends.find({line, column}); it != doc->ends.end()) value_end = it->second;
    // If the value ends on this line, the span covers it. If it ends later, the span runs to the
    // line's end. With no recorded value, it covers one character.
    if (value_end && value_end->line == line) end = byte_offset(line_text, value_end->column);
    else if (value_end) end = line_text.size();
    else if (start < line_text.size()) end = byte_offset(line_text, column + 1);
    // The duplicate-key text points at a whole key.
    if (error.message.starts_with("duplicate key `")) {
        const auto eq = line_text.find_first_of("=]", start);
        end = eq == std::string_view::npos ? line_text.size() : eq + (line_text[eq] == ']' ? 1 : 0);
        while (end > start + 1 && (line_text[end - 1] == ' ' || line_text[end - 1] == '\t')) --end;
    }
    end = std::min(end, line_text.size());
    const size_t carets = std::max<size_t>(1, end > start ? end - start : 1);

    const std::string gutter(std::to_string(line).size() + 1, ' ');
    return fmt::format("TOML parse error at line {}, column {}\n{}|\n{} | {}\n{}|{}{}\n{}\n", line, column, gutter, line,
                       line_text, gutter, std::string(column, ' '), std::string(carets, '^'), error.message);
}

// Writes a key bare when it is non-empty and only ASCII letters, digits, '-' and '_'. Otherwise it
// is written as an escaped double-quoted string, so an empty key becomes two double quotes.
std::string key_text(std::string_view key) {
    const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (bare) return std::string(key);
    std::string out = "\"";
    for (unsigned char c : key) {
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{:04X}", c);
                else out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A string with a backslash becomes a single-quoted literal string when that form can hold it: no
// control characters but tab and newline, no ''' and no trailing apostrophe. So C:\dir becomes
// 'C:\dir'.
std::string string_literal(std::string_view s) {
    const bool has_backslash = s.find('\\') != std::string_view::npos;
    const bool has_newline = s.find('\n') != std::string_view::npos;
    if (has_backslash) {
        const bool literal_ok =
            std::none_of(s.begin(), s.end(),
                         [](unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }) &&
            s.find("'''") == std::string_view::npos && !s.ends_with('\'');
        if (literal_ok) {
            // TOML drops a newline right after a multi-line opening delimiter, so the one written
            // here is not part of the value.
            if (has_newline) return fmt::format("'''\n{}'''", s);
            if (s.find('\'') != std::string_view::npos) return fmt::format("'''{}'''", s);
            return fmt::format("'{}'", s);
        }
    }
    std::string out = has_newline ? "\"\"\"\n" : "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += has_newline ? "\n" : "\\n"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{:04X}", c);
                else out += static_cast<char>(c);
        }
    }
    return out + (has_newline ? "\"\"\"" : "\"");
}

namespace {

// Inline TOML text for one value. Null elements of arrays and objects are skipped, and a value of
// no listed kind becomes an empty string.
std::string value_text(const Json& v) {
    if (v.is_string()) return string_literal(v.get_ref<const std::string&>());
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_number_float()) {
        std::string f = fmt::format("{}", v.get<double>());
        // fmt prints the shortest form, which for a whole number has no point. Adding ".0" makes
        // TOML read a float, so 3 becomes 3.0, while 1e+20, inf and nan stay unchanged.
        if (f.find_first_of(".eEn") == std::string::npos) f += ".0";
        return f;
    }
    if (v.is_array()) {
        std::string out = "[";
        bool first = true;
        for (const auto& item : v) {
            if (item.is_null()) continue;
            out += (first ? "" : ", ") + value_text(item);
            first = false;
        }
        return out + "]";
    }
    if (v.is_object()) {
        std::string out = "{";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it.value().is_null()) continue;
            out += (first ? " " : ", ") + key_text(it.key()) + " = " + value_text(it.value());
            first = false;
        }
        return out + (first ? "}" : " }");
    }
    return "\"\"";
}

// Writes a table's header when it has a path and holds a plain value or no sub-tables, so an empty
// table still appears. A table of only sub-tables is implied by their dotted headers. Object
// values always become sub-tables; arrays of objects go inline.
void write_table(std::string& out, std::vector<std::string>& path, const Json& table) {
    bool has_plain = false;
    bool has_tables = false;
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it.value().is_null()) continue;
        (it.value().is_object() ? has_tables : has_plain) = true;
    }
    if (!path.empty() && (has_plain || !has_tables)) {
        if (!out.empty()) out += "\n";
        out += "[";
        for (size_t i = 0; i < path.size(); ++i) out += (i ? "." : "") + key_text(path[i]);
        out += "]\n";
    }
    // Plain keys come before sub-table headers, as TOML assigns every key after a header to that
    // header's table.
    for (auto it = table.begin(); it != table.end(); ++it)
        if (!it.value().is_null() && !it.value().is_object())
            out += key_text(it.key()) + " = " + value_text(it.value()) + "\n";
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (!it.value().is_object()) continue;
        path.push_back(it.key());
        write_table(out, path, it.value());
        path.pop_back();
    }
}

}  // namespace

// Top-level keys are written first, with no header. For example, {"project": {"name": "x"}} gives
// a [project] header followed by name = "x".
std::string write(const Json& tree) {
    std::string out;
    std::vector<std::string> path;
    write_table(out, path, tree);
    return out;
}

}  // namespace quillory_lib::models::toml_io
