#include "lib/opener.h"

#include <regex>
#include <string>

#include "lib/app_context.h"

namespace quillory_lib::opener {

bool command_allows(std::string_view target) {
    static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    return std::regex_search(std::string(target), pattern);
}

bool is_external_link(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
        if (url.starts_with(scheme)) return true;
    }
    return false;
}

bool is_app_page(std::string_view url) {
    const std::string_view origin = kAppOrigin;
    if (!url.starts_with(origin)) return false;
    // The origin must end where the host does: "quillory://localhost.example/" is another.
    const std::string_view rest = url.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace quillory_lib::opener
