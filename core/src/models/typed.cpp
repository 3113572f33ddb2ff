// The named-type registry and the renaming rules.
#include "models/typed.h"

#include <cctype>

namespace quillory_lib::models::typed {

std::string_view rename_rule_name(RenameRule rule) {
    switch (rule) {
        case RenameRule::None: return "";
        case RenameRule::CamelCase: return "camelCase";
        case RenameRule::SnakeCase: return "snake_case";
        case RenameRule::KebabCase: return "kebab-case";
        case RenameRule::LowerCase: return "lowercase";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

std::string snake_to_camel(std::string_view snake) {
    std::string out;
    out.reserve(snake.size());
    bool upper_next = false;
    bool first_piece = true;
    for (char c : snake) {
        if (c == '_') {
            // A single leading underscore is dropped without raising the next letter: "_foo" ->
            // "foo". Later underscores raise the following letter: "a__b" -> "aB". Underscores are
            // never copied.
            upper_next = !first_piece || !out.empty();
            first_piece = false;
            continue;
        }
        if (upper_next) {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            upper_next = false;
        } else {
            // Letters are copied unchanged, so "AliyunOss" stays "AliyunOss".
            out += c;
        }
    }
    return out;
}

namespace {

// "AliyunOss" -> pieces "aliyun", "oss"; a snake_case name splits at underscores.
std::string words_joined(std::string_view declared, char sep) {
    std::string out;
    for (size_t i = 0; i < declared.size(); ++i) {
        const char c = declared[i];
        if (c == '_') {
            out += sep;
            continue;
        }
        if (std::isupper(static_cast<unsigned char>(c))) {
            // An underscore already wrote the separator, so a capital right after it adds none:
            // "Foo_Bar" -> "foo_bar".
            if (i > 0 && declared[i - 1] != '_') out += sep;
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string apply_rename(RenameRule rule, std::string_view declared) {
    switch (rule) {
        case RenameRule::None: return std::string(declared);
        case RenameRule::CamelCase: {
            // A PascalCase name only loses its capital; a snake_case one joins its pieces.
            std::string s = snake_to_camel(declared);
            // "AliyunOss" -> "aliyunOss". The check avoids indexing an empty name.
            if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
            return s;
        }
        case RenameRule::SnakeCase: return words_joined(declared, '_');
        case RenameRule::KebabCase: return words_joined(declared, '-');
        case RenameRule::LowerCase: {
            // Words are not separated: "NewFile" -> "newfile".
            std::string s(declared);
            for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        }
    }
    return std::string(declared);
}

std::string NamedTypeDefinition::wire_name(const FieldDesc& f) const {
    // An explicit rename is used verbatim and overrides `rename_all`.
    if (!f.rename.empty()) return f.rename;
    return apply_rename(rename_all, f.name);
}

std::string NamedTypeDefinition::wire_name(const VariantDesc& v) const {
    if (!v.rename.empty()) return v.rename;
    return apply_rename(rename_all, v.name);
}

TypeDesc NamedTypeRegistry::describe(std::string_view module_path, std::string_view name, const Define& define,
                                     std::vector<TypeDesc> type_args) {
    std::string full = std::string(module_path) + "::" + std::string(name);
    auto found = index_.find(full);
    // A defined entry, or a Placeholder whose `define` is still running, is only referenced and
    // `define` is not run again. This is how a type that refers to itself stops recursing.
    if (found != index_.end() && types_[found->second].form != NamedTypeDefinition::Form::Undescribed)
        return TypeDesc::named(std::move(full), std::move(type_args));

    size_t slot;
    // The entry is indexed before `define` runs, so a nested `describe` of the same path finds it
    // as a Placeholder.
    if (found == index_.end()) {
        slot = types_.size();
        NamedTypeDefinition placeholder;
        placeholder.name = std::string(name);
        placeholder.module_path = std::string(module_path);
        types_.push_back(std::move(placeholder));
        index_.emplace(full, slot);
    } else {
        slot = found->second;
        // An Undescribed entry keeps its slot, so `types()` order stays that of first
        // registration.
        types_[slot].form = NamedTypeDefinition::Form::Placeholder;
    }

    // `define` may enter further types, so it fills a copy and not the vector's slot.
    NamedTypeDefinition def;
    def.name = std::string(name);
    def.module_path = std::string(module_path);
    define(def);
    // `slot` is an index, so it stays valid even if `define` grew the vector. If `define` sets no
    // form, the entry stays a Placeholder.
    types_[slot] = std::move(def);
    return TypeDesc::named(std::move(full), std::move(type_args));
}

TypeDesc NamedTypeRegistry::declare_undescribed(std::string_view module_path, std::string_view name) {
    std::string full = std::string(module_path) + "::" + std::string(name);
    // An existing entry of any form is left as it is. The reference returned carries no type
    // arguments.
    if (!index_.contains(full)) {
        NamedTypeDefinition def;
        def.name = std::string(name);
        def.module_path = std::string(module_path);
        def.form = NamedTypeDefinition::Form::Undescribed;
        index_.emplace(full, types_.size());
        types_.push_back(std::move(def));
    }
    return TypeDesc::named(std::move(full));
}

const NamedTypeDefinition* NamedTypeRegistry::find(std::string_view full_path) const {
    auto it = index_.find(std::string(full_path));
    // The pointer addresses the vector, so a later `describe` or `declare_undescribed` that
    // appends may invalidate it.
    return it == index_.end() ? nullptr : &types_[it->second];
}

TypeDesc result_of(NamedTypeRegistry& registry, TypeDesc ok) {
    // All calls share one std::result::Result definition, built only on the first. Each call
    // returns a reference with arguments [ok, string].
    return registry.describe(
        kResultModule, "Result",
        [](NamedTypeDefinition& def) {
            def.generics = {"T", "E"};
            def.form = NamedTypeDefinition::Form::Record;
            def.fields.push_back(FieldDesc{.name = "ok", .type = TypeDesc::generic("T")});
            def.fields.push_back(FieldDesc{.name = "err", .type = TypeDesc::generic("E")});
        },
        {std::move(ok), TypeDesc::primitive("string")});
}

}  // namespace quillory_lib::models::typed
