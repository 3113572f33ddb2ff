/*
 * Loads and saves a project's `.quillory/project.toml`, converting between text and ProjectConfig
 * through the shared TOML helpers. Saves and read-modify-write updates hold a mutex chosen by
 * hashing the normalized file path, so two updates to the same project run one after another and
 * neither overwrites the other's change. Loading alone reads the file without taking that mutex.
 */
#include "services/project_config.h"

#include <array>
#include <mutex>

#include "models/toml_io.h"
#include "services/store_file.h"

namespace quillory_lib::services::project_config {

namespace {

// Striped by path: bounded memory, and one project's cycles never interleave.
std::mutex& lock_for(const std::filesystem::path& file) {
    static std::array<std::mutex, 32> locks;
    // lexically_normal makes "a/./b" and "a/b" share a stripe; unrelated paths may also share one,
    // which only serializes them.
    return locks[std::hash<std::string>{}(file.lexically_normal().string()) % locks.size()];
}

AppResult<ProjectConfig> load_unlocked(const std::filesystem::path& file) {
    // A missing file is reported as not-found before any read is attempted.
    if (!store_file::path_exists(file)) return std::unexpected(AppError::file_not_found(file.string()));
    auto text = store_file::read_text(file);
    if (!text) return std::unexpected(text.error());
    auto config = parse_project_config_toml(*text);
    if (!config) return std::unexpected(AppError::toml_parse(config.error()));
    return std::move(*config);
}

AppResult<void> save_unlocked(const std::filesystem::path& file, const ProjectConfig& config) {
    auto text = serialize_project_config_toml(config);
    if (!text) return std::unexpected(AppError::toml_serialize(text.error()));
    return store_file::write_text(file, *text);
}

}  // namespace

std::expected<ProjectConfig, std::string> parse_project_config_toml(std::string_view text) {
    return models::toml_io::read<ProjectConfig>(text);
}

std::expected<std::string, std::string> serialize_project_config_toml(const ProjectConfig& config) {
    return models::toml_io::write(models::wire::write(config));
}

SeedFile make_seed_file(std::string_view path, std::string&& content) {
    return {std::string(path), std::move(content)};
}

std::filesystem::path project_toml_path(const std::filesystem::path& project_dir) {
    return project_dir / ".quillory" / "project.toml";
}

AppResult<ProjectConfig> load_project_config(const std::filesystem::path& project_dir) {
    return load_unlocked(project_toml_path(project_dir));
}

AppResult<void> save_project_config(const std::filesystem::path& project_dir, const ProjectConfig& config) {
    const auto file = project_toml_path(project_dir);
    std::lock_guard guard(lock_for(file));
    return save_unlocked(file, config);
}

AppResult<ProjectConfig> update_project_config(const std::filesystem::path& project_dir,
                                               const std::function<void(ProjectConfig&)>& change) {
    const auto file = project_toml_path(project_dir);
    std::lock_guard guard(lock_for(file));
    auto config = load_unlocked(file);
    // A failed load returns its error without calling change or writing anything.
    if (!config) return config;
    change(*config);
    // The whole load, change and save happen under one stripe lock, so a concurrent update to the
    // same file sees this one's result.
    auto saved = save_unlocked(file, *config);
    if (!saved) return std::unexpected(saved.error());
    return config;
}

}  // namespace quillory_lib::services::project_config
