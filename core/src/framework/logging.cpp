// Our own small log facility: prefix directives do not fit per-logger filters of the
// usual C++ loggers, and one locked write per line keeps lines whole across threads.
#include "framework/logging.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

namespace quillory_lib::logging {
namespace {

// Process-wide settings read by enabled and emit; sink stays null until install or
// install_for_test sets it, and emit writes nothing while it is null.
struct State {
    Filter filter;
    bool colour = true;
    void (*sink)(std::string_view) = nullptr;
};

std::atomic<bool> g_installed{false};
State g_state;
// Serialises sink calls and test reinstalls, so each line reaches the sink whole.
std::mutex g_write_mutex;

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Matches after ASCII lowering, so "WARN" and "warn" both parse; off sets the flag rather than a
// level, and no target is assigned here.
std::optional<Directive> parse_level(std::string_view word) {
    const std::string w = lower_ascii(word);
    Directive d;
    if (w == "trace") d.level = Level::Trace;
    else if (w == "debug") d.level = Level::Debug;
    else if (w == "info") d.level = Level::Info;
    else if (w == "warn") d.level = Level::Warn;
    else if (w == "error") d.level = Level::Error;
    else if (w == "off") d.off = true;
    else return std::nullopt;
    return d;
}

// Accepts non-empty names of ASCII letters, digits and _ : - . only, so "quillory_lib::dispatch"
// passes and "my target" fails.
bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == ':' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Padded to five characters so the columns after the level line up.
const char* level_name(Level l) {
    switch (l) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return " INFO";
        case Level::Warn: return " WARN";
        case Level::Error: return "ERROR";
    }
    return "";
}

// An ANSI foreground colour per level; format_line writes the reset sequence right after the level
// name.
const char* level_colour(Level l) {
    switch (l) {
        case Level::Trace: return "\x1b[35m";
        case Level::Debug: return "\x1b[34m";
        case Level::Info: return "\x1b[32m";
        case Level::Warn: return "\x1b[33m";
        case Level::Error: return "\x1b[31m";
    }
    return "";
}

// Field values come from outside (page-supplied phase names, error texts): escape
// control characters so one event can never forge a second log line.
void append_escaped(std::string& out, std::string_view v) {
    out += '"';
    for (unsigned char c : v) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
                else out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Messages stay unquoted; line breaks and other controls are escaped, but tabs, quotes,
// backslashes and DEL pass through unchanged.
void append_plain_message(std::string& out, std::string_view v) {
    for (unsigned char c : v) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20 && c != '\t') out += fmt::format("\\u{{{:x}}}", c);
        else out += static_cast<char>(c);
    }
}

// Flushes after every line so output appears promptly even when stdout is buffered.
void stdout_sink(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

Field::Field(std::string n, double v) : name(std::move(n)) {
    // Always show a fractional part so a whole number still reads as a float.
    value = fmt::format("{}", v);
    if (value.find_first_of(".eEn") == std::string::npos) value += ".0";
}

// Picks the directive whose target is the longest prefix of the given target; with equal lengths
// the later one wins because of >=. A directive with an empty target matches every target.
bool Filter::enabled(Level level, std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives) {
        if (!target.starts_with(d.target)) continue;
        if (!best || d.target.size() >= best->target.size()) best = &d;
    }
    // No matching directive, or a matching off, disables the target; otherwise the level must be
    // at least the directive's.
    if (!best || best->off) return false;
    return level >= best->level;
}

// Items are comma-separated and trimmed; empty items as in "info,,warn" are skipped, but any
// malformed item rejects the whole text, as does a text with no directives.
std::optional<Filter> parse_filter(std::string_view text) {
    Filter f;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t comma = text.find(',', pos);
        const std::string_view item =
            trim(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        if (!item.empty()) {
            const size_t eq = item.find('=');
            if (eq == std::string_view::npos) {
                // A bare word is a level for every target, or a target at the most verbose level.
                if (auto d = parse_level(item)) {
                    f.directives.push_back(*d);
                } else if (valid_target(item)) {
                    // A bare valid name enables every level for targets starting with it.
                    f.directives.push_back(Directive{std::string(item), Level::Trace, false});
                } else {
                    return std::nullopt;
                }
            } else {
                const std::string_view target = trim(item.substr(0, eq));
                auto d = parse_level(trim(item.substr(eq + 1)));
                if (!d || !valid_target(target)) return std::nullopt;
                d->target = std::string(target);
                f.directives.push_back(*d);
            }
        }
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    if (f.directives.empty()) return std::nullopt;
    return f;
}

// Checks only lead-byte lengths and continuation bytes: 0xC3 0xA9 passes as one two-byte sequence,
// while a lone 0x80 or a sequence cut off by the end fails.
static bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

// Unset, non-UTF-8 or unparsable values fall back to kDefaultFilter, whose parse is dereferenced
// unchecked, so it must stay parsable.
Filter filter_from_env(const char* value) {
    if (value && valid_utf8(value))
        if (auto f = parse_filter(value)) return *f;
    return *parse_filter(kDefaultFilter);
}

// Colour stays on when NO_COLOR is unset or empty; any valid UTF-8 value turns it off, while an
// invalid one leaves it on.
bool colour_from_env(const char* no_color) {
    if (!no_color || !*no_color) return true;
    return !valid_utf8(no_color);
}

void install() {
    // Only the first call reads the environment; later calls return at once.
    if (g_installed.exchange(true)) return;
    g_state.filter = filter_from_env(std::getenv(kFilterVariable));
    g_state.colour = colour_from_env(std::getenv("NO_COLOR"));
    g_state.sink = stdout_sink;
}

// Replaces the settings under the write lock, even after install, and marks the facility
// installed.
void install_for_test(Filter filter, bool colour, void (*sink)(std::string_view)) {
    std::lock_guard lock(g_write_mutex);
    g_state.filter = std::move(filter);
    g_state.colour = colour;
    g_state.sink = sink;
    g_installed = true;
}

bool installed() { return g_installed.load(); }

bool enabled(Level level, std::string_view target) {
    return g_installed.load(std::memory_order_acquire) && g_state.filter.enabled(level, target);
}

std::string format_line(Level level, std::string_view target, std::string_view message,
                        const std::vector<Field>& fields, bool colour) {
    const auto now = std::chrono::system_clock::now();
    const auto secs = std::chrono::time_point_cast<std::chrono::seconds>(now);
    // Sub-second part of the time, printed zero-padded to six digits after the UTC stamp.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - secs).count();
    const std::time_t t = std::chrono::system_clock::to_time_t(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);

    std::string line;
    line.reserve(96 + message.size());
    if (colour) line += "\x1b[2m";
    line += fmt::format("{}.{:06}Z", stamp, micros);
    if (colour) line += "\x1b[0m";
    line += ' ';
    if (colour) line += level_colour(level);
    line += level_name(level);
    if (colour) line += "\x1b[0m";
    line += ' ';
    if (colour) line += "\x1b[2m";
    line += target;
    line += ':';
    if (colour) line += "\x1b[0m";
    line += ' ';
    append_plain_message(line, message);
    for (const auto& f : fields) {
        line += ' ';
        if (colour) line += "\x1b[3m";
        line += f.name;
        if (colour) line += "\x1b[0m";
        line += '=';
        // Quoted values go through append_escaped; unquoted ones are copied raw.
        if (f.quoted) append_escaped(line, f.value);
        else line += f.value;
    }
    return line;
}

void emit(Level level, std::string_view target, std::string_view message, const std::vector<Field>& fields) {
    // Formatting happens outside the lock; only the sink call is serialised, which keeps
    // concurrent lines whole without holding the lock while formatting.
    if (!enabled(level, target)) return;
    const std::string line = format_line(level, target, message, fields, g_state.colour);
    std::lock_guard lock(g_write_mutex);
    if (g_state.sink) g_state.sink(line);
}

void backend_phase(std::string_view phase, std::chrono::steady_clock::time_point start) {
    // The elapsed time is only worth computing when the event will be written.
    if (!enabled(Level::Info, kStartupTarget)) return;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    backend_phase_at(phase, ms);
}

// Shares the startup target and field names with frontend_phase, so both sides' phases read alike.
void backend_phase_at(std::string_view phase, double since_start_ms) {
    emit(Level::Info, kStartupTarget, "backend phase",
         {Field("phase", phase), Field("since_start_ms", since_start_ms)});
}

// The page supplies its own milliseconds since start, so nothing is measured here.
void frontend_phase(std::string_view phase, double since_start_ms) {
    emit(Level::Info, kStartupTarget, "frontend phase",
         {Field("phase", phase), Field("since_start_ms", since_start_ms)});
}

}  // namespace quillory_lib::logging
