// The command-line shim's record: where the shim is installed and whether it is current.
#pragma once

#include <string>

#include "models/wire/wire.h"

namespace quillory_lib::commands::cli_shim {

struct CliShimStatus {
    std::string install_path;
    bool installed = false;
    bool up_to_date = false;
    std::string source_path;
    bool operator==(const CliShimStatus&) const = default;
};

}  // namespace quillory_lib::commands::cli_shim

namespace quillory_lib::models::wire {

template <>
struct Record<commands::cli_shim::CliShimStatus> {
    using T = commands::cli_shim::CliShimStatus;
    static constexpr const char* name = "CliShimStatus";
    static constexpr const char* module = "quillory_lib::commands::cli_shim";
    static auto fields() {
        return std::tuple{required("install_path", &T::install_path), required("installed", &T::installed),
                          required("up_to_date", &T::up_to_date), required("source_path", &T::source_path)};
    }
};

}  // namespace quillory_lib::models::wire
