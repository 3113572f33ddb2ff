// The export commands' record: what the Pandoc lookup found.
#pragma once

#include <optional>
#include <string>

#include "models/wire/marks.h"
#include "models/wire/wire.h"

// The module is `commands::export`; `export` is a C++ keyword.
namespace quillory_lib::commands::export_ {

struct PandocStatus {
    bool available = false;
    std::optional<std::string> version;
    std::optional<std::string> resolved_path;
    std::optional<std::string> override_path;
    bool operator==(const PandocStatus&) const = default;
};

}  // namespace quillory_lib::commands::export_

namespace quillory_lib::models::wire {

template <>
struct Record<commands::export_::PandocStatus> {
    using T = commands::export_::PandocStatus;
    static constexpr const char* name = "PandocStatus";
    static constexpr const char* module = "quillory_lib::commands::export";
    static auto fields() {
        return std::tuple{
            required("available", &T::available)
                .with_doc(" true exactly when a Pandoc binary was found; then `resolved_path` is present"),
            nullable("version", &T::version)
                .with_doc(" the version the found binary reports; absent when none was found or it reported none"),
            defaulted_omittable("resolved_path", &T::resolved_path)
                .with_doc(" absolute path of the binary that the program would run"),
            defaulted_omittable("override_path", &T::override_path)
                .with_doc(" the user's saved override, the same value as `GlobalSettings.pandoc_path`"),
        };
    }
};

}  // namespace quillory_lib::models::wire
