// TOML documents of the records (project.toml, template.toml, plugin manifests):
// reading through the records' one wire description, with the reader's error texts
// in their caret form, and writing in a fixed layout.
//
// toml++ parses; it keeps tables sorted by key and has no error texts of the kind the
// files need, so this file restores document order from the source positions, walks
// each record in that order (the first offending value in the text is the one
// reported) and lays the errors out itself. The writer is our own because toml++
// writes keys sorted, not in the records' declared order.
#pragma once

#include <array>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/wire/wire.h"

namespace quillory_lib::models::toml_io {

using wire::Json;
using wire::Pos;
using wire::ReadError;
using wire::ReadResult;
using wire::Value;

// A parsed document: the value tree in document order, with where each value ends.
struct Document {
    Value root;
    std::map<std::pair<uint32_t, uint32_t>, Pos> ends;  // begin (line, column) -> end, exclusive
};

// Parses TOML 1.0 text (a leading byte-order mark is skipped). The error is the full
// text of the failure.
std::expected<Document, std::string> parse(std::string_view text);

// The full error text: five lines with the offending line and its carets when the
// failure has a place, else the reason and, when known, a line naming the key path.
std::string error_text(std::string_view text, const Document* doc, const ReadError& error, std::string_view path);

namespace detail {

template <class T> struct is_vector : std::false_type {};
template <class X> struct is_vector<std::vector<X>> : std::true_type {};

struct Walk {
    std::vector<std::string> path;
    std::string error_path;  // the dotted key path at the failure

    void mark_failure() {
        error_path.clear();
        for (const auto& key : path) error_path += (error_path.empty() ? "" : ".") + key;
    }
};

template <class T>
ReadResult<T> read_value(const Value& v, Walk& walk);

// A record's keys in document order; each value is read the moment its key is met.
template <class T>
ReadResult<T> read_record(const Value& obj, Walk& walk) {
    using D = wire::Record<T>;
    if (obj.kind != Value::Kind::Object) {
        walk.mark_failure();
        if constexpr (requires { D::name; })
            return std::unexpected(wire::invalid_type(obj, std::string("struct ") + D::name));
        else
            return std::unexpected(wire::invalid_type(obj, "a table"));
    }
    constexpr auto rule = wire::detail::rule_of<D>();
    const auto fields = D::fields();
    constexpr size_t kFields = std::tuple_size_v<std::decay_t<decltype(fields)>>;
    std::array<bool, kFields> seen{};
    T out{};
    std::optional<ReadError> error;
    for (const auto& [key, value] : obj.members) {
        size_t index = 0;
        auto try_field = [&](const auto& f) {
            const size_t i = index++;
            if (error || seen[i] || f.flatten) return;
            if (wire::detail::key_of(f.name, f.rename, rule) != key) return;
            seen[i] = true;
            using M = typename std::decay_t<decltype(f)>::Type;
            walk.path.push_back(key);
            auto read = read_value<M>(value, walk);
            walk.path.pop_back();
            if (!read) error = std::move(read.error());
            else out.*(f.member) = std::move(*read);
        };
        std::apply([&](const auto&... f) { (try_field(f), ...); }, fields);
        if (error) return std::unexpected(std::move(*error));
    }
    size_t index = 0;
    auto check_missing = [&](const auto& f) {
        const size_t i = index++;
        using M = typename std::decay_t<decltype(f)>::Type;
        if (error || seen[i] || f.flatten || wire::is_optional<M>::value) return;
        if (f.mark == wire::Mark::Default || f.mark == wire::Mark::OmitWhenDefault) return;
        error = wire::missing_field(wire::detail::key_of(f.name, f.rename, rule), obj.pos);
        walk.mark_failure();
    };
    std::apply([&](const auto&... f) { (check_missing(f), ...); }, fields);
    if (error) return std::unexpected(std::move(*error));
    return out;
}

template <class T>
ReadResult<T> read_value(const Value& v, Walk& walk) {
    if constexpr (wire::is_optional<T>::value) {
        auto inner = read_value<typename T::value_type>(v, walk);
        if (!inner) return std::unexpected(std::move(inner.error()));
        return T(std::move(*inner));
    } else if constexpr (is_vector<T>::value) {
        if (v.kind != Value::Kind::Array) return std::unexpected(wire::invalid_type(v, "a sequence"));
        T out;
        for (const auto& item : v.items) {
            auto x = read_value<typename T::value_type>(item, walk);
            if (!x) return std::unexpected(std::move(x.error()));
            out.push_back(std::move(*x));
        }
        return out;
    } else if constexpr (wire::HasFields<T>) {
        return read_record<T>(v, walk);
    } else {
        auto out = wire::Wire<T>::read(v);
        if (!out && !out.error().pos.known()) walk.mark_failure();
        return out;
    }
}

}  // namespace detail

// The record held by a TOML text, or the full error text.
template <class T>
std::expected<T, std::string> read(std::string_view text) {
    auto doc = parse(text);
    if (!doc) return std::unexpected(doc.error());
    detail::Walk walk;
    auto record = detail::read_record<T>(doc->root, walk);
    if (!record) return std::unexpected(error_text(text, &*doc, record.error(), walk.error_path));
    return std::move(*record);
}

// The TOML text of a value tree: the root's plain keys first, then each table under
// its header line in tree order, one empty line before every header but a first
// line; a table that holds only tables gets no header of its own. Nulls are left out.
std::string write(const Json& tree);

// One value or key in its TOML form.
std::string string_literal(std::string_view s);
std::string key_text(std::string_view key);

}  // namespace quillory_lib::models::toml_io
