// The TypeScript bindings generator.
#include "lib/bindings_ts.h"

#include <cctype>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quillory_lib::bindings {

namespace {

using models::typed::FieldDesc;
using models::typed::NamedTypeDefinition;
using models::typed::TypeDesc;

std::string short_name(const std::string& full_path) {
    const auto cut = full_path.rfind("::");
    return cut == std::string::npos ? full_path : full_path.substr(cut + 2);
}

bool is_identifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
    return true;
}

std::string property_key(const std::string& key) {
    return is_identifier(key) ? key : fmt::format("\"{}\"", key);
}

// A doc comment; the doc keeps its lines as written, each after " *".
void doc_comment(std::string& out, const std::string& doc, const std::string& indent) {
    if (doc.empty()) return;
    out += indent + "/**\n";
    size_t start = 0;
    while (true) {
        const size_t end = doc.find('\n', start);
        const std::string line = doc.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out += indent + " *" + (line.empty() || line[0] == ' ' ? line : " " + line) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    out += indent + " */\n";
}

std::string fields_object(const NamedTypeDefinition& def, const std::vector<FieldDesc>& fields, const std::string& tag_member,
                          std::vector<std::string>& flattened) {
    std::vector<std::string> members;
    if (!tag_member.empty()) members.push_back(tag_member);
    for (const auto& f : fields) {
        if (f.flatten) {
            flattened.push_back(ts_type(f.type));
            continue;
        }
        const bool may_be_missing = !f.skip_if.empty();
        members.push_back(fmt::format("{}{}: {}", property_key(def.wire_name(f)), may_be_missing ? "?" : "", ts_type(f.type)));
    }
    if (members.empty()) return "Record<string, never>";
    return fmt::format("{{ {} }}", fmt::join(members, "; "));
}

std::string definition(const NamedTypeDefinition& def) {
    switch (def.form) {
        case NamedTypeDefinition::Form::Undescribed:
        case NamedTypeDefinition::Form::Placeholder:
            // Named by a command before its record is described: any value passes.
            return "any";
        case NamedTypeDefinition::Form::Record: {
            std::vector<std::string> flattened;
            std::string type = fields_object(def, def.fields, "", flattened);
            for (const auto& f : flattened) type += " & " + f;
            return type;
        }
        case NamedTypeDefinition::Form::Enum: {
            std::string out;
            for (const auto& v : def.variants) {
                if (!out.empty()) out += " | ";
                const std::string name = def.wire_name(v);
                if (def.tag.empty()) {
                    out += fmt::format("\"{}\"", name);
                } else {
                    std::vector<std::string> flattened;
                    std::string type = fields_object(def, v.fields, fmt::format("{}: \"{}\"", property_key(def.tag), name), flattened);
                    for (const auto& f : flattened) type += " & " + f;
                    out += "(" + type + ")";
                }
            }
            return out.empty() ? "never" : out;
        }
    }
    return "any";
}

bool needs_parens(const std::string& ts) { return ts.find_first_of("|&") != std::string::npos; }

}  // namespace

std::string ts_type(const TypeDesc& type) {
    switch (type.kind) {
        case TypeDesc::Kind::Primitive:
            if (type.name == "string") return "string";
            if (type.name == "bool") return "boolean";
            return "number";
        case TypeDesc::Kind::Optional: return ts_type(type.args[0]) + " | null";
        case TypeDesc::Kind::List: {
            const std::string inner = ts_type(type.args[0]);
            return needs_parens(inner) ? "(" + inner + ")[]" : inner + "[]";
        }
        case TypeDesc::Kind::Map: return fmt::format("{{ [key in string]: {} }}", ts_type(type.args[1]));
        case TypeDesc::Kind::Tuple: {
            if (type.args.empty()) return "null";
            std::string out = "[";
            for (size_t i = 0; i < type.args.size(); ++i) out += (i ? ", " : "") + ts_type(type.args[i]);
            return out + "]";
        }
        case TypeDesc::Kind::Named: {
            std::string out = short_name(type.name);
            if (!type.args.empty()) {
                out += "<";
                for (size_t i = 0; i < type.args.size(); ++i) out += (i ? ", " : "") + ts_type(type.args[i]);
                out += ">";
            }
            return out;
        }
        case TypeDesc::Kind::Generic: return type.name;
    }
    return "unknown";
}

std::string generate_typescript(const CommandRegistry& registry) {
    std::string out;
    out += "// Generated from the core's command metadata by quillory_bindgen: do not edit.\n";
    out += "// The build rewrites it whenever a command or a record description changes.\n\n";
    out += "import { invoke } from './ipc';\n";
    out += "import { wrapResult, type Result } from './result';\n\n";

    out += "export const commands = {\n";
    for (const auto& cmd : registry.commands) {
        doc_comment(out, cmd.doc, "  ");
        std::string params;
        std::string keys;
        for (const auto& arg : cmd.arguments) {
            const std::string name = models::typed::snake_to_camel(arg.name);
            params += fmt::format("{}{}: {}", params.empty() ? "" : ", ", name, ts_type(arg.type));
            keys += fmt::format("{}{}", keys.empty() ? "" : ", ", name);
        }
        const std::string call_args = cmd.arguments.empty() ? "" : fmt::format(", {{ {} }}", keys);
        const std::string binding = models::typed::snake_to_camel(cmd.name);
        if (cmd.can_fail()) {
            const std::string ok = ts_type(cmd.result.args[0]);
            out += fmt::format("  async {}({}): Promise<Result<{}, string>> {{\n", binding, params, ok);
            out += fmt::format("    return wrapResult(invoke<{}>('{}'{}));\n", ok, cmd.name, call_args);
        } else {
            const std::string value = ts_type(cmd.result);
            out += fmt::format("  async {}({}): Promise<{}> {{\n", binding, params, value);
            out += fmt::format("    return invoke<{}>('{}'{});\n", value, cmd.name, call_args);
        }
        out += "  },\n";
    }
    out += "};\n";

    for (const auto& def : registry.types.types()) {
        if (def.module_path == models::typed::kResultModule) continue;  // Result comes from ./result
        out += "\n";
        doc_comment(out, def.doc, "");
        std::string generics;
        for (const auto& g : def.generics) generics += (generics.empty() ? "<" : ", ") + g;
        if (!generics.empty()) generics += ">";
        if (def.form == NamedTypeDefinition::Form::Undescribed)
            out += "// eslint-disable-next-line @typescript-eslint/no-explicit-any\n";
        out += fmt::format("export type {}{} = {};\n", def.name, generics, definition(def));
    }
    return out;
}

}  // namespace quillory_lib::bindings
