// The value tree that record readers walk: what a JSON text, a command's argument
// object or a TOML document holds, with the place in the text each value ended at.
// nlohmann's own tree keeps neither repeated keys nor positions, and the readers'
// error texts need both, so JSON text is parsed here.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillory_lib::models::wire {

// 1-based line and column; line 0 means "no place" (a value that came from no text).
struct Pos {
    uint32_t line = 0;
    uint32_t column = 0;
    bool known() const { return line != 0; }
};

// A failure of a reader: one of the texts of the wire rules, and where it happened.
struct ReadError {
    std::string message;
    Pos pos;
    // The message, with " at line {} column {}" when the failure has a place.
    std::string to_string() const;
};

struct Value {
    enum class Kind { Null, Bool, Int, UInt, Float, String, Array, Object, DateTime };

    Kind kind = Kind::Null;
    bool boolean = false;
    int64_t int_value = 0;    // Kind::Int: negative integers only
    uint64_t uint_value = 0;  // Kind::UInt: integers from 0 up
    double float_value = 0;
    std::string text;  // String; DateTime holds its TOML text
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;  // in text order
    Pos pos;

    bool is_null() const { return kind == Kind::Null; }
    bool is_object() const { return kind == Kind::Object; }
    // The member with this key, or null when there is none.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
};

// Strict JSON text reader: the whole text must be one value, a key repeated in one
// object fails with "duplicate field `{}`", and a byte-order mark is not skipped.
std::expected<Value, ReadError> parse_json(std::string_view text);
// The same for a document whose root object is a map: its repeated keys all stay, in
// text order, so a map reader keeps the later value. Nested objects stay strict.
std::expected<Value, ReadError> parse_json_map(std::string_view text);

// The value of an already-decoded JSON tree, without places. Moves strings out.
Value from_json(nlohmann::json&& json);
Value from_json(const nlohmann::json& json);
Value from_json(nlohmann::ordered_json&& json);
Value from_json(const nlohmann::ordered_json& json);

// Back to nlohmann's tree, for values kept as they arrived.
nlohmann::ordered_json to_json(const Value& value);

}  // namespace quillory_lib::models::wire
