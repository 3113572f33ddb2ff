// Wire forms of records: one description per record or enumeration drives its JSON
// reading and writing, its TOML form (through the same value tree) and its typed
// description for the front end's bindings.
//
// Describing a record (in the header beside the struct, once):
//
//   struct PendingFile { std::string path; std::optional<uint32_t> line, col; };
//
//   template <> struct wire::Record<PendingFile> {
//       static constexpr const char* name = "PendingFile";
//       static constexpr const char* module = "quillory_lib";
//       static constexpr const char* doc = "A file named on the command line.";  // optional
//       static constexpr auto rename_all = typed::RenameRule::CamelCase;        // optional
//       static auto fields() {
//           return std::tuple{
//               wire::required("path", &PendingFile::path),
//               wire::nullable("line", &PendingFile::line),        // null when absent
//               wire::omittable("col", &PendingFile::col),         // omitted when absent
//           };
//       }
//   };
//
// Field marks: `required`, `defaulted` (a missing key keeps the value the struct's own
// default member initialiser gives), `nullable` / `omittable` (std::optional fields),
// `omit_if_default` (a [default] field left out when its test holds). Modifiers:
// `.with_doc("...")`, `.renamed("type")`, `.flattened()`.
//
// A unit enumeration is described by `wire::Enum<E>` with `variants()` returning a list
// of `wire::unit(E::X, "X")`; a tagged enumeration (a type that is or derives from a
// std::variant of records) by `wire::Tagged<V>` with `tag` and `variants()` returning a
// tuple of `wire::alternative<Alt>("Name")`, each Alt described by a `Record<Alt>`
// holding only `fields()`. Declared names go through `rename_all` to their wire names.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/app_error.h"
#include "models/typed.h"
#include "models/wire/value.h"

namespace quillory_lib::models::wire {

using Json = nlohmann::ordered_json;
using typed::NamedTypeRegistry;
using typed::RenameRule;
using typed::TypeDesc;

// Each reader returns the value or the first ReadError it met. The readers here stop at that first
// error.
template <class T>
using ReadResult = std::expected<T, ReadError>;

// ---- reader error texts -------------------------------------------------------------

// What a value is, as the type errors name it: `string "x"`, "integer `5`", "map" ...
std::string unexpected_text(const Value& v);
// invalid_type is for a wrong kind ("invalid type: string "x", expected u32"). invalid_value is
// for the right kind out of range ("invalid value: integer `300`, expected u8").
ReadError invalid_type(const Value& v, std::string_view expected);
ReadError invalid_value(const Value& v, std::string_view expected);
ReadError missing_field(std::string_view key, Pos pos);
// pos is the place of the string that named no variant.
ReadError unknown_variant(std::string_view got, const std::vector<std::string>& accepted, Pos pos);

// ---- text forms ---------------------------------------------------------------------

// No whitespace: command results, event payloads.
std::string to_compact(const Json& json);
// Two-space indent: every JSON file written from a record.
std::string to_pretty(const Json& json);
// The tree a TOML writer lays out: TOML has no null, so absent values disappear.
Json without_nulls(const Json& json);

// ---- descriptions -------------------------------------------------------------------

template <class T> struct Record {};
// These primaries are empty. A specialisation that supplies variants() makes a type a UnitEnum.
template <class T> struct Enum {};
// A specialisation that supplies both variants() and tag makes a type a TaggedEnum.
template <class T> struct Tagged {};

// Required fails when the key is missing, and Default keeps the member's initialiser.
// OmitWhenAbsent and NullWhenAbsent differ only on write: one leaves an empty optional out, the
// other writes null. OmitWhenDefault reads like Default and is left out on write when is_default
// holds. An optional member never fails as missing, whatever its mark.
enum class Mark { Required, Default, OmitWhenAbsent, NullWhenAbsent, OmitWhenDefault };

// A field description is a plain value: the builders and modifiers return copies, so a fields()
// tuple can be built from chained calls.
template <class R, class M>
struct Field {
    using Owner = R;
    using Type = M;
    const char* name;
    // The pointer to member serves both reading (out.*member) and writing (value.*member).
    M R::*member;
    Mark mark = Mark::Required;
    const char* doc = "";
    // When non-empty, this key overrides rename_all for this field alone.
    const char* rename = "";
    // A flattened member is read from, and written into, the enclosing object's own keys rather
    // than sitting under a key of its own.
    bool flatten = false;
    // Consulted only with Mark::OmitWhenDefault; when null, the field is never left out.
    bool (*is_default)(const M&) = nullptr;
    // The test's name as the typed description shows it; it is never called.
    const char* default_test = "";

    constexpr Field with_doc(const char* text) const {
        Field f = *this;
        f.doc = text;
        return f;
    }
    constexpr Field renamed(const char* key) const {
        Field f = *this;
        f.rename = key;
        return f;
    }
    constexpr Field flattened() const {
        Field f = *this;
        f.flatten = true;
        return f;
    }
};

// Detects std::optional members, which read_fields lets go missing and write_fields may leave out.
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};

template <class R, class M>
constexpr Field<R, M> required(const char* name, M R::*m) { return {name, m, Mark::Required}; }
template <class R, class M>
constexpr Field<R, M> defaulted(const char* name, M R::*m) { return {name, m, Mark::Default}; }
// Restricted to optionals, because null-when-absent only has meaning for a value that can be
// empty.
template <class R, class M>
    requires is_optional<M>::value
constexpr Field<R, M> nullable(const char* name, M R::*m) { return {name, m, Mark::NullWhenAbsent}; }
template <class R, class M>
    requires is_optional<M>::value
constexpr Field<R, M> omittable(const char* name, M R::*m) { return {name, m, Mark::OmitWhenAbsent}; }
// `test_name` is the test as the typed description names it ("is_default_view").
template <class R, class M>
constexpr Field<R, M> omit_if_default(const char* name, M R::*m, bool (*test)(const M&), const char* test_name) {
    // Reads like defaulted(): a missing key keeps the member's initialiser.
    Field<R, M> f{name, m, Mark::OmitWhenDefault};
    f.is_default = test;
    f.default_test = test_name;
    return f;
}

// Pairs an enumerator with its declared name. rename works as it does on Field, overriding
// rename_all.
template <class E>
struct UnitVariant {
    E value;
    const char* name;
    const char* rename = "";
    const char* doc = "";
};
// doc stays empty through this builder.
template <class E>
constexpr UnitVariant<E> unit(E value, const char* name, const char* rename = "") { return {value, name, rename}; }

// Names one alternative of a tagged enumeration. Type selects which Record<Alt>::fields() reads
// and writes it.
template <class Alt>
struct Alternative {
    using Type = Alt;
    const char* name;
    const char* rename = "";
    const char* doc = "";
};
template <class Alt>
constexpr Alternative<Alt> alternative(const char* name, const char* rename = "") { return {name, rename}; }

// A record a command names before its own description exists: any JSON passes
// through, and the bindings carry its name.
template <size_t N>
struct FixedString {
    // N counts the literal's terminating nul, so "abc" gives N = 4.
    char chars[N];
    constexpr FixedString(const char (&s)[N]) { std::copy_n(s, N, chars); }
    // Drops that nul: view() of "abc" has length 3.
    constexpr std::string_view view() const { return {chars, N - 1}; }
};
// Module and Name are class-type template arguments, so each distinct pair is its own type with
// its own registered name.
template <FixedString Module, FixedString Name>
struct Undescribed {
    // The JSON as it arrived, with no checks and no places.
    Json value;
};

// The value of a command that answers no data.
struct Unit {
    // Every Unit equals every other, and its wire form is null.
    bool operator==(const Unit&) const = default;
};

// The primary is left undefined, so reading, writing or describing a type with no specialisation
// fails to compile.
template <class T> struct Wire;

// Tagged alternatives also meet HasFields, since they hold only fields(). NamedRecord also
// requires name and module, and only such types get the record Wire below.
template <class T> concept HasFields = requires { Record<T>::fields(); };
template <class T> concept NamedRecord = HasFields<T> && requires { Record<T>::name; Record<T>::module; };
template <class T> concept UnitEnum = requires { Enum<T>::variants(); };
template <class T> concept TaggedEnum = requires { Tagged<T>::variants(); Tagged<T>::tag; };
// Requires the exact return types of the three static functions.
template <class T> concept Described = requires(const Value& v, const T& t, NamedTypeRegistry& r) {
    { Wire<T>::read(v) } -> std::same_as<ReadResult<T>>;
    { Wire<T>::write(t) } -> std::same_as<Json>;
    { Wire<T>::describe(r) } -> std::same_as<TypeDesc>;
};

// These dispatch to whichever Wire specialisation matches T.
template <class T> ReadResult<T> read(const Value& v) { return Wire<T>::read(v); }
template <class T> Json write(const T& v) { return Wire<T>::write(v); }
template <class T> TypeDesc describe(NamedTypeRegistry& r) { return Wire<T>::describe(r); }

// A JSON text read strictly as T; the error is the reader's full text with its place.
template <class T>
std::expected<T, std::string> from_json_text(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) return std::unexpected(parsed.error().to_string());
    auto value = Wire<T>::read(*parsed);
    if (!value) return std::unexpected(value.error().to_string());
    return std::move(*value);
}

// The same, as the commands' error: "JSON error: {}" with the reader's text.
template <class T>
AppResult<T> read_json_document(std::string_view text) {
    auto value = from_json_text<T>(text);
    if (!value) return std::unexpected(AppError::json(std::move(value.error())));
    return std::move(*value);
}

namespace detail {

// if constexpr detects the optional static member, so a description may leave rename_all and doc
// out.
template <class S>
constexpr RenameRule rule_of() {
    if constexpr (requires { S::rename_all; }) return S::rename_all;
    else return RenameRule::None;
}
template <class S>
constexpr const char* doc_of() {
    if constexpr (requires { S::doc; }) return S::doc;
    else return "";
}

// An explicit rename wins; otherwise the declared name goes through the rule via
// typed::apply_rename.
inline std::string key_of(const char* name, const char* rename, RenameRule rule) {
    if (rename && *rename) return rename;
    return typed::apply_rename(rule, name);
}

// The renamed keys of T's unflattened fields: the keys a flattened field of T is kept from seeing.
template <class T>
std::vector<std::string> own_keys() {
    std::vector<std::string> keys;
    std::apply([&](const auto&... f) { ((f.flatten ? void() : keys.push_back(key_of(f.name, f.rename, rule_of<Record<T>>()))), ...); },
               Record<T>::fields());
    return keys;
}

// Copies the members whose keys are not listed, in order, and keeps the object's place for error
// texts.
inline Value without_keys(const Value& obj, const std::vector<std::string>& keys) {
    Value out;
    out.kind = Value::Kind::Object;
    out.pos = obj.pos;
    for (const auto& [k, v] : obj.members)
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) out.members.emplace_back(k, v);
    return out;
}

// Reads the fields of T out of an object; keys T does not define are skipped.
template <class T>
ReadResult<T> read_fields(const Value& obj) {
    // T must be default-constructible, and every field not read keeps T{}'s value.
    T out{};
    std::optional<ReadError> error;
    constexpr RenameRule rule = rule_of<Record<T>>();
    auto one = [&](const auto& f) {
        // After the first error the later fields are skipped, so the error reported is the first
        // in declared order.
        if (error) return;
        using M = typename std::decay_t<decltype(f)>::Type;
        if (f.flatten) {
            // The flattened type reads every key that T's own unflattened fields do not claim,
            // including the keys of any other flattened field.
            auto inner = Wire<M>::read(without_keys(obj, own_keys<T>()));
            if (!inner) error = std::move(inner.error());
            else out.*(f.member) = std::move(*inner);
            return;
        }
        const std::string key = key_of(f.name, f.rename, rule);
        const Value* m = obj.find(key);
        if (!m) {
            // An absent optional stays empty whatever its mark.
            if constexpr (is_optional<M>::value) {
                return;
            } else {
                // The member keeps the value its initialiser gave in T{}.
                if (f.mark == Mark::Default || f.mark == Mark::OmitWhenDefault) return;
                // The place is the object's closing brace, since the key itself is absent.
                error = missing_field(key, obj.pos);
                return;
            }
        }
        // A null that is present goes to Wire<M>. Optionals, Unit and Undescribed accept it; the
        // other readers here fail it as an invalid type.
        auto v = Wire<M>::read(*m);
        if (!v) error = std::move(v.error());
        else out.*(f.member) = std::move(*v);
    };
    // The fold runs the fields in declared order.
    std::apply([&](const auto&... f) { (one(f), ...); }, Record<T>::fields());
    if (error) return std::unexpected(std::move(*error));
    return out;
}

template <class T>
void write_fields(const T& value, Json& obj) {
    constexpr RenameRule rule = rule_of<Record<T>>();
    // Keys are written in declared order, and ordered_json keeps that order in the text.
    auto one = [&](const auto& f) {
        using M = typename std::decay_t<decltype(f)>::Type;
        const M& member = value.*(f.member);
        if (f.flatten) {
            Json inner = Wire<M>::write(member);
            // The inner object's keys are merged in. Any key already in obj is overwritten, as are
            // the inner keys by a later field with the same key.
            for (auto it = inner.begin(); it != inner.end(); ++it) obj[it.key()] = std::move(it.value());
            return;
        }
        const std::string key = key_of(f.name, f.rename, rule);
        if constexpr (is_optional<M>::value) {
            // Only OmitWhenAbsent drops an empty optional. Required, Default and NullWhenAbsent
            // write it as null through Wire<std::optional>.
            if (!member.has_value() && f.mark == Mark::OmitWhenAbsent) return;
        }
        // This works for any member type; defaulted_omittable passes is_none here, so its empty
        // optional is left out.
        if (f.mark == Mark::OmitWhenDefault && f.is_default && f.is_default(member)) return;
        obj[key] = Wire<M>::write(member);
    };
    std::apply([&](const auto&... f) { (one(f), ...); }, Record<T>::fields());
}

// Each field keeps its declared name and its own rename; rename_all is recorded once, on the
// enclosing definition.
template <class T>
std::vector<typed::FieldDesc> describe_fields(NamedTypeRegistry& r) {
    std::vector<typed::FieldDesc> out;
    auto one = [&](const auto& f) {
        using M = typename std::decay_t<decltype(f)>::Type;
        typed::FieldDesc d;
        d.name = f.name;
        d.doc = f.doc;
        d.type = Wire<M>::describe(r);
        // The same two marks that let read_fields keep a default for a missing key.
        d.default_on_missing = f.mark == Mark::Default || f.mark == Mark::OmitWhenDefault;
        d.flatten = f.flatten;
        // The same test name that defaulted_omittable gives for its is_none test.
        if (f.mark == Mark::OmitWhenAbsent) d.skip_if = "Option::is_none";
        if (f.mark == Mark::OmitWhenDefault) d.skip_if = f.default_test;
        d.rename = f.rename;
        out.push_back(std::move(d));
    };
    std::apply([&](const auto&... f) { (one(f), ...); }, Record<T>::fields());
    return out;
}

}  // namespace detail

// ---- primitives ---------------------------------------------------------------------

template <>
struct Wire<bool> {
    static ReadResult<bool> read(const Value& v) {
        if (v.kind != Value::Kind::Bool) return std::unexpected(invalid_type(v, "a boolean"));
        // Only a JSON boolean is accepted; the string "true" or the number 1 fails.
        return v.boolean;
    }
    static Json write(bool b) { return b; }
    static TypeDesc describe(NamedTypeRegistry&) { return TypeDesc::primitive("bool"); }
};

template <>
struct Wire<std::string> {
    static ReadResult<std::string> read(const Value& v) {
        if (v.kind != Value::Kind::String) return std::unexpected(invalid_type(v, "a string"));
        return v.text;
    }
    static Json write(const std::string& s) { return s; }
    static TypeDesc describe(NamedTypeRegistry&) { return TypeDesc::primitive("string"); }
};

// Covers every integer type except bool and char.
template <class I>
    requires(std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char>)
struct Wire<I> {
    // For example, int32_t gives "i32" and uint16_t gives "u16".
    static std::string width_name() {
        return std::string(std::is_signed_v<I> ? "i" : "u") + std::to_string(sizeof(I) * 8);
    }
    // The kind alone tells the sign: UInt needs only the upper bound and Int, always negative,
    // only the lower. So 300 as uint8_t fails as an invalid value, and so does -1 as any unsigned
    // type.
    static ReadResult<I> read(const Value& v) {
        if (v.kind == Value::Kind::UInt) {
            if (v.uint_value > static_cast<uint64_t>(std::numeric_limits<I>::max()))
                return std::unexpected(invalid_value(v, width_name()));
            return static_cast<I>(v.uint_value);
        }
        if (v.kind == Value::Kind::Int) {
            if constexpr (std::is_unsigned_v<I>) {
                return std::unexpected(invalid_value(v, width_name()));
            } else {
                if (v.int_value < static_cast<int64_t>(std::numeric_limits<I>::min()))
                    return std::unexpected(invalid_value(v, width_name()));
                return static_cast<I>(v.int_value);
            }
        }
        // Floats fail even when whole; for example, 3.0 gives "invalid type: floating point `3.0`,
        // expected i32".
        return std::unexpected(invalid_type(v, width_name()));
    }
    static Json write(I n) { return n; }
    static TypeDesc describe(NamedTypeRegistry&) { return TypeDesc::primitive(width_name()); }
};

template <>
struct Wire<double> {
    // Integers are accepted and converted; large ones may round to the nearest double.
    static ReadResult<double> read(const Value& v) {
        switch (v.kind) {
            case Value::Kind::UInt: return static_cast<double>(v.uint_value);
            case Value::Kind::Int: return static_cast<double>(v.int_value);
            case Value::Kind::Float: return v.float_value;
            default: return std::unexpected(invalid_type(v, "f64"));
        }
    }
    static Json write(double d) { return d; }
    static TypeDesc describe(NamedTypeRegistry&) { return TypeDesc::primitive("f64"); }
};

template <>
struct Wire<Unit> {
    static ReadResult<Unit> read(const Value& v) {
        // Only null reads as a unit.
        if (!v.is_null()) return std::unexpected(invalid_type(v, "unit"));
        return Unit{};
    }
    static Json write(const Unit&) { return nullptr; }
    static TypeDesc describe(NamedTypeRegistry&) { return TypeDesc::unit(); }
};

// ---- containers ---------------------------------------------------------------------

template <class X>
struct Wire<std::optional<X>> {
    static ReadResult<std::optional<X>> read(const Value& v) {
        // null means empty. A missing key never gets here, because read_fields skips it first.
        if (v.is_null()) return std::optional<X>{};
        auto inner = Wire<X>::read(v);
        if (!inner) return std::unexpected(std::move(inner.error()));
        return std::optional<X>(std::move(*inner));
    }
    static Json write(const std::optional<X>& o) { return o ? Wire<X>::write(*o) : Json(nullptr); }
    static TypeDesc describe(NamedTypeRegistry& r) { return TypeDesc::optional(Wire<X>::describe(r)); }
};

template <class X>
struct Wire<std::vector<X>> {
    static ReadResult<std::vector<X>> read(const Value& v) {
        // Items are read in order. The first failing item ends the read, with its own place.
        if (v.kind != Value::Kind::Array) return std::unexpected(invalid_type(v, "a sequence"));
        std::vector<X> out;
        out.reserve(v.items.size());
        for (const auto& item : v.items) {
            auto x = Wire<X>::read(item);
            if (!x) return std::unexpected(std::move(x.error()));
            out.push_back(std::move(*x));
        }
        return out;
    }
    static Json write(const std::vector<X>& xs) {
        Json out = Json::array();
        for (const auto& x : xs) out.push_back(Wire<X>::write(x));
        return out;
    }
    static TypeDesc describe(NamedTypeRegistry& r) { return TypeDesc::list(Wire<X>::describe(r)); }
};

template <class MapT>
struct MapWire {
    using X = typename MapT::mapped_type;
    // Repeated keys are taken in text order, and insert_or_assign lets the later value win. For
    // example, {"k":1,"k":2} read through parse_json_map gives k = 2.
    static ReadResult<MapT> read(const Value& v) {
        if (v.kind != Value::Kind::Object) return std::unexpected(invalid_type(v, "a map"));
        MapT out;
        for (const auto& [k, item] : v.members) {
            auto x = Wire<X>::read(item);
            if (!x) return std::unexpected(std::move(x.error()));
            out.insert_or_assign(k, std::move(*x));
        }
        return out;
    }
    static Json write(const MapT& m) {
        // Sorted, so rewritten files do not churn with the hash order.
        std::vector<const typename MapT::value_type*> entries;
        for (const auto& e : m) entries.push_back(&e);
        // Sorting pointers avoids copying the entries. Keys are compared with std::string's
        // operator<.
        std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
        Json out = Json::object();
        for (auto* e : entries) out[e->first] = Wire<X>::write(e->second);
        return out;
    }
    static TypeDesc describe(NamedTypeRegistry& r) {
        // Keys are always described as strings.
        return TypeDesc::map(TypeDesc::primitive("string"), Wire<X>::describe(r));
    }
};
template <class X> struct Wire<std::map<std::string, X>> : MapWire<std::map<std::string, X>> {};
template <class X> struct Wire<std::unordered_map<std::string, X>> : MapWire<std::unordered_map<std::string, X>> {};

template <>
struct Wire<std::pair<std::string, std::string>> {
    using P = std::pair<std::string, std::string>;
    // A pair travels as a two-item array. For example, ["a","b","c"] fails with "invalid length 3,
    // expected a tuple of size 2" at the array's place.
    static ReadResult<P> read(const Value& v) {
        if (v.kind != Value::Kind::Array) return std::unexpected(invalid_type(v, "a tuple of size 2"));
        if (v.items.size() != 2)
            return std::unexpected(ReadError{"invalid length " + std::to_string(v.items.size()) + ", expected a tuple of size 2", v.pos});
        auto a = Wire<std::string>::read(v.items[0]);
        if (!a) return std::unexpected(std::move(a.error()));
        auto b = Wire<std::string>::read(v.items[1]);
        if (!b) return std::unexpected(std::move(b.error()));
        return P{std::move(*a), std::move(*b)};
    }
    static Json write(const P& p) { return Json::array({p.first, p.second}); }
    static TypeDesc describe(NamedTypeRegistry&) {
        return TypeDesc::tuple({TypeDesc::primitive("string"), TypeDesc::primitive("string")});
    }
};

template <FixedString Module, FixedString Name>
struct Wire<Undescribed<Module, Name>> {
    using U = Undescribed<Module, Name>;
    // Any value is accepted. to_json drops places, and repeated keys collapse to one.
    static ReadResult<U> read(const Value& v) { return U{to_json(v)}; }
    static Json write(const U& u) { return u.value; }
    // The registry records the type under Module and Name, with no fields.
    static TypeDesc describe(NamedTypeRegistry& r) { return r.declare_undescribed(Module.view(), Name.view()); }
};

// ---- records and enumerations -------------------------------------------------------

template <NamedRecord T>
struct Wire<T> {
    using D = Record<T>;
    static std::string expecting() { return std::string("struct ") + D::name; }
    // A record whose fields depend on a flattened tag sets `object_only`: its array form
    // would be ambiguous, so only an object is read.
    static constexpr bool object_only() {
        // Detected the same way as rename_all, so leaving it out means false.
        if constexpr (requires { D::object_only; }) return D::object_only;
        else return false;
    }
    static ReadResult<T> read(const Value& v) {
        // Arrays are read by position unless object_only is set. Any other kind that is not an
        // object fails with "expected struct Name".
        if (v.kind == Value::Kind::Array && !object_only()) return read_array(v);
        if (v.kind != Value::Kind::Object) return std::unexpected(invalid_type(v, expecting()));
        return detail::read_fields<T>(v);
    }
    // A record may also come as the array of its fields' values in declared order.
    static ReadResult<T> read_array(const Value& v) {
        // The declared field count, used only in the length error.
        constexpr size_t count = std::tuple_size_v<decltype(D::fields())>;
        Value obj;
        obj.kind = Value::Kind::Object;
        obj.pos = v.pos;
        size_t i = 0;
        bool short_of_required = false;
        std::apply(
            [&](const auto&... f) {
                auto one = [&](const auto& field) {
                    using M = typename std::decay_t<decltype(field)>::Type;
                    const std::string key = detail::key_of(field.name, field.rename, detail::rule_of<D>());
                    // The i-th item becomes the value under the i-th declared field's key. The
                    // built object then goes through read_fields as usual.
                    if (i < v.items.size()) obj.members.emplace_back(key, v.items[i]);
                    else if (!is_optional<M>::value && field.mark == Mark::Required) short_of_required = true;
                    ++i;
                };
                (one(f), ...);
            },
            D::fields());
        if (short_of_required)
            return std::unexpected(ReadError{"invalid length " + std::to_string(v.items.size()) + ", expected " + expecting() +
                                                 " with " + std::to_string(count) + (count == 1 ? " element" : " elements"),
                                             v.pos});
        return detail::read_fields<T>(obj);
    }
    // Always writes the object form, never the array form.
    static Json write(const T& value) {
        Json obj = Json::object();
        detail::write_fields(value, obj);
        return obj;
    }
    static TypeDesc describe(NamedTypeRegistry& r) {
        // The registry gets the module, the name and a callback that fills the definition; field
        // types are described recursively through r.
        return r.describe(D::module, D::name, [&r](typed::NamedTypeDefinition& def) {
            def.form = typed::NamedTypeDefinition::Form::Record;
            def.doc = detail::doc_of<D>();
            def.rename_all = detail::rule_of<D>();
            def.fields = detail::describe_fields<T>(r);
        });
    }
};

template <UnitEnum E>
struct Wire<E> {
    using D = Enum<E>;
    static std::string wire_name(const UnitVariant<E>& v) {
        return detail::key_of(v.name, v.rename, detail::rule_of<D>());
    }
    // Variants are tried in listed order, and the first whose wire name equals the text wins.
    // Non-strings fail as an invalid type.
    static ReadResult<E> read(const Value& v) {
        if (v.kind != Value::Kind::String) return std::unexpected(invalid_type(v, "unit variant"));
        std::vector<std::string> names;
        for (const auto& variant : D::variants()) {
            std::string n = wire_name(variant);
            if (n == v.text) return variant.value;
            names.push_back(std::move(n));
        }
        return std::unexpected(unknown_variant(v.text, names, v.pos));
    }
    static Json write(E value) {
        for (const auto& variant : D::variants())
            if (variant.value == value) return wire_name(variant);
        // An enumerator missing from variants() is written as null.
        return nullptr;
    }
    static TypeDesc describe(NamedTypeRegistry& r) {
        return r.describe(D::module, D::name, [](typed::NamedTypeDefinition& def) {
            def.form = typed::NamedTypeDefinition::Form::Enum;
            def.doc = detail::doc_of<D>();
            def.rename_all = detail::rule_of<D>();
            for (const auto& variant : D::variants())
                def.variants.push_back(typed::VariantDesc{.name = variant.name, .doc = variant.doc, .rename = variant.rename});
        });
    }
};

template <TaggedEnum V>
struct Wire<V> {
    using D = Tagged<V>;
    static std::string expecting() { return std::string("internally tagged enum ") + D::name; }
    template <class A>
    static std::string wire_name(const A& alt) {
        return detail::key_of(alt.name, alt.rename, detail::rule_of<D>());
    }
    // The tag key is looked up exactly as given, not through rename_all. The chosen alternative's
    // fields are read from this same object, where the tag key is skipped as unknown unless the
    // alternative has a field under that key.
    static ReadResult<V> read(const Value& v) {
        if (v.kind != Value::Kind::Object) return std::unexpected(invalid_type(v, expecting()));
        const Value* tag = v.find(D::tag);
        if (!tag) return std::unexpected(missing_field(D::tag, v.pos));
        if (tag->kind != Value::Kind::String) return std::unexpected(invalid_type(*tag, "variant identifier"));
        std::optional<ReadResult<V>> out;
        std::vector<std::string> names;
        auto try_one = [&](const auto& alt) {
            using A = typename std::decay_t<decltype(alt)>::Type;
            std::string n = wire_name(alt);
            // Only the first matching alternative is read. The later ones still add their names
            // for the error text.
            if (!out && n == tag->text) {
                auto rec = detail::read_fields<A>(v);
                if (!rec) out = std::unexpected(std::move(rec.error()));
                else out = V(std::move(*rec));
            }
            names.push_back(std::move(n));
        };
        std::apply([&](const auto&... alt) { (try_one(alt), ...); }, D::variants());
        if (out) return std::move(*out);
        // The place is the tag string's closing quote.
        return std::unexpected(unknown_variant(tag->text, names, tag->pos));
    }
    // The tag goes first, then the held alternative's fields in declared order, so ordered_json
    // writes the tag before them.
    static Json write(const V& value) {
        Json obj = Json::object();
        auto try_one = [&](const auto& alt) {
            using A = typename std::decay_t<decltype(alt)>::Type;
            if (const A* held = std::get_if<A>(&value)) {
                // Written under D::tag as given, matching how read() looks it up.
                obj[D::tag] = wire_name(alt);
                detail::write_fields(*held, obj);
            }
        };
        std::apply([&](const auto&... alt) { (try_one(alt), ...); }, D::variants());
        return obj;
    }
    static TypeDesc describe(NamedTypeRegistry& r) {
        return r.describe(D::module, D::name, [&r](typed::NamedTypeDefinition& def) {
            def.form = typed::NamedTypeDefinition::Form::Enum;
            def.doc = detail::doc_of<D>();
            def.rename_all = detail::rule_of<D>();
            // Each variant carries its own field list, built from its alternative's Record
            // fields().
            def.tag = D::tag;
            auto one = [&](const auto& alt) {
                using A = typename std::decay_t<decltype(alt)>::Type;
                def.variants.push_back(typed::VariantDesc{
                    .name = alt.name, .doc = alt.doc, .rename = alt.rename, .fields = detail::describe_fields<A>(r)});
            };
            std::apply([&](const auto&... alt) { (one(alt), ...); }, D::variants());
        });
    }
};

}  // namespace quillory_lib::models::wire
