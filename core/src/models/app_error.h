// The commands' shared error. Its text is the only form in which a failure reaches
// the front end, so the texts here are part of the command interface.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace quillory_lib {

struct AppError {
    enum class Kind { Io, TomlParse, TomlSerialize, Json, FileNotFound, NotADirectory, PathNotAllowed, InvalidInput, Other };

    Kind kind = Kind::Other;
    std::string detail;  // the held failure's text, or the held text itself

    std::string to_string() const;
    bool operator==(const AppError&) const = default;

    // "{message} (os error {code})", as the system reports it.
    static AppError io_errno(int err);
    static AppError io(const std::error_code& ec);
    static AppError io_text(std::string text) { return {Kind::Io, std::move(text)}; }
    static AppError toml_parse(std::string text) { return {Kind::TomlParse, std::move(text)}; }
    static AppError toml_serialize(std::string text) { return {Kind::TomlSerialize, std::move(text)}; }
    static AppError json(std::string text) { return {Kind::Json, std::move(text)}; }
    static AppError file_not_found(std::string path) { return {Kind::FileNotFound, std::move(path)}; }
    static AppError not_a_directory(std::string path) { return {Kind::NotADirectory, std::move(path)}; }
    static AppError path_not_allowed(std::string text) { return {Kind::PathNotAllowed, std::move(text)}; }
    static AppError invalid_input(std::string text) { return {Kind::InvalidInput, std::move(text)}; }
    static AppError other(std::string text) { return {Kind::Other, std::move(text)}; }
};

// The system's text for an errno value with its code, e.g. "No such file or directory (os error 2)".
std::string os_error_text(int err);

template <class T>
using AppResult = std::expected<T, AppError>;

}  // namespace quillory_lib
