#include "lib/opener.h"

#include <regex>
#include <string>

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

}  // namespace quillory_lib::opener
