// Tells the front end whether the program runs in portable mode and where its data lives.
#pragma once

#include <string>

#include "models/wire/wire.h"

namespace quillory_lib::commands::portable {

// The front end's form of the process-wide data-root decision.
struct PortableModeInfo {
    bool enabled = false;
    std::string data_root;
    bool operator==(const PortableModeInfo&) const = default;
};

PortableModeInfo is_portable_mode();

}  // namespace quillory_lib::commands::portable

namespace quillory_lib::models::wire {

template <>
struct Record<commands::portable::PortableModeInfo> {
    using T = commands::portable::PortableModeInfo;
    static constexpr const char* name = "PortableModeInfo";
    static constexpr const char* module = "quillory_lib::commands::portable";
    static auto fields() { return std::tuple{required("enabled", &T::enabled), required("data_root", &T::data_root)}; }
};

}  // namespace quillory_lib::models::wire
