/*
 * Guards the page-to-core channel: new_invoke_key makes the launch's secret, accept admits only
 * messages that carry it, envelope wraps each answer, and event_script turns an event into script
 * text for the page.
 */
#include "lib/ipc_message.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace quillory_lib::ipc {
namespace {

// Compares without an early exit, so timing tells nothing about the key.
bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

std::string new_invoke_key() {
    std::array<uint8_t, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may fill fewer bytes than asked, so it is called until all 16 are filled; 16 bytes
    // print as 32 hex digits.
    while (filled < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) throw std::runtime_error("no random source for the invoke key");
        filled += static_cast<std::size_t>(n);
    }
    std::string key;
    for (uint8_t b : bytes) key += fmt::format("{:02x}", b);
    return key;
}

std::optional<Message> accept(const nlohmann::ordered_json& message, std::string_view key) {
    if (!message.is_object() || key.empty()) return std::nullopt;
    const auto k = message.find("key");
    const auto c = message.find("cmd");
    // The key is checked before cmd, so a message with a wrong key yields nullopt whatever else it
    // holds.
    if (k == message.end() || !k->is_string() || !same_key(k->get_ref<const std::string&>(), key)) return std::nullopt;
    if (c == message.end() || !c->is_string()) return std::nullopt;
    Message out{c->get<std::string>(), nlohmann::ordered_json::object()};
    // A missing or non-object args becomes an empty object, so {"key":K,"cmd":"x","args":[1]}
    // gives args {}.
    if (const auto a = message.find("args"); a != message.end() && a->is_object()) out.args = *a;
    return out;
}

std::string envelope(bool ok, std::string_view value_json) {
    // value_json is inserted verbatim, so envelope(false, "\"boom\"") gives {"err":"boom"}, and an
    // empty value becomes null.
    return fmt::format("{{\"{}\":{}}}", ok ? "ok" : "err", value_json.empty() ? "null" : value_json);
}

std::string event_script(std::string_view event, const nlohmann::ordered_json& payload) {
    const nlohmann::ordered_json message = {{"event", event}, {"payload", payload}};
    // ASCII-only JSON is a valid script literal whatever the payload holds.
    return fmt::format("window.__QUILLORY_EMIT__ && window.__QUILLORY_EMIT__({});",
                       message.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace quillory_lib::ipc
