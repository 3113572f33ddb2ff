// What the shell may hand to the system's default handler.
#pragma once

#include <string_view>

namespace quillory_lib::opener {

// The opener command's pattern: a mail, telephone or web address with at least one
// word character after the scheme and something after that.
bool command_allows(std::string_view target);

// A "_blank" link that the page may not follow itself and the system opens instead.
bool is_external_link(std::string_view url);

// A page of the application's own origin: the only place an app window may navigate to.
bool is_app_page(std::string_view url);

// A file of the asset scope: plugin pages load from there into their frames, an origin apart
// from the app's, so they never share its storage or its invoke key.
bool is_plugin_page(std::string_view url);

}  // namespace quillory_lib::opener
