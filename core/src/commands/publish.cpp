#include "commands/publish.h"

#include "services/publish/pandoc_html.h"

namespace quillory_lib::commands::publish {

AppResult<std::string> convert_markdown_to_html(const std::string& markdown) {
    auto html = services::publish::pandoc_html::convert_markdown_to_html(markdown);
    if (!html) return std::unexpected(AppError::other("Pandoc conversion failed: " + html.error()));
    return std::move(*html);
}

}  // namespace quillory_lib::commands::publish
