// The AI session and prompt files kept in the project.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/app_error.h"
#include "models/wire/wire.h"

namespace quillory_lib::commands::ai_files {

enum class AiSessionKind { Talk, Agent };

struct AiSessionFile {
    std::string id;
    AiSessionKind kind = AiSessionKind::Talk;
    std::string path;
    std::optional<uint64_t> updated_at;  // Unix milliseconds
    bool operator==(const AiSessionFile&) const = default;
};

struct AiPromptAsset {
    std::string id;    // relative to the project's ai folder, "/" between parts
    std::string kind;  // "command", "skill" or "memory"
    std::string path;
    std::string name;
    std::string content;
    bool operator==(const AiPromptAsset&) const = default;
};

struct AiPromptAssets {
    std::vector<AiPromptAsset> commands;
    std::vector<AiPromptAsset> skills;
    std::optional<AiPromptAsset> memory;
    bool operator==(const AiPromptAssets&) const = default;
};

// "talk" or "agent": the prefix of a session's file name.
std::string_view kind_text(AiSessionKind kind);

// {project_dir}/.quillory/ai; InvalidInput "project_dir is required" for a blank text.
AppResult<std::filesystem::path> ai_dir(const std::string& project_dir);
// 1 to 96 bytes of ASCII letters, digits, "-" and "_".
AppResult<void> validate_ai_session_id(std::string_view id);
// {ai_dir}/sessions/{kind}-{id}.json, the id checked first.
AppResult<std::filesystem::path> ai_session_path(const std::string& project_dir, AiSessionKind kind,
                                                 const std::string& id);

// The kind's session files, newest first; files whose names do not fit are left out.
AppResult<std::vector<AiSessionFile>> list_ai_sessions(const std::string& project_dir, AiSessionKind kind);
// The session's text as stored, or nothing when it was never written.
AppResult<std::optional<std::string>> read_ai_session(const std::string& project_dir, AiSessionKind kind,
                                                      const std::string& id);
// Stores `body_json` byte for byte once it reads as one JSON value.
AppResult<void> write_ai_session(const std::string& project_dir, AiSessionKind kind, const std::string& id,
                                 const std::string& body_json);
// Removing a session that does not exist succeeds.
AppResult<void> delete_ai_session(const std::string& project_dir, AiSessionKind kind, const std::string& id);
// The Markdown files under ai/commands and ai/skills (any depth), and ai/memory.md.
AppResult<AiPromptAssets> list_ai_prompt_assets(const std::string& project_dir);
// Replaces ai/memory.md whole.
AppResult<void> write_ai_memory(const std::string& project_dir, const std::string& body);

}  // namespace quillory_lib::commands::ai_files

namespace quillory_lib::models::wire {

template <>
struct Enum<commands::ai_files::AiSessionKind> {
    using E = commands::ai_files::AiSessionKind;
    static constexpr const char* name = "AiSessionKind";
    static constexpr const char* module = "quillory_lib::commands::ai_files";
    static constexpr auto rename_all = RenameRule::KebabCase;
    static auto variants() { return std::array{unit(E::Talk, "Talk"), unit(E::Agent, "Agent")}; }
};

template <>
struct Record<commands::ai_files::AiSessionFile> {
    using T = commands::ai_files::AiSessionFile;
    static constexpr const char* name = "AiSessionFile";
    static constexpr const char* module = "quillory_lib::commands::ai_files";
    static constexpr auto rename_all = RenameRule::CamelCase;
    static auto fields() {
        return std::tuple{required("id", &T::id), required("kind", &T::kind), required("path", &T::path),
                          nullable("updated_at", &T::updated_at)};
    }
};

template <>
struct Record<commands::ai_files::AiPromptAsset> {
    using T = commands::ai_files::AiPromptAsset;
    static constexpr const char* name = "AiPromptAsset";
    static constexpr const char* module = "quillory_lib::commands::ai_files";
    static constexpr auto rename_all = RenameRule::CamelCase;
    static auto fields() {
        return std::tuple{required("id", &T::id), required("kind", &T::kind), required("path", &T::path),
                          required("name", &T::name), required("content", &T::content)};
    }
};

template <>
struct Record<commands::ai_files::AiPromptAssets> {
    using T = commands::ai_files::AiPromptAssets;
    static constexpr const char* name = "AiPromptAssets";
    static constexpr const char* module = "quillory_lib::commands::ai_files";
    static constexpr auto rename_all = RenameRule::CamelCase;
    static auto fields() {
        return std::tuple{required("commands", &T::commands), required("skills", &T::skills),
                          nullable("memory", &T::memory)};
    }
};

}  // namespace quillory_lib::models::wire
