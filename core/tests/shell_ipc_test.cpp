/*
 * Tests the message layer between pages and the core. accept checks an incoming JSON value against
 * the expected invoke key and extracts cmd and args. envelope wraps already serialised result text
 * as ok or err, event_script builds the JavaScript call that delivers an event, and new_invoke_key
 * makes keys. The tests also pin that ordered_json input keeps its key order through accept and
 * event_script.
 */
#include <gtest/gtest.h>

#include <set>

#include "lib/ipc_message.h"

using namespace quillory_lib::ipc;
using nlohmann::json;

namespace {

// A 32-character lowercase hex key, the same shape new_invoke_key produces.
const std::string kKey = "0123456789abcdef0123456789abcdef";

TEST(IpcMessage, OnlyTheRightKeyIsAccepted) {
    // Each entry is refused: a missing, wrong, shorter, longer, empty or non-string key, a
    // non-string or absent cmd, and any top-level value that is not an object.
    const json dropped[] = {
        json::object({{"cmd", "read_file"}, {"args", json::object()}}),
        json::object({{"cmd", "read_file"}, {"key", "0123456789abcdef0123456789abcdeX"}}),
        json::object({{"cmd", "read_file"}, {"key", kKey.substr(0, 31)}}),
        json::object({{"cmd", "read_file"}, {"key", kKey + "0"}}),
        json::object({{"cmd", "read_file"}, {"key", ""}}),
        json::object({{"cmd", "read_file"}, {"key", 12}}),
        json::object({{"cmd", 5}, {"key", kKey}}),
        json::object({{"key", kKey}}),
        json::array({"read_file", kKey}),
        json("text"),
        json(),
    };
    for (const json& m : dropped) EXPECT_FALSE(accept(m, kKey).has_value()) << m.dump();
    // An empty expected key accepts nothing, not even an empty one.
    EXPECT_FALSE(accept(json::object({{"cmd", "x"}, {"key", ""}}), "").has_value());

    const auto ok = accept(json::object({{"cmd", "read_file"}, {"args", {{"path", "/a.md"}}}, {"key", kKey}}), kKey);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->cmd, "read_file");
    EXPECT_EQ(ok->args, json({{"path", "/a.md"}}));
    // Missing or non-object arguments read as an empty object.
    for (const json& args : {json(), json::array({1}), json("x")}) {
        json m = {{"cmd", "list"}, {"key", kKey}};
        // A null args is left out rather than stored, so the missing-key case is covered too.
        if (!args.is_null()) m["args"] = args;
        const auto a = accept(m, kKey);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->args, json::object());
    }
}

TEST(IpcMessage, EnvelopesCarryThePlainValue) {
    // The second argument is inserted as raw JSON text without re-encoding, and an empty string
    // becomes null.
    EXPECT_EQ(envelope(true, R"({"a":1})"), R"({"ok":{"a":1}})");
    EXPECT_EQ(envelope(false, R"("File not found: /x")"), R"({"err":"File not found: /x"})");
    EXPECT_EQ(envelope(true, ""), R"({"ok":null})");
    // A message serialised with dump first comes back as the same string after parsing the
    // envelope.
    EXPECT_EQ(json::parse(envelope(false, json("Command x not found").dump()))["err"], "Command x not found");
}

TEST(IpcMessage, EventScriptIsSafeForAnyPayload) {
    const json payload = {{"text", "</script>\u2028\u2029\"'\\"}, {"bad", std::string("\xff")}};
    const std::string script = event_script("file-changed", payload);
    // Every byte of the script must be ASCII, so the payload's non-ASCII characters and invalid
    // byte may not appear raw.
    for (unsigned char c : script) EXPECT_LT(c, 0x80) << script;
    // The JSON argument is cut from the first parenthesis after the emitter name to the last
    // closing one, which relies on the script ending in ");".
    const auto open = script.find('(', script.find("__QUILLORY_EMIT__("));
    const json message = json::parse(script.substr(open + 1, script.rfind(')') - open - 1));
    EXPECT_EQ(message["event"], "file-changed");
    EXPECT_EQ(message["payload"]["text"], payload["text"]);
}

// What a page sends, a page emits and the core answers keeps its keys in the order written.
TEST(IpcMessage, ArgumentsAndEventPayloadsKeepTheirKeyOrder) {
    const auto message = nlohmann::ordered_json::parse(
        R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":{"path":"/a.md","line":2,"col":1}},"key":")" + kKey +
        R"("})");
    const auto accepted = accept(message, kKey);
    ASSERT_TRUE(accepted);
    // The order is kept as written; a plain sorted json object would have put col before line and
    // path.
    EXPECT_EQ(accepted->args.dump(), R"({"event":"e","payload":{"path":"/a.md","line":2,"col":1}})");
    EXPECT_EQ(event_script("e", accepted->args["payload"]),
              R"(window.__QUILLORY_EMIT__ && window.__QUILLORY_EMIT__({"event":"e","payload":{"path":"/a.md","line":2,"col":1}});)");
}

TEST(IpcMessage, KeysAreFreshHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        // Twenty keys, each 32 lowercase hex characters; a repeated key would shrink the set below
        // 20.
        const std::string key = new_invoke_key();
        EXPECT_EQ(key.size(), 32u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
