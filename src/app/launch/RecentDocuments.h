#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace sorvane::app {

/// Where the recent documents are kept between runs of the program.
class RecentDocumentsStore {
public:
    virtual ~RecentDocumentsStore() = default;
    /// The kept documents, newest first.
    virtual std::vector<std::filesystem::path> load() = 0;
    /// Records `url` as opened now.
    virtual void add(const std::filesystem::path& url) = 0;
    /// Forgets every document this program recorded.
    virtual void clear() = 0;
};

/// The recently opened documents, newest first, without duplicates, at most
/// `limit`; kept in `store` when there is one. Main thread.
class RecentDocuments {
public:
    static constexpr std::size_t kDefaultLimit = 10;

    /// Starts with the newest documents of `store`, which must outlive this.
    explicit RecentDocuments(std::size_t limit = kDefaultLimit, RecentDocumentsStore* store = nullptr);

    /// Moves (or adds) `url` to the front; the oldest beyond the limit drop.
    void noteNewRecentDocumentURL(const std::filesystem::path& url);
    /// Takes `url` out of the list. The store is left as it is: it leaves out
    /// files that are gone when it loads.
    void forget(const std::filesystem::path& url);
    void clear();
    const std::vector<std::filesystem::path>& recentDocumentURLs() const { return urls_; }

private:
    std::size_t limit_;
    RecentDocumentsStore* store_;
    std::vector<std::filesystem::path> urls_;
};

}  // namespace sorvane::app
