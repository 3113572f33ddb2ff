// Typed descriptions of the records and enumerations that cross the command boundary:
// the vocabulary of types, the named-type definitions with their wire marks, and the
// registry that holds each named type once. The bindings generator reads them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillory_lib::models::typed {

// One type at a place of use.
struct TypeDesc {
    enum class Kind {
        Primitive,  // name: "string", "bool", "u8" ... "u64", "i64", "usize", "f64"
        Optional,   // args: [inner]
        List,       // args: [element]
        Map,        // args: [key, value]
        Tuple,      // args: the elements; none is the unit value ("nothing")
        Named,      // name: full path; args: the type arguments of a generic type
        Generic,    // name: a type parameter of the definition it stands in ("T")
    };

    Kind kind = Kind::Tuple;
    std::string name;
    std::vector<TypeDesc> args;

    static TypeDesc primitive(std::string name) { return {Kind::Primitive, std::move(name), {}}; }
    static TypeDesc optional(TypeDesc inner) { return {Kind::Optional, {}, {std::move(inner)}}; }
    static TypeDesc list(TypeDesc inner) { return {Kind::List, {}, {std::move(inner)}}; }
    static TypeDesc map(TypeDesc key, TypeDesc value) { return {Kind::Map, {}, {std::move(key), std::move(value)}}; }
    static TypeDesc tuple(std::vector<TypeDesc> elems) { return {Kind::Tuple, {}, std::move(elems)}; }
    static TypeDesc unit() { return {Kind::Tuple, {}, {}}; }
    static TypeDesc named(std::string full_path, std::vector<TypeDesc> args = {}) {
        return {Kind::Named, std::move(full_path), std::move(args)};
    }
    static TypeDesc generic(std::string name) { return {Kind::Generic, std::move(name), {}}; }

    bool operator==(const TypeDesc&) const = default;
};

// Renaming rules of a record's keys or an enumeration's variant names.
enum class RenameRule { None, CamelCase, SnakeCase, KebabCase, LowerCase };
std::string_view rename_rule_name(RenameRule rule);  // "camelCase", ... ; "" for None

// "show_hidden" -> "showHidden"; digits stay ("base64_data" -> "base64Data").
std::string snake_to_camel(std::string_view snake);
// Variant and field names under a rule: "AliyunOss" -> "aliyun_oss" (snake_case),
// "NewFile" -> "new-file" (kebab-case), "Html" -> "html" (lowercase); a field's
// snake_case name under camelCase -> "defaultFilename".
std::string apply_rename(RenameRule rule, std::string_view declared);

struct FieldDesc {
    std::string name;  // declared name, before renaming
    std::string doc;
    TypeDesc type;
    bool default_on_missing = false;  // [default]
    bool flatten = false;
    std::string skip_if;   // the omit test: "Option::is_none", or a record's default test
    std::string rename;    // the key on the wire when it differs from the name (both directions)

    bool operator==(const FieldDesc&) const = default;
};

struct VariantDesc {
    std::string name;  // declared name
    std::string doc;
    std::string rename;          // explicit wire name, if any
    std::vector<FieldDesc> fields;  // empty for a unit variant

    bool operator==(const VariantDesc&) const = default;
};

struct NamedTypeDefinition {
    enum class Form {
        Placeholder,  // being defined (a definition that refers back to itself finds it)
        Record,
        Enum,
        Undescribed,  // named by a command before its record has a description
    };

    std::string name;
    std::string module_path;
    std::string doc;
    std::optional<std::string> deprecation;
    std::vector<std::string> generics;  // type parameters, in order

    Form form = Form::Placeholder;
    std::vector<FieldDesc> fields;      // Record
    std::vector<VariantDesc> variants;  // Enum
    RenameRule rename_all = RenameRule::None;
    std::string tag;  // tag key of an internally tagged enumeration

    std::string full_path() const { return module_path + "::" + name; }
    // Wire key of a field or wire name of a variant, after the renamings.
    std::string wire_name(const FieldDesc& f) const;
    std::string wire_name(const VariantDesc& v) const;
};

// The collection of named types shared by the command metadata and the typed event
// payloads. Each type is defined once per registry; every later use is a reference.
class NamedTypeRegistry {
public:
    using Define = std::function<void(NamedTypeDefinition&)>;

    // Reference to the named type, with these type arguments; on first use enters a
    // placeholder under the full path, runs `define` and stores the result.
    TypeDesc describe(std::string_view module_path, std::string_view name, const Define& define,
                      std::vector<TypeDesc> type_args = {});
    // Reference to a type that has no description yet; a later `describe` of the same
    // path replaces the entry with the real definition.
    TypeDesc declare_undescribed(std::string_view module_path, std::string_view name);

    const NamedTypeDefinition* find(std::string_view full_path) const;
    // In order of first registration.
    const std::vector<NamedTypeDefinition>& types() const { return types_; }

private:
    std::vector<NamedTypeDefinition> types_;
    std::unordered_map<std::string, size_t> index_;
};

// The one generic `Result` of every command that can fail: `ok` of T, `err` of text.
inline constexpr std::string_view kResultModule = "std::result";
TypeDesc result_of(NamedTypeRegistry& registry, TypeDesc ok);

}  // namespace quillory_lib::models::typed
