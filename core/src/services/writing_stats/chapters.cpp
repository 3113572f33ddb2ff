// Finding a project's chapter files for the word totals. The walk keeps an explicit
// stack so the order is fixed: a folder's files first, then its subfolders, the one
// listed last visited first.
#include <array>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "services/dir_walk.h"
#include "services/text.h"
#include "services/writing_stats/writing_stats.h"

namespace quillory_lib::services::writing_stats {
namespace {

constexpr std::array<std::string_view, 5> kChapterExtensions = {"md", "txt", "json", "jsonl", "csv"};

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// `raw_name` does not begin with "." here, so the text after its last "." is its extension.
bool is_chapter_name(std::string_view raw_name) {
    const size_t dot = raw_name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = raw_name.substr(dot + 1);
    if (!text::is_valid_utf8(ext)) return false;
    for (std::string_view wanted : kChapterExtensions)
        if (ascii_iequal(ext, wanted)) return true;
    return false;
}

// The entry's own type, links not followed.
bool is_real_folder(const std::string& path, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN) return false;
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<ChapterFile> collect_chapter_files(std::string_view project_dir) {
    std::vector<ChapterFile> out;
    std::vector<std::string> stack{std::string(project_dir)};
    while (!stack.empty()) {
        const std::string folder = std::move(stack.back());
        stack.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;  // unlistable folders contribute nothing
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view raw_name = entry->d_name;
            // Hidden entries never count: the ".quillory" folder, version control, ".gitkeep".
            if (raw_name.starts_with('.')) continue;
            const std::string path = dir_walk::join(folder, raw_name);
            if (is_real_folder(path, entry)) {
                stack.push_back(path);
                continue;
            }
            if (is_chapter_name(raw_name))
                out.push_back({text::lossy_utf8(raw_name), text::lossy_utf8(path), path});
        }
        ::closedir(dir);
    }
    return out;
}

}  // namespace quillory_lib::services::writing_stats
