// `save_project_as_template`: copies a project's `.quillory` and its visible top-level
// entries into a new folder of the user store and writes its `template.toml`. The folder
// is claimed exclusively and removed again when a later step fails, so a half-written
// template never occupies its id.
#include <fstream>

#include <fmt/format.h>

#include "commands/template/template.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::template_ {

namespace {

AppResult<void> fill(const fs::path& project, const fs::path& target, const TemplateMeta& meta) {
    if (auto copied = copy_dir_recursive(project / ".quillory", target / ".quillory"); !copied) return copied;
    std::error_code ec;
    fs::directory_iterator it(project, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::unexpected(AppError::io(ec));
        const std::string name = services::text::lossy_utf8(it->path().filename().string());
        if (name.starts_with(".")) continue;
        // The template store itself, when it lies inside the project, is not copied into itself.
        if (lies_within(target, it->path())) continue;
        std::error_code probe;
        if (fs::is_directory(it->path(), probe)) {
            if (auto copied = copy_dir_recursive(it->path(), target / it->path().filename()); !copied) return copied;
        } else {
            fs::copy_file(it->path(), target / it->path().filename(), fs::copy_options::overwrite_existing, ec);
            if (ec) return std::unexpected(AppError::io(ec));
        }
    }
    auto text = template_meta_to_toml(meta);
    if (!text) return std::unexpected(text.error());
    std::ofstream out(target / "template.toml", std::ios::binary | std::ios::trunc);
    out << *text;
    out.close();
    if (!out) return std::unexpected(AppError::io_errno(errno ? errno : EIO));
    return {};
}

}  // namespace

AppResult<TemplateInfo> save_project_as_template(const std::string& project_dir, const std::string& template_name) {
    const fs::path project(project_dir);
    if (!services::store_file::path_exists(project / ".quillory"))
        return std::unexpected(AppError::invalid_input("Not a Quillory project (no .quillory directory)"));
    auto id = slugify_template_name(template_name);
    if (!id) return std::unexpected(id.error());
    const fs::path target = user_templates_root() / *id;
    if (services::store_file::path_exists(target))
        return std::unexpected(AppError::invalid_input(fmt::format("Template '{}' already exists", *id)));
    if (auto claimed = claim_template_folder(target, *id); !claimed) return std::unexpected(claimed.error());

    const TemplateMeta meta{.id = *id, .name = template_name, .description = "", .category = "custom"};
    if (auto filled = fill(project, target, meta); !filled) {
        std::error_code ignored;
        fs::remove_all(target, ignored);
        return std::unexpected(filled.error());
    }
    return TemplateInfo{meta.id, meta.name, meta.description, meta.category, false};
}

}  // namespace quillory_lib::commands::template_
