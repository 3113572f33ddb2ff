// The text of a response body, decoded by the charset its Content-Type names.
#include <cctype>

#include "services/encoding.h"
#include "services/http_client/http_client.h"

namespace quillory_lib::services::http_client {

namespace {

// The charset parameter of a Content-Type, unquoted.
std::optional<std::string> charset_of(std::string_view content_type) {
    // Scans each ';'-separated parameter after the media type: for `text/html; Charset="utf-8"`
    // the name lower-cases to "charset" and the value loses its quotes, giving utf-8. The first
    // charset parameter wins, and none gives nullopt.
    size_t pos = 0;
    while ((pos = content_type.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::string_view param = content_type.substr(pos);
        param = param.substr(0, param.find(';'));
        while (!param.empty() && (param.front() == ' ' || param.front() == '\t')) param.remove_prefix(1);
        const auto eq = param.find('=');
        // A parameter without '=' is skipped; `pos` already points past its ';', so the scan goes
        // on to the next one.
        if (eq == std::string_view::npos) continue;
        std::string name(param.substr(0, eq));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name != "charset") continue;
        std::string_view value = param.substr(eq + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

std::string response_text(const Response& response) {
    // A body that did not come whole gives no text at all rather than a decoded fragment.
    if (response.body_error) return {};
    // A byte-order mark wins over the label and is dropped.
    const std::string_view body = response.body;
    if (body.starts_with("\xEF\xBB\xBF")) return encoding::decode_utf8(body.substr(3)).text;
    // FF FE is the little-endian UTF-16 mark and FE FF the big-endian one.
    if (body.starts_with("\xFF\xFE")) return encoding::decode_utf16(body.substr(2), false).text;
    if (body.starts_with("\xFE\xFF")) return encoding::decode_utf16(body.substr(2), true).text;
    if (auto ct = response.header("Content-Type")) {
        if (auto charset = charset_of(*ct)) {
            // A label that encoding::lookup_label does not know, or one naming UTF-8, falls
            // through to the plain UTF-8 decode below, and so does a failed decode.
            if (auto name = encoding::lookup_label(*charset); name && *name != "UTF-8") {
                if (auto decoded = encoding::decode(body, *name)) return std::move(decoded->text);
            }
        }
    }
    return encoding::decode_utf8(body).text;
}

}  // namespace quillory_lib::services::http_client
