// Conversion of toml++ nodes into the readers' value tree.
#include "models/wire_toml.h"

#include <algorithm>
#include <sstream>

namespace quillory_lib::models::wire {

namespace {

Pos place(const toml::node& node) {
    const auto& begin = node.source().begin;
    return {static_cast<uint32_t>(begin.line), static_cast<uint32_t>(begin.column)};
}

template <class T>
std::string text_of(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

Value from_toml(const toml::node& node) {
    Value v;
    v.pos = place(node);
    switch (node.type()) {
        case toml::node_type::none: break;
        case toml::node_type::table: {
            v.kind = Value::Kind::Object;
            for (const auto& [key, child] : *node.as_table()) v.members.emplace_back(std::string(key.str()), from_toml(child));
            // toml++ keeps keys sorted; readers report the first failure in document order.
            std::stable_sort(v.members.begin(), v.members.end(), [](const auto& a, const auto& b) {
                return std::pair(a.second.pos.line, a.second.pos.column) < std::pair(b.second.pos.line, b.second.pos.column);
            });
            break;
        }
        case toml::node_type::array:
            v.kind = Value::Kind::Array;
            for (const auto& child : *node.as_array()) v.items.push_back(from_toml(child));
            break;
        case toml::node_type::string:
            v.kind = Value::Kind::String;
            v.text = node.as_string()->get();
            break;
        case toml::node_type::integer: {
            const int64_t n = node.as_integer()->get();
            if (n < 0) {
                v.kind = Value::Kind::Int;
                v.int_value = n;
            } else {
                v.kind = Value::Kind::UInt;
                v.uint_value = static_cast<uint64_t>(n);
            }
            break;
        }
        case toml::node_type::floating_point:
            v.kind = Value::Kind::Float;
            v.float_value = node.as_floating_point()->get();
            break;
        case toml::node_type::boolean:
            v.kind = Value::Kind::Bool;
            v.boolean = node.as_boolean()->get();
            break;
        case toml::node_type::date: v.kind = Value::Kind::DateTime; v.text = text_of(node.as_date()->get()); break;
        case toml::node_type::time: v.kind = Value::Kind::DateTime; v.text = text_of(node.as_time()->get()); break;
        case toml::node_type::date_time:
            v.kind = Value::Kind::DateTime;
            v.text = text_of(node.as_date_time()->get());
            break;
    }
    return v;
}

}  // namespace quillory_lib::models::wire
