// The process-wide log: leveled events with a target, a message and named fields,
// filtered by prefix directives ("quillory=debug") and written as text lines to stdout.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory_lib::logging {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

// One directive: targets beginning with `target` (all targets when empty) pass at
// `level` and above; `off` drops them all.
struct Directive {
    std::string target;
    Level level = Level::Trace;
    bool off = false;
};

struct Filter {
    std::vector<Directive> directives;
    bool enabled(Level level, std::string_view target) const;
};

// The environment variable that replaces the default filter when it parses.
inline constexpr const char* kFilterVariable = "QUILLORY_LOG";
inline constexpr const char* kDefaultFilter = "quillory=debug";

// Parses "target=level,level,target=off"; nullopt when any item does not parse
// or the text holds no directive at all.
std::optional<Filter> parse_filter(std::string_view text);

// The filter taken from the variable's value, or the default when it is unset or bad.
Filter filter_from_env(const char* value);

// Colour stays on unless NO_COLOR holds non-empty valid text.
bool colour_from_env(const char* no_color);

struct Field {
    std::string name;
    std::string value;
    bool quoted = false;

    Field(std::string n, std::string_view v) : name(std::move(n)), value(v), quoted(true) {}
    Field(std::string n, const char* v) : name(std::move(n)), value(v), quoted(true) {}
    Field(std::string n, const std::string& v) : name(std::move(n)), value(v), quoted(true) {}
    Field(std::string n, double v);
    Field(std::string n, int64_t v) : name(std::move(n)), value(std::to_string(v)) {}
    Field(std::string n, int v) : name(std::move(n)), value(std::to_string(v)) {}
    Field(std::string n, uint64_t v) : name(std::move(n)), value(std::to_string(v)) {}
    Field(std::string n, uint32_t v) : name(std::move(n)), value(std::to_string(v)) {}
    Field(std::string n, bool v) : name(std::move(n)), value(v ? "true" : "false") {}
};

// Installs the facility once for the process (reads the environment).
void install();
// For tests: replace the filter, the colour choice and the sink.
void install_for_test(Filter filter, bool colour, void (*sink)(std::string_view line));
bool installed();

bool enabled(Level level, std::string_view target);
void emit(Level level, std::string_view target, std::string_view message,
          const std::vector<Field>& fields = {});

// The formatted line without its trailing newline, as `emit` writes it.
std::string format_line(Level level, std::string_view target, std::string_view message,
                        const std::vector<Field>& fields, bool colour);

inline void info(std::string_view target, std::string_view message, const std::vector<Field>& fields = {}) {
    emit(Level::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, const std::vector<Field>& fields = {}) {
    emit(Level::Warn, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, const std::vector<Field>& fields = {}) {
    emit(Level::Debug, target, message, fields);
}

// Start-up phases: INFO on "quillory::startup" with `phase` and `since_start_ms`.
inline constexpr const char* kStartupTarget = "quillory::startup";
void backend_phase(std::string_view phase, std::chrono::steady_clock::time_point start);
void backend_phase_at(std::string_view phase, double since_start_ms);
void frontend_phase(std::string_view phase, double since_start_ms);

}  // namespace quillory_lib::logging
