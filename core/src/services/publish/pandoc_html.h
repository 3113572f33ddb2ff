// One Markdown text to an HTML fragment through Pandoc, for the platforms that take
// HTML: the text goes to Pandoc's standard input, the fragment comes from its output.
#pragma once

#include <expected>
#include <string>

namespace quillory_lib::services::publish::pandoc_html {

// The fragment exactly as Pandoc printed it, or the failure's message (the not-found
// text, "spawn pandoc: {}", "write stdin: {}", "wait pandoc: {}", "non-utf8 output: {}",
// or Pandoc's own standard error), which callers put after "Pandoc conversion failed: ".
std::expected<std::string, std::string> convert_markdown_to_html(const std::string& markdown);

// What the conversion answers when no Pandoc can be found or started.
std::string not_found_message();

}  // namespace quillory_lib::services::publish::pandoc_html
