// Reading the menu's accelerator notation.
#include "menu/accelerator.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace quillory_lib::menu {
namespace {

// Copies the text and lowers each byte. The cast to unsigned char keeps std::tolower defined for
// bytes above 127, which a plain char could pass as negative.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

// Splits on every '+'. So "Shift+" and "" end in an empty last part and give none, and "+N" has an
// empty modifier that matches no name. "ctrl+Shift+n" gives primary and shift with key "n", since
// the key's case is kept.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto plus = text.find('+', start);
        // When no '+' is left, npos as the count takes the rest of the text.
        parts.push_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (parts.empty() || parts.back().empty()) return std::nullopt;
    Accelerator acc{.key = std::string(parts.back())};
    // Every part but the last is a modifier. A repeated modifier, as in "Shift+Shift+N", simply
    // sets its flag again.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string m = lower(parts[i]);
        if (m == "cmdorctrl" || m == "ctrl") {
            acc.primary = true;
        } else if (m == "shift") {
            acc.shift = true;
        } else if (m == "alt") {
            acc.alt = true;
        } else {
            return std::nullopt;
        }
    }
    return acc;
}

}  // namespace quillory_lib::menu
