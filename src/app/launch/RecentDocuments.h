#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace sorvane::app {

/// The recently opened documents, newest first, without duplicates.
/// Main thread.
class RecentDocuments {
public:
    explicit RecentDocuments(std::size_t limit = 10) : limit_(limit) {}

    /// Moves (or adds) `url` to the front; the oldest beyond the limit drop.
    void noteNewRecentDocumentURL(const std::filesystem::path& url);
    void clear() { urls_.clear(); }
    const std::vector<std::filesystem::path>& recentDocumentURLs() const { return urls_; }

private:
    std::size_t limit_;
    std::vector<std::filesystem::path> urls_;
};

}  // namespace sorvane::app
