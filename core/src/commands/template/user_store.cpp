// The user template store: its root, the id and slug rules, `template.toml` both ways,
// the folder-tree copy every writer and reader of the store uses, and deleting a template.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "commands/template/template.h"
#include "services/portable.h"
#include "services/store_file.h"
#include "services/text.h"

namespace quillory_lib::commands::template_ {

fs::path user_templates_root() {
    const char* env = std::getenv("QUILLORY_TEMPLATES_DIR");
    // An unset variable, an empty one, or one whose bytes are not valid UTF-8 falls through to the
    // data root. A set but unusable value is ignored without any error.
    if (env && *env && services::text::is_valid_utf8(env)) return fs::path(env);
    return services::portable::portable_data_root() / "templates";
}

AppResult<void> validate_user_template_id(std::string_view id) {
    bool ok = !id.empty() && id.size() <= 96;
    // The check is per byte, and the 96 limit is in bytes, so any non-ASCII byte fails.
    // "my-novel-2" passes. "My-Novel" fails on 'M', and "" fails on emptiness.
    for (char c : id) ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    if (!ok) return std::unexpected(AppError::invalid_input(fmt::format("Invalid template id: {}", id)));
    return {};
}

// Worked example: "My Novel 2!" lowers to "my novel 2!" and maps to "my-novel-2-", then trims to
// "my-novel-2". "Café" keeps "é" as a letter and then fails validation. "!!!" becomes "---", trims
// to "", and fails as well.
AppResult<std::string> slugify_template_name(std::string_view name) {
    const std::string lower = services::text::unicode_lower(name);
    std::string slug;
    int32_t i = 0;
    const auto len = static_cast<int32_t>(lower.size());
    while (i < len) {
        const int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past one code point. For ill-formed bytes it yields a negative c, which
        // the c >= 0 test turns into a single "-".
        U8_NEXT(lower.data(), i, len, c);
        const auto type = u_charType(c);
        const bool keep = c >= 0 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER ||
                                     type == U_LETTER_NUMBER || type == U_OTHER_NUMBER);
        // The kept code point is copied as its original bytes, from start up to the advanced i.
        if (keep) slug.append(lower, static_cast<size_t>(start), static_cast<size_t>(i - start));
        else slug.push_back('-');
    }
    const auto first = slug.find_first_not_of('-');
    // Only the ends are trimmed, and inner runs are not collapsed: "a  b" becomes "a--b". On an
    // all-dash or empty slug, find_first_not_of gives npos, and the slug becomes empty.
    slug = first == std::string::npos ? std::string() : slug.substr(first, slug.find_last_not_of('-') - first + 1);
    if (auto valid = validate_user_template_id(slug); !valid) return std::unexpected(valid.error());
    return slug;
}

AppResult<TemplateMeta> read_template_meta(std::string_view text) {
    auto meta = models::template_::parse_template_meta_toml(text);
    if (!meta) return std::unexpected(AppError::toml_parse(meta.error()));
    return *meta;
}

AppResult<std::string> template_meta_to_toml(const TemplateMeta& meta) {
    return models::template_::serialize_template_meta_toml(meta);
}

namespace {

using FileId = std::pair<dev_t, ino_t>;

// Device plus inode names a folder however it was reached. stat follows links, so a link to a
// folder gets that folder's id. A failed stat gives nullopt, which takes no part in either the
// skip test or the cycle test.
std::optional<FileId> file_id(const fs::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// ancestors holds the ids of the folders on the current descent path only. Each id is inserted
// before recursing and erased after. A folder reached twice through separate branches is therefore
// copied twice, not reported as a cycle.
AppResult<void> copy_tree(const fs::path& source, const fs::path& destination, std::set<FileId>& ancestors,
                          const std::optional<FileId>& skip) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    fs::directory_iterator it(source, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::unexpected(AppError::io(ec));
        const fs::path from = it->path();
        const fs::path to = destination / from.filename();
        // is_directory follows links, so a link to a folder is descended into as a real folder.
        if (fs::is_directory(from, ec)) {
            const auto id = file_id(from);
            // The copy's own output, when the destination lies inside the source.
            if (id && skip && *id == *skip) continue;
            // Worked example: copying "a", which holds a link "l" pointing back to "a". The id of
            // "a" is already in ancestors, so "l" fails the whole copy.
            if (id && ancestors.contains(*id))
                return std::unexpected(AppError::io_text(fmt::format("symbolic link cycle: {}", from.string())));
            if (id) ancestors.insert(*id);
            auto copied = copy_tree(from, to, ancestors, skip);
            if (id) ancestors.erase(*id);
            if (!copied) return copied;
        } else {
            // Anything that is not a folder, including a link to a file, is copied as file
            // content, overwriting an existing destination file.
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
            if (ec) return std::unexpected(AppError::io(ec));
        }
    }
    return {};
}

}  // namespace

// The destination is created before copy_tree so that its id exists as the skip value. The
// source's id is seeded so that a link back to the root counts as a cycle.
AppResult<void> copy_dir_recursive(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    std::set<FileId> ancestors;
    if (auto id = file_id(source)) ancestors.insert(*id);
    return copy_tree(source, destination, ancestors, file_id(destination));
}

// weakly_canonical resolves links in the existing part of each path. The folder's components must
// then match the path's leading components one by one. Worked example: folder "/a/b" and path
// "/a/bc" differ at "b" versus "bc", so the result is false, where a string prefix test would say
// true.
bool lies_within(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return false;
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        // A trailing separator leaves an empty last component in the folder path.
        if (fi->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

AppResult<void> claim_template_folder(const fs::path& dir, std::string_view id) {
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    if (ec) return std::unexpected(AppError::io(ec));
    // mkdir creates only the last component and fails with EEXIST when anything is already there.
    // That makes the existence check and the creation one step, which create_directories,
    // succeeding on an existing folder, would not. The 0777 mode is still reduced by the process
    // umask.
    if (::mkdir(dir.c_str(), 0777) != 0) {
        if (errno == EEXIST) return std::unexpected(AppError::invalid_input(fmt::format("Template '{}' already exists", id)));
        return std::unexpected(AppError::io_errno(errno));
    }
    return {};
}

AppResult<void> delete_template(const std::string& template_id) {
    // Validation comes before the join, and a valid id holds only a-z, 0-9 and "-". No separator
    // or ".." can therefore move dir outside the store root.
    if (auto valid = validate_user_template_id(template_id); !valid) return valid;
    const fs::path dir = user_templates_root() / template_id;
    if (!services::store_file::path_exists(dir))
        return std::unexpected(AppError::file_not_found(fmt::format("Template not found: {}", template_id)));
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    return {};
}

}  // namespace quillory_lib::commands::template_
