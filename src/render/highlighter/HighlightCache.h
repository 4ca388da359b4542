#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sorvane::render {

/// Highlighted HTML by key, bounded by the total UTF-8 size of the stored
/// HTML: when a new entry pushes the total past the limit, the least recently
/// used entries leave first. An entry larger than the whole limit is not
/// kept. Safe for concurrent use.
class HighlightCache {
public:
    explicit HighlightCache(std::size_t costLimit) : costLimit_(costLimit) {}

    std::optional<std::string> find(const std::string& key);
    void store(std::string key, std::string html);
    /// Stores with a cost of its own, for entries whose value is small
    /// beside their key.
    void store(std::string key, std::string html, std::size_t cost);

    std::size_t totalCost() const;
    std::size_t count() const;

private:
    struct Entry {
        std::string key;
        std::string html;
        std::size_t cost = 0;
    };
    mutable std::mutex mutex_;
    std::size_t costLimit_;
    std::size_t totalCost_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace sorvane::render
