// The application menu's records: the reduced form of a recent project that the
// Open Recent submenu receives.
#pragma once

#include <string>

#include "models/wire/wire.h"

namespace quillory_lib::menu {

struct RecentEntry {
    std::string name;
    std::string path;
    bool operator==(const RecentEntry&) const = default;
};

}  // namespace quillory_lib::menu

namespace quillory_lib::models::wire {

template <>
struct Record<menu::RecentEntry> {
    using T = menu::RecentEntry;
    static constexpr const char* name = "RecentEntry";
    static constexpr const char* module = "quillory_lib::menu";
    static constexpr const char* doc =
        " An entry shown under the Open Recent submenu. Name is the display\n"
        " label; path is the absolute directory path used as the menu item ID\n"
        " suffix.";
    static auto fields() { return std::tuple{required("name", &T::name), required("path", &T::path)}; }
};

}  // namespace quillory_lib::models::wire
