/*
 * Renders each upload error as the one-line text the user reads, and wraps that text as the
 * command error.
 */
#include "services/image_host/types.h"

#include <fmt/format.h>

namespace quillory_lib::services::image_host::types {

std::string UploadError::to_string() const {
    switch (kind) {
        case Kind::Network: return "Network error: " + detail;
        case Kind::AuthRejected: return "Authentication rejected: " + detail;
        case Kind::QuotaExceeded: return "Quota exceeded: " + detail;
        case Kind::BadConfig: return "Bad config: " + detail;
        case Kind::HostReturned: return fmt::format("Host returned {}: {}", status, detail);
        case Kind::UnexpectedResponse: return "Unexpected response: " + detail;
        // Uses size and limit, which this kind's factory fills instead of detail.
        case Kind::FileTooLarge: return fmt::format("File too large: {} bytes (limit: {} bytes)", size, limit);
    }
    // Reached only for a kind value outside the enumerators, which shows the bare detail.
    return detail;
}

AppError into_app_error(const UploadError& error) { return AppError::other(error.to_string()); }

}  // namespace quillory_lib::services::image_host::types
