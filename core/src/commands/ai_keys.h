// The API keys of the AI chat's provider profiles. The profiles themselves live in the
// page's local storage; their keys live only in the credential store, one entry per
// profile id, and reach the page through these two commands.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "models/app_error.h"

namespace quillory_lib::commands::ai_keys {

// The stored key of each listed profile that has one.
AppResult<std::map<std::string, std::string>> get_ai_profile_keys(const std::vector<std::string>& profile_ids);
// Stores the profile's key; an empty key removes it.
AppResult<void> set_ai_profile_key(const std::string& profile_id, const std::string& api_key);

}  // namespace quillory_lib::commands::ai_keys
