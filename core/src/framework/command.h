// How a command is written and registered.
//
// A command is a free function. Its parameters, in any order, are:
//   - wire arguments, by value or const reference: any type with a wire description
//     (std::string, bool, integers, double, std::optional<T>, std::vector<T>, maps,
//     records of models/wire/wire.h). std::optional<T> is an optional argument: a missing
//     key or null reads as absent.
//   - managed states, by non-const reference (file::EncodingState& state): looked up
//     in the managed-state registry (a pointer when the body copes with none: null
//     while the state is not registered).
//   - AppHandle&, the application handle (AppHandle* when the body copes with none,
//     as in unit tests).
//   - CallingWindow, the window of the web view that sent the request.
// It returns AppResult<T> or AppResult<void> when it can fail, else T or void.
//
//   AppResult<std::string> read_file(EncodingState& state, const std::string& path);
//
// A command that answers after its body has returned (from a timer, say) takes an
// Answer<R> as its first parameter, returns void and is registered with
// `deferred_command(...)`; R is what it answers, as above.
//
// It is registered by one row of the table in lib/commands_table.cpp, in registration
// order, naming its wire arguments by their declared snake_case names in the order
// they appear among the function's parameters (their wire keys are the camelCase forms):
//
//   command("read_file", Async, {"path"}, &commands::file::read_file),
//
// Asynchronous commands run on the runtime's worker threads, synchronous ones on the
// GTK thread and must be quick. Until its subsystem exists a command's row is
// `not_built<Signature>(...)`, which reads the arguments and then answers
// "Not implemented yet: {name}"; replacing it with `command(...)` is a one-line change.
// A usize argument or result (a host-sized count) is marked `usize("start_line")` or
// `.usize_result()`, since size_t and uint64_t are one type here.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "framework/app_handle.h"
#include "framework/invoke.h"
#include "framework/managed_state.h"
#include "models/app_error.h"
#include "models/typed.h"
#include "models/wire/json_string.h"
#include "models/wire/wire.h"

namespace quillory_lib::dispatch {

using models::typed::NamedTypeRegistry;
using models::typed::TypeDesc;

enum class Kind { Sync, Async };

// The window of the web view that sent the request.
struct CallingWindow {
    std::string label;
};

struct CommandArgument {
    std::string name;  // declared, snake_case
    TypeDesc type;
};

struct CommandMetadata {
    std::string name;
    std::string doc;
    std::vector<CommandArgument> arguments;
    TypeDesc result;
    bool is_async = false;
    std::optional<std::string> deprecation;
    // Whether the result is the result-or-error wrapper (the binding wraps it).
    bool can_fail() const;
};

struct ArgSpec {
    const char* name;
    const char* primitive = nullptr;  // replaces the described primitive ("usize")
    ArgSpec(const char* n) : name(n) {}
    ArgSpec(const char* n, const char* prim) : name(n), primitive(prim) {}
};
inline ArgSpec usize(const char* name) { return {name, "usize"}; }

// The name of a managed-state parameter, as the "state not managed" text gives it:
// "state", unless the state names its parameter with a `kParamName` member.
template <class T>
constexpr const char* state_param_name() {
    if constexpr (requires { T::kParamName; }) return T::kParamName;
    else return "state";
}

// One answer per request, whatever the command does: later answers are ignored.
class Reply {
public:
    explicit Reply(InvokeResponder respond) : state_(std::make_shared<State>(std::move(respond))) {}
    void ok(std::string json) const { send(true, std::move(json)); }
    void err(std::string_view text) const { send(false, models::wire::to_compact(models::wire::Json(std::string(text)))); }
    bool answered() const { return state_->done.load(); }

private:
    struct State {
        explicit State(InvokeResponder r) : respond(std::move(r)) {}
        InvokeResponder respond;
        std::atomic<bool> done{false};
    };
    void send(bool ok, std::string json) const {
        if (state_->done.exchange(true)) return;
        if (state_->respond) state_->respond(ok, std::move(json));
    }
    std::shared_ptr<State> state_;
};

// The rejection value of an AppError: its display text as a JSON string.
std::string into_invoke_error(const AppError& error);
// The answer of a command that returns nothing: null, or the error.
std::pair<bool, std::string> unit_result_into_reply(const AppResult<void>& result);

struct CommandEntry {
    std::string name;
    std::string doc;
    bool is_async = false;
    bool built = true;  // false while the row is a not_built stub
    // The body keeps the reply and answers later (after a timer, say), so returning
    // without an answer is no failure.
    bool deferred = false;
    // Extracts the arguments, runs the body and answers through the reply.
    std::function<void(InvokeRequest&, const Reply&)> run;
    std::function<CommandMetadata(NamedTypeRegistry&)> describe;

    CommandEntry& usize_result() {
        auto inner = describe;
        describe = [inner](NamedTypeRegistry& r) {
            CommandMetadata m = inner(r);
            retype_u64(m.result);
            return m;
        };
        return *this;
    }

private:
    static void retype_u64(TypeDesc& t);
};

namespace detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail);
std::string state_not_managed(std::string_view field, std::string_view command);
inline constexpr const char* kNotInWindow = "current webview is not a WebviewWindow";
void replace_primitive(TypeDesc& t, const char* primitive);

template <class P>
concept StateParam = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> &&
                     !std::is_same_v<std::remove_cvref_t<P>, AppHandle>;
template <class P>
concept HandleParam = std::is_same_v<std::remove_cvref_t<P>, AppHandle>;
template <class P>
concept HandlePtrParam = std::is_same_v<std::remove_cvref_t<P>, AppHandle*>;
template <class P>
concept WindowParam = std::is_same_v<std::remove_cvref_t<P>, CallingWindow>;
template <class P>
concept StatePtrParam = std::is_pointer_v<P> && std::is_class_v<std::remove_pointer_t<P>> &&
                        !std::is_const_v<std::remove_pointer_t<P>> && !HandlePtrParam<P>;
template <class P>
concept WireParam = !StateParam<P> && !StatePtrParam<P> && !HandleParam<P> && !HandlePtrParam<P> && !WindowParam<P>;

template <class P> struct Param;

template <StateParam P>
struct Param<P> {
    using T = std::remove_reference_t<P>;
    using Stored = T*;
    static std::expected<Stored, std::string> extract(InvokeRequest&, std::string_view command, const ArgSpec*) {
        if (T* state = managed_states().try_get<T>()) return state;
        return std::unexpected(state_not_managed(models::typed::snake_to_camel(state_param_name<T>()), command));
    }
    static P pass(Stored& s) { return *s; }
};

// The state as a pointer: null while it is not registered.
template <StatePtrParam P>
struct Param<P> {
    using Stored = P;
    static std::expected<Stored, std::string> extract(InvokeRequest&, std::string_view, const ArgSpec*) {
        return managed_states().try_get<std::remove_pointer_t<P>>();
    }
    static Stored pass(Stored& s) { return s; }
};

template <HandleParam P>
struct Param<P> {
    using Stored = AppHandle*;
    static std::expected<Stored, std::string> extract(InvokeRequest&, std::string_view, const ArgSpec*) {
        if (AppHandle* handle = app_handle()) return handle;
        return std::unexpected(std::string("the application handle is not available"));
    }
    static P pass(Stored& s) { return *s; }
};

// The handle as a pointer: null while no application runs (in unit tests).
template <HandlePtrParam P>
struct Param<P> {
    using Stored = AppHandle*;
    static std::expected<Stored, std::string> extract(InvokeRequest&, std::string_view, const ArgSpec*) {
        return app_handle();
    }
    static Stored pass(Stored& s) { return s; }
};

template <WindowParam P>
struct Param<P> {
    using Stored = CallingWindow;
    static std::expected<Stored, std::string> extract(InvokeRequest& req, std::string_view, const ArgSpec*) {
        if (req.window_label.empty()) return std::unexpected(std::string(kNotInWindow));
        return CallingWindow{req.window_label};
    }
    static Stored pass(Stored& s) { return s; }
};

template <WireParam P>
struct Param<P> {
    using T = std::remove_cvref_t<P>;
    using Stored = T;
    static_assert(models::wire::Described<T>, "a wire argument needs a wire description");
    static std::expected<Stored, std::string> extract(InvokeRequest& req, std::string_view command, const ArgSpec* spec) {
        const std::string key = models::typed::snake_to_camel(spec->name);
        if (req.args.is_binary())
            return std::unexpected(invalid_args(
                key, command, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key)));
        nlohmann::ordered_json* raw = nullptr;
        if (req.args.is_object()) {
            auto it = req.args.find(key);
            if (it != req.args.end()) raw = &*it;
        }
        if (!raw) {
            if constexpr (models::wire::is_optional<T>::value) return T{};
            return std::unexpected(invalid_args(key, command, fmt::format("command {} missing required key {}", command, key)));
        }
        // Each key feeds one parameter, so its value can be moved out of the request.
        auto value = models::wire::read<T>(models::wire::from_json(std::move(*raw)));
        if (!value) return std::unexpected(invalid_args(key, command, value.error().message));
        return std::move(*value);
    }
    static T&& pass(Stored& s) { return std::move(s); }
};

template <class P> inline constexpr bool is_wire_param = WireParam<P>;

template <class... P>
constexpr size_t wire_count() { return (size_t{0} + ... + (is_wire_param<P> ? 1 : 0)); }

// Extracts every parameter in declared order; the first failure ends it.
template <class... P>
std::expected<std::tuple<typename Param<P>::Stored...>, std::string> extract_all(
    InvokeRequest& req, std::string_view command, const std::vector<ArgSpec>& specs) {
    std::tuple<std::optional<typename Param<P>::Stored>...> slots;
    std::optional<std::string> error;
    size_t wire_index = 0;
    auto one = [&]<size_t I>(std::integral_constant<size_t, I>) {
        if (error) return;
        using Pi = std::tuple_element_t<I, std::tuple<P...>>;
        const ArgSpec* spec = nullptr;
        if constexpr (is_wire_param<Pi>) spec = &specs[wire_index++];
        auto got = Param<Pi>::extract(req, command, spec);
        if (!got) error = std::move(got.error());
        else std::get<I>(slots).emplace(std::move(*got));
    };
    [&]<size_t... I>(std::index_sequence<I...>) { (one(std::integral_constant<size_t, I>{}), ...); }(
        std::index_sequence_for<P...>{});
    (void)one;
    if (error) return std::unexpected(std::move(*error));
    return std::apply([](auto&... s) { return std::tuple<typename Param<P>::Stored...>(std::move(*s)...); }, slots);
}

template <class R> struct ResultTraits {  // a plain value: no error side
    static TypeDesc describe(NamedTypeRegistry& r) { return models::wire::describe<R>(r); }
    static void answer(R&& value, const Reply& reply) {
        // A text may be a whole file: escaped straight into the reply, with no JSON value between.
        if constexpr (std::is_same_v<R, std::string>) return reply.ok(models::wire::json_string(value));
        reply.ok(models::wire::to_compact(models::wire::write<R>(value)));
    }
};
template <> struct ResultTraits<void> {
    static TypeDesc describe(NamedTypeRegistry&) { return TypeDesc::unit(); }
};
template <class T> struct ResultTraits<AppResult<T>> {
    static TypeDesc describe(NamedTypeRegistry& r) {
        return models::typed::result_of(r, models::wire::describe<T>(r));
    }
    static void answer(AppResult<T>&& result, const Reply& reply) {
        if (!result) return reply.err(result.error().to_string());
        if constexpr (std::is_same_v<T, std::string>) return reply.ok(models::wire::json_string(*result));
        reply.ok(models::wire::to_compact(models::wire::write<T>(*result)));
    }
};
template <> struct ResultTraits<AppResult<void>> {
    static TypeDesc describe(NamedTypeRegistry& r) { return models::typed::result_of(r, TypeDesc::unit()); }
    static void answer(AppResult<void>&& result, const Reply& reply) {
        auto [ok, json] = unit_result_into_reply(result);
        if (ok) reply.ok(std::move(json));
        else reply.err(result.error().to_string());
    }
};

template <class R, class... P>
CommandMetadata describe_command(NamedTypeRegistry& r, const std::string& name, const std::string& doc, bool is_async,
                                 const std::vector<ArgSpec>& specs) {
    CommandMetadata m{.name = name, .doc = doc, .is_async = is_async};
    size_t wire_index = 0;
    auto one = [&]<class Pi>(std::type_identity<Pi>) {
        if constexpr (is_wire_param<Pi>) {
            const ArgSpec& spec = specs[wire_index++];
            TypeDesc t = models::wire::describe<std::remove_cvref_t<Pi>>(r);
            if (spec.primitive) replace_primitive(t, spec.primitive);
            m.arguments.push_back(CommandArgument{spec.name, std::move(t)});
        }
    };
    (one(std::type_identity<P>{}), ...);
    (void)one;
    m.result = ResultTraits<R>::describe(r);
    return m;
}

template <class R, class... P>
void check_specs(const char* name, const std::vector<ArgSpec>& specs) {
    if (specs.size() != wire_count<P...>())
        throw std::logic_error(fmt::format("command {} names {} arguments for {} wire parameters", name, specs.size(),
                                           wire_count<P...>()));
}

}  // namespace detail

// A built command: its body runs with the extracted arguments.
template <class R, class... P>
CommandEntry command(const char* name, Kind kind, std::vector<ArgSpec> args, R (*body)(P...), const char* doc = "") {
    detail::check_specs<R, P...>(name, args);
    CommandEntry e{.name = name, .doc = doc, .is_async = kind == Kind::Async};
    e.run = [name = std::string(name), args, body](InvokeRequest& req, const Reply& reply) {
        auto params = detail::extract_all<P...>(req, name, args);
        if (!params) return reply.err(params.error());
        auto call = [&]<size_t... I>(std::index_sequence<I...>) -> R {
            return body(detail::Param<P>::pass(std::get<I>(*params))...);
        };
        if constexpr (std::is_void_v<R>) {
            call(std::index_sequence_for<P...>{});
            reply.ok("null");
        } else {
            detail::ResultTraits<R>::answer(call(std::index_sequence_for<P...>{}), reply);
        }
    };
    e.describe = [name = std::string(name), doc = std::string(doc), is_async = e.is_async, args](NamedTypeRegistry& r) {
        return detail::describe_command<R, P...>(r, name, doc, is_async, args);
    };
    return e;
}

// What a deferred command answers, once, from any thread; later answers are ignored.
template <class R>
class Answer {
public:
    explicit Answer(Reply reply) : reply_(std::move(reply)) {}
    void operator()(R value) const { detail::ResultTraits<R>::answer(std::move(value), reply_); }

private:
    Reply reply_;
};

// A built command that answers later: its body gets the Answer<R> first, then the
// extracted arguments, and returning without an answer is no failure.
template <class R, class... P>
CommandEntry deferred_command(const char* name, Kind kind, std::vector<ArgSpec> args, void (*body)(Answer<R>, P...),
                              const char* doc = "") {
    detail::check_specs<R, P...>(name, args);
    CommandEntry e{.name = name, .doc = doc, .is_async = kind == Kind::Async, .deferred = true};
    e.run = [name = std::string(name), args, body](InvokeRequest& req, const Reply& reply) {
        auto params = detail::extract_all<P...>(req, name, args);
        if (!params) return reply.err(params.error());
        [&]<size_t... I>(std::index_sequence<I...>) {
            body(Answer<R>(reply), detail::Param<P>::pass(std::get<I>(*params))...);
        }(std::index_sequence_for<P...>{});
    };
    e.describe = [name = std::string(name), doc = std::string(doc), is_async = e.is_async, args](NamedTypeRegistry& r) {
        return detail::describe_command<R, P...>(r, name, doc, is_async, args);
    };
    return e;
}

// A command whose subsystem is not built yet: full signature, reads its arguments,
// answers "Not implemented yet: {name}".
template <class Signature> struct NotBuilt;
template <class R, class... P>
struct NotBuilt<R(P...)> {
    static CommandEntry make(const char* name, Kind kind, std::vector<ArgSpec> args, const char* doc) {
        detail::check_specs<R, P...>(name, args);
        CommandEntry e{.name = name, .doc = doc, .is_async = kind == Kind::Async, .built = false};
        e.run = [name = std::string(name), args](InvokeRequest& req, const Reply& reply) {
            auto params = detail::extract_all<P...>(req, name, args);
            if (!params) return reply.err(params.error());
            reply.err(fmt::format("Not implemented yet: {}", name));
        };
        e.describe = [name = std::string(name), doc = std::string(doc), is_async = e.is_async, args](NamedTypeRegistry& r) {
            return detail::describe_command<R, P...>(r, name, doc, is_async, args);
        };
        return e;
    }
};
template <class Signature>
CommandEntry not_built(const char* name, Kind kind, std::vector<ArgSpec> args, const char* doc = "") {
    return NotBuilt<Signature>::make(name, kind, std::move(args), doc);
}

}  // namespace quillory_lib::dispatch
