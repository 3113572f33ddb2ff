/*
 * Serves the front end's embedded files to the web view. serve normalises the request path and
 * tries a fixed chain of fallbacks ending at index.html. It picks the content type from the key
 * that was actually found. For HTML pages it swaps nonce placeholders for fresh numbers and builds
 * the Content-Security-Policy header: the base policy, extended with those nonces and the page's
 * stored hashes. Other files go out as their decompressed bytes unchanged.
 */
#include "lib/app_protocol.h"

#include <fmt/format.h>

#include <utility>

#include "framework/logging.h"
#include "services/text.h"

namespace quillory_lib::app_protocol {
namespace {

constexpr std::string_view kTarget = "quillory_lib::app_protocol";

// Returns -1 for any non-hex character, so callers can reject the whole escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Splits on single spaces and drops empty pieces, so "a  b" gives {"a", "b"}.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(' ', start);
        const std::string_view word = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!word.empty()) words.emplace_back(word);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return words;
}

// An all-whitespace or empty input gives an empty view.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Replaces each placeholder with a fresh number and returns the nonce sources.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder, const NonceSource& nonce) {
    // Each placeholder gets its own call to nonce(), so two script placeholders give two different
    // numbers and two 'nonce-…' sources.
    std::vector<std::string> sources;
    std::size_t at = 0;
    while ((at = page.find(placeholder, at)) != std::string::npos) {
        const std::string number = std::to_string(nonce());
        page.replace(at, placeholder.size(), number);
        // Moving past the inserted number means the scan never looks at replaced text again.
        at += number.size();
        sources.push_back(fmt::format("'nonce-{}'", number));
    }
    return sources;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after '%'. In "%4" the test fails and the text is kept as
        // written; "x%20y" decodes to "x y", while "%zz" stays "%zz".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string content_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript"}, {".mjs", "text/javascript"},
        {".css", "text/css"}, {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
        {".webp", "image/webp"}, {".avif", "image/avif"}, {".ico", "image/x-icon"}, {".bmp", "image/bmp"},
        {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".ttf", "font/ttf"}, {".otf", "font/otf"},
        {".wasm", "application/wasm"}, {".txt", "text/plain; charset=utf-8"},
        {".md", "text/markdown; charset=utf-8"}, {".mp3", "audio/mpeg"}, {".mp4", "video/mp4"},
        {".webm", "video/webm"}, {".pdf", "application/pdf"},
    };
    // Lowercased first, so "PHOTO.JPG" maps to image/jpeg. The first suffix in table order that
    // matches wins.
    std::string lower(path);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& [ext, type] : kTypes) {
        if (ends_with(lower, ext)) return std::string(type);
    }
    return "application/octet-stream";
}

std::string build_csp(std::string_view policy, const std::vector<std::string>& script_nonces,
                      const std::vector<std::string>& style_nonces,
                      const std::vector<embedded::HashEntry>& hashes) {
    // Kept as an ordered list, so the header keeps the policy's directive order.
    std::vector<std::pair<std::string, std::vector<std::string>>> directives;
    std::size_t start = 0;
    while (start <= policy.size()) {
        const std::size_t end = policy.find(';', start);
        const std::string_view piece =
            trim(policy.substr(start, end == std::string_view::npos ? policy.npos : end - start));
        // A trimmed non-empty piece always holds at least one word, so words.front() has something
        // to read.
        if (!piece.empty()) {
            auto words = split_words(piece);
            std::string name = words.front();
            words.erase(words.begin());
            // A directive name that appears again replaces the earlier sources but keeps the
            // earlier position.
            bool replaced = false;
            for (auto& d : directives) {
                if (d.first == name) {
                    d.second = std::move(words);
                    replaced = true;
                    break;
                }
            }
            if (!replaced) directives.emplace_back(std::move(name), std::move(words));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }

    // Adds the page's nonces plus the hashes of the matching kind to one directive. It creates the
    // directive at the end if it is absent, and makes sure 'self' is there first. For example,
    // "script-src asset:" with nonce 7 becomes "script-src asset: 'self' 'nonce-7'".
    const auto extend = [&](std::string_view name, const std::vector<std::string>& nonces, embedded::HashKind kind) {
        std::vector<std::string> added = nonces;
        for (const auto& h : hashes) {
            if (h.kind == kind) added.emplace_back(h.source);
        }
        // With no nonces and no hashes the directive is left exactly as the policy wrote it, and
        // is not created.
        if (added.empty()) return;
        auto it = directives.begin();
        for (; it != directives.end(); ++it) {
            if (it->first == name) break;
        }
        if (it == directives.end()) {
            directives.emplace_back(std::string(name), std::vector<std::string>{});
            it = directives.end() - 1;
        }
        bool has_self = false;
        for (const auto& s : it->second) has_self = has_self || s == "'self'";
        if (!has_self) it->second.emplace_back("'self'");
        it->second.insert(it->second.end(), added.begin(), added.end());
    };
    extend("script-src", script_nonces, embedded::HashKind::Script);
    extend("style-src", style_nonces, embedded::HashKind::Style);

    std::string header;
    // Directives are joined with "; " and sources with single spaces, so the output reads like the
    // input policy.
    for (const auto& [name, sources] : directives) {
        if (!header.empty()) header += "; ";
        header += name;
        for (const auto& s : sources) {
            header += ' ';
            header += s;
        }
    }
    return header;
}

Response serve(const embedded::AssetSet& set, std::string_view policy, std::string_view request_path,
               const NonceSource& nonce) {
    // For example, "/docs/?x=1" becomes "/docs", then "docs" after decoding and dropping the
    // slash. It is then tried as "/docs", "/docs.html", "/docs/index.html" and finally
    // "/index.html".
    std::string_view raw = request_path;
    raw = raw.substr(0, raw.find_first_of("?#"));
    // Only one trailing slash is removed, and a bare "/" becomes empty and so maps to index.html.
    if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }

    // A key that is present but fails to decompress counts as missing, so the next fallback is
    // tried.
    const auto lookup = [&](const std::string& key) -> std::optional<std::pair<std::string, std::string>> {
        const embedded::AssetEntry* entry = embedded::find(set, key);
        if (!entry) return std::nullopt;
        auto bytes = embedded::decompress(*entry);
        if (!bytes) return std::nullopt;
        return std::pair{key, std::move(*bytes)};
    };

    auto found = lookup("/" + path);
    if (!found) {
        logging::debug(kTarget, fmt::format("Asset `{}` not found; fallback to {}.html", path, path));
        found = lookup(fmt::format("/{}.html", path));
    }
    if (!found) {
        logging::debug(kTarget, fmt::format("Asset `{}` not found; fallback to {}/index.html", path, path));
        found = lookup(fmt::format("/{}/index.html", path));
    }
    if (!found) {
        logging::debug(kTarget, fmt::format("Asset `{}` not found; fallback to index.html", path));
        found = lookup("/index.html");
    }
    // Reached only when index.html itself is absent or fails to decompress; the answer is 500, not
    // 404.
    if (!found) {
        const std::string message = fmt::format("asset not found: {}", path);
        logging::emit(logging::Level::Error, kTarget, message);
        return Response{.status = 500, .content_type = "text/plain; charset=utf-8", .body = message};
    }

    auto& [key, bytes] = *found;
    // The type comes from the found key, so a fallback to index.html is served as text/html.
    Response response{.status = 200, .content_type = content_type_for(key)};
    if (ends_with(key, ".html")) {
        // The page is converted with lossy_utf8 before the nonces are filled in; non-HTML bodies
        // keep their bytes.
        std::string page = services::text::lossy_utf8(bytes);
        const auto script_nonces = fill_nonces(page, kScriptNoncePlaceholder, nonce);
        const auto style_nonces = fill_nonces(page, kStyleNoncePlaceholder, nonce);
        // The hashes are looked up for the key that was served, not for the requested path.
        response.csp = build_csp(policy, script_nonces, style_nonces, embedded::page_hashes(set, key));
        response.body = std::move(page);
    } else {
        response.body = std::move(bytes);
    }
    return response;
}

}  // namespace quillory_lib::app_protocol
