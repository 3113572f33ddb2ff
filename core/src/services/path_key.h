// Paths compared by their components, the way the open-file registry and the watcher
// match what the front end registered against what the kernel reports: "/" and "\"
// both separate, repeated separators and "." count for nothing, a drive letter's case
// is ignored; any other difference (letter case included) makes another path.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillory_lib::services::path_key {

// The comparison key of a path: equal keys exactly when the paths are equal by components.
std::string key_of(std::string_view path);

// A map keyed by component-equal paths that keeps the first spelling of each key.
template <class V>
class PathMap {
public:
    struct Entry {
        std::string path;  // the spelling under which the entry was first inserted
        V value;
    };

    // Inserts, or replaces the value of an equal key while keeping that key's spelling.
    void insert_or_assign(std::string_view path, V value) {
        auto [it, inserted] = map_.try_emplace(key_of(path), Entry{std::string(path), value});
        if (!inserted) it->second.value = std::move(value);
    }
    V* find(std::string_view path) {
        auto it = map_.find(key_of(path));
        return it == map_.end() ? nullptr : &it->second.value;
    }
    const Entry* entry(std::string_view path) const {
        auto it = map_.find(key_of(path));
        return it == map_.end() ? nullptr : &it->second;
    }
    bool erase(std::string_view path) { return map_.erase(key_of(path)) > 0; }
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }

private:
    std::unordered_map<std::string, Entry> map_;
};

// A set of component-equal paths that remembers the order of first insertion.
class PathSet {
public:
    bool insert(std::string path) {
        if (!keys_.insert(key_of(path)).second) return false;
        paths_.push_back(std::move(path));
        return true;
    }
    const std::vector<std::string>& paths() const { return paths_; }

private:
    std::unordered_set<std::string> keys_;
    std::vector<std::string> paths_;
};

}  // namespace quillory_lib::services::path_key
