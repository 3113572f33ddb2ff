/*
 * Turns OS error codes and other failures into AppError values, and renders each kind as the text
 * the front end receives. Each kind gets a fixed prefix naming it, except Other, whose detail is
 * passed through as it is.
 */
#include "models/app_error.h"

#include <cstring>

#include <fmt/format.h>

namespace quillory_lib {

std::string os_error_text(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

AppError AppError::io_errno(int err) { return {Kind::Io, os_error_text(err)}; }

AppError AppError::io(const std::error_code& ec) {
    // Codes in the system or generic category are errno values, so they get the strerror text plus
    // the code. A code from any other category keeps its own message.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return io_errno(ec.value());
    return {Kind::Io, ec.message()};
}

std::string AppError::to_string() const {
    switch (kind) {
        case Kind::Io: return "IO error: " + detail;
        case Kind::TomlParse: return "TOML parse error: " + detail;
        case Kind::TomlSerialize: return "TOML serialize error: " + detail;
        case Kind::Json: return "JSON error: " + detail;
        case Kind::FileNotFound: return "File not found: " + detail;
        case Kind::NotADirectory: return "Not a directory: " + detail;
        case Kind::PathNotAllowed: return "Path not allowed: " + detail;
        case Kind::InvalidInput: return "Invalid input: " + detail;
        case Kind::Other: return detail;
    }
    // Reached only for a Kind value outside the enumerators.
    return detail;
}

}  // namespace quillory_lib
