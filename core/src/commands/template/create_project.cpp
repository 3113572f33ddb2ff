// `create_project_from_template`: a new project folder filled from a built-in template
// (seed files and a generated `project.toml`) or copied from a user template (its
// `.quillory` with the project renamed, and its other entries).
#include <sys/stat.h>

#include <cerrno>
#include <cctype>
#include <fstream>

#include <fmt/format.h>

#include "commands/template/template.h"
#include "services/project_config.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::template_ {

namespace {

// Replaces the file's whole content with text; binary mode keeps newlines exactly as given. The
// stream is checked again after close so a failed flush is reported, with EIO when errno is zero.
AppResult<void> write_whole(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(AppError::io_errno(errno ? errno : EIO));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return std::unexpected(AppError::io_errno(errno ? errno : EIO));
    return {};
}

// Creates .quillory, then writes each seed file, creating parent folders for paths such as a
// volume folder or posts/, and last writes project.toml. The first failure stops the fill and
// leaves what was already written.
AppResult<void> fill_builtin(const fs::path& target, std::string_view id, bool chinese, std::string_view name) {
    std::error_code ec;
    fs::create_directories(target / ".quillory", ec);
    if (ec) return std::unexpected(AppError::io(ec));
    // The date is read once, here, so the journal's file name and its heading agree.
    const std::string date = utc_date(std::chrono::system_clock::now());
    for (const auto& seed : builtin_seed_files(id, chinese, name, date)) {
        const fs::path path = target / fs::u8path(seed.path);
        if (path.has_parent_path()) {
            fs::create_directories(path.parent_path(), ec);
            if (ec) return std::unexpected(AppError::io(ec));
        }
        if (auto w = write_whole(path, seed.text); !w) return w;
    }
    return write_whole(target / ".quillory" / "project.toml", builtin_project_toml(id, chinese, name));
}

AppResult<void> fill_from_user(const fs::path& target, const std::string& id, const std::string& name) {
    // The id is checked before it is joined to the user templates root as a folder name.
    if (auto valid = validate_user_template_id(id); !valid) return valid;
    const fs::path folder = user_templates_root() / id;
    const fs::path meta_dir = folder / ".quillory";
    std::error_code ec;
    if (!fs::is_directory(meta_dir, ec))
        return std::unexpected(AppError::file_not_found(fmt::format("Template .quillory dir not found: {}", meta_dir.string())));
    // The template's .quillory is copied first, so the rename below edits the project's copy and
    // not the template.
    if (auto copied = copy_dir_recursive(meta_dir, target / ".quillory"); !copied) return copied;

    const fs::path toml = target / ".quillory" / "project.toml";
    if (services::store_file::path_exists(toml)) {
        auto text = services::store_file::read_text(toml);
        if (!text) return std::unexpected(text.error());
        // A file that does not read as a project stays as it was copied.
        if (auto config = services::project_config::parse_project_config_toml(*text)) {
            config->project.name = name;
            auto out = services::project_config::serialize_project_config_toml(*config);
            if (!out) return std::unexpected(AppError::toml_serialize(out.error()));
            if (auto w = write_whole(toml, *out); !w) return w;
        }
    }

    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::unexpected(AppError::io(ec));
        const std::string entry = it->path().filename().string();
        // template.toml describes the template itself and .quillory is already copied, so both are
        // skipped.
        if (entry == ".quillory" || entry == "template.toml") continue;
        // A project made inside the template folder is not copied into itself.
        if (lies_within(target, it->path())) continue;
        std::error_code probe;
        if (fs::is_directory(it->path(), probe)) {
            if (auto copied = copy_dir_recursive(it->path(), target / entry); !copied) return copied;
        } else {
            // Files at the target are overwritten; the target folder was made by
            // create_project_from_template just before.
            fs::copy_file(it->path(), target / entry, fs::copy_options::overwrite_existing, ec);
            if (ec) return std::unexpected(AppError::io(ec));
        }
    }
    return {};
}

}  // namespace

// Makes the folder parent_dir/project_name and fills it, returning its path as UTF-8 text with
// invalid bytes replaced. A fill that fails partway leaves the folder and whatever was written in
// it.
AppResult<std::string> create_project_from_template(const std::string& template_id, const std::string& project_name,
                                                    const std::string& parent_dir, const std::string& locale) {
    const fs::path target = fs::path(parent_dir) / project_name;
    const auto exists = [&] {
        return std::unexpected(AppError::invalid_input(fmt::format("Directory already exists: {}", target.string())));
    };
    // Gives a clear error early; the mkdir below still decides when two calls race for the same
    // folder.
    if (services::store_file::path_exists(target)) return exists();
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(AppError::io(ec));
    }
    // Created exclusively: of two calls for one folder, the second finds it taken.
    if (::mkdir(target.c_str(), 0777) != 0) {
        if (errno == EEXIST) return exists();
        return std::unexpected(AppError::io_errno(errno));
    }

    std::string lower = locale;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Any locale starting with zh, in any letter case such as zh-CN or ZH_tw, takes the Chinese
    // texts; every other locale takes English.
    const bool chinese = lower.starts_with("zh");

    // An id matching the built-in catalogue always takes the built-in path, so a user template
    // with one of those seven ids is never used here.
    auto filled = is_builtin_id(template_id) ? fill_builtin(target, template_id, chinese, project_name)
                                             : fill_from_user(target, template_id, project_name);
    if (!filled) return std::unexpected(filled.error());
    return services::text::lossy_utf8(target.string());
}

}  // namespace quillory_lib::commands::template_
