/*
 * Maps POSIX locale names to web language tags by cutting off the codeset and modifier, turning
 * underscores into hyphens, and keeping only tags made of letters, digits and hyphens.
 */
#include "lib/locale.h"

#include <algorithm>

namespace quillory_lib {

std::vector<std::string> web_languages(const std::vector<std::string>& locale_names) {
    std::vector<std::string> out;
    for (const std::string& name : locale_names) {
        std::string tag = name.substr(0, name.find_first_of(".@"));
        if (tag.empty() || tag == "C" || tag == "POSIX") continue;
        std::replace(tag.begin(), tag.end(), '_', '-');
        const bool plain = std::all_of(tag.begin(), tag.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        });
        if (!plain) continue;
        // "en_US.UTF-8" and "en_US" both give "en-US", which is kept once, at its first place.
        if (std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(tag);
    }
    return out;
}

}  // namespace quillory_lib
