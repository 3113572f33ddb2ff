// The command dispatcher and the reply convention.
#include "framework/dispatcher.h"

#include <exception>

#include "framework/runtime.h"

namespace quillory_lib {

namespace dispatch {

// The display text becomes a JSON string literal, already quoted and escaped for the page.
std::string into_invoke_error(const AppError& error) {
    return models::wire::to_compact(models::wire::Json(error.to_string()));
}

std::pair<bool, std::string> unit_result_into_reply(const AppResult<void>& result) {
    if (result) return {true, "null"};
    return {false, into_invoke_error(result.error())};
}

// True only for a named result type called the result module followed by ::Result.
bool CommandMetadata::can_fail() const {
    return result.kind == TypeDesc::Kind::Named && result.name == std::string(models::typed::kResultModule) + "::Result";
}

// Recurses into type arguments, so a u64 nested in an optional or vector becomes usize too.
void CommandEntry::retype_u64(TypeDesc& t) {
    if (t.kind == TypeDesc::Kind::Primitive && t.name == "u64") t.name = "usize";
    for (auto& a : t.args) retype_u64(a);
}

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

std::string state_not_managed(std::string_view field, std::string_view command) {
    return fmt::format(
        "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command", field,
        command);
}

// Stops at the first primitive on each branch, so optional of an integer becomes optional of the
// given primitive.
void replace_primitive(TypeDesc& t, const char* primitive) {
    if (t.kind == TypeDesc::Kind::Primitive) {
        t.name = primitive;
        return;
    }
    for (auto& a : t.args) replace_primitive(a, primitive);
}

}  // namespace detail

namespace {

// A command that throws still answers, so the page's promise never hangs.
void run_guarded(const CommandEntry& entry, InvokeRequest& request, const Reply& reply) {
    // Reply ignores later answers, so an exception thrown after the body answered leaves that
    // answer standing.
    try {
        entry.run(request, reply);
    } catch (const std::exception& e) {
        reply.err(fmt::format("command {} failed: {}", entry.name, e.what()));
    } catch (...) {
        reply.err(fmt::format("command {} failed", entry.name));
    }
    // Deferred bodies answer later, so only non-deferred ones are answered here when they returned
    // silently.
    if (!entry.deferred && !reply.answered()) reply.err(fmt::format("command {} gave no answer", entry.name));
}

}  // namespace

}  // namespace dispatch

bool dispatch_command(const std::vector<dispatch::CommandEntry>& table, InvokeRequest& request) {
    for (const auto& entry : table) {
        if (entry.name != request.cmd) continue;
        // The responder moves out of the request, so only the Reply answers from here on.
        dispatch::Reply reply(std::move(request.respond));
        if (!entry.is_async) {
            dispatch::run_guarded(entry, request, reply);
            return true;
        }
        // The task holds the entry by reference, so the table must outlive it; the copied Reply
        // shares its once-only state.
        runtime::spawn([&entry, request = std::move(request), reply]() mutable {
            dispatch::run_guarded(entry, request, reply);
        });
        return true;
    }
    return false;
}

}  // namespace quillory_lib
