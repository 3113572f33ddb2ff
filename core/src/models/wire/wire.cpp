// Reader error texts and the two JSON text forms.
#include "models/wire/wire.h"

#include <fmt/format.h>

namespace quillory_lib::models::wire {

namespace {

// fmt's "{}" gives the shortest text that reads back as the same double. So 5.0 prints "5" and
// becomes "5.0", while "1e+20", "0.5", "inf" and "nan" are kept as printed.
std::string float_text(double d) {
    // Whole floats keep a ".0" so they read as floating point in the message.
    std::string s = fmt::format("{}", d);
    if (s.find_first_of(".eE") == std::string::npos && s.find("inf") == std::string::npos &&
        s.find("nan") == std::string::npos)
        s += ".0";
    return s;
}

// The replace handler turns unreadable UTF-8 into U+FFFD instead of throwing. For example, the
// text a"b shows as "a\"b".
std::string json_quoted(std::string_view s) {
    // The JSON form of the string, as a message shows it.
    return Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// Int and UInt print alike, as "integer `-3`" or "integer `3`". Strings and datetimes print in
// JSON quotes.
std::string unexpected_text(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Bool: return fmt::format("boolean `{}`", v.boolean ? "true" : "false");
        case Value::Kind::Int: return fmt::format("integer `{}`", v.int_value);
        case Value::Kind::UInt: return fmt::format("integer `{}`", v.uint_value);
        case Value::Kind::Float: return fmt::format("floating point `{}`", float_text(v.float_value));
        case Value::Kind::String: return fmt::format("string {}", json_quoted(v.text));
        case Value::Kind::Array: return "sequence";
        case Value::Kind::Object: return "map";
        case Value::Kind::DateTime: return fmt::format("datetime {}", json_quoted(v.text));
    }
    return "value";
}

ReadError invalid_type(const Value& v, std::string_view expected) {
    // The error carries the place of the offending value itself, not of its enclosing record.
    return {fmt::format("invalid type: {}, expected {}", unexpected_text(v), expected), v.pos};
}

ReadError invalid_value(const Value& v, std::string_view expected) {
    return {fmt::format("invalid value: {}, expected {}", unexpected_text(v), expected), v.pos};
}

// The key is absent, so pos is the enclosing object's place, which is its closing brace.
ReadError missing_field(std::string_view key, Pos pos) { return {fmt::format("missing field `{}`", key), pos}; }

// Names are listed in the given order. Zero, one and two names get their own wording; three or
// more read "one of `A`, `B`, `C`".
ReadError unknown_variant(std::string_view got, const std::vector<std::string>& accepted, Pos pos) {
    std::string expected;
    if (accepted.empty()) {
        expected = "there are no variants";
    } else if (accepted.size() == 1) {
        expected = fmt::format("`{}`", accepted[0]);
    } else if (accepted.size() == 2) {
        expected = fmt::format("`{}` or `{}`", accepted[0], accepted[1]);
    } else {
        expected = "one of ";
        for (size_t i = 0; i < accepted.size(); ++i) {
            if (i) expected += ", ";
            expected += fmt::format("`{}`", accepted[i]);
        }
    }
    return {fmt::format("unknown variant `{}`, expected {}", got, expected), pos};
}

// Text that is not UTF-8 is written with replacement characters instead of failing,
// so that writing a reply or a file can never throw.
std::string to_compact(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string to_pretty(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

// Drops null members of objects at every depth. Nulls inside arrays stay, because only object
// members are tested; for example, {"a":null,"b":[null]} becomes {"b":[null]}.
Json without_nulls(const Json& json) {
    if (json.is_object()) {
        Json out = Json::object();
        for (auto it = json.begin(); it != json.end(); ++it)
            if (!it.value().is_null()) out[it.key()] = without_nulls(it.value());
        return out;
    }
    if (json.is_array()) {
        Json out = Json::array();
        for (const auto& item : json) out.push_back(without_nulls(item));
        return out;
    }
    return json;
}

}  // namespace quillory_lib::models::wire
