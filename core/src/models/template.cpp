/*
 * Reads and writes a user template's TOML metadata by passing TemplateMeta through the wire
 * records and the toml_io reader and writer.
 */
#include "models/template.h"

#include "models/toml_io.h"

namespace quillory_lib::models::template_ {

std::expected<TemplateMeta, std::string> parse_template_meta_toml(std::string_view text) {
    return toml_io::read<TemplateMeta>(text);
}

std::string serialize_template_meta_toml(const TemplateMeta& meta) { return toml_io::write(wire::write(meta)); }

}  // namespace quillory_lib::models::template_
