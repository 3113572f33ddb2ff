/*
 * Runs script jobs on one dedicated thread that owns a script context group, and bounds each job's
 * running time and memory growth. start spawns that thread and waits until the group exists. The
 * thread then stays inside the initializer of a throwaway object, where serve takes queued jobs
 * one at a time. run queues a job and blocks on its future until the job finishes on that thread.
 * A periodic time-limit callback checks the job's deadline and resident memory, and asks the
 * library to end the running script when a bound is passed. The remaining functions convert
 * strings and wrap values, properties and native functions.
 */
#include "services/plugin_host/engine.h"

#include <cstdio>
#include <unistd.h>

// Exported by the library but declared only in a header it does not install.
extern "C" {
// The callback returns true to end the script that is running, and false to let it continue.
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit, JSShouldTerminateCallback callback,
                                         void* context);
}

namespace quillory_lib::services::plugin_host::engine {
namespace {

// How often running script stops to check its bounds.
constexpr double kTickSeconds = 0.02;

// Limits are shared by every engine in the process. Each job copies them under the mutex when it
// starts, so a change applies from the next job.
std::mutex limits_mutex;
Limits current_limits;

// The process's resident size in bytes.
size_t resident_bytes() {
    // The second field of statm is resident pages, so the result is pages times the page size. A
    // failed read or parse gives 0, and a reading of 0 never trips the memory bound.
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    const int got = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    if (got != 2) return 0;
    return static_cast<size_t>(resident) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Decodes UTF-8 into UTF-16 by lead byte and length. A byte that starts no sequence, or a lead
// byte too near the end, becomes U+FFFD and advances one byte.
std::u16string to_utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
        }
        i += len;
        // Example: U+1F600 minus 0x10000 is 0xF600. The high unit is 0xD800 + 0x3D = 0xD83D and
        // the low unit is 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

JSStringRef js_string(std::string_view utf8) {
    const std::u16string units = to_utf16(utf8);
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
}

// Releases the string at scope end, so each temporary key or script string is freed on every
// return path.
struct StringRef {
    JSStringRef ref;
    explicit StringRef(std::string_view utf8) : ref(js_string(utf8)) {}
    ~StringRef() { JSStringRelease(ref); }
};

// Each native function object carries a heap NativeBody as its private data. If it has none, the
// call yields undefined.
JSValueRef call_native(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                       JSValueRef* exception) {
    auto* body = static_cast<NativeBody*>(JSObjectGetPrivate(function));
    if (!body) return JSValueMakeUndefined(ctx);
    return (*body)(ctx, argc, argv, exception);
}

// Deletes the body when the object is finalized, so the body lives exactly as long as its function
// object.
void finalize_native(JSObjectRef object) { delete static_cast<NativeBody*>(JSObjectGetPrivate(object)); }

// All native functions share one class, created on first use and never released.
JSClassRef native_function_class() {
    static JSClassRef cls = [] {
        JSClassDefinition def = kJSClassDefinitionEmpty;
        def.className = "Function";
        def.callAsFunction = call_native;
        def.finalize = finalize_native;
        return JSClassCreate(&def);
    }();
    return cls;
}

}  // namespace

void set_limits(Limits limits) {
    std::lock_guard lock(limits_mutex);
    current_limits = limits;
}

Limits limits() {
    std::lock_guard lock(limits_mutex);
    return current_limits;
}

// The thread reports startup through the promise: empty text means ready, and any other text is
// the error, after which the thread has already returned and is joined. started lives on this
// stack, and the thread touches it only before result.get returns.
std::expected<std::unique_ptr<Engine>, std::string> Engine::start() {
    std::unique_ptr<Engine> engine(new Engine());
    std::promise<std::string> started;
    auto result = started.get_future();
    engine->thread_ = std::thread([e = engine.get(), &started] { e->thread_main(&started); });
    std::string error = result.get();
    if (!error.empty()) {
        engine->thread_.join();
        return std::unexpected(std::move(error));
    }
    return engine;
}

// stopping_ is set under the mutex before the notify, so serve cannot miss it. serve still runs
// every queued job before returning, because it leaves only when the queue is empty.
Engine::~Engine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// The caller blocks until its job has run on the engine thread, and an exception from the job is
// rethrown by done.get(). Calling run from within a job on the engine thread would wait forever.
void Engine::run(std::function<void()> job) {
    std::future<void> done;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Job{std::move(job), {}});
        done = queue_.back().done.get_future();
    }
    wake_.notify_all();
    done.get();
}

// Registers on_tick with a 0.02 s execution limit on this engine's group.
void Engine::arm() { JSContextGroupSetExecutionTimeLimit(group_, kTickSeconds, &Engine::on_tick, this); }

// Outside a job it only re-arms. During a job it compares the clock with the deadline, and
// resident growth over the job's starting size with the bound. Example: a 100 MB base, a 50 MB
// bound and 160 MB resident give 60 MB of growth, so the job is stopped.
bool Engine::on_tick(JSContextRef, void* self) {
    auto* e = static_cast<Engine*>(self);
    if (e->job_running_) {
        const size_t resident = resident_bytes();
        const bool too_long = std::chrono::steady_clock::now() >= e->deadline_;
        const bool too_big = resident > e->memory_base_ && resident - e->memory_base_ > e->memory_bound_;
        if (too_long || too_big) {
            e->stopped_ = true;
            return true;
        }
    }
    e->arm();  // the library does not tick again by itself
    return false;
}

// The engine whose thread is making its serving object.
static thread_local Engine* serving = nullptr;

// The class initializer receives no engine, so the thread-local serving pointer tells it which
// engine to serve.
void Engine::serve_callback(JSContextRef, JSObjectRef) {
    if (serving) serving->serve();
}

// Order matters. The group and its time limit exist before startup is reported, and serving is set
// before the object whose initializer runs serve is made. Resources are released only after serve
// returns.
void Engine::thread_main(std::promise<std::string>* started) {
    group_ = JSContextGroupCreate();
    if (!group_) {
        started->set_value("the engine could not create a context group");
        return;
    }
    arm();
    JSGlobalContextRef root = JSGlobalContextCreateInGroup(group_, nullptr);
    JSClassDefinition def = kJSClassDefinitionEmpty;
    def.className = "serve";
    def.initialize = &Engine::serve_callback;
    JSClassRef serve_class = JSClassCreate(&def);
    started->set_value("");
    serving = this;
    JSObjectMake(root, serve_class, nullptr);  // returns when the engine ends
    serving = nullptr;
    JSClassRelease(serve_class);
    JSGlobalContextRelease(root);
    JSContextGroupRelease(group_);
}

void Engine::serve() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Reached only when stopping with nothing queued, which ends serve and so ends the
            // thread.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.erase(queue_.begin());
        }
        // The deadline counts from when the job starts, not from when it was queued. Memory is
        // measured as growth over the process size at that moment.
        const Limits bounds = limits();
        stopped_ = false;
        deadline_ = std::chrono::steady_clock::now() + bounds.time;
        memory_base_ = resident_bytes();
        memory_bound_ = bounds.memory_bytes;
        job_running_ = true;
        std::exception_ptr failure;
        try {
            job.body();
        } catch (...) {
            failure = std::current_exception();
        }
        job_running_ = false;
        // last_stopped_ keeps whether this job was ended by a bound, because the next job resets
        // stopped_.
        last_stopped_ = stopped_;
        if (stopped_) arm();  // a stop ends the ticking
        // An exception goes back to the caller of run, and the loop keeps serving.
        if (failure) job.done.set_exception(failure);
        else job.done.set_value();
    }
}

JSValueRef make_string(JSContextRef ctx, std::string_view utf8) {
    StringRef s(utf8);
    return JSValueMakeString(ctx, s.ref);
}

// Converts the string's UTF-16 units to UTF-8. A lone or reversed surrogate makes the whole result
// nullopt rather than a lossy text. Example: the units D83D DE00 give U+1F600, written as the
// bytes F0 9F 98 80.
std::optional<std::string> read_string(JSContextRef ctx, JSValueRef value) {
    if (!value || !JSValueIsString(ctx, value)) return std::nullopt;
    JSStringRef s = JSValueToStringCopy(ctx, value, nullptr);
    if (!s) return std::nullopt;
    const JSChar* units = JSStringGetCharactersPtr(s);
    const size_t n = JSStringGetLength(s);
    std::string out;
    out.reserve(n);
    bool ok = true;
    for (size_t i = 0; i < n && ok; ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            } else {
                ok = false;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            ok = false;
        }
        if (!ok) break;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    // The copy is released before either return.
    JSStringRelease(s);
    if (!ok) return std::nullopt;
    return out;
}

// Any exception or missing result becomes the fixed kScriptError text, and the script's own
// message is dropped.
std::expected<JSValueRef, std::string> evaluate(JSContextRef ctx, std::string_view source) {
    // The directive makes the whole script strict; it shares the first line so that
    // line numbers stay those of the source.
    std::string text = "\"use strict\";";
    text += source;
    StringRef script(text);
    StringRef url("eval_script");
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(ctx, script.ref, nullptr, url.ref, 1, &exception);
    if (exception || !result) return std::unexpected(std::string(kScriptError));
    return result;
}

// The body moves to the heap and is owned by the new object until finalize_native deletes it.
JSObjectRef make_function(JSContextRef ctx, NativeBody body) {
    return JSObjectMake(ctx, native_function_class(), new NativeBody(std::move(body)));
}

// The Error object is returned, not thrown, so the caller decides where it goes.
JSValueRef make_error(JSContextRef ctx, std::string_view message) {
    JSValueRef arg = make_string(ctx, message);
    JSObjectRef error = JSObjectMakeError(ctx, 1, &arg, nullptr);
    return error;
}

// Both a thrown exception and a null value give nullopt, and the exception is discarded.
std::optional<JSValueRef> get_property(JSContextRef ctx, JSObjectRef object, std::string_view name) {
    StringRef key(name);
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(ctx, object, key.ref, &exception);
    if (exception || !value) return std::nullopt;
    return value;
}

// Returns whether the assignment finished without throwing; the exception itself is discarded.
bool set_property(JSContextRef ctx, JSObjectRef object, std::string_view name, JSValueRef value) {
    StringRef key(name);
    JSValueRef exception = nullptr;
    JSObjectSetProperty(ctx, object, key.ref, value, kJSPropertyAttributeNone, &exception);
    return exception == nullptr;
}

}  // namespace quillory_lib::services::plugin_host::engine
