/*
 * Decides which URLs the shell may hand to the system or load: the opener command's regex, the
 * external link schemes, and exact-origin checks for app and plugin pages.
 */
#include "lib/opener.h"

#include <regex>
#include <string>

#include "lib/app_context.h"

namespace quillory_lib::opener {

bool command_allows(std::string_view target) {
    // After the scheme come one or more word characters and then at least one more character, so
    // "tel:12" passes and "tel:1" does not.
    static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    return std::regex_search(std::string(target), pattern);
}

bool is_external_link(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
        if (url.starts_with(scheme)) return true;
    }
    return false;
}

namespace {

bool is_page_of(std::string_view origin, std::string_view url) {
    if (!url.starts_with(origin)) return false;
    // The origin must end where the host does: "quillory://localhost.example/" is another.
    const std::string_view rest = url.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

bool is_app_page(std::string_view url) { return is_page_of(kAppOrigin, url); }

bool is_plugin_page(std::string_view url) { return is_page_of(kAssetOrigin, url); }

}  // namespace quillory_lib::opener
