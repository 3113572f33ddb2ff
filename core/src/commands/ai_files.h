// The AI session and prompt files kept in the project.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
