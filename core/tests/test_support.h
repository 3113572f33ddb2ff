// Shared fixtures for the core's tests: temporary folders and running our binary.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillory_test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& p, const std::string& content);
std::string read_file(const std::filesystem::path& p);

// Entries in `dir` whose contents never end or never begin: a FIFO, a socket, and links
// to a device and to the FIFO; each with a short description.
std::vector<std::pair<std::string, std::filesystem::path>> make_special_files(const std::filesystem::path& dir);

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::filesystem::path cwd;
    std::vector<std::pair<std::string, std::string>> env;  // set (empty value sets empty)
    std::vector<std::string> unset_env;
    int run_as_uid = -1;  // drop to this user before exec (tests run as root)
    int timeout_seconds = 30;
};

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& opts = {});

}  // namespace quillory_test
