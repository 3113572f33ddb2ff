// The per-user settings document `settings.json` in the data root: loaded whole
// (anything unreadable gives the defaults), saved whole as pretty JSON through an
// atomic replace, and never saved over a file that exists but does not read. Its
// credentials live in the credential store (settings_secrets).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "models/app_error.h"
#include "models/settings.h"

namespace quillory_lib::services::settings_store {

using models::settings::GlobalSettings;

// The data root joined with "settings.json"; no file-system work.
std::filesystem::path global_settings_path();

// Never fails: a missing, unreadable or malformed file gives the default document.
GlobalSettings load_global_settings();

// Writes the whole document. Fails with "IO error: {}" or "JSON error: {}" when a
// file is at the path but does not read, leaving it untouched.
AppResult<void> save_global_settings(const GlobalSettings& settings);

// Load, change and save as one step: concurrent updates of different sections never
// lose each other. Every command that changes settings goes through this. Answers
// the document as saved.
AppResult<GlobalSettings> update_global_settings(const std::function<void(GlobalSettings&)>& change);

// Reads the file's text strictly, without the credential store (a credential the
// file refers to reads as empty); the error is the reader's message with its place.
std::expected<GlobalSettings, std::string> parse_settings_text(std::string_view text);

}  // namespace quillory_lib::services::settings_store
