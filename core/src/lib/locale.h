// The user's languages in the web view's form: the page picks its translation table
// from navigator.language, which should follow LANG/LANGUAGE like the rest of the desktop.
#pragma once

#include <string>
#include <vector>

namespace quillory_lib {

// POSIX locale names ("zh_CN.UTF-8", "de_DE@euro", "C") to BCP 47 tags ("zh-CN", "de-DE"),
// in order, without duplicates; "C" and "POSIX" are dropped.
std::vector<std::string> web_languages(const std::vector<std::string>& locale_names);

}  // namespace quillory_lib
