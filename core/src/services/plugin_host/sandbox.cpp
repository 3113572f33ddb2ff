/*
 * Hosts each plugin script in its own global script context on one shared engine, giving scripts a
 * `quillory` object with document getters and a command registry. create_plugin_sandbox builds a
 * context, runs a prelude that turns registerCommand into a recorder, runs the plugin script and
 * copies the recorded commands into the host state. invoke_command reinstalls the getters with the
 * current document snapshot, adds write functions when the manifest grants "write", calls the
 * handler stored under a `__cmd_` global and reads back the queued replacements. Every script call
 * runs inside an engine run callback while the host lock is held.
 */
#include "services/plugin_host/sandbox.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "framework/logging.h"
#include "services/plugin_host/engine.h"

namespace quillory_lib::services::plugin_host::sandbox {
namespace {

constexpr const char* kLogTarget = "quillory_lib::services::plugin_host::sandbox";
using engine::kScriptError;

// Records each registration and keeps its handler where invocation looks for it.
constexpr const char* kPrelude =
    "var __registered_commands = [];\n"
    "var __quillory_original_register = quillory.registerCommand;\n"
    "quillory.registerCommand = function (id, label, handler) {\n"
    "  __registered_commands.push({ id: id, label: label });\n"
    "  globalThis[\"__cmd_\" + id] = handler;\n"
    "};\n";

// Snapshot of the host's document fields, taken under the lock so the engine callback reads stable
// values.
struct DocumentState {
    std::string content;
    uint64_t selection_from = 0;
    uint64_t selection_to = 0;
    uint64_t word_count = 0;
};

DocumentState copy_document(const PluginHostState& state) {
    return {state.content, state.selection_from, state.selection_to, state.word_count};
}

JSValueRef number(JSContextRef ctx, uint64_t n) { return JSValueMakeNumber(ctx, static_cast<double>(n)); }

// Creates and sets the three document getters, each holding its own copy of the values.
std::optional<std::string> install_getters(JSContextRef ctx, JSObjectRef api, const DocumentState& doc) {
    struct Getter {
        const char* name;
        engine::NativeBody body;
    };
    // Each lambda captures by value, so a getter keeps returning its snapshot until
    // install_getters runs again; invoke_command reinstalls them so a handler sees the document as
    // it is at that call.
    const Getter getters[] = {
        {"getDocument",
         [content = doc.content](JSContextRef c, size_t, const JSValueRef*, JSValueRef*) {
             return engine::make_string(c, content);
         }},
        {"getSelection",
         [from = doc.selection_from, to = doc.selection_to](JSContextRef c, size_t, const JSValueRef*, JSValueRef*) {
             JSObjectRef selection = JSObjectMake(c, nullptr, nullptr);
             engine::set_property(c, selection, "from", number(c, from));
             engine::set_property(c, selection, "to", number(c, to));
             return static_cast<JSValueRef>(selection);
         }},
        {"getWordCount",
         [count = doc.word_count](JSContextRef c, size_t, const JSValueRef*, JSValueRef*) { return number(c, count); }},
    };
    for (const auto& getter : getters) {
        JSObjectRef fn = engine::make_function(ctx, getter.body);
        // The first failure ends the loop, so the getters before it stay set and the rest are
        // never created.
        if (!fn) return fmt::format("Failed to create {}: {}", getter.name, kScriptError);
        if (!engine::set_property(ctx, api, getter.name, fn))
            return fmt::format("Failed to set {}: {}", getter.name, kScriptError);
    }
    return std::nullopt;
}

// The host's own registerCommand: checks its arguments and records nothing; the
// prelude's version replaces it before any plugin code runs.
JSValueRef native_register(JSContextRef ctx, size_t argc, const JSValueRef* argv, JSValueRef* exception) {
    // The handler must be an object that is also callable; an id or label that is a number rather
    // than a string fails the check.
    const bool ok = argc >= 3 && JSValueIsString(ctx, argv[0]) && JSValueIsString(ctx, argv[1]) &&
                    JSValueIsObject(ctx, argv[2]) && JSObjectIsFunction(ctx, JSValueToObject(ctx, argv[2], nullptr));
    if (!ok) *exception = engine::make_error(ctx, "registerCommand expects an id, a label and a handler function");
    return JSValueMakeUndefined(ctx);
}

std::optional<size_t> array_length(JSContextRef ctx, JSObjectRef array) {
    auto length = engine::get_property(ctx, array, "length");
    if (!length || !JSValueIsNumber(ctx, *length)) return std::nullopt;
    // The caller loops up to this count and fetches each index, so a non-number length is treated
    // as unreadable rather than as zero.
    return static_cast<size_t>(JSValueToNumber(ctx, *length, nullptr));
}

// `__registered_commands` read as a list of maps of strings; any value that does not
// fit makes the whole list unreadable, and the plugin then registers nothing.
std::vector<RegisteredCommandInfo> read_registered(JSContextRef ctx, const std::string& plugin_id) {
    auto value = engine::evaluate(ctx, "__registered_commands");
    // An absent global or a non-array value yields no commands rather than an error.
    if (!value || !JSValueIsArray(ctx, *value)) return {};
    JSObjectRef array = JSValueToObject(ctx, *value, nullptr);
    const auto length = array_length(ctx, array);
    if (!length) return {};
    std::vector<RegisteredCommandInfo> found;
    for (size_t i = 0; i < *length; ++i) {
        JSValueRef exception = nullptr;
        JSValueRef element = JSObjectGetPropertyAtIndex(ctx, array, static_cast<unsigned>(i), &exception);
        // One bad element discards every element read so far, not just itself.
        if (exception || !JSValueIsObject(ctx, element)) return {};
        JSObjectRef object = JSValueToObject(ctx, element, nullptr);
        JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, object);
        std::optional<std::string> id, label;
        bool readable = true;
        for (size_t n = 0; n < JSPropertyNameArrayGetCount(names) && readable; ++n) {
            JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, n);
            JSValueRef exception2 = nullptr;
            JSValueRef property = JSObjectGetProperty(ctx, object, name, &exception2);
            // Keys other than "id" and "label" are still read, so an extra non-string property
            // also makes the list unreadable.
            auto key = engine::read_string(ctx, JSValueMakeString(ctx, name));
            auto text = exception2 ? std::nullopt : engine::read_string(ctx, property);
            if (!key || !text) {
                readable = false;
                break;
            }
            if (*key == "id") id = std::move(*text);
            else if (*key == "label") label = std::move(*text);
        }
        JSPropertyNameArrayRelease(names);
        if (!readable) return {};
        // An entry missing either key is skipped without affecting the others.
        if (id && label) found.push_back({plugin_id, std::move(*id), std::move(*label)});
    }
    return found;
}

// A position: numbers truncated toward zero and saturated, anything else 0.
uint64_t to_position(JSContextRef ctx, std::optional<JSValueRef> value) {
    if (!value || !JSValueIsNumber(ctx, *value)) return 0;
    const double d = JSValueToNumber(ctx, *value, nullptr);
    if (std::isnan(d) || d <= 0) return 0;
    // 2^64 as a double is the first value past the uint64 range; at or above it the result
    // saturates. Example: 3.9 gives 3, -2 or NaN give 0, 1e30 gives the maximum.
    if (d >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(std::trunc(d));
}

std::vector<Replacement> read_replacements(JSContextRef ctx) {
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    // Set fresh to an empty array by invoke_command before each handler call, so only this call's
    // queue is read.
    auto pending = engine::get_property(ctx, global, "__pending_replacements");
    if (!pending || !JSValueIsArray(ctx, *pending)) return {};
    JSObjectRef array = JSValueToObject(ctx, *pending, nullptr);
    const auto length = array_length(ctx, array);
    if (!length) return {};
    std::vector<Replacement> out;
    for (size_t i = 0; i < *length; ++i) {
        JSValueRef exception = nullptr;
        JSValueRef element = JSObjectGetPropertyAtIndex(ctx, array, static_cast<unsigned>(i), &exception);
        if (exception || !JSValueIsObject(ctx, element)) return {};
        JSObjectRef object = JSValueToObject(ctx, element, nullptr);
        Replacement r;
        r.from = to_position(ctx, engine::get_property(ctx, object, "from"));
        r.to = to_position(ctx, engine::get_property(ctx, object, "to"));
        auto text = engine::get_property(ctx, object, "text");
        // A missing or non-string "text" becomes the empty string instead of discarding the entry.
        if (text) r.text = engine::read_string(ctx, *text).value_or("");
        out.push_back(std::move(r));
    }
    return out;
}

void warn_if_stopped(const engine::Engine& e, const std::string& plugin_id) {
    // Checked after every run, whether or not the job also reported an error.
    if (e.last_job_stopped())
        logging::warn(kLogTarget, "plugin script stopped: it ran past its time or memory bound",
                      {logging::Field("plugin", plugin_id)});
}

}  // namespace

PluginContext::~PluginContext() {
    // The context pointer is captured by value because the callback may outlive nothing else of
    // this object; release goes through the engine like every other script call.
    if (context_) engine_->run([c = context_] { JSGlobalContextRelease(c); });
}

PluginHostState::PluginHostState() = default;
PluginHostState::~PluginHostState() {
    plugins.clear();  // the contexts go before the engine that releases them
}

std::expected<HostLock, std::string> lock_host(PluginHostState& state) {
    // Construction blocks on the mutex; the poisoned flag is only checked once the lock is owned.
    HostLock lock(state);
    if (state.poisoned) return std::unexpected(fmt::format("Lock poisoned: {}", kPoisonedLock));
    return lock;
}

std::expected<void, std::string> create_plugin_sandbox(PluginHostState& state, const PluginManifest& manifest,
                                                       const std::string& script) {
    auto lock = lock_host(state);
    if (!lock) return std::unexpected(lock.error());
    const std::string plugin_id = manifest.plugin.id;
    // The engine is started lazily by the first sandbox and then shared by all later plugins.
    if (!state.runtime) {
        auto started = engine::Engine::start();
        if (!started) return std::unexpected(fmt::format("Failed to create QuickJS runtime: {}", started.error()));
        state.runtime = std::move(*started);
    }
    engine::Engine& eng = *state.runtime;
    const DocumentState doc = copy_document(state);

    std::string error;
    JSGlobalContextRef made = nullptr;
    std::vector<RegisteredCommandInfo> commands;
    eng.run([&] {
        // Every early return below goes through fail, which releases ctx and leaves made null, so
        // the host state is never touched on failure.
        JSGlobalContextRef ctx = JSGlobalContextCreateInGroup(eng.group(), nullptr);
        if (!ctx) {
            error = "QuickJS context error: the engine made no context";
            return;
        }
        auto fail = [&](std::string text) {
            error = std::move(text);
            JSGlobalContextRelease(ctx);
        };
        JSObjectRef global = JSContextGetGlobalObject(ctx);
        // Plugins get the language's own objects only: no console to write to.
        {
            JSStringRef console = JSStringCreateWithUTF8CString("console");
            // Deleting the global before any script runs means neither the prelude nor the plugin
            // can see it.
            JSObjectDeleteProperty(ctx, global, console, nullptr);
            JSStringRelease(console);
        }
        JSObjectRef api = JSObjectMake(ctx, nullptr, nullptr);
        if (!api) return fail(fmt::format("Failed to create quillory object: {}", kScriptError));
        // The getters and registerCommand must exist before the prelude, which reads
        // quillory.registerCommand when it runs.
        if (auto failed = install_getters(ctx, api, doc)) return fail(*failed);
        JSObjectRef reg = engine::make_function(ctx, native_register);
        if (!reg) return fail(fmt::format("Failed to create registerCommand: {}", kScriptError));
        if (!engine::set_property(ctx, api, "registerCommand", reg))
            return fail(fmt::format("Failed to set registerCommand: {}", kScriptError));
        if (!engine::set_property(ctx, global, "quillory", api))
            return fail(fmt::format("Failed to set quillory global: {}", kScriptError));
        if (auto r = engine::evaluate(ctx, kPrelude); !r)
            return fail(fmt::format("Failed to set up command registry: {}", r.error()));
        // The prelude runs before the plugin script so every registerCommand call the script makes
        // is recorded.
        if (auto r = engine::evaluate(ctx, script); !r) return fail(fmt::format("Plugin eval error: {}", r.error()));
        // Reads what the script registered; a malformed list here gives zero commands but the
        // plugin still loads.
        commands = read_registered(ctx, plugin_id);
        made = ctx;
    });
    warn_if_stopped(eng, plugin_id);
    if (!made) return std::unexpected(error);

    auto& registered = state.registered_commands;
    // Old commands of a reloaded plugin are dropped before the new ones are appended, so an id
    // never appears twice per plugin.
    std::erase_if(registered, [&](const RegisteredCommandInfo& c) { return c.plugin_id == plugin_id; });
    registered.insert(registered.end(), std::make_move_iterator(commands.begin()),
                      std::make_move_iterator(commands.end()));
    // Replacing an existing entry destroys its PluginContext, which releases the old context
    // through the engine.
    state.plugins.insert_or_assign(plugin_id,
                                   LoadedPlugin{manifest, std::make_unique<PluginContext>(eng, made), true});
    return {};
}

std::expected<void, std::string> remove_loaded_plugin(PluginHostState& state, const std::string& plugin_id) {
    auto lock = lock_host(state);
    if (!lock) return std::unexpected(lock.error());
    // Erasing the entry destroys the plugin's context; an unknown id simply erases nothing in both
    // containers.
    state.plugins.erase(plugin_id);
    std::erase_if(state.registered_commands,
                  [&](const RegisteredCommandInfo& c) { return c.plugin_id == plugin_id; });
    return {};
}

bool valid_command_id(std::string_view id) {
    int32_t i = 0;
    const auto length = static_cast<int32_t>(id.size());
    while (i < length) {
        UChar32 c;
        // U8_NEXT advances i and sets c negative on an ill-formed UTF-8 sequence, so broken bytes
        // fail the check. Example: "café-2" passes, while "a.b" and "a\"b" fail on the
        // punctuation.
        U8_NEXT(id.data(), i, length, c);
        if (c < 0) return false;
        if (c == '-' || c == '_') continue;
        const auto type = u_charType(c);
        const bool numeric = type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
        if (!u_isUAlphabetic(c) && !numeric) return false;
    }
    return true;
}

std::expected<std::vector<Replacement>, std::string> invoke_command(PluginHostState& state, const std::string& plugin_id,
                                                                    const std::string& command_id) {
    // Checked before taking the lock because the id is spliced into script source below; an
    // invalid id never reaches the engine.
    if (!valid_command_id(command_id)) return std::unexpected(fmt::format("Invalid command ID: {}", command_id));
    auto lock = lock_host(state);
    if (!lock) return std::unexpected(lock.error());
    auto found = state.plugins.find(plugin_id);
    if (found == state.plugins.end()) return std::unexpected(fmt::format("Plugin not found: {}", plugin_id));
    const LoadedPlugin& plugin = found->second;
    if (!plugin.active) return std::unexpected(fmt::format("Plugin is not active: {}", plugin_id));
    const auto& permissions = plugin.manifest.plugin.permissions;
    // Computed outside the engine callback so the permission decides which functions are installed
    // for this call only.
    const bool can_write = std::find(permissions.begin(), permissions.end(), "write") != permissions.end();
    // A loaded plugin implies create_plugin_sandbox already started the runtime, so this
    // dereference follows a successful lookup.
    engine::Engine& eng = *state.runtime;
    const DocumentState doc = copy_document(state);

    std::string error;
    std::vector<Replacement> result;
    eng.run([&] {
        JSContextRef ctx = plugin.context->get();
        JSObjectRef global = JSContextGetGlobalObject(ctx);
        auto api = engine::get_property(ctx, global, "quillory");
        if (!api || !JSValueIsObject(ctx, *api)) {
            error = fmt::format("Failed to get quillory: {}", api ? "the value is not an object" : kScriptError);
            return;
        }
        if (auto failed = install_getters(ctx, JSValueToObject(ctx, *api, nullptr), doc)) {
            error = *failed;
            return;
        }
        if (can_write) {
            // Resetting the queue each call keeps replacements from an earlier invocation out of
            // this result.
            if (auto r = engine::evaluate(ctx, "var __pending_replacements = [];"); !r) {
                error = fmt::format("Failed to init replacements: {}", r.error());
                return;
            }
            // The selection bounds are formatted into the source as numbers at this call, so
            // replaceSelection always targets the snapshot taken here; the doubled braces are fmt
            // escapes for literal braces.
            const std::string write_api = fmt::format(
                "quillory.replaceSelection = function (text) {{\n"
                "  __pending_replacements.push({{ from: {}, to: {}, text: text }});\n"
                "}};\n"
                "quillory.replaceRange = function (from, to, text) {{\n"
                "  __pending_replacements.push({{ from: from, to: to, text: text }});\n"
                "}};\n",
                doc.selection_from, doc.selection_to);
            if (auto r = engine::evaluate(ctx, write_api); !r) {
                error = fmt::format("Failed to set up write API: {}", r.error());
                return;
            }
        }
        // The id passed the check above, so it cannot leave the string literal.
        const std::string call = fmt::format(
            "(function () {{ var handler = globalThis[\"__cmd_{}\"]; if (handler) handler(); }})();", command_id);
        if (auto r = engine::evaluate(ctx, call); !r) {
            error = fmt::format("Command execution error: {}", r.error());
            return;
        }
        // Without the write permission the queue is never read, so the result stays empty.
        if (can_write) result = read_replacements(ctx);
    });
    warn_if_stopped(eng, plugin_id);
    // error is set only by failure branches, each with non-empty text, so an empty string means
    // the callback completed.
    if (!error.empty()) return std::unexpected(error);
    return result;
}

}  // namespace quillory_lib::services::plugin_host::sandbox
