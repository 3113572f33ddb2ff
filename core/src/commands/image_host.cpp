/*
 * Reads the whole file at a path into a byte vector, giving file_not_found when nothing is there
 * and passing read errors through.
 */
#include "commands/image_host.h"

#include "services/entry_names.h"
#include "services/store_file.h"

namespace quillory_lib::commands::image_host {

AppResult<std::vector<uint8_t>> read_image_bytes(const std::string& path) {
    if (!services::entry_names::exists(path)) return std::unexpected(AppError::file_not_found(path));
    auto bytes = services::store_file::read_bytes(path);
    if (!bytes) return std::unexpected(bytes.error());
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace quillory_lib::commands::image_host
