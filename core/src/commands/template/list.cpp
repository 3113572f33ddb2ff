// `list_templates`: the built-in catalogue, then every folder of the user store whose
// `template.toml` reads. A folder whose `template.toml` cannot be read (not UTF-8, say) is
// left out like a malformed one, so one bad template never hides all the others.
#include "commands/template/template.h"
#include "services/store_file.h"

namespace quillory_lib::commands::template_ {

AppResult<std::vector<TemplateInfo>> list_templates() {
    std::vector<TemplateInfo> out;
    for (const auto& b : builtin_templates())
        out.push_back({std::string(b.id), std::string(b.name), std::string(b.description), std::string(b.category), true});

    const fs::path root = user_templates_root();
    if (!services::store_file::path_exists(root)) return out;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::unexpected(AppError::io(ec));
        std::error_code probe;
        if (!fs::is_directory(it->path(), probe)) continue;
        const fs::path toml = it->path() / "template.toml";
        if (!fs::is_regular_file(toml, probe)) continue;
        auto text = services::store_file::read_text(toml);
        if (!text) continue;
        auto meta = read_template_meta(*text);
        if (!meta) continue;
        out.push_back({meta->id, meta->name, meta->description, meta->category, false});
    }
    return out;
}

}  // namespace quillory_lib::commands::template_
