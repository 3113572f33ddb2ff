// The export commands: which Pandoc runs (and the user's override of it), and a
// project's Markdown files joined and converted by Pandoc into one document.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/app_error.h"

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

// The search's outcome with the override as stored (untrimmed). Never fails.
AppResult<PandocStatus> check_pandoc();

// Stores the trimmed path, or removes the override for null or blank text. Not probed.
AppResult<void> set_pandoc_path(const std::optional<std::string>& path);

// Joins the files (each followed by a blank line) into a private temporary file, runs
// Pandoc on it to `output_path` in `format` ("html", "pdf", "docx" or "epub") with
// `extra_args` after the format's own, and answers "Export complete: {output_path}".
AppResult<std::string> export_project(const std::vector<std::string>& input_files, const std::string& output_path,
                                      const std::string& format, const std::vector<std::string>& extra_args);

// The message of an export that found no Pandoc.
std::string export_not_found_message();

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
                .with_doc(" the first line the found binary prints for `--version` (\"pandoc\" when it prints nothing);\n"
                          " null when none was found"),
            defaulted_omittable("resolved_path", &T::resolved_path)
                .with_doc(" the program as it is started: the override, the bare name \"pandoc\" found on PATH, or an\n"
                          " install path; absent when none was found"),
            defaulted_omittable("override_path", &T::override_path)
                .with_doc(" the user's saved override, the same value as `GlobalSettings.pandoc_path`"),
        };
    }
};

}  // namespace quillory_lib::models::wire
