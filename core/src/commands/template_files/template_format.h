// The file-template format every template command shares: the template-id rule, the
// reader and writer of a template file (a front matter between two "---" lines, then
// the body) and the summary a listing shows. Pure functions of their text: reading and
// writing the files is the commands' step.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "models/app_error.h"
#include "commands/template_files/template_files.h"

namespace quillory_lib::commands::template_files {

inline constexpr size_t kMaxTemplateIdBytes = 64;

// Key to value; a later line with the same key replaces the earlier value.
using FrontMatter = std::map<std::string, std::string, std::less<>>;

struct ParsedTemplateFile {
    FrontMatter front_matter;
    std::string body;  // everything after the closing fence's line break, unchanged
};

// 1 to 64 bytes of a-z, 0-9 and "-", not starting with "-". InvalidInput otherwise.
AppResult<void> validate_template_id(std::string_view id);

// The reader. Takes text already known to be UTF-8; InvalidInput on a malformed file.
AppResult<ParsedTemplateFile> parse_template_file(std::string_view text);

// The summary of a file's front matter: the name falls back to the id, the mode must
// be "insert" or "new-file", and a "new-file" template needs a default file name.
AppResult<TemplateFileSummary> summary_from_front_matter(std::string_view id, TemplateSource source,
                                                         const FrontMatter& front_matter);

// The writer: the fence, name, mode, then description and default file name when
// present, the fence, and the body unchanged. Every line break is a single LF.
std::string render_template_file(const TemplateFrontMatterInput& front_matter, std::string_view body);

// A value as the writer puts it after "key: ": bare when the reader gives it back as
// it is, else between double quotation marks with \n, \" and \\ escaped.
std::string quote_front_matter_value(std::string_view value);

// "'c'" as a character literal, escapes as in the id rule's message.
std::string char_literal(char32_t c);
// "\"text\"" as a string literal with the same escapes.
std::string string_literal(std::string_view text);

// The text without Unicode white space (the White_Space property) at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace quillory_lib::commands::template_files
